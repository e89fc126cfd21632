// The keyboard walker one press deeper over the strategies screens at the narrow window size: part 1 of 2 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('strategies', 'narrow', [0, 2]);
