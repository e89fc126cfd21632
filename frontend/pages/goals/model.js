// The goal surfaces' arithmetic and texts: which goals a list shows, a row's sub-line, tallies, finish
// levels, the Commitment explanation, day fills and titles, week days and keys, and the device flags
// read back in their right shapes. Pure functions: no DOM, no page state.

import { fmtCount } from '../../core/format.js';

/** @typedef {'daily' | 'weekly' | 'monthly'} Period */

/**
 * The three periods with their words.
 * @type {ReadonlyArray<{ period: Period, title: string, unit: string, section: string, noun: string, weightCaption: string }>}
 */
export const PERIODS = Object.freeze([
  { period: 'daily', title: 'Daily', unit: 'day', section: 'Today', noun: 'daily', weightCaption: "Today's weight" },
  { period: 'weekly', title: 'Weekly', unit: 'week', section: 'This week', noun: 'weekly', weightCaption: "This week's weight" },
  { period: 'monthly', title: 'Monthly', unit: 'month', section: 'This month', noun: 'monthly', weightCaption: "This month's weight" },
]);

/** @type {Readonly<Record<string, string>>} */
export const PERIOD_UNIT = Object.freeze({ daily: 'day', weekly: 'week', monthly: 'month' });

/** @type {Readonly<Record<string, string>>} */
export const STATE_TEXT = Object.freeze({
  done: 'Done', failed: 'Failed', late: 'Written late', notDone: 'Not done', notApplicable: 'Not applicable',
});

/** @type {Readonly<Record<number, string>>} */
export const WEIGHT_NAMES = Object.freeze({ 1: 'Low', 2: 'Normal', 3: 'High' });

/** Recap goal kinds and the period of the recap they open. */
export const RECAP_KINDS = Object.freeze(/** @type {Record<string, Period>} */ ({ dailyRecap: 'daily', weeklyRecap: 'weekly', monthlyReview: 'monthly' }));

/** The longest goal label, in characters as the native side counts them (an emoji is one). */
export const LABEL_MAX = 60;

