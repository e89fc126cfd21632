// Recap arithmetic shared by the recap form, the Recaps column and the Notes timeline: the period
// vocabulary, drafts, the closed and late tests, the opening day of a week's or month's recap, and the
// timeline's month groups. Pure: no DOM, no state.

import { isDayKey, keyDate, lastWeekdayKey, monthKeyOf, shiftDay, weekKeyOfDay } from '../goals/model.js';

/** @typedef {'daily' | 'weekly' | 'monthly'} Period */

/** Title, unit and focus field of each period. */
export const PERIOD_INFO = Object.freeze(/** @type {Record<Period, { title: string, unit: string, focus: string }>} */ ({
  daily: { title: 'Daily recap', unit: 'day', focus: 'Focus for tomorrow' },
  weekly: { title: 'Weekly recap', unit: 'week', focus: 'Focus for next week' },
  monthly: { title: 'Monthly review', unit: 'month', focus: 'Focus for next month' },
}));

export const RECAP_TEXT_MAX = 5000;
export const TIMELINE_PAGE = 30;
export const ANSWER_FIELDS = /** @type {const} */ (['wentWell', 'improve', 'focus', 'notes']);

/** @param {unknown} p @returns {p is Period} */
export function isPeriod(p) {
  return p === 'daily' || p === 'weekly' || p === 'monthly';
}

/** The key of a draft: the period, a colon and the period key. @param {string} period @param {string} key */
export function draftKey(period, key) {
  return `${period}:${key}`;
}

/**
 * @typedef {object} RecapDraft
 * @property {number | null} rating
 * @property {string} wentWell
 * @property {string} improve
 * @property {string} focus
 * @property {string} notes
 */

/** A draft made from a stored recap (or none). @param {any} recap @returns {RecapDraft} */
export function draftFrom(recap) {
  const r = recap && typeof recap === 'object' ? recap : {};
  const rating = Number.isInteger(r.rating) && r.rating >= 1 && r.rating <= 5 ? r.rating : null;
  /** @param {unknown} v */
  const text = (v) => (typeof v === 'string' ? v : '');
  return { rating, wentWell: text(r.wentWell), improve: text(r.improve), focus: text(r.focus), notes: text(r.notes) };
}

/** Whether a draft holds changes the stored recap does not have. @param {any} draft @param {any} recap */
export function draftChanged(draft, recap) {
  const stored = draftFrom(recap);
  return Object.keys(stored).some((k) => (draft ? draft[k] : undefined) !== /** @type {any} */ (stored)[k]);
}

/** Text with a character other than white space. @param {unknown} v */
export function hasText(v) {
  return typeof v === 'string' && v.trim() !== '';
}

/** A rating or an answer with text. @param {any} recap */
export function hasContent(recap) {
  if (!recap || typeof recap !== 'object') return false;
  return (recap.rating !== null && recap.rating !== undefined) || ANSWER_FIELDS.some((f) => hasText(recap[f]));
}

/** Closed: content, or a `written` date (a recap saved empty is closed too). @param {any} recap */
export function isClosed(recap) {
  return hasContent(recap) || Boolean(recap && recap.written);
}

/** The `recap` argument of `save_recap` for a draft: the rating only for a daily recap. @param {string} period @param {string} key @param {RecapDraft} draft */
export function recapPayload(period, key, draft) {
  return {
    period,
    periodKey: key,
    rating: period === 'daily' ? draft.rating : null,
    wentWell: draft.wentWell,
    improve: draft.improve,
    focus: draft.focus,
    notes: draft.notes,
  };
}

/**
 * The form's lateness note: written late (the reply says so), or late to write (an empty recap whose due
 * date has passed by the device date, the date its `written` stamp takes), else none.
 * @param {any} data  the `read_recap` reply
 * @param {string} deviceToday
 * @returns {'written' | 'late' | null}
 */
export function lateness(data, deviceToday) {
  if (!data) return null;
  if (data.late === true) return 'written';
  if (isDayKey(data.due) && !hasContent(data.recap) && deviceToday > data.due) return 'late';
  return null;
}

