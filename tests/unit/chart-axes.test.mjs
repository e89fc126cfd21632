// The drawdown span and axis, the centred axis of the today chart, the spacing of axis labels and labels cut to a width.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { centredAxis, clearOfEnd, drawdownAxis, drawdownSpan, fittedMoneyTicks, labelStep, fitLabel, moneyAxis, spacedLabels } from '../../frontend/widgets/chart-axes.js';

test('the drawdown span runs from the last high before the trough to the recovery after it', () => {
  const cases = [
    [[0, 0, 0], null],
    [[0, -5, -20, -3, 0, -1], { peak: 0, trough: 2, end: 4 }],
    [[-4, -9, -9, -2], { peak: 0, trough: 1, end: 3 }],
    [[0, null, -3, NaN, -1], { peak: 1, trough: 2, end: 3 }],
  ];
  for (const [data, expected] of cases) assert.deepEqual(drawdownSpan(data), expected, JSON.stringify(data));
});

test('the drawdown axis runs from a little below the low to a little above 0, with three round ticks at most', () => {
  assert.equal(drawdownAxis([{ y: 0 }, { y: 5 }]), null);
  const axis = drawdownAxis([{ y: 0 }, { y: -1250 }, { y: -300 }]);
  assert.deepEqual(axis.ticks, [-1000, -500, 0]);
  assert.equal(axis.min, -1300);
  assert.equal(axis.max, 50);
  assert.deepEqual(drawdownAxis([{ y: -100 }]).ticks, [-100, -50, 0]);
  assert.deepEqual(drawdownAxis([{ y: -0.4 }]).ticks, [-0.4, -0.2, 0]);
  assert.deepEqual(drawdownAxis([{ y: -6800 }]).ticks, [-5000, -2500, 0]);
});

test('a money axis takes the round ticks of the range it shows, as many as its limit allows', () => {
  const axis = { min: -14683.3, max: 14683.3, getTickLimit: () => 4 };
  const options = moneyAxis({ currency: 'USD', compact: true }, { color: 'grey', maxTicksLimit: 4 });
  options.afterBuildTicks(axis);
  assert.deepEqual(axis.ticks, [{ value: -10000 }, { value: 0 }, { value: 10000 }]);
  assert.equal(options.ticks.color, 'grey');
  assert.deepEqual(axis.ticks.map((t, i) => options.ticks.callback(t.value, i, axis.ticks)), ['-$10K', '$0', '$10K']);
});

test('a money axis whose labels do not fit takes larger round steps, yet names its range with two labels at least', () => {
  const never = () => false;
  const always = () => true;
  const twoAtMost = (/** @type {number[]} */ v) => v.length <= 2;
  const cases = [
    // [min, max, limit, fits, ticks]
    [-110400, 28400, 4, always, [-100000, -50000, 0]],
    [-110400, 28400, 4, twoAtMost, [-100000, 0]],
    [-1060, 250, 4, twoAtMost, [-1000, 0]],
    [-6, 1060, 4, twoAtMost, [0, 1000]],
    // A range whose limit holds one round value takes smaller steps, then keeps the outer two.
    [10200, 10900, 2, always, [10250, 10500, 10750]],
    [10200, 10900, 2, twoAtMost, [10250, 10750]],
    [10200, 10900, 4, twoAtMost, [10250, 10750]],
    // Where even the outer two would touch (a card at its shortest), one label that stands clear.
    [10200, 10900, 4, never, [10500]],
    // Fitting three labels but not four.
    [0, 4000, 5, (/** @type {number[]} */ v) => v.length <= 3, [0, 2000, 4000]],
  ];
  for (const [min, max, limit, fits, ticks] of cases) {
    assert.deepEqual(fittedMoneyTicks(min, max, limit, fits), ticks, `${min}..${max} at ${limit}`);
  }
  // A range inside one cent keeps what it has.
  assert.ok(fittedMoneyTicks(5, 5, 4, never).length <= 1);
});

