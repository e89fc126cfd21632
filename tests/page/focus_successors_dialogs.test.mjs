// The focus once a pressed control has gone: the tag manager, the strategy builder, the account settings and Goals.
import { focusSuccessors } from './focus_successors.mjs';

focusSuccessors('dialogs');
