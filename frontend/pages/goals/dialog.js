// The Goals dialog: one tab per period with its goals (rename custom goals, weight, switch, remove with
// Undo, reorder by dragging or Alt+arrows), suggested goals, the weight line, the two schedule settings
// and the folding note on the Commitment score. Every change is one native command followed by a new
// goals status read, which draws the dialog again.

import { defineActions } from '../../core/actions.js';
import { focusControl } from '../../core/focus.js';
import { errorText, openDialog } from '../../core/dialogs.js';
import { holdWhile } from '../../core/focus.js';
import { classes, html } from '../../core/html.js';
import { render, snapshot } from '../../core/state.js';
import { invoke, invokeLeaving, whenPageGoes } from '../../core/transport.js';
import { defineEntry, openEntry } from '../../core/registry.js';
import { recapReminderDays } from '../journal/recap-status.js';
import { LABEL_MAX, PERIODS, charCount, clipLabel, onlyWeekday, weightLine, weightOf, weightTotal } from './model.js';
import { addGoalSurface, goalsState, refreshGoals } from './state.js';
import { patchElement } from './surface.js';

/** @typedef {import('./model.js').Period} Period */

/** Suggested goals per period: category, key, label, preset weight. */
export const SUGGESTIONS = Object.freeze(/** @type {Record<Period, Array<[string, string, string, number]>>} */ ({
  daily: [
    ['Preparation', 'd-premarket-plan', 'Write a pre-market plan', 3],
    ['Preparation', 'd-news-calendar', 'Check the news calendar before trading', 2],
    ['Preparation', 'd-read-recap', "Read yesterday's recap before trading", 2],
    ['Execution', 'd-wait-setup', 'Wait for my setup, no impulse entries', 3],
    ['Execution', 'd-no-revenge', 'No revenge trading', 3],
    ['Execution', 'd-stop-target', 'Stop after hitting my daily target', 2],
    ['Execution', 'd-screenshot', 'Screenshot every trade', 1],
  ],
  weekly: [
    ['Review', 'w-strategy-stats', 'Check my strategy stats', 2],
    ['Preparation', 'w-plan-week', "Plan next week's levels and events", 2],
    ['Growth', 'w-backtest', 'Backtest for 2 hours', 2],
    ['Growth', 'w-lesson', 'Watch or read one trading lesson', 1],
  ],
  monthly: [
    ['Review', 'm-costliest-mistakes', 'Review my top 3 costliest mistakes', 3],
    ['Review', 'm-compare-strategies', 'Compare strategies and drop the weakest', 2],
    ['Review', 'm-check-fit', 'Check whether my rules and goals still fit', 2],
    ['Money', 'm-payout', 'Take a payout or withdraw profits', 1],
  ],
}));

const INFO_KEY = 'quillmark.goals.infoClosed';
const UNDO_MS = 6000;
const DIALOG_ID = 'goals-dialog';

export const goalsEditor = {
  /** @type {Period} */
  tab: 'daily',
  adding: false,
  status: '',
  statusError: false,
  /** @type {{ goal: any, timer: number } | null} */
  pending: null,
  /** @type {string | null} */
  focus: null,
  /** the goal whose name field a key already saved or restored; its next leave does nothing */
  /** @type {string | null} */
  nameHandled: null,
};

/** @param {unknown} p @returns {p is Period} */
function isPeriod(p) {
  return p === 'daily' || p === 'weekly' || p === 'monthly';
}

function dialogElement() {
  const d = document.getElementById(DIALOG_ID);
  return d instanceof HTMLDialogElement && d.open ? d : null;
}

/** Every goal of the status, in status order. @returns {any[]} */
function allGoals() {
  return goalsState.status && Array.isArray(goalsState.status.goals) ? goalsState.status.goals : [];
}

/** The tab's goals, without the one waiting for removal. @param {Period} period */
function tabGoals(period) {
  const waiting = goalsEditor.pending ? goalsEditor.pending.goal.id : null;
  return allGoals().filter((g) => g.period === period && g.id !== waiting);
}

