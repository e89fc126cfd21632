// The goal row every goal surface uses: its check, label, sub-line and points badge; custom goals marked
// done or failed by the check, the ✗ button and the right-click menu; default goals running their
// actions. Marking sends the check, earns the day's XP and reads the goals status again.

import { defineActions } from '../../core/actions.js';
import { showError } from '../../core/dialogs.js';
import { focusControl, markFocus, restoreFocus } from '../../core/focus.js';
import { classes, html } from '../../core/html.js';
import { prefs } from '../../core/prefs.js';
import { openEntry } from '../../core/registry.js';
import { accountDisplayName } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { selectAccount, switchTab } from '../../frame/frame.js';
import { cardDate, dayRows, index as journalIndex, isJournalled } from '../journal/session-state.js';
import { PERIOD_UNIT, RECAP_KINDS, STATE_TEXT, WEIGHT_NAMES, hasWeight, isDayKey, subLine, weightOf } from './model.js';
import { announceXp, goalsState, pageToday, reducedMotion, refreshGoals, renderGoalSurfaces } from './state.js';

/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

export const FLAME = html`<svg class="goal-flame" viewBox="0 0 24 24" width="12" height="12" aria-hidden="true"><path fill="currentColor" d="M12 2c1 3.5 4.5 5.6 4.5 10.2A4.5 4.5 0 0 1 12 17a4.5 4.5 0 0 1-4.5-4.8c0-1.7.8-3 1.8-4 .2 1.4 1 2.3 2 2.6C11 8.3 11 5 12 2zm0 22a7 7 0 0 1-7-7c0-2.3 1-4.3 2.3-5.8C7 15 9 17.8 12 17.8s5-2.6 4.7-6.6c1.4 1.5 2.3 3.5 2.3 5.8a7 7 0 0 1-7 7z"/></svg>`;

const XP_FLOAT_MS = 1600;
const REWARD_MS = 1200;

/**
 * One goal row.
 * @param {any} goal  a goal of a period view (or of a calendar day)
 * @param {{ period: string, periodKey: string, current?: boolean }} where
 */
export function goalRowHtml(goal, where) {
  const key = `${goal.id}|${where.periodKey}`;
  const state = String(goal.state || 'notDone');
  const custom = Boolean(goal.custom) || goal.kind === 'custom';
  const sub = subLine(goal, PERIOD_UNIT[where.period] || 'day', accountDisplayName);
  const popped = goalsState.justMarked === key;
  const float = goalsState.xpFloat && goalsState.xpFloat.key === key ? goalsState.xpFloat : null;
  const weight = hasWeight(goal) ? weightOf(goal) : null;
  const subHtml = sub.kind === 'losing'
    ? html`<span class="goal-losing" aria-hidden="true"><span style="${`width:${sub.total ? Math.round(((sub.reviewed || 0) / sub.total) * 100) : 0}%`}"></span></span>${sub.text}`
    : sub.kind === 'streak' ? html`${FLAME}${sub.text}` : sub.text;
  const text = html`<span class="goal-text"><span class="goal-label">${goal.label}</span><small class="${classes('goal-sub', `is-${sub.kind}`)}">${subHtml}</small></span>`;
  const badge = weight === null ? '' : html`<span class="${classes('goal-points', state === 'done' && 'is-done', popped && !float && 'is-float')}" title="${`${WEIGHT_NAMES[weight]} weight`}">+${weight}</span>`;
  const xp = float ? html`<span class="goal-xp" style="${`animation-delay:-${Math.round(performance.now() - float.start)}ms`}" aria-hidden="true">+${float.xp} XP</span>` : '';
  const data = html`data-goal-id="${goal.id}" data-period-key="${where.periodKey}" data-period="${where.period}" data-goal-state="${state}"`;
  const checkMark = state === 'failed' || state === 'late' ? '✗' : state === 'done' ? '✓' : '';
  if (custom) {
    const checkLabel = state === 'done' ? `Clear ${goal.label}` : state === 'failed' ? `Clear failed ${goal.label}` : `Mark ${goal.label} done`;
    return html`<li class="${classes('goal-row', `is-${state}`, 'is-custom', popped && 'is-pop')}" ${data} data-on-contextmenu="goal-menu" data-on-keydown="goal-row-key"><button type="button" class="goal-check" data-action="goal-check" aria-label="${checkLabel}" aria-pressed="${String(state === 'done')}">${checkMark}</button>${text}<button type="button" class="goal-fail" data-action="goal-fail" aria-label="${state === 'failed' ? 'Clear failed' : 'Mark failed'}" title="${state === 'failed' ? 'Clear failed' : 'Mark failed'}" aria-pressed="${String(state === 'failed')}">✗</button>${badge}${xp}</li>`;
  }
  const check = html`<span class="goal-check" aria-hidden="true">${checkMark}</span>`;
  const stateText = html`<span class="sr-only">${STATE_TEXT[state] || state}</span>`;
  if (goal.kind === 'journal' && state === 'notApplicable') {
    return html`<li class="${classes('goal-row', 'is-notApplicable')}" ${data}>${check}${text}<button type="button" class="btn goal-import" data-action="goal-import">Import</button>${badge}</li>`;
  }
  const acts = state !== 'done' || RECAP_KINDS[goal.kind];
  const runs = goal.kind === 'journal' || goal.kind === 'reviewLosses' ? state !== 'done' : Boolean(RECAP_KINDS[goal.kind]);
  if (acts && runs) {
    return html`<li class="${classes('goal-row', `is-${state}`, 'is-default')}" ${data} data-goal-kind="${goal.kind}"><button type="button" class="goal-open" data-action="goal-open">${check}${text}${stateText}</button>${badge}</li>`;
  }
  return html`<li class="${classes('goal-row', `is-${state}`, 'is-default')}" ${data}>${check}${text}${badge}</li>`;
}

