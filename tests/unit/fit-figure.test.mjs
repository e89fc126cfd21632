// The one way a figure fits its box: which form shows in the room it has, the short forms of an amount,
// and a calendar cell's amount over its count.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { MIN_FIGURE_PX, amountForms, cellFit, commonForm, moneyForms, pickForm, pickGroupForm, shortMoney } from '../../frontend/shared/fit-figure.js';

test('short amounts: whole units under 1,000, then thousands, millions or billions with one decimal or none', () => {
  const cases = [
    // [value, one decimal, none]
    [987, '+$987', '+$987'], [-842.1, '-$842', '-$842'], [999.4, '+$999', '+$999'], [999.6, '+$1K', '+$1K'],
    [12630.5, '+$12.6K', '+$13K'], [-6290.25, '-$6.3K', '-$6K'], [123456.78, '+$123.5K', '+$123K'],
    [999950, '+$1M', '+$1M'], [-1.5e9, '-$1.5B', '-$2B'], [0.004, '$0', '$0'], [NaN, '$0', '$0'],
  ];
  for (const [value, one, none] of cases) assert.deepEqual([shortMoney(value, '$'), shortMoney(value, '$', 0)], [one, none], String(value));
});

test('the forms of an amount, longest first and each once, in the currency and sign of its full text', () => {
  const cases = [
    ['+$12,630.50', 12630.5, ['+$12,630.50', '+$12.6K', '+$13K']],
    ['+$987.00', 987, ['+$987.00', '+$987']],
    ['-CHF 842.10', -842.1, ['-CHF 842.10', '-CHF 842']],
    ['$5,000.00', 5000, ['$5,000.00', '$5K']],
    ['-$98,765.43', -98765.43, ['-$98,765.43', '-$98.8K', '-$99K']],
    // A currency written after the amount has no short form in this style.
    ['1.00 €', 1, ['1.00 €']],
  ];
  for (const [full, value, forms] of cases) assert.deepEqual(moneyForms(full, value), forms, full);
  assert.deepEqual(amountForms('$12,630.50', 12630.5, '$', { signed: false }), ['$12,630.50', '$12.6K', '$13K']);
});

test('a short form never says another amount: under 10 units, or a tenth off, the full form stays', () => {
  const cases = [
    ['-$0.08', -0.08, ['-$0.08']],
    ['+$0.49', 0.49, ['+$0.49']],
    ['$0.08', 0.08, ['$0.08']],
    ['-CHF 0.30', -0.3, ['-CHF 0.30']],
    ['+$0.50', 0.5, ['+$0.50']],
    // The mixed view's narrow Symbols card: -0.55 is not "-1", +1.08 is not "+1".
    ['-0.55', -0.55, ['-0.55']],
    ['+1.08', 1.08, ['+1.08']],
    ['-£9.99', -9.99, ['-£9.99']],
    ['+€5.00', 5, ['+€5.00', '+€5']],
    ['+$9.999', 9.999, ['+$9.999', '+$10']],
    ['-$10.40', -10.4, ['-$10.40', '-$10']],
    // Whole thousands a tenth off the amount or more: 1,450 is not "1K"; the one-decimal form stays.
    ['+$1,450.00', 1450, ['+$1,450.00', '+$1.5K']],
    ['-$2,520.00', -2520, ['-$2,520.00', '-$2.5K']],
    ['+$19,500.00', 19500, ['+$19,500.00', '+$19.5K', '+$20K']],
    ['$0.00', 0, ['$0.00', '$0']],
    ['$0.00', -0.004, ['$0.00', '$0']],
  ];
  for (const [full, value, forms] of cases) {
    assert.deepEqual(moneyForms(full, value), forms, full);
    assert.deepEqual(moneyForms(full, value, { fixed: true }), forms, `${full}, fixed`);
  }
});

test('a figure shows the longest form that fits, else its shortest drawn smaller but never below the least size', () => {
  const cases = [
    // [widths, room, own size, form, scale, fits]
    [[80, 50, 40], 90, 15, 0, 1, true],
    [[80, 50, 40], 80, 15, 0, 1, true],
    [[80, 50, 40], 60, 15, 1, 1, true],
    [[80, 50, 40], 40.005, 15, 2, 1, true],
    [[80, 50, 40], 36, 15, 2, 0.9, true],
    // 15 px drawn at no less than 10 px: two thirds, and it no longer fits whole.
    [[80, 50, 40], 20, 15, 2, 10 / 15, false],
    [[48.6], 48.5, 10, 0, 1, false],
  ];
  for (const [widths, room, px, form, scale, fits] of cases) {
    const fit = pickForm(widths, room, px, MIN_FIGURE_PX);
    assert.deepEqual([fit.form, Number(fit.scale.toFixed(4)), fit.fits], [form, Number(scale.toFixed(4)), fits], `${widths} in ${room}`);
    assert.ok(px * fit.scale >= MIN_FIGURE_PX - 1e-9 || fit.scale === 1, 'never below the least size');
  }
});

test('figures compared side by side keep one decimal in their short form, so "+$28.0K" stands beside "+$27.8K"', () => {
  const cases = [
    ['+$27,960.00', 27960, ['+$27,960.00', '+$28.0K', '+$28K']],
    ['+$27,812.40', 27812.4, ['+$27,812.40', '+$27.8K', '+$28K']],
    ['-$2,000,000.00', -2e6, ['-$2,000,000.00', '-$2.0M', '-$2M']],
    ['+$987.00', 987, ['+$987.00', '+$987']],
  ];
  for (const [full, value, forms] of cases) assert.deepEqual(moneyForms(full, value, { fixed: true }), forms, full);
  assert.deepEqual(moneyForms('+$27,960.00', 27960), ['+$27,960.00', '+$28K'], 'alone, the short form drops its 0');
});

