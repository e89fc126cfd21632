// The figures of a day or week overview, apart from any page: trading days and stepping between them,
// the day's P&L, win rate, R, best and worst trade, fees and curve, and the mistakes with their cost.

import { MoneySum } from '../core/format.js';
import { tradeFeeParts } from '../pages/trades/view.js';

/** @param {string} key "YYYY-MM-DD" */
function noonOf(key) {
  return new Date(Number(key.slice(0, 4)), Number(key.slice(5, 7)) - 1, Number(key.slice(8, 10)), 12);
}

/** @param {Date} d */
function keyOf(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** The day a number of days away. @param {string} key @param {number} delta */
export function shiftDay(key, delta) {
  const d = noonOf(key);
  d.setDate(d.getDate() + delta);
  return keyOf(d);
}

/** The Monday of the week that holds a day. @param {string} key */
export function mondayOf(key) {
  return shiftDay(key, -((noonOf(key).getDay() + 6) % 7));
}

/** The seven days Monday to Sunday of the week that holds a day. @param {string} key */
export function weekDaysOf(key) {
  const monday = mondayOf(key);
  return Array.from({ length: 7 }, (_, i) => shiftDay(monday, i));
}

/** The ISO week number of a day. @param {string} key */
export function isoWeekNumber(key) {
  const thursday = noonOf(shiftDay(mondayOf(key), 3));
  const first = new Date(thursday.getFullYear(), 0, 1, 12);
  return Math.floor(Math.round((thursday.getTime() - first.getTime()) / 86400000) / 7) + 1;
}

/** The dates of a `dailyTrades` map that hold at least one trade, sorted. @param {any} dailyTrades */
export function tradingDays(dailyTrades) {
  return Object.keys(dailyTrades || {}).filter((k) => Array.isArray(dailyTrades[k]) && dailyTrades[k].length > 0).sort();
}

/** The Mondays of the trading days, in order, without repeats. @param {string[]} days */
export function tradingWeeks(days) {
  return [...new Set(days.map(mondayOf))];
}

/**
 * The entry before (-1) or after (1) a key in a sorted list, also when the key itself is not in it; null
 * when there is none.
 * @param {string[]} sorted @param {string} key @param {-1 | 1} direction
 */
export function stepFrom(sorted, key, direction) {
  if (direction < 0) {
    for (let i = sorted.length - 1; i >= 0; i--) if (sorted[i] < key) return sorted[i];
    return null;
  }
  for (const k of sorted) if (k > key) return k;
  return null;
}

/** @param {unknown} v */
const valued = (v) => typeof v === 'number' && Number.isFinite(v);

/**
 * The figures of a list of trades, in trade order.
 * @param {any[]} trades
 */
export function dayFigures(trades) {
  const pnl = new MoneySum();
  let wins = 0;
  let losses = 0;
  let rSum = 0;
  let rCount = 0;
  const fees = new MoneySum();
  /** @type {any} */
  let best = null;
  /** @type {any} */
  let worst = null;
  let valuedCount = 0;
  const curve = [0];
  for (const t of trades) {
    if (t.outcome === 'win') wins += 1;
    else if (t.outcome === 'loss') losses += 1;
    if (valued(t.realizedR)) { rSum += t.realizedR; rCount += 1; }
    // A trade's fees and its commission are kept apart (an account's rate is commission), so the day
    // counts both, as the Trades list does, as stored: the sum is rounded once, not per trade.
    for (const part of tradeFeeParts(t)) fees.add(part);
    if (!valued(t.pnl)) continue;
    valuedCount += 1;
    pnl.add(t.pnl);
    curve.push(pnl.value());
    if (!best || t.pnl > best.pnl) best = t;
    if (!worst || t.pnl < worst.pnl) worst = t;
  }
  return {
    pnl: pnl.value(), count: trades.length,
    winRate: wins + losses > 0 ? Math.round((wins / (wins + losses)) * 100) : null,
    avgR: rCount ? rSum / rCount : null,
    best, worst: valuedCount >= 2 ? worst : null, fees: fees.cents(), curve,
  };
}

/**
 * The mistake tags of a list of trades: how many trades carry each and what they cost. A losing trade's
 * loss is shared equally among its distinct tags; a tag listed twice on a trade counts once.
 * @param {any[]} trades
 * @returns {{ tag: string, count: number, cost: number }[]}
 */
export function dayMistakes(trades) {
  /** @type {Map<string, { tag: string, count: number, cost: MoneySum, order: number }>} */
  const tags = new Map();
  for (const t of trades) {
    const distinct = [...new Set(Array.isArray(t.mistakes) ? t.mistakes.map(String) : [])];
    const share = t.outcome === 'loss' && valued(t.pnl) && t.pnl < 0 && distinct.length ? -t.pnl / distinct.length : 0;
    for (const tag of distinct) {
      const entry = tags.get(tag) || { tag, count: 0, cost: new MoneySum(), order: tags.size };
      entry.count += 1;
      entry.cost.add(share);
      tags.set(tag, entry);
    }
  }
  return [...tags.values()].map((e) => ({ ...e, cost: e.cost.value() }))
    .sort((a, b) => b.cost - a.cost || b.count - a.count || a.order - b.order).map(({ tag, count, cost }) => ({ tag, count, cost }));
}

/** What the goals card says when the goals could not be read. @param {unknown} error @param {string} noBridgeText */
export function goalsFailureText(error, noBridgeText) {
  const text = error && typeof error === 'object' && 'message' in error ? String(error.message) : String(error);
  return text === noBridgeText ? 'Goals are in the desktop app.' : `Goals could not be loaded: ${text}`;
}

/** @type {Record<string, string>} */
const MINDSET_LABELS = { calm: 'Calm', hesitant: 'Hesitant', impulsive: 'Impulsive', tilted: 'Tilted' };

/**
 * The most frequent mindset of the trades (the first met on a tie), with its count and the number of
 * answers; null when no trade has one.
 * @param {any[]} trades
 */
export function dayMindset(trades) {
  /** @type {Map<string, number>} */
  const counts = new Map();
  for (const t of trades) {
    if (typeof t.mindset !== 'string' || !t.mindset) continue;
    counts.set(t.mindset, (counts.get(t.mindset) || 0) + 1);
  }
  let top = null;
  let most = 0;
  let answers = 0;
  for (const [value, n] of counts) {
    answers += n;
    if (n > most) { top = value; most = n; }
  }
  if (top === null) return null;
  return { label: Object.hasOwn(MINDSET_LABELS, top) ? MINDSET_LABELS[top] : top, count: most, answers };
}

/**
 * The account rules kept or broken over the view's days, for the accounts that traded in it.
 * @param {any} reply the rule status of every account @param {any[]} trades @param {string[]} days
 * @param {Record<string, string>} kindNames
 * @returns {{ label: string, broken: number }[]}
 */
export function dayRules(reply, trades, days, kindNames) {
  const accounts = new Set(trades.map((t) => String(t.accountId ?? t.account ?? '')));
  const inView = new Set(days);
  /** @type {{ label: string, broken: number }[]} */
  const lines = [];
  for (const account of Array.isArray(reply) ? reply : []) {
    if (!account || !accounts.has(String(account.accountId))) continue;
    const violations = (Array.isArray(account.violations) ? account.violations : [])
      .filter((/** @type {any} */ v) => v && inView.has(String(v.date ?? '').slice(0, 10)) && v.severity !== 'goal');
    for (const rule of Array.isArray(account.rules) ? account.rules : []) {
      if (!rule || rule.enabled === false) continue;
      const broken = violations.filter((/** @type {any} */ v) => v.kind === rule.kind).length;
      lines.push({ label: String(rule.label || (Object.hasOwn(kindNames, rule.kind) ? kindNames[rule.kind] : '') || rule.kind || ''), broken });
    }
  }
  return lines;
}

/**
 * The mean execution level of the view's trades from their journal sessions, or null.
 * @param {any[]} sessions replies of the journal session command (null for a failed call) @param {Set<number>} rows
 */
export function averageExecution(sessions, rows) {
  const levels = [];
  for (const session of sessions) {
    for (const t of (session && Array.isArray(session.trades)) ? session.trades : []) {
      const level = t && t.grade && Number(t.grade.level);
      if (rows.has(Number(t && t.rowIndex)) && level) levels.push(level);
    }
  }
  return levels.length ? levels.reduce((a, b) => a + b, 0) / levels.length : null;
}