/** First and last day of a week or month key; null when it does not parse. @param {string} period @param {string} key */
export function periodRange(period, key) {
  if (period === 'monthly') {
    const m = /^(\d{4})-(\d{2})$/.exec(key);
    if (!m || Number(m[2]) < 1 || Number(m[2]) > 12) return null;
    const start = `${key}-01`;
    const next = new Date(Number(m[1]), Number(m[2]), 1, 12);
    return { start, end: shiftDay(`${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, '0')}-01`, -1) };
  }
  if (period === 'weekly') {
    const m = /^(\d{4})-W(\d{2})$/.exec(key);
    if (!m) return null;
    // ISO week 1 holds 4 January.
    const jan4 = `${m[1]}-01-04`;
    const mondayOne = shiftDay(jan4, -((keyDate(jan4).getDay() + 6) % 7));
    const start = shiftDay(mondayOne, (Number(m[2]) - 1) * 7);
    if (weekKeyOfDay(start) !== key) return null;
    return { start, end: shiftDay(start, 6) };
  }
  if (period === 'daily' && isDayKey(key)) return { start: key, end: key };
  return null;
}

/** The opening day of a week's or month's recap: the last Monday-to-Friday day on or before its last day. @param {string} period @param {string} key */
export function openingDay(period, key) {
  const range = periodRange(period, key);
  return range ? lastWeekdayKey(range.end) : null;
}

/** The key of the week or month that holds a day. @param {string} period @param {string} day */
export function keyOfDay(period, day) {
  if (period === 'weekly') return weekKeyOfDay(day);
  if (period === 'monthly') return monthKeyOf(day);
  return day;
}

/**
 * Whether undoing a recap locks it again: a week's or month's recap of the period that holds today,
 * while today is before its opening day. `today` is the goals status's trading date.
 * @param {string} period @param {string} key @param {string} today
 * @returns {string | null}  the opening day when it relocks
 */
export function relockDay(period, key, today) {
  if (period === 'daily' || !isDayKey(today) || keyOfDay(period, today) !== key) return null;
  const opening = openingDay(period, key);
  return opening && today < opening ? opening : null;
}

/** Whether the device clock is in the late-night window (00:00 to before 04:00). @param {Date} now */
export function lateNight(now) {
  return now.getHours() < 4;
}

/**
 * The day of the Recaps column's daily card: in the late-night window, when today has no recap and the day
 * before is among the missing daily recaps, that day; else today.
 * @param {string} today  the goals status's trading date
 * @param {boolean} night  the device clock is in the late-night window
 * @param {boolean} todayWritten
 * @param {readonly string[]} missing  the journal's days without a daily recap
 */
export function dailyCardDay(today, night, todayWritten, missing) {
  const yesterday = shiftDay(today, -1);
  return night && !todayWritten && missing.includes(yesterday) ? yesterday : today;
}

/**
 * The timeline's rows grouped by their `month`, a new group whenever it changes from one row to the next.
 * @template {{ month?: unknown }} T
 * @param {readonly T[]} rows
 * @returns {Array<{ month: string, rows: T[] }>}
 */
export function monthGroups(rows) {
  /** @type {Array<{ month: string, rows: T[] }>} */
  const groups = [];
  for (const row of rows) {
    const month = typeof row.month === 'string' ? row.month : '';
    const last = groups[groups.length - 1];
    if (last && last.month === month) last.rows.push(row);
    else groups.push({ month, rows: [row] });
  }
  return groups;
}

/** The timeline's text when no row came back. @param {string} period @param {string} query */
export function timelineEmptyText(period, query) {
  return query.trim() !== '' || period !== 'all' ? 'No recaps match.' : 'No recaps yet. Write one from the Today panel.';
}

/** The first line of a snippet (the Recaps column's written card). @param {unknown} snippet */
export function firstLine(snippet) {
  if (typeof snippet !== 'string') return '';
  return snippet.split('\n').find((l) => l.trim() !== '') || '';
}
