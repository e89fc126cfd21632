// The keyboard walker one press deeper over the Goals dialog at the narrow window size.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('goals', 'narrow');
