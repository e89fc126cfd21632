// The keyboard walker one press deeper over the recaps screens at the wide window size: part 2 of 2 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('recaps', 'wide', [1, 2]);
