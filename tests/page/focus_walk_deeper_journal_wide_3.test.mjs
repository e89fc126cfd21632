// The keyboard walker one press deeper over the journal screens at the wide window size: part 3 of 4 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('journal', 'wide', [2, 4]);
