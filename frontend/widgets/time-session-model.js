// Time & session without the page: hourly groups summed into one- and two-hour windows, the best and
// worst window and the best session, the session bands of the hour chart, and the session window list
// the settings panel saves. Nothing here reads the DOM.

import { MoneySum } from '../core/format.js';

export const TS_MIN_TRADES = 5;
export const TS_TABS = Object.freeze([['hour', 'Hour'], ['weekday', 'Weekday'], ['session', 'Session']]);
export const DEFAULT_SESSIONS = Object.freeze([
  { name: 'Sydney', start: '22:00', end: '07:00', enabled: true },
  { name: 'Asia', start: '00:00', end: '08:00', enabled: true },
  { name: 'London', start: '08:00', end: '13:00', enabled: true },
  { name: 'New York', start: '13:00', end: '22:00', enabled: true },
]);
export const SESSION_TIME_ERROR = 'Enter session times as HH:MM.';

/** The stored tab, "hour" for anything that is not a tab. @param {unknown} tab */
export function timeSessionTab(tab) {
  return TS_TABS.some(([key]) => key === tab) ? /** @type {string} */ (tab) : 'hour';
}

/** @param {unknown} v */
const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);

/**
 * Groups added up: trades, wins and losses, P&L to cents, the win rate of wins and losses (null without).
 * @param {any[]} groups
 */
export function tsSum(groups) {
  let trades = 0; let wins = 0; let losses = 0;
  const pnl = new MoneySum();
  for (const g of groups) {
    if (!g) continue;
    trades += num(g.trades); wins += num(g.wins); losses += num(g.losses); pnl.add(num(g.pnl));
  }
  return { trades, wins, losses, pnl: pnl.cents(), winRate: wins + losses ? (wins / (wins + losses)) * 100 : null };
}

/** "HH:MM" as minutes of the day, or null when it does not read. @param {unknown} text */
export function minutesOf(text) {
  const match = typeof text === 'string' ? /^(\d{1,2}):(\d{1,2})$/.exec(text.trim()) : null;
  return match ? Number(match[1]) * 60 + Number(match[2]) : null;
}

/**
 * The first session whose window contains minute m: a < b holds a ≤ m < b, a > b runs past midnight,
 * a = b covers the whole day.
 * @param {any[]} sessions @param {number} m
 */
export function tsSessionAt(sessions, m) {
  for (const s of sessions || []) {
    const a = minutesOf(s && s.start);
    const b = minutesOf(s && s.end);
    if (a === null || b === null) continue;
    if (a < b ? a <= m && m < b : a > b ? m >= a || m < b : true) return s;
  }
  return null;
}

/** HH:00–HH:00; a window ending after hour 23 ends at 24:00. @param {number} from @param {number} to */
export function windowLabel(from, to) {
  const two = (/** @type {number} */ h) => `${String(h).padStart(2, '0')}:00`;
  return `${two(from)}–${two(to)}`;
}

/**
 * The best and worst one- or two-hour windows and the best session, or null with fewer than
 * TS_MIN_TRADES timed trades.
 * @param {any} ts
 */
export function timeSessionHighlights(ts) {
  const hours = Array.isArray(ts && ts.hours) ? ts.hours : [];
  if (tsSum(hours).trades < TS_MIN_TRADES) return null;
  const has = (/** @type {number} */ h) => num(hours[h] && hours[h].trades) > 0;
  const candidates = [];
  for (let h = 0; h < 24; h += 1) {
    for (const length of [1, 2]) {
      const last = h + length - 1;
      if (last > 23 || !has(h) || !has(last)) continue;
      candidates.push({ from: h, to: h + length, ...tsSum(hours.slice(h, last + 1)) });
    }
  }
  let best = null;
  for (const c of candidates) if (c.pnl > 0 && (!best || c.pnl > best.pnl)) best = c;
  let worst = null;
  for (const c of candidates) {
    if (best && !(c.to <= best.from || c.from >= best.to)) continue;
    if (!worst || c.pnl < worst.pnl) worst = c;
  }
  const sessions = Array.isArray(ts.sessions) ? ts.sessions : [];
  let session = null;
  for (const s of sessions) if (num(s && s.trades) > 0 && (!session || num(s.pnl) > num(session.pnl))) session = s;
  const named = (/** @type {any} */ w) => {
    if (!w) return null;
    const at = tsSessionAt(sessions, w.from * 60);
    return { ...w, label: windowLabel(w.from, w.to), session: at ? String(at.name) : '' };
  };
  return { best: named(best), worst: named(worst), session };
}

