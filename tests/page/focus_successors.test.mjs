// The focus once a pressed control has gone: the import dialog's steps, the day overview and the trade detail.
import { focusSuccessors } from './focus_successors.mjs';

focusSuccessors('steps');
