// Every widget of the catalog fits wherever it can stand in a 1400×900 window at 125 %, beside the
// activity sidebar: every layout of the grid in plain mode and in Customize beside the library, in every
// settings pass and at its shortest height (the machinery and the cases are in catalog_fit.mjs).
import { catalogFitSuite } from './catalog_fit.mjs';

catalogFitSuite('zoomed', '1400×900 at 125 % beside the sidebar, in plain mode and in Customize');
