// The drawdown span and axis, and the centred axis of the today chart.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { centredAxis, drawdownAxis, drawdownSpan } from '../../frontend/widgets/chart-axes.js';

test('the drawdown span runs from the last high before the trough to the recovery after it', () => {
  const cases = [
    [[0, 0, 0], null],
    [[0, -5, -20, -3, 0, -1], { peak: 0, trough: 2, end: 4 }],
    [[-4, -9, -9, -2], { peak: 0, trough: 1, end: 3 }],
    [[0, null, -3, NaN, -1], { peak: 1, trough: 2, end: 3 }],
  ];
  for (const [data, expected] of cases) assert.deepEqual(drawdownSpan(data), expected, JSON.stringify(data));
});

test('the drawdown axis', () => {
  assert.equal(drawdownAxis([{ y: 0 }, { y: 5 }]), null);
  const axis = drawdownAxis([{ y: 0 }, { y: -1250 }, { y: -300 }]);
  assert.equal(axis.step, 600);
  assert.deepEqual(axis.ticks, [0, -600, -1200]);
  assert.equal(axis.min, -1300);
  assert.equal(axis.max, 50);
  assert.deepEqual(drawdownAxis([{ y: -100 }]).ticks, [0, -50, -100]);
});

test('the centred axis puts zero in the middle only when a value dips below it', () => {
  assert.equal(centredAxis([{ y: 0 }, { y: 40 }, { y: null }]), null);
  assert.deepEqual(centredAxis([{ y: 0 }, { y: 50 }, { y: -100 }, { y: 'x' }]), { min: -108, max: 108 });
});