/**
 * A goal list.
 * @param {any[]} goals @param {{ period: string, periodKey: string, current?: boolean }} where
 */
export function goalListHtml(goals, where) {
  return html`<ul class="goal-list">${goals.map((g) => goalRowHtml(g, where))}</ul>`;
}

// ---- marking ----

/**
 * Marks a custom goal: true done, false failed, null cleared. A refusal shows in the message dialog and
 * leaves the goal as it was.
 * @param {string} goalId @param {string} periodKey @param {boolean | null} done
 */
export async function markGoal(goalId, periodKey, done) {
  closeGoalMenu(false);
  try {
    await invoke('set_goal_check', { goalId, periodKey, done });
  } catch (error) {
    showError(error);
    return;
  }
  const key = `${goalId}|${periodKey}`;
  if (done === true && !reducedMotion()) {
    goalsState.justMarked = key;
    goalsState.rewardUntil = performance.now() + REWARD_MS;
  }
  if (done === true && isDayKey(periodKey)) await goalXp(key, periodKey);
  await refreshGoals();
}

let floatTimer = 0;

/**
 * The XP step of marking a goal done on a day: the goal XP entries of that day that this sync made,
 * floated from the row while motion is allowed. A failed sync shows no XP.
 * @param {string} rowKey  "goalId|dayKey" @param {string} dayKey
 */
export async function goalXp(rowKey, dayKey) {
  let reply;
  try {
    reply = await invoke('sync_xp', { kinds: ['goal'] });
  } catch (_) {
    return 0;
  }
  const fresh = reply && Array.isArray(reply.fresh) ? reply.fresh : [];
  const xp = fresh.filter((e) => e && e.kind === 'goal' && e.date === dayKey).reduce((sum, e) => sum + (Number(e.xp) || 0), 0);
  if (reply && reply.xp) announceXp(reply.before, reply.xp);
  if (xp > 0 && !reducedMotion()) {
    goalsState.xpFloat = { key: rowKey, xp, start: performance.now() };
    clearTimeout(floatTimer);
    floatTimer = window.setTimeout(() => {
      goalsState.xpFloat = null;
      renderGoalSurfaces();
    }, XP_FLOAT_MS);
  }
  return xp;
}

/** @param {HTMLElement} element */
function rowOf(element) {
  const row = element.closest('.goal-row');
  return row instanceof HTMLElement ? row : null;
}

/** @param {HTMLElement} row */
function rowArgs(row) {
  return { id: row.dataset.goalId || '', key: row.dataset.periodKey || '', state: row.dataset.goalState || '' };
}

// ---- the Done / Failed / Clear menu ----

/**
 * Opens the menu of a custom goal's row at a point, inside an open dialog when the row is in one,
 * kept 8 px inside the window.
 * @param {HTMLElement} row @param {number} x @param {number} y
 */
