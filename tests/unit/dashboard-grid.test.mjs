// The grid's row rules, placement and the repair of stored layouts, as tables of input and result.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  cleanSavedLayouts, getWidgetRows, placementRows, repairLayout, rowHasRoom, rowHeight, rowSpans, sidebarPlacement,
  sizeClass, splitOverfullRow, widgetSpan,
} from '../../frontend/pages/dashboard/grid.js';
import { DEFAULT_SIDEBAR_WIDGETS } from '../../frontend/pages/dashboard/catalog.js';

test('a row shares its twelve columns by the calendar rule or by weight', () => {
  const cases = [
    [['calendar'], {}, [12]],
    [['calendar', 'daily'], {}, [8, 4]],
    [['calendar', 'daily', 'weekly'], {}, [8, 2, 2]],
    [['daily', 'calendar', 'weekly', 'monthly'], {}, [2, 8, 1, 1]],
    [['daily', 'weekly', 'monthly', 'risk'], {}, [3, 3, 3, 3]],
    [['daily', 'weekly', 'monthly'], { daily: 'half' }, [6, 3, 3]],
    [['tradeWinRate', 'avgRR'], {}, [6, 6]],
    [['daily', 'weekly'], { daily: 'span-7', weekly: 'span-5' }, [7, 5]],
    [['daily'], { daily: 'span-99' }, [12]],
  ];
  for (const [row, sizes, want] of cases) assert.deepEqual(rowSpans(row, sizes), want, row.join(','));
});

test('widths, classes and heights read only known names', () => {
  assert.equal(widgetSpan('calendar'), 8);
  assert.equal(widgetSpan('avgRR'), 3);
  assert.equal(widgetSpan('risk'), 4);
  assert.equal(widgetSpan('risk', { risk: 'two-thirds' }), 8);
  assert.equal(widgetSpan('risk', { risk: 'span-0' }), 1);
  const classes = [['half', 'half'], ['span-7', 'span-7'], ['span-07', 'span-7'], ['x" onmouseover="y', null], ['span-123', null], [{}, null], ['constructor', null]];
  for (const [size, want] of classes) assert.equal(sizeClass(size), want, String(size));
  assert.equal(rowHeight(['daily'], { daily: 'compact' }), 360);
  assert.equal(rowHeight(['daily', 'calendar'], { daily: 'compact' }), 600);
  assert.equal(rowHeight(['daily', 'risk'], { daily: '<b>', risk: 'tall' }), 600);
  assert.equal(rowHeight(['daily'], { daily: 'toString' }), 460);
});

test('a row holds four widgets at most and only as many as fit at their minimum widths', () => {
  assert.equal(rowHasRoom(['daily', 'weekly', 'monthly'], 'risk'), true);
  assert.equal(rowHasRoom(['daily', 'weekly', 'monthly', 'risk'], 'avgRR'), false);
  assert.equal(rowHasRoom(['calendar', 'daily'], 'weekly'), true);
  assert.equal(rowHasRoom(['calendar', 'daily', 'weekly'], 'monthly'), false);
  assert.equal(rowHasRoom(['score', 'strategies'], 'drawdown'), false);
  assert.deepEqual(splitOverfullRow(['a1', 'a2', 'a3', 'a4', 'a5'].map((_, i) => ['daily', 'weekly', 'monthly', 'risk', 'avgRR'][i])),
    [['daily', 'weekly', 'monthly', 'risk'], ['avgRR']]);
  assert.deepEqual(splitOverfullRow(['calendar', 'score', 'daily']), [['calendar', 'score'], ['daily']]);
});

test('placement beside, above and below a target', () => {
  const origin = [['daily', 'weekly', 'monthly', 'risk'], ['calendar'], ['drawdown']];
  const cases = [
    ['a fifth widget beside four makes a new row below them', 'drawdown', 'weekly', 'left', [['daily', 'weekly', 'monthly', 'risk'], ['drawdown'], ['calendar']]],
    ['left of its own row neighbour goes before it', 'weekly', 'daily', 'left', [['weekly', 'daily', 'monthly', 'risk'], ['calendar'], ['drawdown']]],
    ['right of a target', 'daily', 'monthly', 'right', [['weekly', 'monthly', 'daily', 'risk'], ['calendar'], ['drawdown']]],
    ['before makes a row above', 'drawdown', 'calendar', 'before', [['daily', 'weekly', 'monthly', 'risk'], ['drawdown'], ['calendar']]],
    ['after makes a row below, emptied rows drop', 'calendar', 'drawdown', 'after', [['daily', 'weekly', 'monthly', 'risk'], ['drawdown'], ['calendar']]],
    ['no target goes last', 'daily', null, 'left', [['weekly', 'monthly', 'risk'], ['calendar'], ['drawdown'], ['daily']]],
    ['beside the calendar while the minimum widths fit', 'score', 'calendar', 'right', [['daily', 'weekly', 'monthly', 'risk'], ['calendar', 'score'], ['drawdown']]],
    ['a new widget beside the calendar with room', 'avgRR', 'calendar', 'left', [['daily', 'weekly', 'monthly', 'risk'], ['avgRR', 'calendar'], ['drawdown']]],
    ['a target in no row leaves the rows', 'daily', 'goals', 'left', origin],
  ];
  for (const [name, id, target, zone, want] of cases) assert.deepEqual(placementRows(origin, id, target, zone), want, name);
  assert.deepEqual(placementRows([['calendar', 'score'], ['drawdown']], 'strategies', 'score', 'right'),
    [['calendar', 'score'], ['strategies'], ['drawdown']], 'past twelve minimum columns a new row goes below');
  assert.deepEqual(origin, [['daily', 'weekly', 'monthly', 'risk'], ['calendar'], ['drawdown']], 'origin untouched');
});

