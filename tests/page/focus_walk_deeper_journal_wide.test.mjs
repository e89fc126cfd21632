// The keyboard walker one press deeper over the journal screens, at the wide window size.
import { walkDeeper } from './focus_walk_deeper.mjs';

walkDeeper('journal', 'wide');
