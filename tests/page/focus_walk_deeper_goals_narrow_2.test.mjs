// The keyboard walker one press deeper over the goals screens at the narrow window size: part 2 of 2 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('goals', 'narrow', [1, 2]);
