// The keyboard walker one press deeper over the tags screens at the narrow window size: part 2 of 3 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('tags', 'narrow', [1, 3]);
