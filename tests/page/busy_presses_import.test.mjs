// Busy command controls of the import dialog and the account set-up after it, each pressed twice quickly.
import { busyPresses } from './busy_presses.mjs';

busyPresses('import');
