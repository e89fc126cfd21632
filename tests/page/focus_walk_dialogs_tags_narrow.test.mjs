// The keyboard walker over the journal fields, tags, strategy, recap, score, feedback and My workspace dialogs, at the narrow window size.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('tags', 'narrow');
