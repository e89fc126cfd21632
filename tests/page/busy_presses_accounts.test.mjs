// Busy command controls of the account and import dialogs, each pressed twice quickly.
import { busyPresses } from './busy_presses.mjs';

busyPresses('accounts');
