// A rows part taken in piece by piece ends as the same snapshot as the part patched in whole: the rows
// under their days, held rows kept, rows sent anew in any piece put in place of the held ones, and
// nothing stored until the last piece is in.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  applyRowsPart, heldRowsVersion, rowsIntake, rowsPending, setFullSnapshot, setSummarySnapshot, snapshot, summaryOf,
} from '../../frontend/core/state.js';

const SUMMARY = { stats: { total: 3 }, dailyTrades: null, charts: { pnl: [1], tradePnl: null }, strategyPage: null };
const row = (rowIndex, note = '') => ({ rowIndex, note });

const FIRST = {
  dataVersion: 4,
  since: null,
  days: [['2026-03-02', [1, 2]], ['2026-03-03', [3]], ['2026-03-04', [4, 5]]],
  rows: [row(1), row(2), row(3), row(4), row(5)],
  sections: { strategyPage: { curve: null } },
  lists: [
    { path: ['charts', 'tradePnl'], length: 5, at: null, entries: [1, 2, 3, 4, 5] },
    // The same entries as the list before it: sent as its path.
    { path: ['strategyPage', 'curve'], length: 5, at: null, same: ['charts', 'tradePnl'] },
  ],
};

// Rows 2 and 5 changed, row 3 went, row 6 came; day 2026-03-03 is gone.
const LATER = {
  dataVersion: 9,
  since: 4,
  days: [['2026-03-02', [1, 2]], ['2026-03-04', [4, 5, 6]]],
  rows: [row(2, 'saved'), row(5, 'saved'), row(6)],
  sections: { strategyPage: { curve: null } },
  lists: [
    { path: ['charts', 'tradePnl'], length: 5, at: [1, 4], entries: [20, 6] },
    { path: ['strategyPage', 'curve'], length: 5, at: [1, 4], entries: [20, 6] },
  ],
};

/** The part cut into pieces of `per` rows each, its whole lists as runs of one entry, as the native side sends them. */
function pieces(part, per) {
  const out = [];
  for (let i = 0; i < Math.max(1, part.rows.length); i += per) out.push({ dataVersion: part.dataVersion, since: part.since, rows: part.rows.slice(i, i + per), lists: [] });
  for (const list of part.lists) {
    if (list.at != null || list.same) out[out.length - 1].lists.push(list);
    else list.entries.forEach((entry, from) => out.push({ dataVersion: part.dataVersion, since: part.since, rows: [], lists: [{ path: list.path, length: list.length, from, entries: [entry] }] }));
  }
  Object.assign(out[0], { days: part.days, sections: part.sections });
  out.forEach((piece, i) => { piece.next = i + 1 < out.length ? i + 1 : null; });
  return out;
}

/** The snapshot after `parts`, each patched in whole. */
function patchedWhole(parts) {
  setFullSnapshot(null);
  for (const part of parts) {
    setSummarySnapshot({ ...SUMMARY }, 'all');
    applyRowsPart(part, 'all');
  }
  return snapshot.full;
}

/** The snapshot after `parts`, each taken in piece by piece; checks nothing shows before the last piece. */
function takenInPieces(parts, per) {
  setFullSnapshot(null);
  for (const part of parts) {
    const intake = rowsIntake('all');
    const held = snapshot.full;
    for (const piece of pieces(part, per)) {
      assert.equal(intake.add(piece), true);
      assert.equal(snapshot.full, held, 'nothing changes before the last piece');
    }
    while (!intake.taken()) intake.take(1);
    setSummarySnapshot({ ...SUMMARY }, 'all');
    assert.equal(intake.fits(), true);
    assert.equal(intake.store(), true);
  }
  return snapshot.full;
}

test('pieces of any size end as the parts patched in whole, first load and refresh', () => {
  for (const parts of [[FIRST], [FIRST, LATER]]) {
    const whole = patchedWhole(parts);
    for (const per of [1, 2, 100]) {
      assert.deepEqual(takenInPieces(parts, per), whole, `${parts.length} parts, ${per} rows a piece`);
    }
  }
  const first = takenInPieces([FIRST], 1);
  assert.deepEqual(first.strategyPage.curve, [1, 2, 3, 4, 5], 'a list sent as the same as another');
  assert.notEqual(first.strategyPage.curve, first.charts.tradePnl, 'a list of its own');
  const done = takenInPieces([FIRST, LATER], 1);
  assert.deepEqual(done.dailyTrades['2026-03-04'], [row(4), row(5, 'saved'), row(6)], 'a row sent in the last piece replaces the row held');
  assert.deepEqual(done.charts.tradePnl, [1, 20, 3, 4, 6]);
  assert.deepEqual(done.strategyPage.curve, [1, 20, 3, 4, 6], 'the held copy patched');
});

test('a part is stored only once its last piece is in, and not over rows another load stored meanwhile', () => {
  setFullSnapshot(null);
  setSummarySnapshot({ ...SUMMARY }, 'all');
  const intake = rowsIntake('all');
  const [first, ...rest] = pieces(FIRST, 2);
  intake.add(first);
  assert.equal(intake.store(), false, 'pieces still to come');
  assert.equal(rowsPending(), true);
  for (const piece of rest) intake.add(piece);
  assert.equal(intake.store(), true);
  assert.equal(rowsPending(), false);

  const later = rowsIntake('all');
  for (const piece of pieces(LATER, 1)) later.add(piece);
  applyRowsPart(FIRST, 'all');
  while (!later.taken()) later.take();
  assert.equal(later.store(), false, 'the rows it was patched onto were replaced');
});

test('a view\'s rows are filed into that view alone: the full reply and the rows it holds stay as they were', () => {
  const full = patchedWhole([FIRST]);
  const expected = { ...full, filter: { matchedTrades: 2 } };
  const view = { ...SUMMARY, filter: { matchedTrades: 2 } };
  snapshot.view = view;
  const intake = rowsIntake('all', view);
  for (const piece of pieces({ ...FIRST, dataVersion: 5 }, 2)) assert.equal(intake.add(piece), true);
  while (!intake.taken()) intake.take(1);
  assert.equal(intake.store(), true);
  assert.equal(snapshot.full, full, 'the full reply untouched');
  assert.equal(heldRowsVersion('all'), 4, 'the full rows held untouched');
  assert.deepEqual(snapshot.view, expected);
  assert.equal(summaryOf(snapshot.view), view);

  // A view replaced before its rows came takes none of them.
  const older = rowsIntake('all', view);
  for (const piece of pieces(FIRST, 100)) older.add(piece);
  snapshot.view = { ...SUMMARY };
  const replaced = snapshot.view;
  assert.equal(older.store(), false);
  assert.equal(snapshot.view, replaced);
});
