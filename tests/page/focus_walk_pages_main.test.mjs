// The keyboard walker over the sidebar, the top bar, the Dashboard and the Journal page.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('main');