export function openGoalMenu(row, x, y) {
  closeGoalMenu(false);
  const { state } = rowArgs(row);
  // The control the menu was opened from (the row's check, when a key of the row opened it), else the
  // row: Escape gives the focus back there.
  const active = document.activeElement;
  const from = markFocus(active instanceof HTMLElement && row.contains(active) ? active : row);
  const menu = document.createElement('div');
  menu.className = 'goal-menu';
  menu.setAttribute('role', 'menu');
  menu.setAttribute('aria-label', 'Mark goal');
  const items = /** @type {Array<[string, string, boolean]>} */ ([['done', 'Done', state === 'done'], ['failed', 'Failed', state === 'failed'], ['clear', 'Clear', state !== 'done' && state !== 'failed']]);
  for (const [value, label, current] of items) {
    const item = document.createElement('button');
    item.type = 'button';
    item.className = 'goal-menu-item';
    item.setAttribute('role', 'menuitemradio');
    item.setAttribute('aria-checked', String(current));
    item.dataset.mark = value;
    item.tabIndex = -1;
    item.textContent = label;
    menu.appendChild(item);
  }
  const host = row.closest('dialog[open]') || document.body;
  host.appendChild(menu);
  const w = menu.offsetWidth;
  const h = menu.offsetHeight;
  const left = Math.max(8, Math.min(x, window.innerWidth - w - 8));
  const top = Math.max(8, Math.min(y, window.innerHeight - h - 8));
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  goalsState.menu = { element: menu, opener: row, from };
  menu.addEventListener('click', onMenuClick);
  menu.addEventListener('keydown', onMenuKey);
  document.addEventListener('pointerdown', onOutsidePress, true);
  const chosen = /** @type {HTMLElement} */ (menu.querySelector('[aria-checked="true"]') || menu.firstElementChild);
  chosen.focus();
}

/**
 * Closes the menu. The focus goes back to where the trader was: `opener`, to the control the menu was
 * opened from (Escape, Tab); `row`, to the goal's row as a whole (a choice, which draws the row again:
 * the row's check would undo it on the next Enter; a press outside); false leaves it.
 * @param {'opener' | 'row' | false} focusBack
 */
export function closeGoalMenu(focusBack) {
  const open = goalsState.menu;
  if (!open) return;
  goalsState.menu = null;
  document.removeEventListener('pointerdown', onOutsidePress, true);
  const row = open.opener && (open.opener.isConnected ? open.opener : findRow(open.opener.dataset.goalId || '', open.opener.dataset.periodKey || ''));
  // The focus moves before the menu goes, so it never falls to the page body on the way.
  if (focusBack === 'opener' && !restoreFocus(open.from)) focusControl(row);
  else if (focusBack === 'row') focusControl(row);
  open.element.remove();
}

/** @param {string} id @param {string} key */
function findRow(id, key) {
  return /** @type {HTMLElement | null} */ (document.querySelector(`.goal-row[data-goal-id="${CSS.escape(id)}"][data-period-key="${CSS.escape(key)}"]`));
}

/** @param {PointerEvent} event */
function onOutsidePress(event) {
  const open = goalsState.menu;
  if (open && event.target instanceof Node && !open.element.contains(event.target)) closeGoalMenu('row');
}

/** @param {MouseEvent} event */
function onMenuClick(event) {
  const item = event.target instanceof Element ? event.target.closest('.goal-menu-item') : null;
  const open = goalsState.menu;
  if (!(item instanceof HTMLElement) || !open || !open.opener) return;
  const { id, key } = rowArgs(open.opener);
  const mark = item.dataset.mark;
  closeGoalMenu('row');
  markGoal(id, key, mark === 'done' ? true : mark === 'failed' ? false : null);
}

/** @param {KeyboardEvent} event */
function onMenuKey(event) {
  const open = goalsState.menu;
  if (!open) return;
  const items = /** @type {HTMLElement[]} */ ([...open.element.querySelectorAll('.goal-menu-item')]);
  const at = items.indexOf(/** @type {HTMLElement} */ (document.activeElement));
  let next = -1;
  if (event.key === 'ArrowDown') next = (at + 1) % items.length;
  else if (event.key === 'ArrowUp') next = (at - 1 + items.length) % items.length;
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = items.length - 1;
  else if (event.key === 'Escape' || event.key === 'Tab') {
    event.preventDefault();
    event.stopPropagation();
    closeGoalMenu('opener');
    return;
  }
  if (next >= 0) {
    event.preventDefault();
    items[next].focus();
  }
}

// ---- default goals' actions ----

