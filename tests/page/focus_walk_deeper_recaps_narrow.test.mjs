// The keyboard walker one press deeper over the recaps screens, at the narrow window size.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('recaps', 'narrow');
