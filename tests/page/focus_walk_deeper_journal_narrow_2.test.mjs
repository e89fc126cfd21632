// The keyboard walker one press deeper over the Journal page at the narrow window size: part 2 of 6 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('journal', 'narrow', [1, 6]);
