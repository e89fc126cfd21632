// The goal state every goal surface draws from: the last goals status, its refresh (a reply to an older
// read is dropped), the month calendars, what a status read sets off (streak toasts, finished periods,
// the Commitment count), the counting values, and the redraw of every goal surface on the page.

import { errorText } from '../../core/dialogs.js';
import { addHook, runHooks } from '../../core/registry.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { state } from '../../core/state.js';
import { showToast } from '../../core/toast.js';
import { invoke } from '../../core/transport.js';
import { reducedMotion } from '../../core/motion.js';
import { dateKeyOf, goalsFinish, goalPrefs, isDayKey, stepFinished, stepMilestones, weekMonths } from './model.js';

export { reducedMotion };

/** @typedef {import('./model.js').Period} Period */

export const goalsState = {
  /** @type {any} the last `read_goals_status` reply, or null */
  status: null,
  /** @type {string | null} */
  error: null,
  /** the latest status read; a reply to an older one is dropped */
  request: 0,
  loading: false,
  /** @type {string | null} "goalId|periodKey" of the custom goal just marked done, for one redraw */
  justMarked: null,
  /** @type {{ key: string, xp: number, start: number } | null} */
  xpFloat: null,
  rewardUntil: 0,
  deferCalendarRender: false,
  /** @type {{ from: number, to: number, start: number } | null} */
  commitFx: null,
  /** @type {Period[]} */
  celebrations: [],
  /** @type {{ element: HTMLElement, opener: HTMLElement | null, from: import('../../core/focus.js').FocusMark | null } | null} */
  menu: null,
  /** @type {{ today: string, map: Record<string, any> } | null} */
  weekCal: null,
  weekCalRequest: 0,
  /** @type {string | null} */
  viewDay: null,
  /** @type {{ key: string, start: string | null, data: any, error: string | null } | null} */
  viewWeek: null,
  viewWeekRequest: 0,
  commitOpen: false,
  celebrateAt: 0,
};

export const goalsCal = {
  /** @type {string | null} the month shown; null until the first reply */
  month: null,
  /** @type {any} */
  data: null,
  request: 0,
  loading: false,
  /** @type {string | null} */
  error: null,
};

/** "Today" for every goal surface: the last status's trading date; the device date only before it. */
export function pageToday() {
  const today = goalsState.status && goalsState.status.today;
  return isDayKey(today) ? today : dateKeyOf(new Date());
}

// ---- surfaces ----

/** @type {Map<string, () => void>} */
const surfaces = new Map();

/**
 * A goal surface's redraw; every surface registers one and each runs after a status or calendar read.
 * @param {string} name @param {() => void} redraw
 */
export function addGoalSurface(name, redraw) {
  surfaces.set(name, redraw);
}

/**
 * Redraws every goal surface on the page, then forgets the just-marked goal; or only the named ones
 * (what a calendar read changed), which leaves the just-marked goal for the next full redraw.
 * @param {string[]} [only]
 */
export function renderGoalSurfaces(only) {
  for (const [name, redraw] of surfaces) if (!only || only.includes(name)) redraw();
  startTweens();
  if (!only) goalsState.justMarked = null;
}

// ---- the goals status ----

/**
 * Reads the goals status; a reply to an older read is dropped. Resolves to the status (after the
 * calendars that follow it), or null on a failure.
 * @returns {Promise<any>}
 */
export async function refreshGoals() {
  goalsState.request += 1;
  const request = goalsState.request;
  goalsState.loading = true;
  let reply;
  try {
    reply = await invoke('read_goals_status', {});
  } catch (error) {
    if (request !== goalsState.request) return goalsState.status;
    goalsState.loading = false;
    goalsState.error = errorText(error);
    renderGoalSurfaces();
    return null;
  }
  if (request !== goalsState.request) return goalsState.status;
  goalsState.loading = false;
  const previous = goalsState.status;
  goalsState.status = reply;
  goalsState.error = null;
  afterStatus(previous, reply);
  renderGoalSurfaces();
  await Promise.all([...followUps.values()].map((fn) => fn(reply, request)));
  return goalsState.status;
}

