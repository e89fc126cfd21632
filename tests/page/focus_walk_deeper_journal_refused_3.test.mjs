// The keyboard walker one press deeper over the Journal page with every writing command refused: part 3 of 3 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('journal', 'refused', [2, 3]);
