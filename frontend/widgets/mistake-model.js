// The Cost of mistakes widget's texts and shapes without the page: the headline, the donut's arcs, the
// waterfall's columns, the three cards and the entry behind a slice or step. Pure functions over the
// reply's `mistakeCost` block; money is formatted by the function the caller passes.

import { MoneySum, sumMoney, wholeDigits } from '../core/format.js';

export const SLICE_STRENGTHS = [1, 0.72, 0.52, 0.38, 0.26];
const MINUS = '−';

/** @param {unknown} v */
function num(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/** "1 trade", "3 trades". @param {unknown} n */
export function tradesText(n) {
  const k = num(n);
  return `${k} trade${k === 1 ? '' : 's'}`;
}

/** The preference of the chart: "waterfall" or "lines" for anything else. @param {unknown} v */
export function mistakeChartPref(v) {
  return v === 'waterfall' ? 'waterfall' : 'lines';
}

/** The chart drawn: the waterfall only when chosen and the block has one. @param {any} block @param {unknown} pref */
export function chartKind(block, pref) {
  return mistakeChartPref(pref) === 'waterfall' && block && block.waterfall && typeof block.waterfall === 'object' ? 'waterfall' : 'lines';
}

/**
 * The headline: "Cost you" with −amount when the net is zero or less, else "Netted" with a signed amount.
 * @param {any} block @param {(n: number, o?: any) => string} money
 */
export function headline(block, money) {
  const net = num(block.mistakeNet);
  if (net <= 0) return { label: 'Cost you', amount: MINUS + money(Math.abs(net)), tone: 'negative' };
  return { label: 'Netted', amount: money(net, { sign: true }), tone: 'positive' };
}

/** The current period's name, or "this period". @param {any} block */
export function periodName(block) {
  const p = block && block.period;
  return p && typeof p.current === 'string' && p.current ? p.current : 'this period';
}

/**
 * The ring's arcs: each slice's drawn length (a 0.6 gap, at least 0.4), its start, its strength.
 * @param {any[]} slices
 */
export function donutArcs(slices) {
  let at = 0;
  return slices.map((s, i) => {
    const length = num(s.share) * 100;
    const arc = { start: at, length: Math.max(length - 0.6, 0.4), strength: i < SLICE_STRENGTHS.length ? SLICE_STRENGTHS[i] : 0.2,
      percent: Math.round(num(s.share) * 100) };
    at += length;
    return arc;
  });
}

/**
 * The waterfall's columns: Without, each step floating from the running level, Actual.
 * @param {any} wf
 */
export function waterfallColumns(wf) {
  /** @type {Array<{ label: string, short: string, from: number, to: number, kind: string, id: string | null, change: number, trades: number }>} */
  const cols = [];
  const without = num(wf.without);
  cols.push({ label: 'Without mistakes', short: 'Without', from: 0, to: without, kind: 'without', id: null, change: without, trades: 0 });
  const running = new MoneySum().add(without);
  for (const s of Array.isArray(wf.steps) ? wf.steps : []) {
    const net = num(s.net);
    const level = running.value();
    cols.push({ label: String(s.label ?? ''), short: String(s.label ?? ''), from: level, to: running.add(net).value(), kind: net < 0 ? 'loss' : 'gain',
      id: typeof s.id === 'string' && s.id ? s.id : null, change: net, trades: num(s.trades) });
  }
  cols.push({ label: 'Actual P&L', short: 'Actual', from: 0, to: num(wf.actual), kind: 'actual', id: null, change: num(wf.actual), trades: 0 });
  const ends = cols.flatMap((c) => [c.from, c.to]);
  const hi = Math.max(0, ...ends);
  const lo = Math.min(0, ...ends);
  // The zero line marks where bars of a losing account hang from, whether or not any bar rises above it.
  return { cols, hi, lo, span: hi - lo || 1, zeroLine: lo < 0 };
}

/** @param {string} text */
function hours(text) {
  const n = Number(String(text ?? '').split(':')[0]);
  return `${String(Number.isFinite(n) ? n : 0).padStart(2, '0')}:00`;
}

/**
 * The three cards: Fix this first, the trend, Watch out.
 * @param {any} block @param {(n: number, o?: any) => string} money  money(n, {digits, sign}) gives amounts to `digits` decimals
 */
export function mistakeCards(block, money) {
  const whole = (/** @type {number} */ n, sign = false) => money(n, { digits: wholeDigits(n), sign });
  const fix = block.fixFirst;
  const fixCard = fix && typeof fix === 'object'
    ? { key: 'fix', eyebrow: 'Fix this first', title: String(fix.label ?? ''), tone: 'negative',
      // "down" already says the sign, so the amount after it is written without one.
      text: `Cost you ${whole(num(fix.cost))} on ${tradesText(fix.trades)}. Without it, you'd be ${num(fix.without) >= 0 ? `up ${whole(num(fix.without), true)}` : `down ${whole(Math.abs(num(fix.without)))}`}.` }
    : { key: 'fix', eyebrow: 'Fix this first', title: 'Nothing to fix', tone: '', text: "Your tagged mistakes didn't cost money in this period." };
  const trend = block.trend && typeof block.trend === 'object' ? block.trend : {};
  const previous = block.period && typeof block.period.previous === 'string' && block.period.previous ? block.period.previous : '';
  const eyebrow = trend.window === 'last30' ? 'Last 30 days' : previous ? `vs ${previous}` : 'Trend';
  let trendCard;
  if (trend.kind === 'better' || trend.kind === 'worse' || trend.kind === 'same') {
    const now = typeof trend.oneIn === 'number' ? `Mistakes on 1 in ${trend.oneIn} trades` : 'No mistakes';
    const before = typeof trend.previousOneIn === 'number' ? `1 in ${trend.previousOneIn}` : 'none';
    const share = num(trend.share);
    const prev = num(trend.previousShare);
    const direction = share < prev ? 'down from' : share > prev ? 'up from' : 'the same as';
    const title = trend.kind === 'better' ? `${whole(Math.abs(num(trend.amount)))} less lost` : trend.kind === 'worse' ? `${whole(Math.abs(num(trend.amount)))} more lost` : 'As much lost';
    trendCard = { key: 'trend', eyebrow, title, tone: trend.kind === 'better' ? 'positive' : trend.kind === 'worse' ? 'negative' : '', text: `${now}, ${direction} ${before}.` };
  } else {
    const text = trend.window === 'last30' ? 'The trend needs 30 days of trades before the last 30.'
      : `Nothing journalled ${previous || 'in the previous period'} to compare with.`;
    trendCard = { key: 'trend', eyebrow, title: 'Not enough history yet', tone: '', text };
  }
  const p = block.pattern && typeof block.pattern === 'object' ? block.pattern : {};
  const pct = Math.round(num(p.share) * 100);
  let watch;
  switch (p.kind) {
    case 'afterLoss': watch = ['Right after a loss', `${num(p.count)} of your ${num(p.total)} mistakes came within ${num(p.minutes)} min of a losing trade.`]; break;
    case 'time': watch = [`Between ${hours(p.from)} and ${hours(p.to)}`, `${pct}% of your mistake costs came in these two hours.`]; break;
    case 'weekday': watch = [`On ${p.day}s`, `${pct >= 45 && pct <= 55 ? 'Half your' : `${pct}% of your`} mistake costs came on ${p.day}s.`]; break;
    case 'strategy': watch = [`With ${p.name}`, 'Most mistakes happen on this strategy.']; break;
    default: watch = ['Pattern coming soon', 'Tag a few more mistakes to see when they happen.'];
  }
  return [fixCard, trendCard, { key: 'watch', eyebrow: 'Watch out', title: watch[0], tone: '', text: watch[1] }];
}

/**
 * The entry behind a slice, legend entry or waterfall step; "other" builds the waterfall's Other from
 * every tag that no step names.
 * @param {any} block @param {string} id
 * @returns {{ label: string, cost: number, share: number, trades: number, rowIndices: number[] } | null}
 */
export function mistakeEntry(block, id) {
  const donut = block && block.donut && typeof block.donut === 'object' ? block.donut : {};
  const slices = Array.isArray(donut.slices) ? donut.slices : [];
  const tags = Array.isArray(donut.tags) ? donut.tags : [];
  const found = slices.find((/** @type {any} */ s) => s.id === id) || tags.find((/** @type {any} */ s) => s.id === id);
  if (found) {
    return { label: String(found.label ?? ''), cost: num(found.cost), share: num(found.share), trades: num(found.trades),
      rowIndices: Array.isArray(found.rowIndices) ? found.rowIndices : [] };
  }
  if (id !== 'other' || !block.waterfall) return null;
  const named = new Set((Array.isArray(block.waterfall.steps) ? block.waterfall.steps : []).map((/** @type {any} */ s) => s.id));
  const rest = tags.filter((/** @type {any} */ t) => !named.has(t.id));
  const rows = new Set(rest.flatMap((/** @type {any} */ t) => (Array.isArray(t.rowIndices) ? t.rowIndices : [])));
  return { label: 'Other', cost: sumMoney(rest.map((/** @type {any} */ t) => num(t.cost))), share: rest.reduce((a, t) => a + num(t.share), 0), trades: rows.size,
    rowIndices: [...rows] };
}

/**
 * The lines chart's y range: 10 % room around both series (at least 1), not below 0 when nothing is.
 * @param {number[]} values
 */
export function yRange(values) {
  if (!values.length) return { min: 0, max: 1 };
  let lo = Infinity;
  let hi = -Infinity;
  for (const v of values) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  let room = (hi - lo) * 0.1;
  if (room === 0) room = Math.max(1, Math.abs(hi) * 0.1);
  return { min: lo >= 0 ? Math.max(0, lo - room) : lo - room, max: hi + room };
}

/** A date as "YYYY-MM-DD" in local time. @param {Date} d */
function dayKey(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * Date ticks of the lines chart: daily up to 10 days, weekly on Mondays up to 95, monthly beyond; each
 * at the first trade at or after its date. A day, week or month without trades gets no tick, so a tick
 * is always labelled with the period of the trade it sits on (skipped months never lend their name to
 * the next trade).
 * @param {any[]} points  in time order, each with its `date` text
 * @returns {Array<{ index: number, label: string }>}
 */
export function dateTicks(points) {
  const dates = points.map((p) => String(p.date ?? '').slice(0, 10));
  const firstTime = Date.parse(dates[0] + 'T00:00');
  if (!dates.length || !Number.isFinite(firstTime)) return [];
  const lastTime = Math.max(Date.parse(dates[dates.length - 1] + 'T00:00') || firstTime, firstTime + 86400000);
  const days = (lastTime - firstTime) / 86400000;
  const cursor = new Date(firstTime);
  const short = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' });
  const monthly = new Intl.DateTimeFormat('en-US', { month: 'short', year: 'numeric' });
  if (days > 95) cursor.setDate(1);
  else if (days > 10) cursor.setDate(cursor.getDate() - ((cursor.getDay() + 6) % 7));
  /** @param {Date} d */
  const advance = (d) => {
    if (days > 95) d.setMonth(d.getMonth() + 1);
    else d.setDate(d.getDate() + (days > 10 ? 7 : 1));
  };
  /** @type {Array<{ index: number, label: string }>} */
  const out = [];
  // Trades come in time order: each tick's first trade is found by a binary search over the date texts.
  while (cursor.getTime() <= lastTime && out.length < 400) {
    const k = dayKey(cursor);
    let lo = 0;
    let hi = dates.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (dates[mid] < k) lo = mid + 1;
      else hi = mid;
    }
    if (lo >= dates.length) break;
    const label = days > 95 ? monthly.format(cursor) : short.format(cursor);
    advance(cursor);
    if (dates[lo] < dayKey(cursor) && (!out.length || out[out.length - 1].index !== lo)) out.push({ index: lo, label });
  }
  return out;
}
