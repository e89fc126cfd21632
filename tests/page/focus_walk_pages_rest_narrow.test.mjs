// The keyboard walker over the Achievements and Showcase pages at the narrow window size.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('rest', 'narrow');
