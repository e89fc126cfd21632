// The dashboard's filtered view of the selected account's reply. The filter bar and its requests come
// with the Dashboard page; until then no filter applies and the view is the full reply.

import { snapshot, state } from '../../core/state.js';

export async function loadView() {
  state.filterError = '';
  snapshot.view = null;
}
