// The Journal page's Today panel: a hero strip (today's points with a bar by weight, a nudge, the
// perfect-day celebration, the daily streak, the Commitment button and "Edit goals") above the Today
// column (with the week's day dots and past days) and the week column (with past weeks). "Today" is
// the goals status's today, the trading date; the device clock only dates the hero before the first
// status arrives.

import { defineActions } from '../../core/actions.js';
import { errorText } from '../../core/dialogs.js';
import { formatDate } from '../../core/format.js';
import { classes, html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { invoke } from '../../core/transport.js';
import {
  DOTS_SPOKEN, commitmentExplanation, focusText, goalPrefs, isDayKey, isPerfectDay, monthKeyOf, nudge, pointsSegments, shiftDay,
  shownGoals, streakTier, weekDayKeys, weekDots, weekKeyOfDay,
} from './model.js';
import { FLAME, goalListHtml } from './rows.js';
import { addGoalSurface, goalsState, loadWeekCalendar, pageToday, reducedMotion, tweenNum, webPreview } from './state.js';
import { patchElement } from './surface.js';
import { commitPartsHtml, commitRingHtml, popStyle, tallyHtml, trendHtml } from './widgets.js';
import { recapsColumnHtml } from '../recaps/column.js';

/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

const CELEBRATE_MS = 1800;
const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
const LETTERS = ['M', 'T', 'W', 'T', 'F', 'S', 'S'];

/** The panel. */
export function todayPanelHtml() {
  return html`<div class="goal-surface today-panel" data-on-keydown="tp-key">${panelInner()}</div>`;
}

function panelInner() {
  const s = goalsState.status;
  if (webPreview()) return heroPlaceholder('Personal goals and recaps are available in the desktop app.', false);
  if (!s) return heroPlaceholder(goalsState.error || "Loading today's goals…", Boolean(goalsState.error));
  const today = s.today;
  if (goalsState.viewDay && (goalsState.viewDay >= today || !weekDayKeys(today).includes(goalsState.viewDay))) goalsState.viewDay = null;
  if ((!goalsState.weekCal || goalsState.weekCal.today !== today) && !weekLoading) startWeekLoad(s);
  return html`${heroHtml(s)}<div class="tp-columns">${todayColumnHtml(s)}${weekColumnHtml(s)}${recapsColumnHtml(s)}</div>`;
}

let weekLoading = false;

/** @param {any} status */
function startWeekLoad(status) {
  weekLoading = true;
  queueMicrotask(() => loadWeekCalendar(status).finally(() => {
    weekLoading = false;
  }));
}

/** @param {string} text @param {boolean} isError */
function heroPlaceholder(text, isError) {
  return html`<div class="tp-hero"><div class="tp-date"><p class="jt-eyebrow">TODAY</p><h2 class="jt-title">${formatDate(pageToday(), 'fullNoYear')}</h2></div></div><p class="${classes('goal-empty', isError && 'is-error')}">${text}</p>`;
}

// ---- hero ----

/** @param {any} s */
function heroHtml(s) {
  const day = s.day || {};
  const total = Number(day.pointsTotal) || 0;
  const points = Number(day.points) || 0;
  const n = nudge(day);
  const celebrating = celebrationAge(s);
  const segments = pointsSegments(day).map((seg) => html`<span class="tp-seg" style="${`flex-grow:${seg.width}`}"><span style="${`width:${seg.fill}%`}"></span></span>`);
  const bar = html`<div class="tp-bar" role="img" aria-label="${`${points} of ${total} points today`}">${segments}</div>`;
  const streak = Number(s.streaks && s.streaks.daily) || 0;
  const tier = streakTier(streak);
  const c = s.commitment || {};
  const score = typeof c.score === 'number' && Number.isFinite(c.score) ? Math.round(c.score) : null;
  const popover = goalsState.commitOpen
    ? html`<div class="tp-commit-pop" role="dialog" aria-label="How the Commitment score works"><h3>How the Commitment score works</h3>${commitPartsHtml(c)}<div class="cm-explain">${commitmentExplanation(c).map((t) => html`<p>${t}</p>`)}</div></div>` : '';
  return html`<div class="${classes('tp-hero', celebrating !== null && 'is-celebrating')}" style="${celebrating !== null ? `--age:-${Math.round(celebrating)}ms` : ''}"><div class="tp-date"><p class="jt-eyebrow">TODAY</p><h2 class="jt-title">${formatDate(s.today, 'fullNoYear')}</h2></div><div class="tp-points"><p class="tp-figure"><b data-tween="tp-points">${Math.round(tweenNum('tp-points', points))}</b> / ${total} pts</p>${bar}<p class="${classes('tp-nudge', n.perfect && 'is-perfect')}">${n.perfect ? '★ ' : ''}${n.text}</p></div><div class="tp-streak" title="Days in a row with every daily goal done" style="${tier ? `--flame:${tier}` : ''}">${FLAME}<b data-tween="tp-streak">${Math.round(tweenNum('tp-streak', streak))}</b><span>day streak</span></div><div class="tp-commit-box"><button type="button" class="tp-commit" data-action="tp-commit" aria-expanded="${String(goalsState.commitOpen)}">${commitRingHtml(c, { small: true })}<span class="tp-commit-text"><b>${score === null ? 'Not enough data yet' : c.label}</b>${trendHtml(c)}<small>Commitment</small></span></button>${popover}</div><button type="button" class="btn tp-edit" data-action="goals-open-dialog">Edit goals</button></div>`;
}

/**
 * The perfect-day celebration's age while it plays: the first time in a day the panel shows the day
 * perfect it records the day (unless something else recorded it first) and plays once.
 * @param {any} s
 */
function celebrationAge(s) {
  const now = performance.now();
  const today = s.today;
  if (isPerfectDay(s.day) && goalPrefs(prefs).perfectDayShown !== today) {
    prefs.perfectDayShown = today;
    savePrefs();
    if (!reducedMotion()) goalsState.celebrateAt = now;
  }
  const age = now - goalsState.celebrateAt;
  return goalsState.celebrateAt && age < CELEBRATE_MS ? age : null;
}

// ---- the Today column ----

/** @param {any} s */
function dotsHtml(s) {
  const cal = goalsState.weekCal && goalsState.weekCal.today === s.today ? goalsState.weekCal.map : null;
  const dots = weekDots(s.today, s.day, cal).map((d) => {
    const index = weekDayKeys(s.today).indexOf(d.key);
    const name = d.isToday ? 'today' : WEEKDAYS[index];
    const spoken = d.isToday && d.state === 'complete' ? 'perfect day' : DOTS_SPOKEN[d.state] || '';
    const picked = goalsState.viewDay === d.key || (!goalsState.viewDay && d.isToday);
    const pop = popStyle(`dot:${d.key}`, d.state === 'complete');
    const cls = classes('tp-dot', `is-${d.state}`, d.isToday && 'is-today', picked && 'is-picked', pop.cls);
    const inner = html`<span class="tp-dot-ring" style="${`--p:${d.percent}`}"><span>${d.state === 'complete' ? '★' : ''}</span></span><small>${LETTERS[index]}</small>`;
    if (d.future) return html`<span class="${cls}" aria-label="${`${WEEKDAYS[index]}: ${spoken}`}" style="${pop.style}">${inner}</span>`;
    return html`<button type="button" class="${cls}" style="${pop.style}" title="${`Show ${name}'s goals`}" aria-label="${`Show ${name}'s goals: ${spoken}`}" aria-pressed="${String(picked)}" data-action="tp-day" data-day="${d.key}">${inner}</button>`;
  });
  return html`<div class="tp-dots" role="group" aria-label="This week">${dots}</div>`;
}

/** @param {any} s */
function todayColumnHtml(s) {
  const picked = goalsState.viewDay;
  if (picked) {
    const cal = goalsState.weekCal && goalsState.weekCal.today === s.today ? goalsState.weekCal.map : null;
    const day = cal ? cal[picked] : null;
    const goals = day ? shownGoals({ ...day, current: false }) : [];
    const body = !cal ? html`<p class="goal-none">Loading…</p>`
      : goals.length ? goalListHtml(goals, { period: 'daily', periodKey: picked }) : html`<p class="goal-none">No daily goals applied on this day.</p>`;
    return html`<section class="tp-col tp-today"><header class="tp-col-head"><h3>${formatDate(picked, 'weekdayLongShort')}</h3>${day ? tallyHtml(day, 'day:' + picked) : ''}<button type="button" class="link-btn tp-back" data-action="tp-day" data-day="">Back to today</button></header>${dotsHtml(s)}${body}</section>`;
  }
  const view = s.day || {};
  const goals = shownGoals(view);
  const focus = focusText(s);
  const t = Number(view.total) > 0 ? tallyHtml(view, 'daily') : html`<span class="goal-tally is-placeholder" aria-hidden="true">0/0</span>`;
  const list = goals.length
    ? goalListHtml(goals, { period: 'daily', periodKey: String(view.key || s.today), current: true })
    : html`<p class="goal-none">No goals apply today. <button type="button" class="link-btn" data-action="goals-open-dialog" data-period="daily">Set goals</button></p>`;
  return html`<section class="tp-col tp-today"><header class="tp-col-head"><h3>Today</h3>${t}</header>${dotsHtml(s)}${focus ? html`<p class="tp-focus"><span>Focus</span> ${focus}</p>` : ''}${list}</section>`;
}

// ---- the week column ----

/** @param {any} s */
function shownMonday(s) {
  const v = goalsState.viewWeek;
  if (v && v.start) return v.start;
  if (v && v.data && v.data.week) return v.data.week.start;
  return s.week && isDayKey(s.week.start) ? s.week.start : weekDayKeys(s.today)[0];
}

/** @param {any} s */
function weekColumnHtml(s) {
  const v = goalsState.viewWeek;
  const monday = shownMonday(s);
  const first = typeof s.firstTradingDay === 'string' ? s.firstTradingDay : '';
  const canBack = Boolean(first) && shiftDay(monday, -1) >= first;
  const nav = html`<span class="tp-nav"><button type="button" class="cal-nav-btn" aria-label="Previous week" title="${canBack ? 'Previous week' : 'No earlier weeks with trades'}" data-action="tp-week" data-step="-1"${canBack ? '' : html` disabled`}>‹</button><button type="button" class="cal-nav-btn" aria-label="Next week" title="${v ? 'Next week' : 'This is the current week'}" data-action="tp-week" data-step="1"${v ? '' : html` disabled`}>›</button></span>`;
  if (!v) {
    const week = s.week || {};
    const weekGoals = shownGoals(week);
    const month = s.month || {};
    const monthGoals = shownGoals(month);
    return html`<section class="tp-col tp-week"><header class="tp-col-head"><h3>This week</h3>${tallyHtml(week, 'weekly')}${nav}</header>${
      weekGoals.length ? goalListHtml(weekGoals, { period: 'weekly', periodKey: String(week.key || ''), current: true }) : html`<p class="goal-none">No weekly goals.</p>`}${
      monthGoals.length ? html`<div class="tp-month"><header class="tp-col-head"><h4>This month</h4>${tallyHtml(month, 'monthly')}</header>${goalListHtml(monthGoals, { period: 'monthly', periodKey: String(month.key || ''), current: true })}</div>` : ''}</section>`;
  }
  const title = `Week of ${formatDate(monday, 'longNoYear')}`;
  if (!v.data) {
    return html`<section class="tp-col tp-week"><header class="tp-col-head"><h3>${title}</h3><button type="button" class="link-btn tp-back" data-action="tp-week" data-step="0">Back to this week</button>${nav}</header><p class="${classes('goal-none', v.error && 'is-error')}">${v.error || 'Loading…'}</p></section>`;
  }
  const week = v.data.week || {};
  const month = v.data.month || {};
  const weekGoals = shownGoals(week);
  const monthGoals = shownGoals(month);
  const monthTitle = month.key === s.currentMonth ? 'This month' : formatDate(`${month.key}-01`, 'monthYear');
  return html`<section class="tp-col tp-week is-past"><header class="tp-col-head"><h3>${title}</h3>${tallyHtml(week, 'week:' + week.key)}<button type="button" class="link-btn tp-back" data-action="tp-week" data-step="0">Back to this week</button>${nav}</header>${
    weekGoals.length ? goalListHtml(weekGoals, { period: 'weekly', periodKey: String(week.key || '') }) : html`<p class="goal-none">No weekly goals applied that week.</p>`}${
    month.key ? html`<div class="tp-month"><header class="tp-col-head"><h4>${monthTitle}</h4>${tallyHtml(month, 'month:' + month.key)}</header>${
      monthGoals.length ? goalListHtml(monthGoals, { period: 'monthly', periodKey: String(month.key) }) : html`<p class="goal-none">No monthly goals.</p>`}</div>` : ''}</section>`;
}

/**
 * Shows a past week; a reply that arrives after the user moved to another week is dropped.
 * @param {string} key @param {string | null} start @param {boolean} [again]  read it again, keeping what is drawn
 */
export async function loadViewWeek(key, start, again = false) {
  const v = goalsState.viewWeek;
  if (v && v.key === key && v.data && !again) {
    redrawToday();
    return;
  }
  goalsState.viewWeek = { key, start, data: again && v && v.key === key ? v.data : null, error: null };
  goalsState.viewWeekRequest += 1;
  const request = goalsState.viewWeekRequest;
  redrawToday();
  try {
    const args = start ? { weekKey: key, monthKey: monthKeyOf(shiftDay(start, 3)) } : { weekKey: key };
    const reply = await invoke('read_goals_status', args);
    let month = reply.month;
    const thursday = reply.week && isDayKey(reply.week.start) ? monthKeyOf(shiftDay(reply.week.start, 3)) : null;
    if (thursday && (!month || month.key !== thursday)) {
      const again = await invoke('read_goals_status', { weekKey: key, monthKey: thursday });
      month = again.month;
    }
    if (request !== goalsState.viewWeekRequest || !goalsState.viewWeek) return;
    goalsState.viewWeek = { key, start: reply.week ? reply.week.start : start, data: { week: reply.week, month }, error: null };
  } catch (error) {
    if (request !== goalsState.viewWeekRequest || !goalsState.viewWeek) return;
    goalsState.viewWeek = { key, start, data: null, error: errorText(error) };
  }
  redrawToday();
}

/** Steps the week column by a week back (-1) or forward (+1); 0 goes back to this week. @param {number} step */
export function stepWeek(step) {
  const s = goalsState.status;
  if (!s) return undefined;
  if (!step) {
    goalsState.viewWeek = null;
    goalsState.viewWeekRequest += 1;
    redrawToday();
    return undefined;
  }
  const monday = shiftDay(shownMonday(s), step * 7);
  const key = weekKeyOfDay(monday);
  if (key >= String(s.currentWeek || weekKeyOfDay(s.today))) return stepWeek(0);
  return loadViewWeek(key, monday);
}

/** Picks a past day of this week; today (or none) goes back to today. @param {string | null} key */
export function showWeekDay(key) {
  const today = pageToday();
  goalsState.viewDay = !key || key === today ? null : key;
  redrawToday();
}

function redrawToday() {
  for (const panel of document.querySelectorAll('.today-panel')) patchElement(panel, panelInner());
}

addGoalSurface('today', redrawToday);

// After every status read a past week shown is loaded again (its drawn goals stay until the reply).
/** @type {any} */
let lastStatusSeen = null;
addGoalSurface('today-past-week', () => {
  const v = goalsState.viewWeek;
  const fresh = goalsState.status !== lastStatusSeen;
  lastStatusSeen = goalsState.status;
  if (v && v.data && fresh) loadViewWeek(v.key, v.start, true);
});

/** @param {PointerEvent} event */
function closeCommitOnPress(event) {
  const box = document.querySelector('.tp-commit-box');
  if (box && event.target instanceof Node && box.contains(event.target)) return;
  setCommitOpen(false, false);
}

/** @param {boolean} open @param {boolean} focusBack */
function setCommitOpen(open, focusBack) {
  goalsState.commitOpen = open;
  if (open) document.addEventListener('pointerdown', closeCommitOnPress, true);
  else document.removeEventListener('pointerdown', closeCommitOnPress, true);
  redrawToday();
  if (focusBack) /** @type {HTMLElement | null} */ (document.querySelector('.tp-commit'))?.focus();
}

defineActions({
  'tp-day': (element) => showWeekDay(element.dataset.day || null),
  'tp-week': (element) => stepWeek(Number(element.dataset.step) || 0),
  'tp-commit': () => setCommitOpen(!goalsState.commitOpen, false),
  'tp-key': (_element, event) => {
    const e = /** @type {KeyboardEvent} */ (event);
    if (e.key === 'Escape' && goalsState.commitOpen) {
      e.preventDefault();
      e.stopPropagation();
      setCommitOpen(false, true);
    }
  },
});

