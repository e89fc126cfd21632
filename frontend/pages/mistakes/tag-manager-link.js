// Where "Rename, merge or archive" leads: the journal's tag manager, opened on one kind of tag. The
// journal pages own the manager; until they are part of the page this opens nothing and says so.

import { showToast } from '../../core/toast.js';

/** Opens the tag manager on a kind of tag ("mistake", "context" or "exit"). @param {string} kind */
export function showTagManager(kind) {
  void kind;
  showToast('This feature is not available yet');
}
