// The P&L explorer's figures, cut from the drawn reply's day results for a period: the day rows with
// their running and equity values, the trades of those days and the key figures. Pure: no DOM, no state.

import { MoneySum } from '../core/format.js';

/**
 * @typedef {object} ExplorerView
 * @property {'all' | 'month' | 'week' | 'custom'} period
 * @property {'cumulative' | 'daily' | 'equity'} mode
 * @property {'line' | 'bar'} type
 * @property {string} from
 * @property {string} to
 */

/**
 * @typedef {object} ExplorerRow
 * @property {string} date
 * @property {number} pnl
 * @property {number} cumulative
 * @property {number | null} equity
 * @property {number} count
 */

/** A fresh explorer view; the metric starts on equity when the Total P&L card shows equity. @param {string} equityMode @returns {ExplorerView} */
export function freshExplorerView(equityMode) {
  return { period: 'all', mode: equityMode === 'equity' ? 'equity' : 'cumulative', type: 'line', from: '', to: '' };
}

/** @param {number} n */
const two = (n) => String(n).padStart(2, '0');

/** The Monday of a day's week, counted at local noon. @param {string} key "YYYY-MM-DD" */
export function mondayKey(key) {
  const [y, m, d] = key.split('-').map(Number);
  const day = new Date(y, m - 1, d, 12);
  day.setDate(day.getDate() - ((day.getDay() + 6) % 7));
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

/** @param {unknown} v */
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

/**
 * The explorer's figures for a view of a reply.
 * @param {any} reply  the drawn `dashboard` reply
 * @param {ExplorerView} view
 * @param {string} today  today's local "YYYY-MM-DD"
 */
export function explorerFigures(reply, view, today) {
  const calendar = reply && reply.calendarTrades && typeof reply.calendarTrades === 'object' ? reply.calendarTrades : {};
  const daily = reply && reply.dailyTrades && typeof reply.dailyTrades === 'object' ? reply.dailyTrades : {};
  const keys = Object.keys(calendar).sort();
  const end = keys.length ? keys[keys.length - 1] : today;
  let start = keys.length ? keys[0] : end;
  let finish = end;
  if (view.period === 'month') start = end.slice(0, 8) + '01';
  else if (view.period === 'week') start = mondayKey(end);
  else if (view.period === 'custom') {
    if (view.from) start = view.from;
    if (view.to) finish = view.to;
  }
  const inRange = keys.filter((k) => k >= start && k <= finish);
  /** @type {any[]} */
  const trades = [];
  for (const key of inRange) {
    const rows = Array.isArray(daily[key]) ? daily[key] : [];
    for (const row of rows) if (row && finite(row.pnl)) trades.push(row);
  }
  let wins = 0;
  let losses = 0;
  let breakeven = 0;
  const grossWinSum = new MoneySum();
  const grossLossSum = new MoneySum();
  for (const t of trades) {
    if (t.outcome === 'win') wins += 1;
    else if (t.outcome === 'loss') losses += 1;
    else if (t.outcome === 'breakeven') breakeven += 1;
    if (t.pnl > 0) grossWinSum.add(t.pnl);
    else if (t.pnl < 0) grossLossSum.add(-t.pnl);
  }
  const grossWin = grossWinSum.value();
  const grossLoss = grossLossSum.value();
  const equityStart = reply && reply.balance ? reply.balance.equityStart : null;
  const base = finite(equityStart) ? /** @type {number} */ (equityStart) : null;
  // The day figures are the native day sums; the running values add them exactly, so each reads as the
  // days it covers read.
  const prior = new MoneySum();
  for (const key of keys) if (key < start && finite(calendar[key])) prior.add(calendar[key]);
  const running = new MoneySum();
  let run = 0;
  let peak = 0;
  let drawdown = 0;
  /** @type {ExplorerRow[]} */
  const rows = inRange.map((date) => {
    const pnl = finite(calendar[date]) ? calendar[date] : 0;
    run = running.add(pnl).value();
    peak = Math.max(peak, run);
    drawdown = Math.max(drawdown, new MoneySum().add(peak).add(-run).value());
    const equity = base === null ? null : new MoneySum().add(base).add(prior.value()).add(run).value();
    return { date, pnl, cumulative: run, equity, count: Array.isArray(daily[date]) ? daily[date].length : 0 };
  });
  return {
    rows,
    trades,
    start,
    finish,
    total: run,
    wins,
    losses,
    breakeven,
    winRate: wins + losses ? (wins / (wins + losses)) * 100 : null,
    pf: grossLoss !== 0 ? grossWin / grossLoss : grossWin !== 0 ? '∞' : 0,
    drawdown,
    average: trades.length ? running.meanCents(trades.length) : 0,
    equityAvailable: base !== null,
  };
}

/** The best and the worst day: the highest and the lowest day P&L, the later day on a tie. @param {ExplorerRow[]} rows */
export function bestAndWorst(rows) {
  let best = null;
  let worst = null;
  for (const row of rows) {
    if (!best || row.pnl >= best.pnl) best = row;
    if (!worst || row.pnl <= worst.pnl) worst = row;
  }
  return { best, worst };
}

/** "3W / 2L", with " / 1BE" when there is a breakeven trade. @param {{ wins: number, losses: number, breakeven: number }} f */
export function recordText(f) {
  return `${f.wins}W / ${f.losses}L` + (f.breakeven > 0 ? ` / ${f.breakeven}BE` : '');
}
