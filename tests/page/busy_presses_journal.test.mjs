// Busy command controls of the journal's dialogs, each pressed twice quickly.
import { busyPresses } from './busy_presses.mjs';

busyPresses('journal');
