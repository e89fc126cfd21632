// The focus where it must hold: controls busy, at the end of their range, or refused by the native side.
import { focusPathsHolding } from './focus_paths_holds.mjs';

focusPathsHolding('held');
