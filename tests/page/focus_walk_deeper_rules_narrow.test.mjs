// The keyboard walker one press deeper over the rules screens, at the narrow window size.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('rules', 'narrow');