/** The focus key of the row after the goal waiting for removal on a tab, else of the tab's list. @param {Period} period */
function afterRemoved(period) {
  const waiting = goalsEditor.pending ? goalsEditor.pending.goal.id : null;
  const all = allGoals().filter((g) => g.period === period);
  const at = all.findIndex((g) => g.id === waiting);
  const next = at < 0 ? null : all[at + 1];
  return next ? `gd-row-${next.id}` : 'gd-list';
}

/** @param {any} goal */
function isCustom(goal) {
  return goal.kind === 'custom';
}

/**
 * Opens the Goals dialog on a period's tab (else the last one).
 * @param {string} [period]
 */
export async function openGoalsDialog(period) {
  try {
    openEntry('closeWidgetDetail');
  } catch (_) {
    // no detail dialog in this build
  }
  if (isPeriod(period)) goalsEditor.tab = period;
  goalsEditor.adding = false;
  goalsEditor.status = '';
  goalsEditor.statusError = false;
  const open = dialogElement();
  if (!open) {
    const dialog = openDialog({
      className: 'goals-dialog',
      labelledBy: 'goals-dialog-title',
      focus: '.gd-tab[aria-selected="true"]',
      content: html`<header class="gd-head"><div><h2 id="goals-dialog-title">Goals</h2><p class="gd-lead">Weight shows how much a goal counts toward your Commitment score.</p></div><button type="button" class="dialog-close" aria-label="Close goals" data-action="gd-close">×</button></header><div class="gd-body">${bodyHtml()}</div>`,
      onClose: () => {
        goalsEditor.adding = false;
        commitPending();
      },
    });
    dialog.id = DIALOG_ID;
    const tab = dialog.querySelector('.gd-tab[aria-selected="true"]');
    if (tab instanceof HTMLElement) tab.focus();
  } else renderGoalsDialog();
  if (!goalsState.status) await refreshGoals();
}

/** Draws the dialog's body again, then focuses what the last change asked for. */
export function renderGoalsDialog() {
  const dialog = dialogElement();
  if (!dialog) return;
  const body = dialog.querySelector('.gd-body');
  if (!body) return;
  patchElement(body, bodyHtml());
  if (goalsEditor.focus) {
    const target = dialog.querySelector(goalsEditor.focus);
    goalsEditor.focus = null;
    focusControl(target);
  }
}

addGoalSurface('goals-dialog', renderGoalsDialog);

// ---- markup ----

function bodyHtml() {
  if (!goalsState.status) return html`<p class="${classes('gd-loading', goalsState.error && 'is-error')}">${goalsState.error || 'Loading…'}</p>`;
  const tab = goalsEditor.tab;
  const meta = PERIODS.find((p) => p.period === tab) || PERIODS[0];
  const tabs = PERIODS.map((p) => {
    const count = allGoals().filter((g) => g.period === p.period && g.enabled).length;
    const on = p.period === tab;
    return html`<button type="button" role="tab" class="gd-tab" id="${'gd-tab-' + p.period}" aria-selected="${String(on)}" aria-controls="gd-panel" tabindex="${on ? '0' : '-1'}" data-action="gd-tab" data-on-keydown="gd-tab-key" data-period="${p.period}">${p.title} · ${count}</button>`;
  });
  const goals = tabGoals(tab);
  const rows = goals.map(rowHtml);
  const list = goals.length ? html`<ul class="gd-list" data-period="${tab}" data-focus-key="gd-list">${rows}</ul>` : html`<p class="gd-none" data-focus-key="gd-list">No ${meta.noun} goals yet. Add your own or pick a suggestion.</p>`;
  const add = goalsEditor.adding
    ? html`<input type="text" class="gd-new" data-focus-key="gd-new" placeholder="${`New ${meta.noun} goal`}" aria-label="${`New ${meta.noun} goal`}" data-on-keydown="gd-new-key" data-on-input="gd-clip">`
    : html`<button type="button" class="link-btn gd-add" data-action="gd-add">+ Add your own ${meta.noun} goal</button>`;
  const enabled = goals.filter((g) => g.enabled);
  const total = weightTotal(goals);
  const bar = html`<div class="gd-weight-bar" aria-hidden="true">${enabled.map((g) => html`<span style="${`flex-grow:${weightOf(g)}`}"></span>`)}</div>`;
  const pending = goalsEditor.pending;
  // When the undo time ends the toast goes: its Undo hands the focus to the row that took the removed
  // goal's place, else to the list as a whole.
  const toast = pending ? html`<div class="gd-toast" role="status"><span>Removed “${pending.goal.label}”</span><button type="button" class="link-btn" data-action="gd-undo" data-focus-successor="${afterRemoved(tab)}">Undo</button></div>` : '';
  return html`<div class="gd-tabs" role="tablist" aria-label="Goal periods">${tabs}</div><div class="gd-grid" id="gd-panel" role="tabpanel" aria-labelledby="${'gd-tab-' + tab}"><div class="gd-main">${list}<div class="gd-add-row">${add}</div><div class="gd-weights"><p class="gd-weight-line">${weightLine(meta.weightCaption, total)}</p>${bar}</div>${scheduleHtml()}</div>${suggestionsHtml(tab)}</div><p class="${classes('gd-status', goalsEditor.statusError && 'is-error')}" role="status" aria-live="polite">${goalsEditor.status}</p>${toast}${infoHtml()}`;
}

