// The focus where it must move on: a hover-only opener, a page change, a guide over Customize, a form gone.
import { focusPathsHolding } from './focus_paths_holds.mjs';

focusPathsHolding('moved');
