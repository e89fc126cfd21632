// The dashboard's filtered view of the selected account (snapshot.view), read by the Dashboard and
// Journal pages. Until the filter bar asks for one, no filter applies and the view is the full reply.

import { snapshot, state } from '../../core/state.js';

/** Asks the filtered view for the current filters (none yet: the view is the full reply). */
export async function loadView() {
  state.filterError = '';
  snapshot.view = null;
}