test('sidebar placement refuses the calendar and Total P&L and moves others out of the grid', () => {
  const rows = [['daily', 'weekly'], ['calendar']];
  assert.equal(sidebarPlacement(rows, ['recent'], 'calendar', null, false), null);
  assert.equal(sidebarPlacement(rows, ['recent'], 'totalMini', null, false), null);
  assert.deepEqual(sidebarPlacement(rows, ['recent', 'goals'], 'daily', 'goals', false), { rows: [['weekly'], ['calendar']], side: ['recent', 'daily', 'goals'] });
  assert.deepEqual(sidebarPlacement(rows, ['recent', 'goals'], 'recent', 'goals', true), { rows, side: ['goals', 'recent'] });
  assert.deepEqual(sidebarPlacement([['weekly']], [], 'weekly', 'x', false), { rows: [], side: ['weekly'] });
});

test('stored layouts are repaired without a page error and without losing what can be kept', () => {
  const cases = [
    ['rows with junk: non-lists, empty rows, repeats, ids not in widgets; unplaced widgets get their own row',
      { widgets: ['daily', 'weekly', 'risk', 'calendar'], rows: ['daily', [], ['daily', 'weekly', 'goals'], [1, 'daily'], 7] },
      { rows: [['daily', 'weekly'], ['risk'], ['calendar']] }],
    ['a row of five splits in order',
      { widgets: ['daily', 'weekly', 'monthly', 'risk', 'avgRR'], rows: [['daily', 'weekly', 'monthly', 'risk', 'avgRR']] },
      { rows: [['daily', 'weekly', 'monthly', 'risk'], ['avgRR']] }],
    ['a row over twelve minimum columns splits',
      { widgets: ['calendar', 'score', 'strategies'], rows: [['calendar', 'score', 'strategies']] },
      { rows: [['calendar', 'score'], ['strategies']] }],
    ['widgets not a list, unknown ids and repeats',
      { widgets: 'daily', rows: [['daily']] }, { widgets: [], rows: [] }],
    ['sidebar not a list gives the default list',
      { widgets: ['daily'], sidebarWidgets: 'recent' }, { sidebarWidgets: [...DEFAULT_SIDEBAR_WIDGETS] }],
    ['sidebar holding the calendar, Total P&L, a grid widget, a repeat and junk',
      { widgets: ['daily'], sidebarWidgets: ['calendar', 'recent', 'totalMini', 'daily', 'recent', '<b>', 3, 'goals'] },
      { sidebarWidgets: ['recent', 'goals'] }],
    ['layout and active saved layout naming nothing',
      { widgets: [], layout: '"><img src=x>', activeSavedLayout: 'layout-zzz', savedLayouts: 'no' },
      { layout: null, activeSavedLayout: null, savedLayouts: [] }],
    ['maps that are not maps become empty',
      { widgets: [], sizes: ['x'], heights: 'tall', types: null, stacks: 4 },
      { sizes: {}, heights: {}, types: {}, stacks: {} }],
    ['a preset name stays', { widgets: [], layout: 'rules' }, { layout: 'rules' }],
  ];
  for (const [name, stored, want] of cases) {
    const got = repairLayout(structuredClone(stored));
    for (const [key, value] of Object.entries(want)) assert.deepEqual(got[key], value, `${name}: ${key}`);
    if (got.rows) assert.deepEqual(got.widgets, got.rows.flat(), `${name}: widgets follow rows`);
  }
});

test('saved layouts: junk dropped, the first 20 kept, an unusable or repeated id replaced by a fresh one', () => {
  const good = (i, extra = {}) => ({ id: `layout-a${i}`, name: `L${i}`, widgets: ['daily'], ...extra });
  const list = [
    null, 'x', [], { name: '  ', widgets: [] }, { name: 5, widgets: [] }, { name: 'No widgets', widgets: 'daily' },
    good(1), good(2, { id: 'layout-a1' }), good(3, { id: undefined }), good(4, { id: '"><script>' }), good(5, { id: 42 }),
    ...Array.from({ length: 20 }, (_, i) => good(10 + i)),
  ];
  const cleaned = cleanSavedLayouts(list);
  assert.equal(cleaned.length, 20);
  assert.deepEqual(cleaned.slice(0, 5).map((s) => s.name), ['L1', 'L2', 'L3', 'L4', 'L5']);
  const ids = cleaned.map((s) => s.id);
  assert.equal(new Set(ids).size, 20, 'ids are unique');
  for (const id of ids) assert.match(id, /^layout-[a-z0-9]+$/);
  assert.equal(ids[0], 'layout-a1');
});

test('rows of an older layout flow into rows of twelve columns, breaking where asked', () => {
  assert.deepEqual(getWidgetRows({ widgets: ['calendar', 'daily', 'weekly', 'risk', 'goals'], breaks: { goals: true } }),
    [['calendar', 'daily'], ['weekly', 'risk'], ['goals']]);
});
