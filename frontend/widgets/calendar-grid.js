// The month arithmetic of the trading calendar, apart from any page: which cells a month has, where its
// week rows end, and how a day's extra figure reads. A week row ends after every Sunday and after the
// month's last day, so its number is the count of rows so far in the month: the same numbering as the
// reply's `calendarWeeks` ("2024-03:1" is the first row of March 2024).

import { roundHalfAway } from '../core/format.js';
import { amountForms } from '../shared/fit-figure.js';

/** The extra figures a day cell may show, with their labels in the settings panel. */
export const CAL_FIGURES = Object.freeze({ count: 'Trade count', wl: 'Wins / losses', winrate: 'Win rate', none: 'P&L only' });

/** A stored figure choice, or "count" for anything that is not one. @param {unknown} value */
export function normalizeCalendarFigure(value) {
  return typeof value === 'string' && Object.hasOwn(CAL_FIGURES, value) ? value : 'count';
}

/** @param {number} n */
const two = (n) => String(n).padStart(2, '0');

/** "YYYY-MM-DD" of a day of a month counted from 0. @param {number} year @param {number} month @param {number} day */
export function dayKeyOf(year, month, day) {
  return `${year}-${two(month + 1)}-${two(day)}`;
}

/** The `calendarWeeks` member of a week row. @param {number} year @param {number} month @param {number} week */
export function weekKeyOf(year, month, week) {
  return `${year}-${two(month + 1)}:${week}`;
}

/** The number of days of a month counted from 0. @param {number} year @param {number} month */
export function daysInMonth(year, month) {
  return new Date(year, month + 1, 0, 12).getDate();
}

/** The weekday of a day with Monday = 0 and Sunday = 6. @param {number} year @param {number} month @param {number} day */
export function mondayWeekday(year, month, day) {
  return (new Date(year, month, day, 12).getDay() + 6) % 7;
}

/**
 * The month a number of months away, as year and month from 0.
 * @param {number} year @param {number} month @param {number} delta
 */
export function shiftMonth(year, month, delta) {
  const at = new Date(year, month + Math.trunc(Number(delta) || 0), 1, 12);
  return { year: at.getFullYear(), month: at.getMonth() };
}

/**
 * True when a day of the month with an entry in the day map falls on a Saturday or Sunday.
 * @param {number} year @param {number} month @param {Record<string, unknown> | null | undefined} calendarTrades
 */
export function monthHasWeekendTrades(year, month, calendarTrades) {
  const trades = calendarTrades || {};
  const last = daysInMonth(year, month);
  for (let day = 1; day <= last; day++) {
    if (Object.hasOwn(trades, dayKeyOf(year, month, day)) && mondayWeekday(year, month, day) >= 5) return true;
  }
  return false;
}

/**
 * @typedef {{ day: number, key: string, column: number, shown: boolean }} CalendarDay
 * @typedef {{ week: number, weekKey: string, leading: number, days: CalendarDay[], trailing: number }} CalendarRow
 */

/**
 * The week rows of a month: the empty cells before the 1st (`leading`, shown columns only), the days
 * with their column (0 = Monday) and whether that column shows, and the empty cells after the last day.
 * Hidden weekend days stay in the list, so a Sunday still ends its row and its trades still count for
 * the week.
 * @param {number} year @param {number} month @param {boolean} weekends
 * @returns {CalendarRow[]}
 */
export function monthRows(year, month, weekends) {
  const shown = (/** @type {number} */ column) => weekends || column < 5;
  const countShown = (/** @type {number} */ from, /** @type {number} */ to) => {
    let n = 0;
    for (let c = from; c < to; c++) if (shown(c)) n += 1;
    return n;
  };
  const offset = mondayWeekday(year, month, 1);
  const last = daysInMonth(year, month);
  /** @type {CalendarRow[]} */
  const rows = [];
  let row = { leading: countShown(0, offset), days: /** @type {CalendarDay[]} */ ([]) };
  let column = offset;
  for (let day = 1; day <= last; day++) {
    row.days.push({ day, key: dayKeyOf(year, month, day), column, shown: shown(column) });
    column += 1;
    if (column === 7 || day === last) {
      const week = rows.length + 1;
      rows.push({ week, weekKey: weekKeyOf(year, month, week), leading: row.leading, days: row.days, trailing: column === 7 ? 0 : countShown(column, 7) });
      row = { leading: 0, days: [] };
      column = 0;
    }
  }
  return rows;
}

/**
 * What a day cell is: "trade" for a day with P&L, "open" for a past or today's day without trades (it
 * still opens the day), "idle" for a later day.
 * @param {string} key @param {boolean} hasPnl @param {string} todayKey
 */
export function dayCellKind(key, hasPnl, todayKey) {
  if (hasPnl) return 'trade';
  return key <= todayKey ? 'open' : 'idle';
}

/**
 * The chosen extra figure of a day's summary, or empty text.
 * @param {any} info a `calendarDays` entry @param {string} figure a CAL_FIGURES key
 */
