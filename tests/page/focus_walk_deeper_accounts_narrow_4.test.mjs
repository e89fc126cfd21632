// The keyboard walker one press deeper over the accounts screens at the narrow window size: part 4 of 4 of the states it leads to.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('accounts', 'narrow', [3, 4]);