/**
 * The bands behind the hour chart: one per window (two for a window past midnight, the name on the
 * first only), as left and width percentages of the day.
 * @param {any[]} sessions
 */
export function tsBands(sessions) {
  const out = [];
  (sessions || []).forEach((s, i) => {
    const a = minutesOf(s && s.start);
    const b = minutesOf(s && s.end);
    if (a === null || b === null) return;
    const spans = a < b ? [[a, b]] : a > b ? [[a, 1440], [0, b]] : [[0, 1440]];
    spans.forEach(([from, to], k) => out.push({
      left: ((from / 1440) * 100).toFixed(3), width: (((to - from) / 1440) * 100).toFixed(3), tone: `band-${i % 4}`, name: k === 0 ? String(s.name ?? '') : '',
    }));
  });
  return out;
}

/** A time the windows can keep: two digits, a colon, two digits, and a real time of day. @param {unknown} text */
export function validSessionTime(text) {
  const match = typeof text === 'string' ? /^(\d{2}):(\d{2})$/.exec(text) : null;
  return Boolean(match && Number(match[1]) <= 23 && Number(match[2]) <= 59);
}

/**
 * The window list to save: the built-in windows on a reset; otherwise each current window with the
 * panel's times (an empty field keeps the stored time) and tick. Gives the error text when a time is
 * not a time of day, so nothing is saved that the reader would throw away.
 * @param {any[] | null} current  the reply's windows
 * @param {Array<{ start?: string, end?: string, enabled?: boolean }>} fields  the panel's values by window
 * @param {boolean} reset
 * @returns {{ windows: any[] } | { error: string }}
 */
export function sessionWindowsToSave(current, fields, reset) {
  if (reset) return { windows: DEFAULT_SESSIONS.map((w) => ({ ...w })) };
  const list = Array.isArray(current) && current.length ? current : DEFAULT_SESSIONS;
  const windows = list.map((w, i) => {
    const f = fields[i] || {};
    const pick = (/** @type {string | undefined} */ typed, /** @type {unknown} */ stored) => (typeof typed === 'string' && typed !== '' ? typed : stored);
    return {
      name: w.name,
      start: pick(f.start, w.start),
      end: pick(f.end, w.end),
      enabled: typeof f.enabled === 'boolean' ? f.enabled : w.enabled !== false,
    };
  });
  if (windows.some((w) => !validSessionTime(w.start) || !validSessionTime(w.end))) return { error: SESSION_TIME_ERROR };
  return { windows };
}

/** The weekday tint strength of a day's P&L against the largest shown: 30 to 100 percent. @param {number} pnl @param {number} top */
export function dayTint(pnl, top) {
  return Math.round(30 + (Math.abs(pnl) / (top || 1)) * 70);
}

/**
 * Where each band's name stands and how much of the plot it may take (percent of the day): a name reads
 * from its band's start over the bands after it, up to the next name; a band starting in the day's last
 * quarter holds its name at its end, reaching back towards the name before, the two sharing the room
 * between them. Two names at one place each take their own band. With `rows` 2 the names take two lines
 * in turn, in the order they stand, each reaching as far as the next name on its own line.
 * @param {Array<{ left: string, width: string, name: string }>} bands @param {number} [rows]
 * @returns {Array<{ end: boolean, room: number, row: number }>} by band, in the order given
 */
export function bandNameRooms(bands, rows = 1) {
  const placed = bands.map((b, i) => {
    const left = Number(b.left) || 0;
    const width = Number(b.width) || 0;
    const end = left > 75;
    return { i, end, at: end ? left + width : left, width, named: Boolean(b.name) };
  });
  const named = placed.filter((p) => p.named).sort((a, b) => a.at - b.at || a.i - b.i);
  /** @type {Array<{ end: boolean, room: number, row: number }>} */
  const out = placed.map((p) => ({ end: p.end, room: p.width, row: 0 }));
  const lines = Math.max(1, Math.floor(rows) || 1);
  for (let row = 0; row < lines; row += 1) {
    const line = named.filter((_, k) => k % lines === row);
    line.forEach((p, k) => {
      const next = line[k + 1];
      const prev = line[k - 1];
      let room;
      if (!p.end) room = next ? (next.end ? (next.at - p.at) / 2 : next.at - p.at) : 100 - p.at;
      else room = prev ? (prev.end ? p.at - prev.at : (p.at - prev.at) / 2) : p.at;
      out[p.i] = { end: p.end, room: room > 0 ? room : p.width, row };
    });
  }
  return out;
}