/** @param {number} weight @param {string} focusKey @param {string} [action] */
function dotsHtml(weight, focusKey, action) {
  return html`<span class="gd-dots" role="radiogroup" aria-label="Weight" data-on-keydown="${action ? 'gd-weight-key' : ''}">${[1, 2, 3].map((n) => {
    const label = n === 1 ? 'Low' : n === 2 ? 'Normal' : 'High';
    if (!action) return html`<span class="${classes('gd-dot', n <= weight && 'is-on')}" title="${label}"></span>`;
    return html`<button type="button" role="radio" class="${classes('gd-dot', n <= weight && 'is-on')}" aria-checked="${String(n === weight)}" aria-label="${label}" title="${label}" tabindex="${n === weight ? '0' : '-1'}" data-action="${action}" data-weight="${n}" data-focus-key="${focusKey + '-' + n}"></button>`;
  })}</span>`;
}

/** @param {any} goal */
function rowHtml(goal) {
  const custom = isCustom(goal);
  const only = onlyWeekday(goal);
  const id = String(goal.id);
  const name = custom
    ? html`<span class="gd-name-box"><input type="text" class="gd-name" value="${goal.label}" aria-label="${'Goal name'}" data-focus-key="${'gd-name-' + id}" data-on-keydown="gd-name-key" data-on-focusout="gd-name-leave" data-on-focusin="gd-name-enter" data-on-input="gd-clip"><small>Custom${only ? ` · Only ${only}` : ''}</small></span>`
    : html`<span class="gd-name-box"><span class="gd-label">${goal.label}</span><small>Default</small></span>`;
  const remove = custom
    ? html`<button type="button" class="btn gd-remove" data-action="gd-remove" data-focus-key="${'gd-remove-' + id}">Remove</button>`
    : html`<span class="gd-remove-space" aria-hidden="true"></span>`;
  return html`<li class="${classes('gd-row', !goal.enabled && 'is-off')}" data-goal-id="${id}" data-focus-key="${'gd-row-' + id}" data-on-keydown="gd-row-key"><button type="button" class="gd-handle" aria-label="${`Move ${goal.label}; drag, or Alt+Up and Alt+Down`}" data-on-pointerdown="gd-drag" data-focus-key="${'gd-handle-' + id}">⠿</button>${name}${dotsHtml(weightOf(goal), 'gd-w-' + id, 'gd-weight')}<label class="gd-switch"><input type="checkbox" role="switch" aria-label="${`${goal.label} on`}" data-on-change="gd-enabled" data-focus-key="${'gd-on-' + id}"${goal.enabled ? html` checked` : ''}><span class="gd-switch-look" aria-hidden="true"></span></label>${remove}</li>`;
}

