// The focus once a row of a list goes, or after an undo or a close, in a window 700 pixels wide.
import { focusRows } from './focus_rows.mjs';

focusRows({ width: 700, height: 900 });
