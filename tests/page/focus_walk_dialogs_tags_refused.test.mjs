// The keyboard walker over the journal fields, tags, strategy, recap, score, feedback and My workspace dialogs, with every writing command refused.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('tags', 'refused');
