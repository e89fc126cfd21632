// Screens a press opens, the recap finales and the journal day: each takes the focus on its heading, and
// a second Enter there does nothing.
import { screensOpened } from './focus_screens_opened.mjs';

screensOpened('recaps');