/** Reads the status once, when none is loaded or loading. */
export function ensureGoals() {
  if (goalsState.status || goalsState.loading || !hasDesktop()) return;
  refreshGoals().catch(() => {});
}

function hasDesktop() {
  const native = /** @type {any} */ (window).__QUILLMARK__;
  return Boolean(native && typeof native.invoke === 'function');
}

/** Whether the page runs without the desktop bridge (a preview of the page files). */
export function webPreview() {
  return !hasDesktop();
}

/** @type {Map<string, (status: any, request: number) => Promise<unknown>>} */
const followUps = new Map();

/**
 * A read that follows every status read (the calendars); refreshGoals resolves after them.
 * @param {string} name @param {(status: any, request: number) => Promise<unknown>} fn
 */
export function afterGoalsRead(name, fn) {
  followUps.set(name, fn);
}

/** What a new status sets off: the streak milestones, the finished periods, the Commitment count. @param {any} previous @param {any} status */
function afterStatus(previous, status) {
  const flags = goalPrefs(prefs);
  let changed = false;
  const streak = Number(status && status.streaks && status.streaks.daily) || 0;
  const milestones = stepMilestones(flags.streakMilestones, streak, pageToday());
  if (JSON.stringify(milestones.stored) !== JSON.stringify(flags.streakMilestones) || prefs.streakMilestones !== flags.streakMilestones) {
    prefs.streakMilestones = milestones.stored;
    changed = true;
  }
  if (milestones.toast) showToast(milestones.toast, 3500);
  const finished = stepFinished(previous, status, flags.goalsCompleteShown);
  if (JSON.stringify(finished.shown) !== JSON.stringify(flags.goalsCompleteShown)) {
    prefs.goalsCompleteShown = finished.shown;
    changed = true;
  }
  for (const period of finished.finished) {
    if (period === 'daily' && goalsFinish(status.day) === 'perfect') {
      prefs.perfectDayShown = status.day.key;
      changed = true;
    }
    if (!goalsState.celebrations.includes(period)) goalsState.celebrations.push(period);
  }
  if (changed) savePrefs();
  const before = scoreOf(previous);
  const after = scoreOf(status);
  if (before !== null && after !== null && before !== after && !reducedMotion()) {
    goalsState.commitFx = { from: before, to: after, start: performance.now() };
  }
  if (finished.finished.length) runCelebrations();
}

/** @param {any} status */
function scoreOf(status) {
  const score = status && status.commitment ? status.commitment.score : null;
  return typeof score === 'number' && Number.isFinite(score) ? Math.round(score) : null;
}

// ---- celebrations (the queue is played by the celebration module) ----

/** @type {() => void} */
let celebrationPlayer = () => {};

/** @param {() => void} fn */
export function setCelebrationPlayer(fn) {
  celebrationPlayer = fn;
}

export function runCelebrations() {
  celebrationPlayer();
}

// ---- calendars ----

/** The calendar reads of one status generation, by month: one read per month per refresh. */
let calendarReads = { request: -1, byMonth: /** @type {Map<string, Promise<any>>} */ (new Map()) };

/**
 * Reads one month's goals calendar; within one status generation a month is read once.
 * @param {string | null} month  null for the native side's current month
 * @param {number} [generation]  the status read it follows (none: always a fresh read)
 */
export function readCalendar(month, generation) {
  const key = month || (goalsState.status && goalsState.status.currentMonth) || '';
  if (generation === undefined || !key) return invoke('read_goals_calendar', { monthKey: month });
  if (calendarReads.request !== generation) calendarReads = { request: generation, byMonth: new Map() };
  let read = calendarReads.byMonth.get(key);
  if (!read) {
    read = invoke('read_goals_calendar', { monthKey: key });
    calendarReads.byMonth.set(key, read);
    read.catch(() => calendarReads.byMonth.delete(key));
  }
  return read;
}

