// The focus inside a dialog that stays open: Add trades, the account settings and feedback.
import { focusPathsInside } from './focus_paths_open.mjs';

focusPathsInside('import');
