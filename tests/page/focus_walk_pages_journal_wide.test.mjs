// The keyboard walker over the Journal page at the wide window size.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('journal', 'wide');
