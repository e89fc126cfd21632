// A dollar, a euro and a pound account side by side: averages divided once, and the P&L check without trades waiting for their undo.
import { threeCurrencyFigures } from './three_currency_figures.mjs';

threeCurrencyFigures('figures');
