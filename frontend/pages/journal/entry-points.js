// Where the page's other parts start journalling: the Add trades dialog asks for its trades when it
// closes (one manual trade opens its card, an import runs the journal queue).

import { addHook, openEntry } from '../../core/registry.js';

addHook('journalRequested', 'journal-open', (/** @type {number | null} */ row) => {
  if (row !== null && row !== undefined) openEntry('openJournalCard', row);
  else openEntry('launchQuiz');
});