function scheduleHtml() {
  const settings = snapshot.full && snapshot.full.settings ? snapshot.full.settings : {};
  const weekends = settings.dailyGoalsWeekends === true;
  const days = recapReminderDays();
  const choices = [[0, 'Never'], [3, 'Last 3 days'], [7, 'Last 7 days'], [14, 'Last 14 days']];
  return html`<section class="gd-schedule"><h3>Schedule</h3><label class="gd-setting"><span><b>Daily goals on weekends</b><small>Count Saturday and Sunday for daily goals. When off, weekends are skipped in streaks, the calendar and the Commitment score.</small></span><span class="gd-switch"><input type="checkbox" role="switch" class="gd-weekends" data-on-change="gd-weekends" data-focus-key="gd-weekends"${weekends ? html` checked` : ''}><span class="gd-switch-look" aria-hidden="true"></span></span></label><label class="gd-setting"><span><b>Ask for missed daily recaps</b><small>How far back the journal asks for daily recaps you haven't written.</small></span><select class="gd-reminder" data-on-change="gd-reminder" data-focus-key="gd-reminder">${choices.map(([n, label]) => html`<option value="${n}"${n === days ? html` selected` : ''}>${label}</option>`)}</select></label></section>`;
}

/** @param {Period} period */
function suggestionsHtml(period) {
  const taken = new Set(tabGoals(period).map((g) => g.suggestion).filter(Boolean));
  const groups = new Map();
  for (const s of SUGGESTIONS[period]) {
    if (!groups.has(s[0])) groups.set(s[0], []);
    groups.get(s[0]).push(s);
  }
  return html`<aside class="gd-suggestions"><h3>Suggestions</h3>${[...groups].map(([category, list]) => html`<p class="gd-category">${category}</p><ul>${list.map((/** @type {[string, string, string, number]} */ [, key, label, weight]) => html`<li class="gd-suggestion"><span>${label}</span>${dotsHtml(weight, '')}${taken.has(key)
    ? html`<span class="gd-added">Added</span>`
    : html`<button type="button" class="icon-btn gd-suggest" aria-label="${'Add ' + label}" data-action="gd-suggest" data-key="${key}" data-focus-key="${'gd-s-' + key}">+</button>`}</li>`)}</ul>`)}</aside>`;
}

function infoClosed() {
  try {
    return localStorage.getItem(INFO_KEY) === '1';
  } catch (_) {
    return false;
  }
}

function infoHtml() {
  return html`<details class="gd-info" data-on-toggle="gd-info"${infoClosed() ? '' : html` open`}><summary>How the Commitment score works</summary><p>Each goal counts by its weight. The score is how much of that weight you completed over the last 30 days. Unmarked goals count as missed. Results follow process: this shows whether you're doing the work.</p></details>`;
}

// ---- changes ----

/**
 * One change: "Saving…", the command, its success text and a new status read (which draws the dialog
 * and gives focus back); an error shows in the status line in the native words.
 * @param {() => Promise<unknown>} run @param {string | (() => string)} success
 * @param {string | null | (() => string | null)} [focus]  a selector, or one read once the command has answered
 */
async function mutate(run, success, focus = null) {
  setStatus('Saving…', false);
  try {
    await run();
  } catch (error) {
    setStatus(errorText(error), true);
    renderGoalsDialog();
    return false;
  }
  goalsEditor.status = typeof success === 'function' ? success() : success;
  goalsEditor.statusError = false;
  goalsEditor.focus = typeof focus === 'function' ? focus() : focus;
  await refreshGoals();
  renderGoalsDialog();
  return true;
}

/** @param {string} text @param {boolean} isError */
function setStatus(text, isError) {
  goalsEditor.status = text;
  goalsEditor.statusError = isError;
  const line = dialogElement()?.querySelector('.gd-status');
  if (line) {
    line.textContent = text;
    line.classList.toggle('is-error', isError);
  }
}

