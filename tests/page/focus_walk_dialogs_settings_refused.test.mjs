// The keyboard walker over the Appearance and Share a trade dialogs, with every writing command refused.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('settings', 'refused');
