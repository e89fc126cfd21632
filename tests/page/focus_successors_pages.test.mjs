// The focus once a pressed control has gone: the pages, their panels and toasts, and the guide.
import { focusSuccessors } from './focus_successors.mjs';

focusSuccessors('pages');