/** @param {any} goal @param {Record<string, unknown>} change */
function saveGoal(goal, change) {
  return invoke('save_personal_goal', { id: goal.id, period: goal.period, label: goal.label, enabled: goal.enabled, weight: weightOf(goal), ...change });
}

/** @param {string} id */
function goalById(id) {
  return allGoals().find((g) => String(g.id) === id) || null;
}

/** @param {HTMLElement} element */
function rowGoal(element) {
  const row = element.closest('.gd-row');
  return row instanceof HTMLElement ? goalById(row.dataset.goalId || '') : null;
}

/** @param {any} goal @param {number} weight */
function setWeight(goal, weight) {
  const w = Math.max(1, Math.min(3, weight));
  if (w === weightOf(goal)) return Promise.resolve(false);
  return mutate(() => saveGoal(goal, { weight: w }), 'Saved', `[data-focus-key="gd-w-${CSS.escape(String(goal.id))}-${w}"]`);
}

/** @param {HTMLInputElement} input @param {any} goal */
function saveName(input, goal) {
  const text = input.value.trim();
  if (!text || text === goal.label) {
    input.value = goal.label;
    return Promise.resolve(false);
  }
  return mutate(() => saveGoal(goal, { label: text }), 'Saved', `[data-focus-key="gd-name-${CSS.escape(String(goal.id))}"]`);
}

/**
 * @param {string} label @param {number} weight @param {string | null} suggestion
 * @param {string} focus  a selector, or 'row' for the new goal's row
 */
function addGoal(label, weight, suggestion, focus) {
  /** @type {any} */
  let added = null;
  const save = async () => {
    added = await invoke('save_personal_goal', { id: null, period: goalsEditor.tab, label, enabled: true, weight, suggestion });
  };
  // A suggestion's button is gone once it is added: its new row takes the focus as a whole, where the
  // next Enter adds nothing more.
  const rowOf = () => (added && added.id != null ? `[data-focus-key="gd-row-${CSS.escape(String(added.id))}"]` : null);
  return mutate(save, () => `Added “${label}”`, focus === 'row' ? rowOf : focus);
}

/** The tab's ids in a new order. @param {string[]} ids */
function saveOrder(ids) {
  return mutate(() => invoke('reorder_personal_goals', { ids }), 'Order saved');
}

/** Carries out a waiting removal now. */
export function commitPending() {
  const pending = goalsEditor.pending;
  if (!pending) return Promise.resolve(false);
  clearTimeout(pending.timer);
  goalsEditor.pending = null;
  return mutate(() => invoke('delete_personal_goal', { id: pending.goal.id }), 'Goal removed');
}

/** @param {any} goal */
function removeGoal(goal) {
  if (goalsEditor.pending) commitPending();
  goalsEditor.pending = { goal, timer: window.setTimeout(() => commitPending(), UNDO_MS) };
  goalsEditor.status = '';
  // The row that took the removed one's place takes the focus as a whole (the list where none did): on
  // the toast's Undo, the next Enter would bring back the goal just removed.
  goalsEditor.focus = `[data-focus-key="${afterRemoved(goalsEditor.tab)}"]`;
  renderGoalsDialog();
}

function undoRemove() {
  const pending = goalsEditor.pending;
  if (!pending) return;
  clearTimeout(pending.timer);
  goalsEditor.pending = null;
  goalsEditor.status = `Restored “${pending.goal.label}”`;
  goalsEditor.statusError = false;
  // The goal back in its row takes the focus as a whole: on its Remove, the next Enter would remove it again.
  goalsEditor.focus = `[data-focus-key="gd-row-${CSS.escape(String(pending.goal.id))}"]`;
  renderGoalsDialog();
}

/** Saves a setting and lets the loaded dashboard data take it too. @param {string} key @param {unknown} value @param {string} text */
function saveSetting(key, value, text) {
  return mutate(async () => {
    await invoke('save_user_setting', { key, value });
    if (snapshot.full) snapshot.full.settings = { ...(snapshot.full.settings || {}), [key]: value };
  }, text).then((ok) => {
    // Every page that reads the setting shows it at once: the calendar and the week follow the weekends,
    // the Journal page's To journal block the days of missed recaps it asks for.
    if (ok) render('goals');
    return ok;
  });
}

