// The keyboard walker over the Journal page at the narrow window size.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('journal', 'narrow');
