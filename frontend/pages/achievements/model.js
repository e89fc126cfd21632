// The Achievements tab's rules without the page: filters, families, progress texts, unlock lists and
// the XP activity strip (which days it shows, their shades, month labels, its fitting and its summary).
// Pure: every figure comes from the `read_achievements` reply passed in.

import { scDone, scTierName } from '../showcase/model.js';

export const ACH_FILTERS = Object.freeze([['all', 'All'], ['unlocked', 'Unlocked'], ['progress', 'In progress']]);
export const TIER_TAGS = Object.freeze(/** @type {Record<string, string>} */ ({ bronze: 'I', silver: 'II', gold: 'III' }));
const MONTHS_SHORT = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const WEEKDAYS_PLURAL = ['Mondays', 'Tuesdays', 'Wednesdays', 'Thursdays', 'Fridays', 'Saturdays', 'Sundays'];

/** An id without its tier suffix. @param {string} id */
export function achFamily(id) {
  return String(id || '').replace(/-(bronze|silver|gold)$/, '');
}

/** @param {any} a */
function tiersOf(a) {
  return Array.isArray(a && a.tiers) ? a.tiers : [];
}

/** @param {any} a */
export function achProgress(a) {
  const p = a && a.progress;
  const current = Number(p && p.current);
  const target = Number(p && p.target);
  return { current: Number.isFinite(current) ? current : 0, target: Number.isFinite(target) && target > 0 ? target : 1 };
}

/** The metal (or "won" for a single medal) an entry has won, or null. @param {any} a */
export function achWon(a) {
  if (a && a.tier) return String(a.tier);
  if (a && a.unlocked) return tiersOf(a).length ? 'gold' : 'won';
  return null;
}

/** @param {any} a */
export function achStarted(a) {
  return Boolean(a && (a.tier || a.unlocked)) || achProgress(a).current > 0;
}

/** The first tier not unlocked. @param {any} a */
export function achNextTier(a) {
  return tiersOf(a).find((t) => t && !t.unlocked) || null;
}

/** Whether an entry passes a filter. @param {any} a @param {string} filter */
export function achPasses(a, filter) {
  if (filter === 'unlocked') return Boolean(a && (a.tier || a.unlocked));
  if (filter === 'progress') return achStarted(a) && !scDone(a);
  return true;
}

/**
 * The progress text of a tile ("Silver · 74 / 100", "Gold · complete", "Unlocked {date}", "3 / 5").
 * @param {any} a @param {(date: string) => string} fmtDate
 */
export function achProgressText(a, fmtDate) {
  const { current, target } = achProgress(a);
  if (tiersOf(a).length) {
    const next = achNextTier(a);
    return next ? `${scTierName(next.tier)} · ${current} / ${Number(next.target) || target}` : 'Gold · complete';
  }
  if (a && a.unlocked) return `Unlocked ${fmtDate(String(a.unlocked))}`;
  return `${current} / ${target}`;
}

/** A tile's accessible name. @param {any} a @param {(date: string) => string} fmtDate */
export function achTileLabel(a, fmtDate) {
  const state = a && a.tier ? scTierName(a.tier) : a && a.unlocked ? 'unlocked' : 'locked';
  return `${a.title}, ${state}. ${achProgressText(a, fmtDate)}`;
}

/**
 * Every unlocked tier and single medal with its date and XP, newest first (ties by id).
 * @param {any[]} list
 */
export function achUnlocks(list) {
  /** @type {Array<{ id: string, entry: any, tier: string | null, date: string, xp: number }>} */
  const out = [];
  for (const a of list) {
    const tiers = tiersOf(a);
    if (tiers.length) {
      for (const t of tiers) if (t && t.unlocked) out.push({ id: String(t.id || `${a.id}-${t.tier}`), entry: a, tier: String(t.tier), date: String(t.unlocked), xp: Number(t.xp) || 0 });
    } else if (a && a.unlocked) {
      out.push({ id: String(a.id), entry: a, tier: null, date: String(a.unlocked), xp: Number(a.reward) || 0 });
    }
  }
  return out.sort((x, y) => (x.date < y.date ? 1 : x.date > y.date ? -1 : x.id < y.id ? -1 : x.id > y.id ? 1 : 0));
}

/** The number of unlocked gold tiers. @param {any[]} list */
export function goldCount(list) {
  return list.reduce((n, a) => n + tiersOf(a).filter((t) => t && t.tier === 'gold' && t.unlocked).length, 0);
}

// ---- the activity strip ----

/** Monday 0 … Sunday 6 of a "YYYY-MM-DD". @param {string} date */
export function weekdayIndex(date) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(date));
  if (!m) return 0;
  const day = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))).getUTCDay();
  return (day + 6) % 7;
}

/** The weeks the strip fits in a width: (width − 30 + 3) / 16, between 26 and 52. @param {number} width */
export function fitWeeks(width) {
  if (!Number.isFinite(width) || width <= 0) return 26;
  return Math.max(26, Math.min(52, Math.floor((width - 30 + 3) / 16)));
}

