// The keyboard walker over the Appearance and Share a trade dialogs, at the narrow window size.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('settings', 'narrow');
