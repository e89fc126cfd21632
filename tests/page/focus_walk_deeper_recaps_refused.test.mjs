// The keyboard walker one press deeper over the recaps screens, with every writing command refused.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('recaps', 'refused');