/**
 * Loads the Goals progress month (the month shown when none is given); a reply to an older load is
 * dropped. After a just-marked goal the redraw waits for its reward animation.
 * @param {string | null} [month] @param {number} [generation]
 */
export async function loadGoalsCalendar(month, generation) {
  goalsCal.request += 1;
  const request = goalsCal.request;
  goalsCal.loading = true;
  try {
    const reply = await readCalendar(month === undefined ? goalsCal.month : month, generation);
    if (request !== goalsCal.request) return;
    goalsCal.data = reply;
    goalsCal.month = reply && typeof reply.month === 'string' ? reply.month : goalsCal.month;
    goalsCal.error = null;
  } catch (error) {
    if (request !== goalsCal.request) return;
    goalsCal.error = errorText(error);
  }
  goalsCal.loading = false;
  redrawAfterReward('goalsProgress');
}

let rewardTimer = 0;
/** The surfaces whose calendar arrived and waits to be drawn. */
const calendarDrawn = /** @type {Set<string>} */ (new Set());

/**
 * Redraws the surface a calendar read feeds now, or once the reward animation of a just-marked goal
 * has played. Only that surface: the others draw the status, which a calendar read leaves as it was.
 * @param {string} surface
 */
function redrawAfterReward(surface) {
  calendarDrawn.add(surface);
  const wait = goalsState.rewardUntil - performance.now();
  if (wait > 0) {
    goalsState.deferCalendarRender = true;
    clearTimeout(rewardTimer);
    rewardTimer = window.setTimeout(() => {
      goalsState.deferCalendarRender = false;
      drawCalendarSurfaces();
    }, wait);
    return;
  }
  if (goalsState.deferCalendarRender) return;
  drawCalendarSurfaces();
}

function drawCalendarSurfaces() {
  const names = [...calendarDrawn];
  calendarDrawn.clear();
  renderGoalSurfaces(names);
}

/** Whether the Goals progress widget is on the page (grid, sidebar or expanded). */
export function progressShown() {
  return Boolean(document.querySelector('[data-widget="goalsProgress"], .goals-day-dialog[open]'));
}

/** Whether the Today panel is on the page. */
export function todayPanelShown() {
  return Boolean(document.querySelector('.today-panel'));
}

/**
 * Loads the days of the status's week for the Today panel: each month the week touches once, in
 * parallel; a failure leaves past days without a state.
 * @param {any} status @param {number} [generation]
 */
export async function loadWeekCalendar(status, generation) {
  const today = status && isDayKey(status.today) ? status.today : pageToday();
  goalsState.weekCalRequest += 1;
  const request = goalsState.weekCalRequest;
  try {
    const months = await Promise.all(weekMonths(today).map((m) => readCalendar(m, generation)));
    if (request !== goalsState.weekCalRequest) return;
    /** @type {Record<string, any>} */
    const map = {};
    for (const month of months) for (const day of (month && Array.isArray(month.days) ? month.days : [])) map[day.date] = day;
    goalsState.weekCal = { today, map };
  } catch (_) {
    if (request !== goalsState.weekCalRequest) return;
    goalsState.weekCal = { today, map: {} };
  }
  redrawAfterReward('today');
}

// Every status read is followed by the calendars of the surfaces that show them: the Goals progress
// month (when one is loaded or the widget shows) and the Today panel's week.
afterGoalsRead('progress', (_status, request) => (goalsCal.month || goalsCal.data || progressShown() ? loadGoalsCalendar(undefined, request) : Promise.resolve()));
afterGoalsRead('week', (status, request) => (todayPanelShown() ? loadWeekCalendar(status, request) : Promise.resolve()));

// ---- counting values ----

/** @type {Map<string, { from: number, to: number, start: number, duration: number }>} */
const tweens = new Map();
let tweenFrame = 0;

/** @param {{ from: number, to: number, start: number, duration: number }} t @param {number} now */
function tweenAt(t, now) {
  if (!t.start || t.duration <= 0) return t.to;
  const k = Math.min(1, Math.max(0, (now - t.start) / t.duration));
  return t.from + (t.to - t.from) * (1 - (1 - k) ** 3);
}

