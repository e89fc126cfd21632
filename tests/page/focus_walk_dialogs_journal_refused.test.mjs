// The keyboard walker over the journal session, the journal card and the account rules, with every writing command refused.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('journal', 'refused');
