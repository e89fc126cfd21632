// The keyboard walker one press deeper over the tags screens at the wide window size: part 1 of 3 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('tags', 'wide', [0, 3]);
