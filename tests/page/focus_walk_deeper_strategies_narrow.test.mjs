// The keyboard walker one press deeper over the strategies screens at the narrow window size.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('strategies', 'narrow');
