// The focus inside a dialog that stays open: the recaps, onboarding, Appearance and the P&L check.
import { focusPathsInside } from './focus_paths_open.mjs';

focusPathsInside('screens');
