// The keyboard walker over the sidebar, the top bar and the Mistakes page at the narrow window size.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('sidebar', 'narrow');