/** @param {unknown} value @returns {value is Record<string, any>} */
function isMap(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** @param {unknown} n */
function num(n) {
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
}

/** A goal's weight: 1 to 3, 2 when it has none. @param {any} goal */
export function weightOf(goal) {
  const w = goal ? goal.weight : null;
  return w === 1 || w === 2 || w === 3 ? w : 2;
}

/** Whether a goal carries a weight of its own (a row without one shows no badge). @param {any} goal */
export function hasWeight(goal) {
  return Boolean(goal) && (goal.weight === 1 || goal.weight === 2 || goal.weight === 3);
}

/** The number of characters of a text as the native side counts them (Unicode scalar values). @param {string} text */
export function charCount(text) {
  return [...String(text)].length;
}

/** A text cut to `max` characters counted that way. @param {string} text @param {number} [max] */
export function clipLabel(text, max = LABEL_MAX) {
  const chars = [...String(text)];
  return chars.length > max ? chars.slice(0, max).join('') : String(text);
}

/**
 * The goals a list shows: every goal that applies, plus the journal goal of the current period unless
 * it is a weekend day off; in the order of the view.
 * @param {any} view  a period view
 */
export function shownGoals(view) {
  const goals = view && Array.isArray(view.goals) ? view.goals : [];
  return goals.filter((g) => g && (g.state !== 'notApplicable' || (g.kind === 'journal' && view.current && !view.weekendOff)));
}

/**
 * What a goal row says under its label, first that applies.
 * @param {any} goal
 * @param {string} unit  the period's unit (day, week, month)
 * @param {(accountId: string) => string} accountName
 * @returns {{ kind: 'failed' | 'losing' | 'pending' | 'streak' | 'state' | 'noTrades', text: string, reviewed?: number, total?: number }}
 */
export function subLine(goal, unit, accountName) {
  if (goal.state === 'failed') return { kind: 'failed', text: 'Failed' };
  if (goal.losing && typeof goal.losing === 'object') {
    const reviewed = num(goal.losing.reviewed);
    const total = num(goal.losing.total);
    return { kind: 'losing', text: `${reviewed}/${total}`, reviewed, total };
  }
  const pending = Array.isArray(goal.pending) ? goal.pending.filter((p) => p && num(p.count) > 0) : [];
  if (pending.length) {
    const parts = pending.map((p, i) => `${i === 0 ? fmtCount(num(p.count), 'trade') : num(p.count)} from ${accountName(String(p.accountId ?? ''))}`);
    return { kind: 'pending', text: `${parts.join(', ')} to journal` };
  }
  if (goal.custom && num(goal.streak) > 0) return { kind: 'streak', text: `${num(goal.streak)}-${unit} streak` };
  if (goal.kind === 'journal' && goal.state === 'notApplicable') return { kind: 'noTrades', text: 'No trades today' };
  return { kind: 'state', text: STATE_TEXT[goal.state] || String(goal.state ?? '') };
}

/**
 * A period's tally: "done/total" with the failed count, or "—" when nothing applies.
 * @param {any} view
 * @returns {{ text: string, failed: number }}
 */
export function tally(view) {
  const total = num(view && view.total);
  if (!total) return { text: '—', failed: 0 };
  return { text: `${num(view.done)}/${total}`, failed: num(view.failed) };
}

/**
 * What a period's list says when no goal counts.
 * @param {any} view
 */
export function emptyListText(view) {
  if (view && view.weekendOff) return 'Weekend: daily goals are off';
  if (view && view.applicable) return 'No goals for this period';
  return 'No trades yet';
}

/**
 * A period's finish level over its goals that apply: null while any is unanswered or none applies,
 * "perfect" when all are done, else "complete".
 * @param {any} view
 * @returns {'perfect' | 'complete' | null}
 */
export function goalsFinish(view) {
  const goals = (view && Array.isArray(view.goals) ? view.goals : []).filter((g) => g && g.state !== 'notApplicable');
  if (!goals.length) return null;
  if (goals.some((g) => g.state !== 'done' && g.state !== 'failed' && g.state !== 'late')) return null;
  return goals.every((g) => g.state === 'done') ? 'perfect' : 'complete';
}

/** @param {string} period */
function periodWord(period) {
  return period === 'daily' || period === 'weekly' || period === 'monthly' ? period : String(period);
}

/** @param {string} text */
function capital(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/**
 * The Commitment explanation from the parts that have a completion.
 * @param {any} commitment
 * @returns {string[]} its sentences
 */
export function commitmentExplanation(commitment) {
  const c = commitment || {};
  const parts = (Array.isArray(c.parts) ? c.parts : []).filter((p) => p && typeof p.completion === 'number' && Number.isFinite(p.completion));
  const score = typeof c.score === 'number' && Number.isFinite(c.score) ? c.score : null;
  if (!parts.length || score === null) return ['Your score starts once you complete or fail a goal, and updates every time you do.'];
  const out = [`You completed ${Math.round(score)}% of your goals over the last 30 days, weighted by importance.`];
  const words = parts.map((p) => periodWord(p.period));
  if (parts.length === 1) out.push(`Only your ${words[0]} goals have results so far.`);
  else out.push(`${capital(words[0])} goals count most, then ${words.slice(1).join(', then ')}.`);
  if (parts.length > 1) {
    const values = parts.map((p) => p.completion);
    const high = Math.max(...values);
    const low = Math.min(...values);
    if (high - low >= 15) {
      const lowest = parts[values.indexOf(low)];
      out.push(`Your ${periodWord(lowest.period)} goals (${Math.round(low)}%) are holding it back.`);
    }
  }
  const today = c.today || {};
  if (num(today.total) > 0) out.push(`Today you are at ${num(today.points)} of ${num(today.total)} points; each goal you complete raises the score.`);
  return out;
}

/**
 * A day's points percentage: by points when it has a points total, else by goals done, else 0.
 * @param {any} day
 */
export function pointsPercent(day) {
  if (!day) return 0;
  if (num(day.pointsTotal) > 0) return Math.round((num(day.points) / num(day.pointsTotal)) * 100);
  if (num(day.total) > 0) return Math.round((num(day.done) / num(day.total)) * 100);
  return 0;
}

/** @type {Readonly<Record<string, string>>} */
export const DAY_STATE_TEXT = Object.freeze({
  complete: 'All goals done', partial: 'Some goals done', missed: 'No goals done', open: 'In progress', none: 'No goals applied', future: '',
});

/**
 * A calendar day's title, line by line.
 * @param {any} day  a calendar day
 * @param {string} dateText  its short weekday and date
 * @returns {string[]}
 */
export function dayTitleLines(day, dateText) {
  const goals = Array.isArray(day && day.goals) ? day.goals : [];
  if (!goals.length || !num(day.total)) return [`${dateText}: ${DAY_STATE_TEXT[day && day.state] || 'No goals applied'}`];
  let head = `${dateText}: ${num(day.done)} of ${num(day.total)} goals done`;
  if (num(day.pointsTotal) > 0) head += ` · ${num(day.points)} / ${num(day.pointsTotal)} pts`;
  const marks = goals.map((g) => {
    const mark = g.state === 'done' ? '✓ ' : g.state === 'failed' ? '✗ ' : g.state === 'late' ? '✗ late: ' : '○ ';
    return mark + String(g.label ?? '');
  });
  return [head, ...marks];
}

/**
 * The points bar of the Today hero: segments for the day's goals that apply, done ones first, each as
 * wide as its weight and filled by the part of the points earned that covers it.
 * @param {any} day
 * @returns {{ width: number, fill: number, done: boolean }[]}  width and fill in percent
 */
export function pointsSegments(day) {
  const goals = (day && Array.isArray(day.goals) ? day.goals : []).filter((g) => g && g.state !== 'notApplicable');
  const ordered = [...goals.filter((g) => g.state === 'done'), ...goals.filter((g) => g.state !== 'done')];
  const total = ordered.reduce((sum, g) => sum + weightOf(g), 0);
  if (!total) return [];
  let left = num(day.points);
  return ordered.map((g) => {
    const w = weightOf(g);
    const covered = Math.max(0, Math.min(w, left));
    left -= covered;
    return { width: (w / total) * 100, fill: (covered / w) * 100, done: g.state === 'done' };
  });
}

/**
 * The Today hero's nudge.
 * @param {any} day
 * @returns {{ perfect: boolean, text: string }}
 */
export function nudge(day) {
  const total = num(day && day.pointsTotal);
  if (!total) return { perfect: false, text: day && day.weekendOff ? 'Weekend: daily goals are off' : 'No goals apply today' };
  if (isPerfectDay(day)) return { perfect: true, text: 'Perfect day' };
  const left = Math.max(0, total - num(day.points));
  return { perfect: false, text: `${left} ${left === 1 ? 'pt' : 'pts'} to a perfect day` };
}

/** A day with goals, all of them done. @param {any} day */
export function isPerfectDay(day) {
  return num(day && day.total) > 0 && num(day.done) === num(day.total);
}

/** The streak flame's tier colour, or null below 7 days. @param {number} streak */
export function streakTier(streak) {
  if (streak >= 100) return '#a78bfa';
  if (streak >= 30) return '#ef4f5f';
  if (streak >= 7) return '#f5793a';
  return null;
}

// ---- dates ----

const DAY_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** @param {unknown} key @returns {key is string} */
export function isDayKey(key) {
  return typeof key === 'string' && DAY_KEY.test(key);
}

/** A date as "YYYY-MM-DD" of its local calendar. @param {Date} d */
export function dateKeyOf(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** A day key as that date at 12:00 local time. @param {string} key */
export function keyDate(key) {
  const m = DAY_KEY.exec(key);
  if (!m) return new Date(NaN);
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
}

/** @param {string} key @param {number} days */
export function shiftDay(key, days) {
  const d = keyDate(key);
  d.setDate(d.getDate() + days);
  return dateKeyOf(d);
}

/** Monday = 0 … Sunday = 6. @param {string} key */
export function weekdayIndex(key) {
  return (keyDate(key).getDay() + 6) % 7;
}

const WEEKDAY_NAMES = Object.freeze(['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday']);

/**
 * The weekday a custom daily goal is kept for when it counts for one day only (removed the day after
 * its first version's date, as "Just {day}" makes it from a daily recap); null for any other goal.
 * @param {any} goal  a goal of the goals status
 * @returns {string | null}
 */
export function onlyWeekday(goal) {
  if (!goal || goal.kind !== 'custom' || goal.period !== 'daily') return null;
  const first = goal.firstFrom;
  if (!isDayKey(first) || !isDayKey(goal.deleted) || goal.deleted !== shiftDay(first, 1)) return null;
  return WEEKDAY_NAMES[weekdayIndex(first)];
}

/** The seven day keys, Monday to Sunday, of a day's week. @param {string} key */
export function weekDayKeys(key) {
  const monday = shiftDay(key, -weekdayIndex(key));
  return Array.from({ length: 7 }, (_, i) => shiftDay(monday, i));
}

/** The last Monday-to-Friday day on or before a day. @param {string} key */
export function lastWeekdayKey(key) {
  const i = weekdayIndex(key);
  return i >= 5 ? shiftDay(key, -(i - 4)) : key;
}

/** A day's ISO week key: the year of its week's Thursday, "-W" and the two-digit week number. @param {string} key */
export function weekKeyOfDay(key) {
  const thursday = shiftDay(key, 3 - weekdayIndex(key));
  const t = keyDate(thursday);
  const jan1 = new Date(t.getFullYear(), 0, 1, 12);
  const week = Math.floor(Math.round((t.getTime() - jan1.getTime()) / 86400000) / 7) + 1;
  return `${t.getFullYear()}-W${String(week).padStart(2, '0')}`;
}

/** The month key "YYYY-MM" of a day key. @param {string} key */
export function monthKeyOf(key) {
  return String(key).slice(0, 7);
}

/** The month keys a week touches (one or two), in order. @param {string} dayKey */
export function weekMonths(dayKey) {
  return [...new Set(weekDayKeys(dayKey).map(monthKeyOf))];
}

/** What a day dot says of its state. */
export const DOTS_SPOKEN = Object.freeze(/** @type {Record<string, string>} */ ({
  complete: 'all goals done', partial: 'some goals done', missed: 'goals missed', open: 'in progress', none: 'no goals', future: 'to come',
}));

/**
 * A day's dot state in the week row.
 * @param {any} day  today's period view, or a calendar day
 * @param {boolean} isToday
 */
export function todayDotState(day, isToday) {
  if (!isToday) return day && typeof day.state === 'string' ? day.state : 'none';
  const goals = (day && Array.isArray(day.goals) ? day.goals : []).filter((g) => g && g.state !== 'notApplicable');
  if (!goals.length) return 'none';
  const done = goals.filter((g) => g.state === 'done').length;
  if (done === goals.length) return 'complete';
  if (done > 0) return 'partial';
  if (goals.some((g) => g.state === 'failed' || g.state === 'late')) return 'missed';
  return 'open';
}

/**
 * The days of the week row: Monday to Friday, plus Saturday and Sunday when their state is neither
 * none nor future. "Today" is the goals status's today (the trading date), never the device's date.
 * @param {string} today  the status's today
 * @param {any} todayView  the status's day view
 * @param {Record<string, any> | null} calendar  date → calendar day, for the days before today
 * @returns {{ key: string, state: string, percent: number, isToday: boolean, future: boolean }[]}
 */
export function weekDots(today, todayView, calendar) {
  return weekDayKeys(today).map((key, i) => {
    const isToday = key === today;
    const future = key > today;
    const source = isToday ? todayView : (calendar && calendar[key]) || null;
    const state = future ? 'future' : isToday ? todayDotState(todayView, true) : source ? todayDotState(source, false) : 'none';
    const percent = state === 'complete' ? 100 : future ? 0 : pointsPercent(source);
    return { key, state, percent, isToday, future, weekend: i >= 5 };
  }).filter((d) => !d.weekend || (d.state !== 'none' && d.state !== 'future'));
}

/**
 * Whether the Today panel shows the focus line: the focus text unless one of today's goals that apply
 * has that label (trimmed, any case).
 * @param {any} status
 * @returns {string}  the text to show, or ''
 */
export function focusText(status) {
  const text = status && status.dayFocus && typeof status.dayFocus.text === 'string' ? status.dayFocus.text.trim() : '';
  if (!text) return '';
  const goals = status.day && Array.isArray(status.day.goals) ? status.day.goals : [];
  const same = goals.some((g) => g && g.state !== 'notApplicable' && String(g.label ?? '').trim().toLowerCase() === text.toLowerCase());
  return same ? '' : text;
}

// ---- celebrations ----

export const MILESTONES = Object.freeze([
  [7, '7-day streak. A full week of daily goals done.'],
  [30, '30-day streak. A month of daily goals done.'],
  [100, '100-day streak. Remarkable consistency.'],
]);

/**
 * The streak milestones after a status read: those below the streak are forgotten, those reached for
 * the first time in this run are recorded; the toast is that of the highest newly reached.
 * @param {Record<string, string>} stored  milestone → day key
 * @param {number} streak
 * @param {string} today
 * @returns {{ stored: Record<string, string>, toast: string | null }}
 */
export function stepMilestones(stored, streak, today) {
  /** @type {Record<string, string>} */
  const next = { ...stored };
  let toast = null;
  for (const [n, text] of MILESTONES) {
    const key = String(n);
    if (streak < /** @type {number} */ (n)) delete next[key];
    else if (!next[key]) {
      next[key] = today;
      toast = /** @type {string} */ (text);
    }
  }
  return { stored: next, toast };
}

/**
 * The finished periods after a status read: the stored finish of each period follows the status, and a
 * period whose level changed while the previous status showed the same key with another level joins
 * the pop-up queue.
 * @param {any} previous  the previous status (null at start)
 * @param {any} status
 * @param {Record<string, string>} shown  period → "key|level"
 * @returns {{ shown: Record<string, string>, finished: Period[] }}
 */
export function stepFinished(previous, status, shown) {
  /** @type {Record<string, string>} */
  const next = { ...shown };
  /** @type {Period[]} */
  const finished = [];
  for (const [period, member] of /** @type {Array<[Period, string]>} */ ([['daily', 'day'], ['weekly', 'week'], ['monthly', 'month']])) {
    const view = status && status[member];
    if (!view || typeof view.key !== 'string') continue;
    const level = goalsFinish(view);
    const stored = next[period];
    if (!level) {
      if (typeof stored === 'string' && stored.split('|')[0] === view.key) delete next[period];
      continue;
    }
    const entry = `${view.key}|${level}`;
    next[period] = entry;
    const before = previous && previous[member];
    if (entry !== stored && before && before.key === view.key && goalsFinish(before) !== level) finished.push(period);
  }
  return { shown: next, finished };
}

// ---- device flags ----

/**
 * The goal members of the device preferences in their right shapes; a value of the wrong type falls
 * back to its default.
 * @param {Record<string, any>} prefs
 */
export function goalPrefs(prefs) {
  /** @param {unknown} v */
  const stringMap = (v) => (isMap(v) ? Object.fromEntries(Object.entries(v).filter(([, s]) => typeof s === 'string')) : {});
  return {
    goalsCalendarStyle: prefs.goalsCalendarStyle === 'dots' ? 'dots' : 'dates',
    streakMilestones: stringMap(prefs.streakMilestones),
    goalsCompleteShown: stringMap(prefs.goalsCompleteShown),
    goalsCelebrated: stringMap(prefs.goalsCelebrated),
    perfectDayShown: typeof prefs.perfectDayShown === 'string' ? prefs.perfectDayShown : '',
  };
}

/**
 * The weight line of a Goals dialog tab: the weights of its enabled goals.
 * @param {any[]} goals
 */
export function weightTotal(goals) {
  return goals.filter((g) => g && g.enabled).reduce((sum, g) => sum + weightOf(g), 0);
}

/** "{caption}: {n} points". @param {string} caption @param {number} total */
export function weightLine(caption, total) {
  return `${caption}: ${total} ${total === 1 ? 'point' : 'points'}`;
}
