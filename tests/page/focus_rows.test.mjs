// The focus once a row of a list goes, or after an undo or a close, in the window the walker walks.
import { focusRows } from './focus_rows.mjs';

focusRows({ width: 1400, height: 900 });
