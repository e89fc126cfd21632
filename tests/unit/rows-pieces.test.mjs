// The rows part gathered from its pieces is the part sent whole; pieces that no longer belong together
// are refused so the part is asked again.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { rowsAssembly } from '../../frontend/core/rows-pieces.js';

const WHOLE = {
  dataVersion: 7,
  since: null,
  days: [['2026-03-02', [1, 2]], ['2026-03-03', [3]]],
  rows: [{ rowIndex: 1 }, { rowIndex: 2 }, { rowIndex: 3 }],
  sections: { strategyPage: { curve: null } },
  lists: [
    { path: ['charts', 'tradePnl'], length: 3, at: null, entries: [1, 2, 3] },
    { path: ['drawdown', 'series'], length: 4, at: [1], entries: ['x'] },
    { path: ['mistakeCost', 'points'], length: 0, at: null, entries: [] },
  ],
};

const piece = (members) => ({ dataVersion: 7, since: null, rows: [], lists: [], next: 1, ...members });
const run = (path, length, from, entries) => ({ path, length, from, entries });

test('the pieces gather into the part sent whole', () => {
  const pieces = [
    piece({ days: WHOLE.days, sections: WHOLE.sections, rows: [{ rowIndex: 1 }, { rowIndex: 2 }] }),
    piece({ rows: [{ rowIndex: 3 }], lists: [run(['charts', 'tradePnl'], 3, 0, [1])] }),
    piece({ lists: [run(['charts', 'tradePnl'], 3, 1, [2, 3]), WHOLE.lists[1]] }),
    piece({ lists: [run(['mistakeCost', 'points'], 0, 0, [])], next: null }),
  ];
  const assembly = rowsAssembly();
  for (const p of pieces) assert.equal(assembly.add(p), true);
  assert.deepEqual(assembly.part(), WHOLE);
});

test('pieces that no longer make one part are refused', () => {
  const cases = [
    ['a piece no longer held', [piece({ days: [], sections: {} }), { rows: null, next: null }]],
    ['a piece of another version', [piece({ days: [], sections: {} }), piece({ dataVersion: 8 })]],
    ['a run out of place', [piece({ days: [], sections: {}, lists: [run(['a'], 4, 0, [1])] }), piece({ lists: [run(['a'], 4, 2, [3])] })]],
    ['a run without its start', [piece({ days: [], sections: {}, lists: [run(['a'], 4, 1, [2])] })]],
  ];
  for (const [name, pieces] of cases) {
    const assembly = rowsAssembly();
    const answers = pieces.map((p) => assembly.add(p));
    assert.equal(answers[answers.length - 1], false, name);
  }
});
