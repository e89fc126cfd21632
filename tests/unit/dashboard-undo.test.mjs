// The layout's undo history: snapshots that compare the same whatever the order of map keys, one step
// per user action however many saves it makes, and an action that ends where it began leaves none.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { UndoHistory, layoutSnapshot, restoreSnapshot } from '../../frontend/pages/dashboard/undo-history.js';

test('a snapshot holds the layout keys only, maps in a fixed key order', () => {
  const a = { widgets: ['daily'], heightPx: { daily: 180, weekly: 200 }, theme: 'dark' };
  const b = { widgets: ['daily'], heightPx: { weekly: 200, daily: 180 }, theme: 'light' };
  assert.equal(layoutSnapshot(a), layoutSnapshot(b));
  const prefs = { widgets: ['x'], activeSavedLayout: 'layout-1', theme: 'dark' };
  restoreSnapshot(prefs, layoutSnapshot({ widgets: ['daily'] }));
  assert.deepEqual([prefs.widgets, prefs.activeSavedLayout, prefs.theme], [['daily'], null, 'dark']);
});

test('saves of one action join one step; undo walks back one action at a time', () => {
  const h = new UndoHistory('dashboard', 'A');
  const actions = [['B1', 'B'], ['C'], ['D1', 'D2', 'D']];
  for (const saves of actions) {
    for (const s of saves) h.record(s);
    h.settle();
  }
  assert.deepEqual(h.steps, ['A', 'B', 'C']);
  assert.deepEqual([h.takeStep(), h.takeStep(), h.takeStep(), h.takeStep()], ['C', 'B', 'A', null]);
});

test('an action that changes nothing, or comes back to where it began, leaves no step', () => {
  const h = new UndoHistory('dashboard', 'A');
  h.record('A');
  h.settle();
  h.record('B');
  h.record('A');
  h.settle();
  assert.equal(h.canUndo(), false);
});