// ---- dragging a row ----

/** @param {HTMLElement} handle @param {PointerEvent} event */
function startDrag(handle, event) {
  if (event.button !== 0) return;
  const row = handle.closest('.gd-row');
  const list = row && row.parentElement;
  if (!(row instanceof HTMLElement) || !list) return;
  event.preventDefault();
  const before = [...list.children].map((li) => /** @type {HTMLElement} */ (li).dataset.goalId || '');
  row.classList.add('is-dragging');
  const move = (/** @type {PointerEvent} */ e) => {
    for (const other of /** @type {HTMLElement[]} */ ([...list.children])) {
      if (other === row) continue;
      const box = other.getBoundingClientRect();
      if (e.clientY < box.top || e.clientY > box.bottom) continue;
      if (e.clientY < box.top + box.height / 2) list.insertBefore(row, other);
      else list.insertBefore(row, other.nextSibling);
      break;
    }
  };
  const up = () => {
    document.removeEventListener('pointermove', move);
    document.removeEventListener('pointerup', up);
    document.removeEventListener('pointercancel', up);
    row.classList.remove('is-dragging');
    const after = [...list.children].map((li) => /** @type {HTMLElement} */ (li).dataset.goalId || '');
    if (after.join('\n') !== before.join('\n')) saveOrder(after);
  };
  document.addEventListener('pointermove', move);
  document.addEventListener('pointerup', up);
  document.addEventListener('pointercancel', up);
}

// A removal still waiting is carried out when the page goes away (the window waits for it to be sent).
whenPageGoes((leaving) => {
  const pending = goalsEditor.pending;
  if (!pending) return Promise.resolve(false);
  if (!leaving) return commitPending();
  clearTimeout(pending.timer);
  goalsEditor.pending = null;
  return invokeLeaving('delete_personal_goal', { id: pending.goal.id }).catch(() => {});
});

