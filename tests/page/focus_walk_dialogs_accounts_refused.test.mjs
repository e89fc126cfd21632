// The keyboard walker over the Accounts, account settings, account set-up, account rules detail and Add trades dialogs, with every writing command refused.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('accounts', 'refused');
