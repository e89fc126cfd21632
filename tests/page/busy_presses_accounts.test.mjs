// Busy command controls of the account dialogs, each pressed twice quickly.
import { busyPresses } from './busy_presses.mjs';

busyPresses('accounts');
