import { focusSuccessors } from './focus_successors.mjs';

focusSuccessors('pages');