/**
 * The strip for a number of weeks: the days shown (starting on a Monday, ending on the last day), the
 * columns, each day's shade 0 to 4 and the month labels by column.
 * @param {Array<{ date: string, xp: number }>} days @param {number} weeks
 */
export function activityStrip(days, weeks) {
  const list = Array.isArray(days) ? days.filter((d) => d && typeof d.date === 'string') : [];
  if (!list.length) return null;
  const last = list[list.length - 1].date;
  const count = Math.min(list.length, (weeks - 1) * 7 + weekdayIndex(last) + 1);
  const shown = list.slice(list.length - count);
  const first = weekdayIndex(shown[0].date);
  const columns = Math.ceil((first + shown.length) / 7);
  const values = shown.map((d) => Number(d.xp) || 0).filter((v) => v > 0).sort((a, b) => a - b);
  const quartile = (/** @type {number} */ f) => values[Math.min(values.length - 1, Math.floor(f * values.length))];
  const q1 = values.length ? quartile(0.25) : Infinity;
  const q2 = values.length ? quartile(0.5) : Infinity;
  const q3 = values.length ? quartile(0.75) : Infinity;
  const cells = shown.map((d) => {
    const xp = Number(d.xp) || 0;
    const shade = xp <= 0 ? 0 : xp >= q3 ? 4 : xp >= q2 ? 3 : xp >= q1 ? 2 : 1;
    return { date: d.date, xp, shade };
  });
  /** @type {Array<{ column: number, label: string }>} */
  const months = [];
  let previous = '';
  for (let column = 0; column < columns; column += 1) {
    const day = shown[Math.max(0, column * 7 - first)];
    if (!day) continue;
    const month = day.date.slice(0, 7);
    if (month === previous) continue;
    previous = month;
    if (column === columns - 1 && months.length) continue;
    months.push({ column, label: MONTHS_SHORT[Number(month.slice(5, 7)) - 1] || '' });
  }
  return { cells, columns, first, months };
}

/** "XP in the last 6 months: 1,234 · Most active: Tuesdays". @param {Array<{ date: string, xp: number }>} days */
export function activitySummary(days) {
  const recent = (Array.isArray(days) ? days : []).slice(-182);
  const total = recent.reduce((s, d) => s + (Number(d && d.xp) || 0), 0);
  let text = `XP in the last 6 months: ${total.toLocaleString('en-US')}`;
  if (total > 0) {
    const sums = [0, 0, 0, 0, 0, 0, 0];
    for (const d of recent) sums[weekdayIndex(d.date)] += Number(d.xp) || 0;
    const best = sums.indexOf(Math.max(...sums));
    text += ` · Most active: ${WEEKDAYS_PLURAL[best]}`;
  }
  return text;
}

/**
 * The fill of a habit's detail track: each tier's share of its own span, a third each.
 * @param {any} a
 */
export function habitTrackFill(a) {
  const { current } = achProgress(a);
  let lower = 0;
  let fill = 0;
  for (const t of tiersOf(a)) {
    const target = Number(t && t.target) || 0;
    const span = target - lower;
    fill += span > 0 ? Math.max(0, Math.min(1, (current - lower) / span)) / 3 : 0;
    lower = target;
  }
  return fill;
}

// ---- the XP scene ----

/**
 * The breakdown lines of fresh XP events: trades journalled, full days, each recap, the medals as one
 * line, each bonus.
 * @param {any[]} fresh @returns {Array<{ label: string, xp: number }>}
 */
export function xpLines(fresh) {
  const events = (Array.isArray(fresh) ? fresh : []).filter((e) => e && typeof e === 'object');
  const of = (/** @type {string} */ kind) => events.filter((e) => e.kind === kind);
  const sum = (/** @type {any[]} */ list) => list.reduce((s, e) => s + (Number(e.xp) || 0), 0);
  /** @type {Array<{ label: string, xp: number }>} */
  const lines = [];
  const trades = of('trade');
  if (trades.length) lines.push({ label: `${trades.length} ${trades.length === 1 ? 'trade' : 'trades'} journalled`, xp: sum(trades) });
  const days = of('day');
  if (days.length) lines.push({ label: days.length === 1 ? 'Full day' : `${days.length} full days`, xp: sum(days) });
  for (const e of of('recap')) lines.push({ label: String(e.label || '').split(':')[0], xp: Number(e.xp) || 0 });
  const medals = of('achievement');
  if (medals.length) lines.push({ label: medals.length === 1 ? String(medals[0].label || '') : `${medals.length} medals`, xp: sum(medals) });
  for (const e of of('bonus')) lines.push({ label: String(e.label || ''), xp: Number(e.xp) || 0 });
  return lines;
}

/** The sum of fresh XP. @param {any[]} fresh */
export function xpGained(fresh) {
  return (Array.isArray(fresh) ? fresh : []).reduce((s, e) => s + (Number(e && e.xp) || 0), 0);
}
