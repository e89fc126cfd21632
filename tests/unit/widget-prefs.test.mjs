// The widget settings' stored choices after the page loads: fall-backs written in, old keys gone.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { settleWidgetPrefs } from '../../frontend/widgets/settings-prefs.js';

test('widget settings read back to their fall-backs and the calendar keys of old versions are dropped', () => {
  const cases = [
    ['nothing stored', {}, {
      calendarTone: 'standard', calendarPalette: 'classic', calendarColors: { pos: '#76dab3', neg: '#ef8993' }, calendarScale: false,
      strategyView: 'detailed', hiddenStrategies: [],
    }],
    ['bad values', {
      calendarTone: 'bright', calendarPalette: 'red', calendarColors: { pos: 'red', neg: '#112233' }, calendarScale: 'yes',
      totalPerformance: 'on', strategyView: 'list', hiddenStrategies: 'Breakout', calendarWeekends: true, calendarMarkers: false,
    }, {
      calendarTone: 'standard', calendarPalette: 'classic', calendarColors: { pos: '#76dab3', neg: '#112233' }, calendarScale: false,
      strategyView: 'detailed', hiddenStrategies: [],
    }],
    ['good values kept', {
      calendarTone: 'vivid', calendarPalette: 'custom', calendarColors: { pos: '#000000', neg: '#ffffff' }, calendarScale: true,
      totalPerformance: false, strategyView: 'minimal', hiddenStrategies: ['A', 7, '(untagged)'], theme: 'dark',
    }, {
      calendarTone: 'vivid', calendarPalette: 'custom', calendarColors: { pos: '#000000', neg: '#ffffff' }, calendarScale: true,
      totalPerformance: false, strategyView: 'minimal', hiddenStrategies: ['A', '(untagged)'], theme: 'dark',
    }],
  ];
  for (const [name, stored, want] of cases) assert.deepEqual(settleWidgetPrefs(structuredClone(stored)), want, name);
});
