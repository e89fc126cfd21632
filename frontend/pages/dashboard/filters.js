// The dashboard's filtered view of the selected account (snapshot.view), read by the Dashboard and
// Journal pages. Until the filter bar asks for one, no filter applies and the view is the full reply.

import { html } from '../../core/html.js';
import { snapshot, state } from '../../core/state.js';

/** Asks the filtered view for the current filters (none yet: the view is the full reply). */
export async function loadView() {
  state.filterError = '';
  snapshot.view = null;
}

/**
 * The heading's filter controls: the range and strategy menus and the status line (none yet).
 * @returns {import('../../core/html.js').SafeHtml}
 */
export function filterControlsHtml() {
  return html``;
}

/**
 * The panel the Dashboard shows in place of its grid while a filtered view loads or fails; null while
 * the grid shows.
 * @returns {import('../../core/html.js').SafeHtml | null}
 */
export function filterPanelHtml() {
  return null;
}
