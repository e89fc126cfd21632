// The keyboard walker over the trade detail, the day and week overviews and Goals, at the narrow window size.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('days', 'narrow');
