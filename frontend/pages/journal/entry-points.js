// Where the page's other parts start journalling: the Add trades dialog asks for its trades when it
// closes (one manual trade opens its card, an import runs the journal queue).

import { addHook } from '../../core/registry.js';
import { launchQuiz } from './day.js';
import { openJournalCard } from './session.js';

addHook('journalRequested', 'journal-open', (/** @type {number | null} */ row) => {
  if (row !== null && row !== undefined) openJournalCard(row);
  else launchQuiz();
});
