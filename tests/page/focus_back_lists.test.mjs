// The focus back where the trader was: the rows "Show more" brings, the details that step through items,
// and the sidebar after a dialog its gear opened.
import { focusBack } from './focus_back.mjs';

focusBack('lists');
