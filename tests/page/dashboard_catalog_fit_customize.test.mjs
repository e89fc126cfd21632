// Every widget of the catalog fits wherever it can stand, in every layout of the grid at 1400×900 in
// Customize mode: at every row height, with the activity sidebar shown and hidden, in both themes and in
// every settings pass (the machinery and the cases are in catalog_fit.mjs).
import { catalogFitSuite } from './catalog_fit.mjs';

catalogFitSuite('customize', '1400×900 in Customize mode');
