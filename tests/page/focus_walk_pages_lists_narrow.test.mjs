// The keyboard walker over the Trades and Strategies pages at the narrow window size.
import { walkPages } from './focus_walk_pages.mjs';

walkPages('lists', 'narrow');