export function calendarFigureText(info, figure) {
  if (!info || typeof info !== 'object') return '';
  const count = (/** @type {unknown} */ n) => Number(n) || 0;
  switch (figure) {
    case 'wl': {
      const be = count(info.breakeven);
      return `${count(info.wins)}W / ${count(info.losses)}L${be > 0 ? ` / ${be}BE` : ''}`;
    }
    case 'winrate':
      return typeof info.winRate === 'number' && Number.isFinite(info.winRate) ? `${Math.round(info.winRate)}% win rate` : '';
    case 'none':
      return '';
    default:
      return count(info.trades) === 1 ? '1 trade' : `${count(info.trades)} trades`;
  }
}

/** A count of trades in its forms, longest first: "12 trades", "12 tr", "12". @param {number} n */
export function tradeCountForms(n) {
  return [n === 1 ? '1 trade' : `${n} trades`, `${n} tr`, String(n)];
}

/**
 * The chosen extra figure of a day's summary in its forms, longest first, so a narrow cell still shows
 * it: "100% win rate" then "100%"; "3W / 1L / 1BE" then "3W/1L/1BE", "3W / 1L", "3W/1L"; a count as
 * `tradeCountForms`. Empty where the day shows no extra figure. Every day has as many forms of a choice,
 * so the days of a month can show the same one.
 * @param {any} info a `calendarDays` entry @param {string} figure a CAL_FIGURES key
 */
export function calendarFigureForms(info, figure) {
  const text = calendarFigureText(info, figure);
  if (!text) return [];
  const count = (/** @type {unknown} */ n) => Number(n) || 0;
  switch (figure) {
    case 'wl': {
      // Four forms on every day, so the days of a month can share one: a day without breakeven trades
      // repeats its two.
      const wl = `${count(info.wins)}W / ${count(info.losses)}L`;
      return [text, text.replace(/ \/ /g, '/'), wl, wl.replace(/ \/ /g, '/')];
    }
    case 'winrate':
      return [text, `${Math.round(info.winRate)}%`];
    default:
      return tradeCountForms(count(info.trades));
  }
}

/**
 * An amount as the calendar writes it: "+" or "-" (none when it rounds to 0 cents), the money prefix and
 * the absolute value in US number format with exactly 2 decimals.
 * @param {number} value @param {string} prefix
 */
export function calendarMoney(value, prefix) {
  const n = Number.isFinite(value) ? value : 0;
  const amount = roundHalfAway(Math.abs(n));
  const sign = amount === 0 ? '' : n > 0 ? '+' : '-';
  return sign + prefix + amount.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

/**
 * The forms a calendar amount may take, longest first: the full amount, then the short ones while they
 * differ ("+$12.6K", "+$13K"; amounts under 1,000 stay whole, "+$987"). A cell shows the longest that
 * fits it. An amount under 10 units has no short form: whole units would read "+$0" for a gain of 37 cents
 * and "-$8" for a loss of 7.77.
 * @param {number} value @param {string} prefix
 */
export function calendarAmountForms(value, prefix) {
  const full = calendarMoney(value, prefix);
  return Number.isFinite(value) && roundHalfAway(Math.abs(value)) >= 1 ? amountForms(full, value, prefix) : [full];
}

/**
 * How many of an amount's forms are drawn smaller before a shorter one is taken: where whole units would
 * change the amount by more than 1% ("-$7.77" read as "-$8"), its cents stay while the least size holds
 * them. Larger amounts take their short forms as they are.
 * @param {number} value
 */
export function calendarAmountShrink(value) {
  if (!Number.isFinite(value)) return 0;
  const abs = Math.abs(value);
  return Math.round(abs) < 1000 && Math.abs(Math.round(abs) - abs) > abs / 100 ? 1 : 0;
}

/**
 * The largest absolute day P&L of a month's days, at least 1, that day strengths are measured against.
 * @param {number} year @param {number} month  counted from 0 @param {Record<string, unknown> | null | undefined} calendarTrades
 */
export function monthPeak(year, month, calendarTrades) {
  const prefix = `${year}-${String(month + 1).padStart(2, '0')}-`;
  let peak = 1;
  for (const [key, value] of Object.entries(calendarTrades || {})) {
    const pnl = Number(value);
    if (key.startsWith(prefix) && Number.isFinite(pnl)) peak = Math.max(peak, Math.abs(pnl));
  }
  return peak;
}

/**
 * The colour strength of a profit or loss day, with two decimals: 1, or with scaling on a share of the
 * month's largest day that never falls below 0.35.
 * @param {number} pnl @param {number} peak @param {boolean} scaled
 */
export function dayStrength(pnl, peak, scaled) {
  if (!scaled) return '1';
  const share = Number.isFinite(pnl) && peak > 0 ? Math.min(1, Math.abs(pnl) / peak) : 0;
  // Halves round up: a day of half the largest is 0.68, not the 0.67 that binary fractions may give.
  return (Math.round((0.35 + 0.65 * share) * 100 + 1e-9) / 100).toFixed(2);
}
