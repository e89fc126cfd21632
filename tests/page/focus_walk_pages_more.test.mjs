// The keyboard walker over the Trades, Strategies, Mistakes, Achievements and Showcase pages.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('more');
