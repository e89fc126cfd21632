// Widths and row heights of the dashboard grid: stored widths, minimums, moving a width edge, row
// heights from stored pixels, named sizes and measured minimums, and the heights a rows save settles.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  columnSteps, fitSpanMins, heightClass, resizeRange, rowHeightPx, rowSpans, settleSavedHeights, sidebarHeight,
  spansForEdge, steppedHeight, storedHeightName, widgetMinHeight,
} from '../../frontend/pages/dashboard/sizing.js';
import { spanOfSize } from '../../frontend/pages/dashboard/grid.js';

test('stored widths are used when they add up to 12, always raised to the minimums', () => {
  const cases = [
    ['8 + 4', ['daily', 'weekly'], { daily: 'span-8', weekly: 'span-4' }, [8, 4]],
    ['8 + 5 is 13: automatic', ['daily', 'weekly'], { daily: 'span-8', weekly: 'span-5' }, [8, 4]],
    ['9 + 9: automatic', ['daily', 'weekly'], { daily: 'span-9', weekly: 'span-9' }, [6, 6]],
    ['calendar and score', ['calendar', 'score'], {}, [7, 5]],
    ['a width under the minimum', ['risk', 'daily'], { risk: 'span-1', daily: 'span-11' }, [3, 9]],
    ['no room anywhere keeps what it has', ['calendar', 'score', 'strategies'], { calendar: 'span-6', score: 'span-3', strategies: 'span-3' }, [6, 3, 3]],
    ['span-0 is one column, span-99 twelve', ['risk'], { risk: 'span-99' }, [12]],
  ];
  for (const [name, row, sizes, want] of cases) assert.deepEqual(rowSpans(row, sizes), want, name);
  const spans = [['span-0', 1], ['span-99', 12], ['span-1.5', null], ['span-x', null], ['span-123', null]];
  for (const [size, want] of spans) assert.equal(spanOfSize(size), want, size);
  assert.deepEqual(fitSpanMins(['risk', 'daily', 'weekly'], [2, 5, 5]), [3, 4, 5], 'the earliest of equal donors gives');
});

test('a width edge moves column by column, the next widget giving way at its minimum', () => {
  const row = ['risk', 'daily', 'weekly'];
  assert.deepEqual(resizeRange(row, [4, 4, 4], 0), { edge: 4, min: 3, max: 6 });
  assert.deepEqual(spansForEdge(row, [4, 4, 4], 0, 5), [5, 3, 4]);
  assert.deepEqual(spansForEdge(row, [4, 4, 4], 0, 6), [6, 3, 3]);
  assert.deepEqual(spansForEdge(row, [4, 4, 4], 0, 9), [6, 3, 3], 'beyond what the givers spare');
  assert.deepEqual(spansForEdge(row, [6, 3, 3], 1, 6), [3, 3, 6], 'moving left, the widgets leftwards give');
  assert.deepEqual(resizeRange(['calendar', 'score'], [7, 5], 0), { edge: 7, min: 6, max: 7 });
  const stuck = resizeRange(['calendar', 'risk', 'daily'], [6, 3, 3], 0);
  assert.equal(stuck.max, stuck.min, 'every widget at its minimum: the edge cannot move');
  assert.deepEqual(resizeRange(['risk', 'daily'], [1, 11], 0), { edge: 1, min: 1, max: 9 }, 'widened to hold a broken width');
  const steps = [[0.49, 0], [0.5, 1], [-0.5, 0], [-0.51, -1], [2.4, 2]];
  for (const [columns, want] of steps) assert.equal(columnSteps(columns * 80, 80), want, String(columns));
});

test('height classes and the rounding of a height drag', () => {
  const classes = [[299, 'mini', 'compact'], [300, 'compact', 'compact'], [409, 'compact', 'compact'], [410, 'normal', 'normal'],
    [539, 'normal', 'normal'], [540, 'tall', 'tall']];
  for (const [px, cls, name] of classes) {
    assert.equal(heightClass(px), cls, String(px));
    assert.equal(storedHeightName(px), name, String(px));
  }
  const drags = [[9, 240], [10, 260], [-10, 240], [-11, 220]];
  for (const [dy, want] of drags) assert.equal(steppedHeight(240 + dy, 140), want, `dragged ${dy}`);
  assert.equal(steppedHeight(90, 143), 143, 'the minimum need not be a step');
  assert.equal(steppedHeight(5000, 140), 800);
});

