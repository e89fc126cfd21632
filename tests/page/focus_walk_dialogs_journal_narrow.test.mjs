// The keyboard walker over the journal session, the journal card and the account rules, at the narrow window size.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('journal', 'narrow');
