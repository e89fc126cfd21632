// The keyboard walker over the Accounts, account settings, account set-up, account rules detail and Add trades dialogs, at the narrow window size.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('accounts', 'narrow');