/** @type {(period: string, key: string) => unknown} */
let recapOpener = (period, key) => openJournalFallback(period === 'daily' ? key : null);

/**
 * Sets what a recap goal row and "Open daily recap" open (the recap editor, where the page has one).
 * @param {(period: string, key: string) => unknown} fn
 */
export function setRecapOpener(fn) {
  recapOpener = fn;
}

/** @param {string} period @param {string} key */
export function openRecap(period, key) {
  return recapOpener(period, key);
}

/** Without a recap editor: the day's journal session for a daily recap, else the Journal tab. @param {string | null} day */
async function openJournalFallback(day) {
  if (day) {
    openEntry('openJournalSession', day);
    return;
  }
  switchTab('journal');
}

/**
 * The journal goal: the row's day when it has trades to journal, else the oldest day that has some,
 * else a fresh status read; on the row's first pending account when one other account is shown.
 * @param {HTMLElement} row
 */
async function runJournalGoal(row) {
  const { key } = rowArgs(row);
  const pending = pendingOf(row);
  const selected = prefs.account || 'all';
  if (pending && selected !== 'all' && selected !== pending) await selectAccount(pending);
  const day = isDayKey(key) ? key : pageToday();
  if (dayRows(day).some((t) => !isJournalled(Number(t.rowIndex)))) {
    openEntry('openJournalSession', day);
    return;
  }
  const waiting = journalIndex().waiting;
  if (waiting.length) {
    openEntry('openJournalSession', cardDate(waiting[0]));
    return;
  }
  await refreshGoals();
}

/** The row's first pending account, from the last status. @param {HTMLElement} row */
function pendingOf(row) {
  const { id, key } = rowArgs(row);
  const s = goalsState.status;
  const views = s ? [s.day, s.week, s.month] : [];
  for (const view of views) {
    if (!view || view.key !== key || !Array.isArray(view.goals)) continue;
    const goal = view.goals.find((/** @type {any} */ g) => g.id === id);
    if (goal && Array.isArray(goal.pending) && goal.pending[0]) return String(goal.pending[0].accountId || '');
  }
  return '';
}

/** @param {HTMLElement} row */
async function runDefaultGoal(row) {
  const kind = row.dataset.goalKind || '';
  const { key, state } = rowArgs(row);
  if (RECAP_KINDS[kind]) {
    closeDialogsAround(row);
    await openRecap(RECAP_KINDS[kind], key);
    return;
  }
  if (state === 'done') return;
  closeDialogsAround(row);
  if (kind === 'journal') await runJournalGoal(row);
  else if (kind === 'reviewLosses') {
    openEntry('launchQuiz');
  }
}

/** A goal row inside a dialog (the day dialog) closes it before another dialog opens. @param {HTMLElement} row */
function closeDialogsAround(row) {
  const dialog = row.closest('dialog[open]');
  if (dialog instanceof HTMLDialogElement && dialog.classList.contains('goals-day-dialog')) dialog.close();
}

defineActions({
  'goal-check': (element) => {
    const row = rowOf(element);
    if (!row) return undefined;
    const { id, key, state } = rowArgs(row);
    return markGoal(id, key, state === 'done' || state === 'failed' ? null : true);
  },
  'goal-fail': (element) => {
    const row = rowOf(element);
    if (!row) return undefined;
    const { id, key, state } = rowArgs(row);
    return markGoal(id, key, state === 'failed' ? null : false);
  },
  'goal-menu': (element, event) => {
    const row = rowOf(element);
    if (!row) return;
    event.preventDefault();
    event.stopPropagation();
    const e = /** @type {MouseEvent} */ (event);
    let { clientX: x, clientY: y } = e;
    if (!x && !y) {
      const box = row.getBoundingClientRect();
      x = box.left + 24;
      y = box.bottom;
    }
    openGoalMenu(row, x, y);
  },
  'goal-row-key': (element, event) => {
    const e = /** @type {KeyboardEvent} */ (event);
    if (e.key !== 'ContextMenu' && !(e.shiftKey && e.key === 'F10')) return;
    const row = rowOf(element);
    if (!row) return;
    e.preventDefault();
    const box = row.getBoundingClientRect();
    openGoalMenu(row, box.left + 24, box.bottom);
  },
  'goal-open': (element) => {
    const row = rowOf(element);
    return row ? runDefaultGoal(row) : undefined;
  },
  'goal-import': () => {
    openEntry('openImporter');
  },
});
