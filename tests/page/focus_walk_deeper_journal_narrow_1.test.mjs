// The keyboard walker one press deeper over the journal screens at the narrow window size: part 1 of 4 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('journal', 'narrow', [0, 4]);
