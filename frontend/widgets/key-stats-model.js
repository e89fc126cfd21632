// The key stat cards without the page: their figures, bars and labels from the dashboard reply, and the
// stacks of cards the device keeps (`prefs.stacks`: host id → the other ids in its card). Nothing here
// reads the DOM or the preferences; the card module passes them in.

import { roundHalfAway, wholeDigits } from '../core/format.js';
import { shortMoney } from '../shared/fit-figure.js';

export const STAT_WIDGETS = Object.freeze(['tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor']);
export const PNL_STACK_WIDGETS = Object.freeze(['totalMini', 'daily', 'weekly', 'monthly']);
/** The kinds of widget that stack, never with each other. */
export const STACK_KINDS = Object.freeze([STAT_WIDGETS, PNL_STACK_WIDGETS]);

const NEEDS_BOTH = 'Needs a winning and a losing trade';
const NO_TRADES = 'No trades in this view';
const LOADING = 'Loading the trades…';

/** An amount that may arrive as text with thousands commas; 0 for anything that is not a number. @param {unknown} v */
export function statRaw(v) {
  if (v === null || v === undefined || typeof v === 'boolean') return 0;
  const n = Number(String(v).replace(/,/g, ''));
  return Number.isFinite(n) ? n : 0;
}

/**
 * A short money text: 1.2K, 2K, 1.5M from a thousand on, whole units below (the shared short form), and
 * cents where whole units would read zero ("+$0.13", never "+$0"). No sign where the cents are 0.
 * @param {unknown} v @param {string} prefix  "$", "€", "CHF " or "" for mixed currencies @param {boolean} [sign]
 */
export function statMoney(v, prefix, sign = false) {
  const n = typeof v === 'number' ? (Number.isFinite(v) ? v : 0) : statRaw(v);
  const cents = roundHalfAway(Math.abs(n));
  const text = wholeDigits(n) ? cents.toFixed(2) : shortMoney(Math.abs(n), '').replace(/^\+/, '');
  return `${cents === 0 ? '' : n < 0 ? '-' : sign ? '+' : ''}${prefix}${text}`;
}

/** A loss shown with the minus sign. @param {unknown} v @param {string} prefix */
export function statMinus(v, prefix) {
  return statMoney(-statRaw(v), prefix).replace('-', '−');
}

/** Every finite, non-zero realized R of the reply's day rows. @param {any} reply @returns {number[]} */
export function realizedRs(reply) {
  const days = reply && reply.dailyTrades && typeof reply.dailyTrades === 'object' ? reply.dailyTrades : {};
  /** @type {number[]} */
  const out = [];
  for (const rows of Object.values(days)) {
    if (!Array.isArray(rows)) continue;
    for (const row of rows) {
      const r = row && row.realizedR;
      if (r === null || r === undefined || r === '') continue;
      const n = Number(r);
      if (Number.isFinite(n) && n !== 0) out.push(n);
    }
  }
  return out;
}

/** The mean winning R over the mean losing R, or null without both. @param {number[]} rs */
export function realizedRR(rs) {
  let win = 0; let wins = 0; let loss = 0; let losses = 0;
  for (const r of rs) {
    if (r > 0) { win += r; wins += 1; } else if (r < 0) { loss += -r; losses += 1; }
  }
  if (!wins || !losses) return null;
  return (win / wins) / (loss / losses);
}

/**
 * The view's profit factor as every card shows it: gross profit ÷ gross loss to two decimals. The
 * analytics carry the factor itself to one decimal only, so it is worked out again from the two gross
 * amounts, which come to the cent; "∞" without losses (or at the factor the statistics call endless),
 * "—" with neither profit nor loss.
 * @param {any} analytics
 */
export function profitFactorText(analytics) {
  const a = analytics && typeof analytics === 'object' ? analytics : {};
  if (a.profitFactor === '∞') return '∞';
  const gp = statRaw(a.grossProfit);
  const gl = Math.abs(statRaw(a.grossLoss));
  if (gl === 0) return gp !== 0 ? '∞' : '—';
  return (Math.round((gp / gl) * 100 + 1e-9) / 100).toFixed(2);
}

/** @param {number} n @param {string} word @param {string} [plural] */
const counted = (n, word, plural = `${word}s`) => `${n} ${n === 1 ? word : plural}`;

