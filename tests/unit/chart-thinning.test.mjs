// Which points of a long chart series are drawn, and where a real point sits among them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { drawnPosition, thinnedIndexes } from '../../frontend/widgets/chart-thinning.js';

test('a series with no more than four points a column is drawn whole', () => {
  const cases = [
    [[], 10, []],
    [[5], 1, [0]],
    [[1, 2, 3, 4], 1, [0, 1, 2, 3]],
    [[1, 2, 3, 4, 5, 6, 7, 8], 2, [0, 1, 2, 3, 4, 5, 6, 7]],
    // A width below one column counts as one.
    [[3, 1, 2], 0, [0, 1, 2]],
  ];
  for (const [values, columns, want] of cases) assert.deepEqual(thinnedIndexes(values, columns), want, `${values} on ${columns}`);
});

test('a long series keeps each column\'s first, lowest, highest and last point, in order', () => {
  // Two columns of five: [0 9 -3 4 1] and [2 2 8 -7 5].
  const values = [0, 9, -3, 4, 1, 2, 2, 8, -7, 5];
  assert.deepEqual(thinnedIndexes(values, 2), [0, 1, 2, 4, 5, 7, 8, 9]);
  // The lowest before the highest keeps that order; a column's ends can be its extremes.
  assert.deepEqual(thinnedIndexes([9, -1, 0, 3, 7, 8, 1, 2, 4, 6], 2), [0, 1, 4, 5, 6, 9]);
  // Values that are not numbers are never the lowest or highest; a column of them keeps its ends.
  assert.deepEqual(thinnedIndexes([null, 4, NaN, -2, 'x', null, null, null, null, null], 2), [0, 1, 3, 4, 5, 9]);
});

test('a kept point is drawn whatever the thinning; out-of-range ones are ignored', () => {
  const values = [0, 9, -3, 4, 1, 2, 2, 8, -7, 5];
  assert.deepEqual(thinnedIndexes(values, 2, [3]), [0, 1, 2, 3, 4, 5, 7, 8, 9]);
  assert.deepEqual(thinnedIndexes(values, 2, [7, -1, 10, 2.5]), [0, 1, 2, 4, 5, 7, 8, 9]);
});

test('50,000 stepped drawdown values on 400 columns: at most 1,600 points, the trough and the last value among them', () => {
  let run = 0;
  const values = Array.from({ length: 50000 }, (_, i) => {
    run = Math.min(0, run + Math.sin(i / 97) * 40 + (i % 13) - 6);
    return run;
  });
  const drawn = thinnedIndexes(values, 400);
  assert.ok(drawn.length <= 1600, String(drawn.length));
  assert.ok(drawn.every((i, k) => k === 0 || i > drawn[k - 1]), 'ascending, no repeats');
  const trough = values.indexOf(Math.min(...values));
  assert.ok(drawn.includes(trough) && drawn[0] === 0 && drawn[drawn.length - 1] === 49999);
  // Every column's extremes are drawn: the drawn line spans the same range as the real one.
  const shown = drawn.map((i) => values[i]);
  assert.equal(Math.min(...shown), Math.min(...values));
  assert.equal(Math.max(...shown), Math.max(...values));
});

test('the drawn position of a real point, or -1', () => {
  const drawn = [0, 4, 9, 13, 20];
  const cases = [[0, 0], [9, 2], [20, 4], [5, -1], [21, -1], [-1, -1]];
  for (const [index, want] of cases) assert.equal(drawnPosition(drawn, index), want, String(index));
  assert.equal(drawnPosition([], 0), -1);
});
