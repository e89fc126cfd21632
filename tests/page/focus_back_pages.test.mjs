// The focus back where the trader was: the medals' details, the goals' menus and the pages the keyboard opens.
import { focusBack } from './focus_back.mjs';

focusBack('pages');
