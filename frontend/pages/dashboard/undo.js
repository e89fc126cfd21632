// Layout undo in Customize mode: every user action that changes the layout becomes one step, and the
// Undo buttons (one before each Wipe of the dock, full and pinned) and Ctrl+Z step back one action at a
// time. The history covers one stay in Customize mode on one page.

import { defineActions } from '../../core/actions.js';
import { holdDisabled } from '../../core/focus.js';
import { html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { addHook } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { savedLayout } from './layouts.js';
import { UndoHistory, layoutSnapshot, restoreSnapshot } from './undo-history.js';
import { editState } from './widget-frame.js';

/** @type {UndoHistory | null} */
let history = null;
let restoring = false;
let settleQueued = false;

function pageContext() {
  if (state.tab === 'journal') return 'journal';
  return state.tab === 'overview' ? 'dashboard' : null;
}

// The action under way ends with the task that saved: later saves of the same task join its step.
const endOfTask = typeof MessageChannel === 'function' ? new MessageChannel() : null;
function settle() {
  settleQueued = false;
  if (history) history.settle();
  updateUndoButtons();
}
if (endOfTask) endOfTask.port1.onmessage = settle;
// The next input begins a new action even where the end-of-task message has not arrived yet (WebKit
// may deliver it after a timer or an input already queued).
for (const type of ['pointerdown', 'keydown', 'click']) {
  document.addEventListener(type, () => { if (settleQueued) settle(); }, { capture: true });
}
function queueSettle() {
  if (settleQueued) return;
  settleQueued = true;
  if (endOfTask) endOfTask.port2.postMessage(null);
  else setTimeout(settle, 0);
}

export function canUndoLayout() {
  return Boolean(history && history.canUndo());
}

/** Whether the focus is on an Undo button. */
function undoFocused() {
  const active = document.activeElement;
  return active instanceof HTMLElement && active.matches('.qm-workspace .layout-undo');
}

/**
 * Every Undo button follows whether there is a step to take back. The one that holds the focus (the
 * last step taken back from the keyboard) is held, not disabled, so the focus stays on it.
 */
export function updateUndoButtons() {
  const off = !canUndoLayout();
  document.querySelectorAll('.qm-workspace .layout-undo').forEach((b) => holdDisabled(b, off));
}

/** The Undo button drawn before each Wipe button of the dock. */
export function undoButtonHtml() {
  const off = canUndoLayout() ? '' : undoFocused() ? html` aria-disabled="true"` : html` disabled`;
  return html`<button type="button" class="btn icon-btn layout-undo" aria-label="Undo" title="Undo (Ctrl+Z)" data-action="dash-undo"${off}><svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/></svg></button>`;
}

/** Takes back the newest step: the layout before it is written back, saved and drawn. */
export function undoLayout() {
  if (!history) return;
  const step = history.takeStep();
  if (step === null) return;
  restoreSnapshot(prefs, step);
  // A saved layout deleted since then is not marked again; the preset of `layout` shows as chosen.
  if (prefs.activeSavedLayout !== null && !savedLayout(prefs.activeSavedLayout)) prefs.activeSavedLayout = null;
  restoring = true;
  try {
    savePrefs();
    render('layout');
  } finally {
    restoring = false;
  }
  if (history) history.last = layoutSnapshot(prefs);
  updateUndoButtons();
}

addHook('prefsSaved', 'layout-undo', () => {
  if (editState.editing && !restoring && history && history.ctx === pageContext()) {
    history.record(layoutSnapshot(prefs));
    queueSettle();
  }
  updateUndoButtons();
});

// After every drawing the history follows the page: none outside Customize mode, a fresh one on entering
// it or on customizing another page.
addHook('afterRender', 'layout-undo', () => {
  const ctx = pageContext();
  if (!editState.editing || ctx === null) history = null;
  else if (!history || history.ctx !== ctx) history = new UndoHistory(ctx, layoutSnapshot(prefs));
  updateUndoButtons();
});

document.addEventListener('keydown', (event) => {
  if (!editState.editing || !(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'z') return;
  // There is no redo: Ctrl+Shift+Z does nothing, not even the browser's redo in a field.
  if (event.shiftKey) {
    event.preventDefault();
    return;
  }
  const target = event.target;
  if (target instanceof Element && target.closest('input, textarea, select, [contenteditable]:not([contenteditable="false"])')) return;
  event.preventDefault();
  undoLayout();
});

defineActions({ 'dash-undo': () => undoLayout() });
