// The keyboard walker over the Dashboard at the narrow window size.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('dashboard', 'narrow');
