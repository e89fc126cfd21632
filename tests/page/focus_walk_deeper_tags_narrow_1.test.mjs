// The keyboard walker one press deeper over the tags screens at the narrow window size: part 1 of 3 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('tags', 'narrow', [0, 3]);
