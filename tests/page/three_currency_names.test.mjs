// A dollar, a euro and a pound account side by side: symbols and account names stay whole wherever they stand.
import { threeCurrencyFigures } from './three_currency_figures.mjs';

threeCurrencyFigures('names');