test('the centred axis puts zero in the middle only when a value dips below it', () => {
  assert.equal(centredAxis([{ y: 0 }, { y: 40 }, { y: null }]), null);
  assert.deepEqual(centredAxis([{ y: 0 }, { y: 50 }, { y: -100 }, { y: 'x' }]), { min: -108, max: 108 });
});

test('an axis labels no more points than fit without two labels touching', () => {
  // [axis, step]; the labels 40 wide with 10 between them.
  const cases = [
    [{ count: 1, width: 100 }, 1],
    [{ count: 5, width: 1000 }, 1],
    // 28 days on a small card: 130 px less one label leave 90 px, 3.33 a point; a label and its gap need 50.
    [{ count: 28, width: 130 }, 15],
    // The limit holds when the width would allow more.
    [{ count: 28, width: 2000, limit: 5 }, 6],
    // A bar axis gives every point a band of its own.
    [{ count: 10, width: 200, offset: true }, 3],
    // No room for a second label: the first stands alone.
    [{ count: 28, width: 40 }, 28],
    [{ count: 28, width: 0 }, 28],
  ];
  for (const [axis, step] of cases) {
    const given = { labelWidth: 40, gap: 10, limit: 100, ...axis };
    assert.equal(labelStep(given), step, JSON.stringify(axis));
    // Neighbouring labels stand at least a label and its gap apart.
    const perPoint = given.offset ? given.width / given.count : (given.width - given.labelWidth) / (given.count - 1);
    if (step < given.count && given.count > 1) assert.ok(step * perPoint >= given.labelWidth + given.gap, JSON.stringify(axis));
  }
});

test('a label cut to a width ends in an ellipsis and never splits a character', () => {
  const measure = (text) => Array.from(text).length * 10;
  const cases = [
    ['ES', 100, 'ES'],
    ['VERYLONGSYMBOL', 140, 'VERYLONGSYMBOL'],
    ['VERYLONGSYMBOL', 60, 'VERYL…'],
    ['VERYLONGSYMBOL', 65, 'VERYL…'],
    ['VERYLONGSYMBOL', 5, 'V…'],
    ['😀😀😀😀', 30, '😀😀…'],
  ];
  for (const [text, width, expected] of cases) assert.equal(fitLabel(text, width, measure), expected, `${text} in ${width}`);
});

test('labels at uneven places keep only those clear of the last one kept and inside the axis', () => {
  const cases = [
    // [label centres, width, axis length, kept]
    [[0, 50, 60, 120, 200], 40, 200, [1, 3]],
    [[20, 70, 120, 170], 40, 200, [0, 2]],
    [[30, 90, 150], 30, 200, [0, 1, 2]],
    [[199], 40, 200, []],
  ];
  for (const [centres, width, end, kept] of cases) {
    assert.deepEqual(spacedLabels(centres.map((at) => ({ at, width })), { start: 0, end, gap: 12 }), kept, `${centres}`);
  }
});

test('labels centred on their points leave out those reaching past the axis end, where the value labels stand', () => {
  const cases = [
    // [points, offset (bars), axis length, label width, indexes labelled, kept]
    [10, false, 270, 40, [0, 3, 6, 9], [0, 3, 6]],
    [10, false, 270, 40, [0, 3, 6, 8], [0, 3, 6, 8]],
    [10, false, 270, 20, [0, 4, 8], [0, 4, 8]],
    [34, true, 220, 40, [0, 8, 16, 24, 32], [0, 8, 16, 24]],
    [34, true, 220, 40, [0, 10, 20, 30], [0, 10, 20, 30]],
    [4, true, 200, 40, [0, 1, 2, 3], [0, 1, 2, 3]],
  ];
  for (const [count, offset, width, labelWidth, labelled, kept] of cases) {
    const ticks = labelled.map((value) => ({ value }));
    assert.deepEqual(clearOfEnd(ticks, { count, width, labelWidth, offset }).map((t) => t.value), kept, `${count} ${offset} ${labelled}`);
  }
});
