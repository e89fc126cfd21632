// The Goals progress widget: one month of daily goals as a calendar (or bare dots), a ring for today and
// one for the month, perfect days and the daily streak; a day opens a small dialog with that day's
// goals, where custom goals can still be marked.

import { defineActions } from '../../core/actions.js';
import { openDialog } from '../../core/dialogs.js';
import { formatDate } from '../../core/format.js';
import { classes, html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { defineWidget } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { settingsState } from '../dashboard/widget-settings.js';
import { DAY_STATE_TEXT, dayTitleLines, goalPrefs, pointsPercent, shownGoals } from './model.js';
import { goalListHtml, openRecap } from './rows.js';
import { addGoalSurface, goalsCal, goalsState, loadGoalsCalendar, tweenNum, tweenRing, webPreview } from './state.js';
import { patchElement, redrawWidgetBodies } from './surface.js';
import { popStyle } from './widgets.js';

const LETTERS = ['M', 'T', 'W', 'T', 'F', 'S', 'S'];
const DAY_DIALOG = 'goals-day-dialog';

function calendarStyle() {
  return goalPrefs(prefs).goalsCalendarStyle;
}

/** @param {number} percent @param {string} tweenKey @param {import('../../core/html.js').SafeHtml | string} inner @param {string} label @param {string} caption */
function ringHtml(percent, tweenKey, inner, label, caption) {
  return html`<figure class="gp-figure"><div class="gp-ring" style="${`--p:${tweenRing(tweenKey, percent)}`}" data-tween="${'ring:' + tweenKey}" role="img" aria-label="${label}"><span aria-hidden="true">${inner}</span></div><figcaption>${caption}</figcaption></figure>`;
}

/** The widget's body. @param {{ detail?: boolean }} [where] */
export function progressHtml(where = {}) {
  if (webPreview()) return html`<div class="goal-surface gp-widget"><p class="goal-empty">Personal goals and recaps are available in the desktop app.</p></div>`;
  const data = goalsCal.data;
  if (!data) {
    if (!goalsCal.loading && !goalsCal.error) queueMicrotask(() => loadGoalsCalendar());
    return html`<div class="goal-surface gp-widget"><p class="${classes('goal-empty', goalsCal.error && 'is-error')}">${goalsCal.error || 'Loading goals progress…'}</p></div>`;
  }
  if (goalsCal.error) return html`<div class="goal-surface gp-widget"><p class="goal-empty is-error">${goalsCal.error}</p></div>`;
  if (!data.hasDailyGoals) {
    return html`<div class="goal-surface gp-widget"><div class="goal-empty"><p>Add daily goals to see which ones you complete each day.</p><button type="button" class="btn accent-btn" data-action="goals-open-dialog" data-period="daily">Set goals</button></div></div>`;
  }
  const dots = calendarStyle() === 'dots';
  const days = Array.isArray(data.days) ? data.days : [];
  const cells = days.map((/** @type {any} */ d) => {
    const number = dots ? '' : html`<span class="gp-num">${d.day}</span>`;
    if (d.state === 'future') return html`<span class="gp-day is-future">${number}</span>`;
    const complete = d.state === 'complete';
    const percent = complete ? 100 : pointsPercent(d);
    const lines = dayTitleLines(d, formatDate(d.date, 'weekdayShort'));
    const pop = popStyle(`day:${d.date}`, complete);
    return html`<button type="button" class="${classes('gp-day', `is-${d.state}`, d.today && 'is-today', Number(d.failed) > 0 && 'has-failed', pop.cls)}" style="${`--p:${percent};${pop.style}`}" title="${lines.join('\n')}" aria-label="${lines.join('; ')}" data-action="gp-day" data-day="${d.date}">${number}</button>`;
  });
  const lead = Array.from({ length: Math.max(0, Number(data.weekdayOffset) || 0) }, () => html`<span class="gp-day is-blank"></span>`);
  const status = goalsState.status;
  const todayView = status && status.day && Number(status.day.total) > 0 ? status.day : days.find((/** @type {any} */ d) => d.today) || null;
  const todayTotal = todayView ? Number(todayView.total) || 0 : 0;
  const todayDone = todayView ? Number(todayView.done) || 0 : 0;
  const todayRing = todayTotal
    ? ringHtml(Math.round((todayDone / todayTotal) * 100), 'gp-today', html`<b data-tween="gp-today-done">${Math.round(tweenNum('gp-today-done', todayDone))}</b>/${todayTotal}`, `Today: ${todayDone} of ${todayTotal} goals done`, 'Today')
    : ringHtml(0, 'gp-today', '—', 'Today: no goals apply', 'Today');
  const monthName = formatDate(`${data.month}-01`, 'month');
  const percent = typeof data.percent === 'number' && Number.isFinite(data.percent) ? Math.round(data.percent) : null;
  const monthRing = ringHtml(percent ?? 0, 'gp-month', percent === null ? '—' : html`<b data-tween="gp-month-pct">${Math.round(tweenNum('gp-month-pct', percent))}</b>%`,
    percent === null ? `${monthName}: no goals applied` : `${monthName}: ${percent}% of goals done`, data.next ? monthName : 'This month');
  const streak = Number(status && status.streaks && status.streaks.daily) || 0;
  // The month's weeks, which set how tall its round days may be on a narrow card.
  const weeks = Math.max(1, Math.ceil((lead.length + days.length) / 7));
  return html`<div class="${classes('goal-surface', 'gp-widget', where.detail && 'is-detail', dots && 'is-dots')}" style="${`--gp-weeks:${weeks}`}"><div class="gp-cal"><div class="gp-head"><button type="button" class="cal-nav-btn gp-prev" aria-label="Previous month" data-focus-key="gp-prev" data-action="gp-month" data-month="${data.previous || ''}"${data.previous ? '' : html` disabled`}>‹</button><span class="gp-label">${data.label}</span><button type="button" class="cal-nav-btn gp-next" aria-label="Next month" data-focus-key="gp-next" data-action="gp-month" data-month="${data.next || ''}"${data.next ? '' : html` disabled`}>›</button></div><div class="gp-grid">${dots ? '' : LETTERS.map((l) => html`<span class="gp-dow">${l}</span>`)}${lead}${cells}</div></div><div class="gp-side"><div class="gp-rings">${todayRing}${monthRing}</div><dl class="gp-figures"><div><dt>Perfect days</dt><dd data-tween="gp-perfect">${Math.round(tweenNum('gp-perfect', Number(data.completeDays) || 0))}</dd></div><div><dt>Streak</dt><dd>${streak} ${streak === 1 ? 'day' : 'days'}</dd></div></dl><p class="gp-legend"><span class="is-complete">All</span><span class="is-partial">Some</span><span class="is-missed">None</span></p></div></div>`;
}

function settingsHtml() {
  const style = calendarStyle();
  const choice = (/** @type {string} */ value, /** @type {string} */ label) => html`<label class="${classes('settings-choice', style === value && 'is-chosen')}"><input type="radio" name="gp-style" value="${value}" data-on-change="gp-style"${style === value ? html` checked` : ''}><span class="settings-radio" aria-hidden="true"></span>${label}</label>`;
  return html`<p class="settings-label">Show the month as</p>${choice('dates', 'Calendar with dates')}${choice('dots', 'Dots')}<p class="settings-note">Saved on this device.</p>`;
}

defineWidget('goalsProgress', {
  title: 'Goals progress',
  catalog: { category: 'Goals' },
  min: { w: 4 },
  explanation: 'Daily goals done each day this month, across all accounts. The ring shows goals done out of goals that applied, up to today.',
  settingsLabel: 'Goals progress display',
  settings: () => settingsHtml(),
  body: () => progressHtml(),
  detail: () => progressHtml({ detail: true }),
});

// ---- the day dialog ----

/** @type {string | null} */
let shownDay = null;

/** @param {string} date */
function dayOf(date) {
  const days = goalsCal.data && Array.isArray(goalsCal.data.days) ? goalsCal.data.days : [];
  return days.find((/** @type {any} */ d) => d.date === date) || null;
}

/** @param {string} date */
function dayDialogBody(date) {
  const day = dayOf(date);
  const goals = day ? shownGoals({ ...day, current: false }) : [];
  const n = Number(day && day.total) || 0;
  const line = n ? `${Number(day.done) || 0} of ${n} ${n === 1 ? 'goal' : 'goals'} done` : 'No daily goals applied on this day';
  return html`<header class="gdd-head"><div><h2 id="goals-day-title">${formatDate(date, 'fullNoYear')}</h2><p class="gdd-line">${line}</p></div><button type="button" class="dialog-close" aria-label="Close" data-action="gdd-close">×</button></header>${
    goals.length ? goalListHtml(goals, { period: 'daily', periodKey: date }) : ''}<div class="dialog-actions"><button type="button" class="btn" data-action="gdd-recap" data-day="${date}">Open daily recap</button></div>`;
}

/** Opens the day dialog for a day of the loaded month. @param {string} date */
export function openGoalsDay(date) {
  if (!dayOf(date)) return null;
  shownDay = date;
  const dialog = openDialog({
    className: DAY_DIALOG,
    labelledBy: 'goals-day-title',
    content: html`<div class="gdd-body">${dayDialogBody(date)}</div>`,
    onClose: () => {
      shownDay = null;
    },
  });
  dialog.id = DAY_DIALOG;
  return dialog;
}

function redrawDayDialog() {
  const dialog = document.getElementById(DAY_DIALOG);
  const body = dialog && dialog.querySelector('.gdd-body');
  if (body && shownDay) patchElement(body, dayDialogBody(shownDay));
}

addGoalSurface('goalsProgress', () => {
  redrawWidgetBodies('goalsProgress', () => progressHtml());
  const expanded = document.querySelector('#widget-detail-dialog[data-widget="goalsProgress"] .expanded-widget-content');
  if (expanded) patchElement(expanded, progressHtml({ detail: true }));
  redrawDayDialog();
});

defineActions({
  'gp-month': (element) => {
    const month = element.dataset.month;
    return month ? loadGoalsCalendar(month) : undefined;
  },
  'gp-day': (element) => openGoalsDay(element.dataset.day || ''),
  'gp-style': (element) => {
    prefs.goalsCalendarStyle = /** @type {HTMLInputElement} */ (element).value === 'dots' ? 'dots' : 'dates';
    settingsState.open = 'goalsProgress';
    state.restoreFocus = `input[name="gp-style"][value="${prefs.goalsCalendarStyle}"]`;
    savePrefs();
    render('settings');
  },
  'gdd-close': () => {
    const dialog = document.getElementById(DAY_DIALOG);
    if (dialog instanceof HTMLDialogElement) dialog.close();
  },
  'gdd-recap': (element) => {
    const dialog = document.getElementById(DAY_DIALOG);
    if (dialog instanceof HTMLDialogElement) dialog.close();
    return openRecap('daily', element.dataset.day || '');
  },
});