/**
 * The value to draw under a key now: it eases from the value last drawn under that key to `to`,
 * continuing from where it is when it changes again; nothing moves on first sight.
 * @param {string} key @param {number} to @param {number} [duration]
 */
export function tweenNum(key, to, duration = 650) {
  const now = performance.now();
  const t = tweens.get(key);
  if (!t || reducedMotion()) {
    tweens.set(key, { from: to, to, start: 0, duration });
    return to;
  }
  if (t.to !== to) {
    const current = tweenAt(t, now);
    tweens.set(key, { from: current, to, start: now, duration });
  }
  return tweenAt(/** @type {any} */ (tweens.get(key)), now);
}

/** A ring's fill under a key, counted like a number. @param {string} key @param {number} to */
export function tweenRing(key, to) {
  return tweenNum(`ring:${key}`, to);
}

/** Starts the frame loop while a tween runs. */
export function startTweens() {
  if (tweenFrame || ![...tweens.values()].some((t) => t.start)) return;
  tweenFrame = requestAnimationFrame(stepTweens);
}

/** @param {number} now */
function stepTweens(now) {
  tweenFrame = 0;
  let running = false;
  for (const element of /** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll('[data-tween]'))) {
    const key = element.dataset.tween || '';
    const t = tweens.get(key);
    if (!t || !t.start) continue;
    const value = tweenAt(t, now);
    if (key.startsWith('ring:')) element.style.setProperty('--p', String(value));
    else element.textContent = String(Math.round(value));
  }
  for (const t of tweens.values()) {
    if (!t.start) continue;
    if (now - t.start >= t.duration) {
      t.from = t.to;
      t.start = 0;
    } else running = true;
  }
  if (running) tweenFrame = requestAnimationFrame(stepTweens);
}

/** @type {Map<string, { on: boolean, at: number }>} */
const pops = new Map();

/**
 * Whether a value that just turned on pops now (600 ms); the first sight of a key never pops.
 * @param {string} key @param {boolean} on
 * @returns {number | null}  the pop's age in ms while it plays
 */
export function popAge(key, on) {
  const now = performance.now();
  const before = pops.get(key);
  if (!before) pops.set(key, { on, at: 0 });
  else if (on && !before.on) pops.set(key, { on, at: reducedMotion() ? 0 : now });
  else if (!on) pops.set(key, { on, at: 0 });
  const p = /** @type {{ on: boolean, at: number }} */ (pops.get(key));
  return p.at && now - p.at < 600 ? now - p.at : null;
}

// ---- device flags ----

/** Claims a celebration shown inside the journal session or the guided recap. @param {Period} period @param {any} view */
export function claimGoalsCelebration(period, view) {
  const level = goalsFinish(view);
  if (!view || !level) return;
  const flags = goalPrefs(prefs);
  prefs.goalsCompleteShown = { ...flags.goalsCompleteShown, [period]: `${view.key}|${level}` };
  prefs.goalsCelebrated = { ...flags.goalsCelebrated, [period]: view.key };
  if (period === 'daily' && level === 'perfect' && view.key === pageToday()) prefs.perfectDayShown = view.key;
  goalsState.celebrations = goalsState.celebrations.filter((p) => p !== period);
  savePrefs();
}

/** Tells the page's level display about XP gained (the header badge): the level summaries before and after. @param {any} before @param {any} after */
export function announceXp(before, after) {
  runHooks('xpGained', before, after);
}

// Every snapshot refresh (a journal save, a day note, an import) reads the goals status again; a page
// that has never drawn a goal surface has nothing to refresh.
addHook('snapshotRefreshed', 'goals-refresh', () => {
  if (goalsState.status || goalsState.error || document.querySelector('.goal-surface')) refreshGoals().catch(() => {});
});

// A new draw of a page that holds goal surfaces starts what they need.
addHook('afterRender', 'goals-surfaces', () => {
  if (document.querySelector('.goal-surface')) {
    ensureGoals();
    startTweens();
  }
  if (state.tab !== 'journal') goalsState.commitOpen = false;
});
