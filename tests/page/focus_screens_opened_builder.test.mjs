// Screens a press opens, in the strategy builder, the import and the first journal card: each takes the
// focus on its heading or status line, and a second Enter there does nothing.
import { screensOpened } from './focus_screens_opened.mjs';

screensOpened('builder');