test('figures of one comparison take one form: the longest all of them fit, drawn at one size where none fits', () => {
  const at = (/** @type {any[]} */ fits) => fits.map((f) => [f.form, Number(f.scale.toFixed(4)), f.fits]);
  const cases = [
    // A streak's two sides at the same width: "+$232,300.61" fits whole, "-$317,500.00" does not.
    ['one side too wide: both short', [{ widths: [96, 60, 48], room: 98 }, { widths: [100, 60, 48], room: 98 }], [[1, 1, true], [1, 1, true]]],
    ['both fit: both whole', [{ widths: [96, 60, 48], room: 120 }, { widths: [100, 60, 48], room: 120 }], [[0, 1, true], [0, 1, true]]],
    // A figure with fewer forms ("+$987.00", "+$987") takes its last where the others go shorter.
    ['fewer forms: its last', [{ widths: [60, 40], room: 50 }, { widths: [96, 60, 48], room: 50 }], [[1, 1, true], [2, 1, true]]],
    // Neither shortest form fits: both drawn at the size the tightest needs (0.8), never below 10 of 15 px.
    ['none fits: one smaller size', [{ widths: [96, 60, 50], room: 40, fontPx: 15 }, { widths: [96, 60, 45], room: 45, fontPx: 15 }], [[2, 0.8, true], [2, 0.8, true]]],
    ['none fits at the least size', [{ widths: [96, 60, 50], room: 20, fontPx: 15 }, { widths: [96, 60, 45], room: 45, fontPx: 15 }], [[2, 0.6667, false], [2, 0.6667, true]]],
    ['alone: as pickForm', [{ widths: [80, 50, 40], room: 60 }], [[1, 1, true]]],
  ];
  for (const [name, members, want] of cases) assert.deepEqual(at(pickGroupForm(members)), want, name);
  assert.deepEqual(pickGroupForm([]), []);
});

test('a form that may shrink is drawn smaller, down to the least size, before a shorter form is taken', () => {
  const cases = [
    // [widths, room, own size, form, scale]: "+$0.37"-like amounts keep their cents while 10 px holds them.
    [[60, 40], 60, 15, 0, 1],
    [[60, 40], 45, 15, 0, 0.75],
    [[60, 40], 40, 15, 0, 40 / 60],
    // Below the least size the shorter form is taken at its own size.
    [[60, 30], 39, 15, 1, 1],
    [[60, 40], 30, 15, 1, 0.75],
  ];
  for (const [widths, room, px, form, scale] of cases) {
    const fit = pickForm(widths, room, px, MIN_FIGURE_PX, { shrink: 1 });
    assert.deepEqual([fit.form, Number(fit.scale.toFixed(4)), fit.fits], [form, Number(scale.toFixed(4)), true], `${widths} in ${room}`);
  }
});

test('a cell shows its count only whole and only where it has the height; its amount keeps a readable size', () => {
  const cases = [
    // [form widths, count form widths, room, tall, form, count form shown (-1 left out)]
    [[80, 50, 40], [45], 90, true, 0, 0],
    [[80, 50, 40], [45], 60, true, 1, 0],
    [[80, 50, 40], [45], 44, true, 2, -1],
    // A count takes its shorter form ("100%" for "100% win rate") before it is left out.
    [[80, 50, 40], [65, 24], 44, true, 2, 1],
    [[80, 50, 40], [65, 24], 23, true, 2, -1],
    // A count 48.6 wide in a cell 48.5 wide (read unrounded) is left out, not cut.
    [[40], [48.6], 48.5, true, 0, -1],
    // A month too tall for its card leaves its counts out first.
    [[80, 50, 40], [45], 90, false, 0, -1],
    [[80, 50, 40], null, 30, true, 2, -1],
  ];
  for (const [widths, count, room, tall, form, shown] of cases) {
    const fit = cellFit({ widths, figureWidths: count, room, fontPx: 15, tall });
    assert.deepEqual([fit.form, fit.figure], [form, shown], `${widths} / ${count} in ${room}${tall ? '' : ', short'}`);
    assert.ok(15 * fit.scale >= MIN_FIGURE_PX - 1e-9);
  }
  // Where no form fits inside, a count reaches into the cell's padding rather than be left out.
  const padded = cellFit({ widths: [20], figureWidths: [65, 30], room: 26, figureRoom: 34, fontPx: 15 });
  assert.deepEqual([padded.figure, padded.figureRoom], [1, 34]);
  const inside = cellFit({ widths: [20], figureWidths: [65, 24], room: 26, figureRoom: 34, fontPx: 15 });
  assert.deepEqual([inside.figure, inside.figureRoom], [1, 26]);
});

test('like figures side by side share the shortest form any of them needs, where each has it whole', () => {
  // "100% win rate" needs its short form in one cell: every cell takes it; a cell with no form that fits
  // stays left out, and one whose shared form does not fit keeps its own.
  const figures = [
    { widths: [60, 25], room: 70, form: 0 },
    { widths: [65, 30], room: 40, form: 1 },
    { widths: [55, 20], room: 18, form: -1 },
    { widths: [40], room: 50, form: 0 },
    { widths: [45, 48], room: 46, form: 0 },
  ];
  assert.deepEqual(commonForm(figures), [1, 1, -1, 0, 0]);
  assert.deepEqual(commonForm([{ widths: [50, 20], room: 60, form: 0 }]), [0]);
});