test('a row is as tall as stored pixels, named sizes and minimums say', () => {
  const cases = [
    ['Today and This week', ['daily', 'weekly'], {}, {}, 240],
    ['the calendar without a stored height', ['calendar', 'risk'], {}, {}, 600],
    ['the calendar stored low stops at 400', ['calendar'], { heightPx: { calendar: 200 } }, {}, 400],
    ['the largest stored height wins', ['daily', 'weekly'], { heightPx: { daily: 180, weekly: 300 } }, {}, 300],
    ['a negative height is the minimum', ['risk'], { heightPx: { risk: -40 } }, {}, 360],
    ['5000 is 800', ['risk'], { heightPx: { risk: 5000 } }, {}, 800],
    ['text is no height', ['risk'], { heightPx: { risk: '300' }, heights: { risk: 'tall' } }, {}, 600],
    ['an unknown name is normal', ['risk'], { heights: { risk: 'huge' } }, {}, 460],
    ['figure-only ignores its stored height', ['daily'], { heightPx: { daily: 500 }, chartHidden: { daily: true } }, { contentMin: { daily: 96 } }, 96],
    ['content-sized rows follow their content', ['consistency'], {}, { contentMin: { consistency: 212 } }, 212],
    ['content-sized before measuring', ['streaks'], {}, {}, 180],
  ];
  for (const [name, row, layout, facts, want] of cases) assert.equal(rowHeightPx(row, layout, facts), want, name);
});

test('a cut-off minimum holds only at the width in pixels it was measured at', () => {
  const fitMin = { risk: { width: 300, px: 520 } };
  const at = (/** @type {number} */ width) => widgetMinHeight('risk', {}, { fitMin, widthOf: () => width });
  assert.equal(at(300), 520);
  assert.equal(at(520), 360, 'the window widened: the same columns are wider');
  assert.equal(widgetMinHeight('recent', {}, { fitMin: { recent: { width: 300, px: 700 } }, widthOf: () => 300 }), 180);
  assert.equal(widgetMinHeight('j-mistakes', {}, { mistakeInsights: false }), 240);
});

test('a rows save settles the heights of moved and added widgets', () => {
  const minOf = (/** @type {string} */ id) => (id === 'daily' ? 140 : 360);
  const rowPx = (/** @type {string[]} */ row) => (row.includes('score') ? 420 : 360);
  const moved = { rows: [['score'], ['risk', 'direction']], heightPx: { score: 420 }, heights: { score: 'normal' }, sidebarWidgets: [] };
  settleSavedHeights(moved, { rows: [['score'], ['risk']], side: [], moved: 'score', rowPx, minOf });
  assert.deepEqual(moved.heightPx, { score: 420, direction: 360, risk: 360 }, 'moved within its own row: kept');
  const away = { rows: [['risk', 'score']], heightPx: { score: 420 }, heights: { score: 'normal' }, sidebarWidgets: [] };
  settleSavedHeights(away, { rows: [['score'], ['risk']], side: [], moved: 'score', rowPx, minOf });
  assert.equal(away.heightPx.score, undefined, 'moved beside another widget: dropped');
  assert.equal(away.heights.score, undefined);
  const added = { rows: [['risk', 'daily']], heightPx: {}, heights: {}, chartHidden: { daily: true }, sidebarWidgets: ['recent'] };
  settleSavedHeights(added, { rows: [['risk']], side: [], moved: null, rowPx, minOf });
  assert.deepEqual(added.heightPx, { risk: 360, daily: 260 });
  assert.equal(added.heights.daily, 'compact');
  assert.deepEqual([added.types.daily, added.chartHidden.daily, added.frameless.daily], ['line', undefined, false]);
  assert.deepEqual(added.sidebarHeightPx, { recent: 360 }, 'new to the sidebar: the larger of its minimum and 320');
  const sidebar = [[50, 180], [9999, 800], ['x', 320]];
  for (const [stored, want] of sidebar) assert.equal(sidebarHeight('recent', { sidebarHeightPx: { recent: stored } }, 180), want, String(stored));
});