/** @param {unknown} v */
function count(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

/**
 * @typedef {object} StatLabel
 * @property {string} text
 * @property {string} [tone]  "positive", "negative" or nothing
 *
 * @typedef {object} StatCard
 * @property {string | null} empty    the empty state's line, or null when the card has figures
 * @property {string} figure
 * @property {Array<[number, string]>} parts  bar segments (value, class) in order
 * @property {StatLabel} left
 * @property {string} middle
 * @property {StatLabel} right
 * @property {boolean} [loading]  the figures wait for the trade rows
 */

/** @param {string} text @returns {StatCard} */
const emptyCard = (text) => ({ empty: text, figure: '—', parts: [], left: { text: '' }, middle: '', right: { text: '' } });

/** Derived once per reply: the realized R ratio walks every trade row. @type {WeakMap<object, number | null>} */
const rrOfReply = new WeakMap();

/** @param {any} reply */
function replyRR(reply) {
  if (!reply || typeof reply !== 'object') return null;
  if (!rrOfReply.has(reply)) rrOfReply.set(reply, realizedRR(realizedRs(reply)));
  return /** @type {number | null} */ (rrOfReply.get(reply));
}

/**
 * One key stat card's figures from the reply.
 * @param {string} id @param {any} reply @param {string} prefix  the currency prefix of the view
 * @returns {StatCard}
 */
export function statCard(id, reply, prefix) {
  const r = reply && typeof reply === 'object' ? reply : {};
  const a = r.analytics && typeof r.analytics === 'object' ? r.analytics : {};
  const total = count(a.totalTrades);
  const avgWin = statRaw(a.avgWin);
  const avgLoss = Math.abs(statRaw(a.avgLoss));
  switch (id) {
    case 'tradeWinRate': {
      if (!total) return emptyCard(NO_TRADES);
      const wins = count(a.wins); const be = count(a.breakeven); const losses = count(a.losses);
      const rate = r.winRate === null || r.winRate === undefined || r.winRate === '' ? NaN : Number(r.winRate);
      return {
        empty: null,
        figure: Number.isFinite(rate) ? `${rate.toFixed(1)}%` : '—',
        parts: [[wins, 'win'], [be, 'even'], [losses, 'loss']],
        left: { text: counted(wins, 'win'), tone: 'positive' },
        middle: `${be} BE`,
        right: { text: counted(losses, 'loss', 'losses'), tone: 'negative' },
      };
    }
    case 'dayWinRate': {
      const outcomes = r.dayOutcomes && typeof r.dayOutcomes === 'object' ? Object.values(r.dayOutcomes) : [];
      if (!outcomes.length) return emptyCard('No trading days in this view');
      let green = 0; let red = 0; let flat = 0;
      for (const o of outcomes) {
        if (o === 'win') green += 1; else if (o === 'loss') red += 1; else flat += 1;
      }
      return {
        empty: null,
        figure: green + red ? `${((green / (green + red)) * 100).toFixed(1)}%` : '—',
        parts: [[green, 'win'], [flat, 'even'], [red, 'loss']],
        left: { text: `${green} green`, tone: 'positive' },
        middle: `${flat} BE`,
        right: { text: `${red} red`, tone: 'negative' },
      };
    }
    case 'avgRR': {
      // The R of each trade comes with the trade rows, after the rest of the reply.
      if (r.dailyTrades == null && Object.keys(r).length) return { ...emptyCard(LOADING), loading: true };
      let ratio = replyRR(reply);
      if (ratio === null && avgWin && avgLoss) ratio = avgWin / avgLoss;
      if (ratio === null || !Number.isFinite(ratio)) return emptyCard(NEEDS_BOTH);
      return {
        empty: null,
        figure: `1 : ${ratio.toFixed(2)}`,
        parts: [[1, 'loss'], [ratio, 'win']],
        left: { text: 'Risk 1R', tone: 'negative' },
        middle: '',
        right: { text: `Reward ${ratio.toFixed(2)}R`, tone: 'positive' },
      };
    }
    case 'avgWinLoss': {
      if (!avgWin || !avgLoss) return emptyCard(NEEDS_BOTH);
      return {
        empty: null,
        figure: (avgWin / avgLoss).toFixed(2),
        parts: [[avgWin, 'win'], [avgLoss, 'loss']],
        left: { text: `Avg win ${statMoney(avgWin, prefix)}`, tone: 'positive' },
        middle: '',
        right: { text: `Avg loss ${statMinus(avgLoss, prefix)}`, tone: 'negative' },
      };
    }
    case 'profitFactor': {
      if (!total) return emptyCard(NO_TRADES);
      const gp = statRaw(a.grossProfit);
      const gl = Math.abs(statRaw(a.grossLoss));
      return {
        empty: null,
        figure: profitFactorText(a),
        parts: [[gp, 'win'], [gl, 'loss']],
        left: { text: `Gross profit ${statMoney(gp, prefix)}`, tone: 'positive' },
        middle: '',
        right: { text: `Gross loss ${statMinus(gl, prefix)}`, tone: 'negative' },
      };
    }
    default:
      return emptyCard('');
  }
}

// ---- stacks ----

/** The kind list an id stacks with, or null. @param {string} id */
export function stackKind(id) {
  return STACK_KINDS.find((kind) => kind.includes(id)) || null;
}

/** @param {string} host @param {string} id */
export function canStack(host, id) {
  const kind = stackKind(host);
  return Boolean(kind && host !== id && kind.includes(id));
}

/** @param {unknown} value @returns {value is Record<string, any>} */
const isMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/**
 * The stacks kept: hosts of a stack kind placed on the page with a list; members of the host's kind,
 * not the host, not placed themselves and in one card at most (earlier hosts win); no empty lists.
 * @param {unknown} stored @param {Iterable<string>} placed  the ids on the grid and in the sidebar
 * @returns {Record<string, string[]>}
 */
export function cleanStacks(stored, placed) {
  const onPage = new Set(placed);
  /** @type {Record<string, string[]>} */
  const out = {};
  if (!isMap(stored)) return out;
  const taken = new Set();
  for (const [host, list] of Object.entries(stored)) {
    const kind = stackKind(host);
    if (!kind || !onPage.has(host) || !Array.isArray(list)) continue;
    const kept = [];
    for (const id of list) {
      if (typeof id !== 'string' || !kind.includes(id) || id === host || onPage.has(id) || taken.has(id)) continue;
      taken.add(id);
      kept.push(id);
    }
    if (kept.length) out[host] = kept;
  }
  return out;
}

/** The card an id is stacked in, or null. @param {Record<string, string[]>} stacks @param {string} id */
export function stackHostOf(stacks, id) {
  for (const [host, list] of Object.entries(stacks)) if (list.includes(id)) return host;
  return null;
}

/** An id with everything stacked under it. @param {Record<string, string[]>} stacks @param {string} id */
export function stackGroup(stacks, id) {
  return [id, ...(Array.isArray(stacks[id]) ? stacks[id] : [])];
}

/**
 * Drops a widget (with its own stack) into a host's card.
 * @param {Record<string, string[]>} stacks @param {string} host @param {string} id
 * @returns {Record<string, string[]>}
 */
export function stacksWithAdded(stacks, host, id) {
  const moving = stackGroup(stacks, id).filter((x) => x !== host);
  const out = { ...stacks };
  delete out[id];
  out[host] = [...(out[host] || []).filter((x) => !moving.includes(x)), ...moving];
  return out;
}

/**
 * Takes a stat out of its card. Returns the new stacks, the card's host, and `keep`, the member that
 * holds the rest of the card afterwards; null when the id is in no card.
 * @param {Record<string, string[]>} stacks @param {string} id
 */
export function stacksWithSeparated(stacks, id) {
  const host = Array.isArray(stacks[id]) && stacks[id].length ? id : stackHostOf(stacks, id);
  if (!host) return null;
  const rest = stackGroup(stacks, host).filter((x) => x !== id);
  const keep = rest[0];
  const out = { ...stacks };
  delete out[host];
  if (rest.length > 1) out[keep] = rest.slice(1);
  return { stacks: out, host, keep };
}

/**
 * Where a separated stat goes in the rows: `keep` takes the host's place; the stat goes right after it
 * in its row when the row has room, else on a new row right below; with keep in no row, a new last row.
 * @param {string[][]} rows @param {string} host @param {string} keep @param {string} id
 * @param {(row: string[], id: string) => boolean} hasRoom
 */
export function rowsAfterSeparate(rows, host, keep, id, hasRoom) {
  const out = rows.map((row) => row.map((x) => (x === host ? keep : x)).filter((x) => x !== id));
  const r = out.findIndex((row) => row.includes(keep));
  if (r < 0) return [...out, [id]];
  const row = out[r];
  if (hasRoom(row, id)) row.splice(row.indexOf(keep) + 1, 0, id);
  else out.splice(r + 1, 0, [id]);
  return out;
}

/**
 * The trades-and-days line of a P&L figure in a card: trades and days with at least one trade, over the
 * days of `dailyTrades` on or after `from` (every day when `from` is empty); empty while the rows are
 * still to come. Its short form ("15 tr · 5 d") is for a card too narrow for the whole line.
 * @param {unknown} dailyTrades @param {string} from  "YYYY-MM-DD", or "" @param {{ short?: boolean }} [options]
 */
export function pnlStackMeta(dailyTrades, from, { short = false } = {}) {
  // The rows follow the rest of the reply: until they are in there is nothing to count yet.
  if (dailyTrades == null) return '';
  let trades = 0;
  let days = 0;
  const byDay = dailyTrades && typeof dailyTrades === 'object' ? /** @type {Record<string, unknown>} */ (dailyTrades) : {};
  for (const [day, rows] of Object.entries(byDay)) {
    if ((from && day < from) || !Array.isArray(rows) || !rows.length) continue;
    trades += rows.length;
    days += 1;
  }
  if (short) return `${trades} tr · ${days} d`;
  return `${trades} ${trades === 1 ? 'trade' : 'trades'} · ${days} ${days === 1 ? 'day' : 'days'}`;
}