defineActions({
  'gd-close': () => dialogElement()?.close(),
  'gd-tab': (element) => {
    const period = element.dataset.period;
    if (!isPeriod(period)) return;
    goalsEditor.tab = period;
    goalsEditor.adding = false;
    goalsEditor.focus = `#gd-tab-${period}`;
    renderGoalsDialog();
  },
  'gd-tab-key': (element, event) => {
    const e = /** @type {KeyboardEvent} */ (event);
    const order = PERIODS.map((p) => p.period);
    const at = order.indexOf(/** @type {Period} */ (element.dataset.period));
    let next = -1;
    if (e.key === 'ArrowRight') next = (at + 1) % 3;
    else if (e.key === 'ArrowLeft') next = (at + 2) % 3;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = 2;
    if (next < 0) return;
    e.preventDefault();
    goalsEditor.tab = order[next];
    goalsEditor.adding = false;
    goalsEditor.focus = `#gd-tab-${order[next]}`;
    renderGoalsDialog();
  },
  'gd-weight': (element) => {
    const goal = rowGoal(element);
    return goal ? setWeight(goal, Number(element.dataset.weight)) : undefined;
  },
  'gd-weight-key': (element, event) => {
    const e = /** @type {KeyboardEvent} */ (event);
    if (e.altKey) return undefined;
    const step = e.key === 'ArrowRight' || e.key === 'ArrowUp' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowDown' ? -1 : 0;
    const goal = rowGoal(element);
    if (!step || !goal) return undefined;
    e.preventDefault();
    e.stopPropagation();
    return setWeight(goal, weightOf(goal) + step);
  },
  'gd-enabled': (element) => {
    const goal = rowGoal(element);
    if (!goal) return undefined;
    return mutate(() => saveGoal(goal, { enabled: /** @type {HTMLInputElement} */ (element).checked }), 'Saved', `[data-focus-key="gd-on-${CSS.escape(String(goal.id))}"]`);
  },
  'gd-clip': (element) => {
    const input = /** @type {HTMLInputElement} */ (element);
    if (charCount(input.value) > LABEL_MAX) input.value = clipLabel(input.value);
  },
  'gd-name-enter': (element) => {
    const goal = rowGoal(element);
    if (goal && goalsEditor.nameHandled === goal.id) goalsEditor.nameHandled = null;
  },
  'gd-name-key': (element, event) => {
    const e = /** @type {KeyboardEvent} */ (event);
    const goal = rowGoal(element);
    const input = /** @type {HTMLInputElement} */ (element);
    if (!goal) return undefined;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      input.value = goal.label;
      goalsEditor.nameHandled = goal.id;
      return undefined;
    }
    if (e.key !== 'Enter') return undefined;
    e.preventDefault();
    goalsEditor.nameHandled = goal.id;
    return saveName(input, goal);
  },
  'gd-name-leave': (element) => {
    const goal = rowGoal(element);
    if (!goal) return undefined;
    if (goalsEditor.nameHandled === goal.id) {
      goalsEditor.nameHandled = null;
      return undefined;
    }
    return saveName(/** @type {HTMLInputElement} */ (element), goal);
  },
  'gd-row-key': (element, event) => {
    const e = /** @type {KeyboardEvent} */ (event);
    if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return undefined;
    e.preventDefault();
    const ids = tabGoals(goalsEditor.tab).map((g) => String(g.id));
    const at = ids.indexOf(element.dataset.goalId || '');
    const to = e.key === 'ArrowUp' ? at - 1 : at + 1;
    if (at < 0 || to < 0 || to >= ids.length) return undefined;
    [ids[at], ids[to]] = [ids[to], ids[at]];
    return mutate(() => invoke('reorder_personal_goals', { ids }), 'Order saved', `[data-focus-key="gd-handle-${CSS.escape(ids[to])}"]`);
  },
  'gd-drag': (element, event) => startDrag(element, /** @type {PointerEvent} */ (event)),
  'gd-remove': (element) => {
    const goal = rowGoal(element);
    if (goal && isCustom(goal)) removeGoal(goal);
  },
  'gd-undo': () => undoRemove(),
  'gd-add': () => {
    goalsEditor.adding = true;
    goalsEditor.focus = '.gd-new';
    renderGoalsDialog();
  },
  'gd-new-key': (element, event) => {
    const e = /** @type {KeyboardEvent} */ (event);
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      goalsEditor.adding = false;
      goalsEditor.focus = '.gd-add';
      renderGoalsDialog();
      return undefined;
    }
    if (e.key !== 'Enter') return undefined;
    e.preventDefault();
    const label = /** @type {HTMLInputElement} */ (element).value.trim();
    if (!label) return undefined;
    // A goal is added once: while it is being added, Enter again or a suggestion adds nothing.
    return holdWhile(null, () => {
      goalsEditor.adding = false;
      return addGoal(label, 2, null, '.gd-add');
    }, 'gd-add-goal');
  },
  'gd-suggest': (element) => {
    const s = SUGGESTIONS[goalsEditor.tab].find((x) => x[1] === element.dataset.key);
    return s ? holdWhile(element, () => addGoal(s[2], s[3], s[1], 'row'), 'gd-add-goal') : undefined;
  },
  'gd-weekends': (element) => {
    const on = /** @type {HTMLInputElement} */ (element).checked;
    return saveSetting('dailyGoalsWeekends', on, on ? 'Daily goals now count on weekends.' : 'Daily goals now skip weekends.');
  },
  'gd-reminder': (element) => {
    const n = Number(/** @type {HTMLSelectElement} */ (element).value);
    return saveSetting('recapReminderDays', n, n === 0 ? 'Missed daily recaps are no longer asked for.' : `Missed daily recaps are asked for over the last ${n} days.`);
  },
  'gd-info': (element) => {
    try {
      localStorage.setItem(INFO_KEY, /** @type {HTMLDetailsElement} */ (element).open ? '0' : '1');
    } catch (_) {
      // a refused write leaves the note as it is shown
    }
  },
});

defineEntry('openGoalsDialog', openGoalsDialog);
