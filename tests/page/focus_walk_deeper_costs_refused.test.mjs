// The keyboard walker one press deeper over the costs screens, with every writing command refused.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('costs', 'refused');
