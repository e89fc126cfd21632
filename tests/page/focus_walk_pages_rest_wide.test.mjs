// The keyboard walker over the Achievements and Showcase pages at the wide window size.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('rest', 'wide');
