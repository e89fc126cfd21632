// The device preferences of the widget settings panels as the page keeps them: each read back to its
// fall-back when it holds anything else, and so written into the stored preferences when the page
// loads. The calendar's own weekend and marker choices of earlier versions are dropped: weekends
// follow the setting that governs weekend days everywhere.

import { calendarColors, calendarPalette, calendarTone } from './calendar-colors.js';
import { hiddenStrategyList, strategyView } from './strategies-model.js';

/**
 * Settles the widget settings in a preferences object, in place.
 * @param {Record<string, any>} prefs
 */
export function settleWidgetPrefs(prefs) {
  prefs.calendarTone = calendarTone(prefs.calendarTone);
  prefs.calendarPalette = calendarPalette(prefs.calendarPalette);
  prefs.calendarColors = calendarColors(prefs.calendarColors);
  prefs.calendarScale = prefs.calendarScale === true;
  // Missing means "not chosen yet": the row then shows on tall cards only.
  if (typeof prefs.totalPerformance !== 'boolean') delete prefs.totalPerformance;
  prefs.strategyView = strategyView(prefs.strategyView);
  prefs.hiddenStrategies = hiddenStrategyList(prefs.hiddenStrategies);
  delete prefs.calendarWeekends;
  delete prefs.calendarMarkers;
  return prefs;
}
