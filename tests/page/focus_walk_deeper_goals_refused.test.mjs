// The keyboard walker one press deeper over the Goals dialog with every writing command refused.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('goals', 'refused');
