// Device preferences from their stored text: defaults, retired values and ids, and repairs of keys
// stored with the wrong type.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { migratePrefs } from '../../frontend/core/prefs.js';
import { DEFAULT_WIDGETS, WIDGET_IDS } from '../../frontend/pages/dashboard/catalog.js';
import { themePresets } from '../../frontend/frame/themes.js';
import { CAL_FIGURES } from '../../frontend/widgets/calendar-grid.js';

const CATALOG = { widgetIds: WIDGET_IDS, defaultWidgets: DEFAULT_WIDGETS, presetKeys: Object.keys(themePresets), calendarFigures: Object.keys(CAL_FIGURES) };
const FRESH = { version: 2, preset: 'midnight', theme: 'dark', account: 'all', widgets: [...DEFAULT_WIDGETS], sizes: { calendar: 'two-thirds' }, stacks: {} };

const CASES = [
  { name: 'nothing stored', stored: null, fresh: true, prefs: FRESH },
  { name: 'not JSON', stored: '{"version":', fresh: true, prefs: FRESH },
  { name: 'a list', stored: '[1,2]', fresh: true, prefs: FRESH },
  {
    name: 'wrong types and a retired theme',
    stored: { version: 2, widgets: 'x', account: 5, preset: 'ocean', sizes: [], stacks: 'no' },
    prefs: { ...FRESH, sizes: {} },
  },
  { name: 'the rose theme and an unknown one', stored: { version: 2, preset: 'rose' }, prefs: { preset: 'amethyst' } },
  { name: 'an unknown theme', stored: { version: 2, preset: 'neon' }, prefs: { preset: 'midnight' } },
  {
    name: 'retired and unknown widgets, and a sidebar widget that is in the grid',
    stored: { version: 2, widgets: ['total', 'cumulative', 'daily', 'nope', 'daily'], sizes: { total: 'half', totalMini: 'full', cumulative: 'third' },
      sidebarWidgets: ['daily', 'recent', 'j-notes'], tradesView: { sort: 'oldest' } },
    prefs: { widgets: ['totalMini', 'daily'], sizes: { totalMini: 'full' }, sidebarWidgets: ['recent'], tradesView: { sort: 'oldest' } },
  },
  {
    name: 'saved layouts move their retired ids too',
    stored: { version: 2, layouts: { a: { widgets: ['j-trend', 'j-tilt', 'discipline'], heights: { 'j-trend': 2 } } } },
    prefs: { layouts: { a: { widgets: ['j-discipline', 'j-mindset'], heights: { 'j-discipline': 2 } } } },
  },
  {
    name: 'a calendar figure that is none of the choices, and the retired calendar keys',
    stored: { version: 2, calendarFigure: 'bogus', calendarWeekends: true, calendarMarkers: { x: 1 } },
    prefs: { calendarFigure: 'count', calendarWeekends: undefined, calendarMarkers: undefined },
  },
  { name: 'a calendar figure of the wrong type', stored: { version: 2, calendarFigure: 3 }, prefs: { calendarFigure: 'count' } },
  { name: 'a calendar figure that is a choice', stored: { version: 2, calendarFigure: 'winrate' }, prefs: { calendarFigure: 'winrate' } },
  { name: 'no calendar figure stays unset', stored: { version: 2 }, prefs: { calendarFigure: undefined } },
  {
    name: 'no version: the first format',
    stored: { preset: 'ember', sizes: { daily: 'half' }, customKey: [1] },
    prefs: { version: 2, preset: 'midnight', sizes: { daily: 'half', calendar: 'two-thirds' }, customKey: [1] },
  },
];

test('stored preferences load with their defaults and migrations', () => {
  for (const c of CASES) {
    const text = c.stored === null || typeof c.stored === 'string' ? c.stored : JSON.stringify(c.stored);
    const { loaded, fresh } = migratePrefs(text, CATALOG);
    assert.equal(fresh, Boolean(c.fresh), c.name);
    for (const [key, want] of Object.entries(c.prefs)) assert.deepEqual(loaded[key], want, `${c.name}: ${key}`);
  }
});

test('the same text migrates to the same preferences, and the text itself is not changed', () => {
  const text = JSON.stringify({ version: 2, widgets: ['total', 'daily'], layouts: { a: { widgets: ['total'] } } });
  assert.deepEqual(migratePrefs(text, CATALOG), migratePrefs(text, CATALOG));
  assert.equal(JSON.parse(text).widgets[0], 'total');
});
