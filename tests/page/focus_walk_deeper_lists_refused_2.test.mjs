// The keyboard walker one press deeper over the lists screens, with every writing command refused: part 2 of 2 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('lists', 'refused', [1, 2]);
