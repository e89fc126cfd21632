// The dashboard's filtered view of the selected account (snapshot.view), read by the Dashboard and
// Journal pages. Until the filter bar asks for one, no filter applies and the view is the full reply.

import { snapshot, state } from '../../core/state.js';

let viewRequest = 0;

/** Asks the filtered view for the current filters; a later request supersedes an earlier one. */
export async function loadView() {
  viewRequest += 1;
  state.filterError = '';
  snapshot.view = null;
}
