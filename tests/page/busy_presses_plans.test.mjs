// Busy command controls of the strategy builder and the goals, each pressed twice quickly.
import { busyPresses } from './busy_presses.mjs';

busyPresses('plans');
