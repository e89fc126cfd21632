// The keyboard walker one press deeper over the rules screens, with every writing command refused.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('rules', 'refused');
