// The activity sidebar beside the dashboard: the widgets the user moved out of the grid, one list
// shared with the Journal page. It can be hidden from its own header and brought back from a tab on
// the right edge.

import { defineActions } from '../../core/actions.js';
import { html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { render } from '../../core/state.js';
import { railNoteText } from './filters.js';
import { sidebarWidgets } from './layouts.js';
import { editState, widgetHtml, widgetItem } from './widget-frame.js';
import { reducedMotion } from '../../core/motion.js';

export const RAIL_SLIDE_MS = 180;

const PANEL_ICON = (/** @type {'left' | 'right'} */ way) => html`<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="4" width="18" height="16" rx="3"/><path d="M15 4v16"/><path d="${way === 'right' ? 'M8 10l2 2-2 2' : 'M11 10l-2 2 2 2'}"/></svg>`;

/** @param {string} id */
export function sidebarWidgetHtml(id) {
  return widgetHtml(id, { inSidebar: true });
}

/** @param {string} id */
export function sidebarWidgetItem(id) {
  return widgetItem(id, { inSidebar: true });
}

/** The sidebar's markup: the hide button, the Customize instruction, the widgets' list (drawn apart) and the drop box. */
export function rightSidebarHtml() {
  const editing = editState.editing;
  const list = sidebarWidgets();
  const hidden = prefs.railHidden === true;
  // While the filtered view is on its way or failed, a note stands in for the widgets, and the sidebar
  // takes the keyboard's focus so the note can be read.
  const note = railNoteText();
  const body = note ? html`<p class="rail-filter-note" role="status">${note}</p>` : html`${
    editing ? html`<p class="rail-instruction">Drag smaller widgets here. Calendar and Total P&amp;L stay on the dashboard.</p>` : ''}<div class="rail-list" data-on-dragover="dash-native-over" data-on-drop="dash-rail-drop"></div>${
    editing || !list.length ? html`<div class="rail-drop" data-on-dragover="dash-native-over" data-on-drop="dash-rail-drop">Drop a smaller widget here</div>` : ''}`;
  const aside = html`<aside class="${editing ? 'activity-rail is-editing' : 'activity-rail'}" aria-label="Trading activity" tabindex="${note ? '0' : '-1'}"><div class="rail-context"><button type="button" class="rail-hide" aria-label="Hide activity sidebar" title="Hide activity sidebar" data-action="dash-rail-toggle">${PANEL_ICON('right')}</button></div>${body}</aside>`;
  const tab = hidden ? html`<button type="button" class="rail-show" aria-label="Show activity sidebar" title="Show activity sidebar" data-action="dash-rail-toggle">${PANEL_ICON('left')}</button>` : '';
  return html`${aside}${tab}`;
}

export function applyRailHidden() {
  document.body.classList.toggle('rail-hidden', prefs.railHidden === true);
}

/** Hides or shows the sidebar; the focus goes to the control that brings it back. */
export function toggleRail() {
  prefs.railHidden = prefs.railHidden !== true;
  savePrefs();
  applyRailHidden();
  const finish = () => {
    render('rail');
    const target = document.querySelector(prefs.railHidden ? '.rail-show' : '.rail-hide');
    if (target instanceof HTMLElement) target.focus({ preventScroll: true });
  };
  if (window.innerWidth >= 1101 && !reducedMotion()) setTimeout(finish, RAIL_SLIDE_MS);
  else finish();
}

defineActions({
  'dash-rail-toggle': () => toggleRail(),
});
