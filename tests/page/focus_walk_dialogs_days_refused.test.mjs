// The keyboard walker over the trade detail, the day and week overviews and Goals, with every writing command refused.
import { walkDialogs } from './focus_walk_dialogs.mjs';

walkDialogs('days', 'refused');
