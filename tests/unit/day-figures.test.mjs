// The day overview's figures: P&L, win rate, R, best and worst, fees and curve; the mistakes' cost; the
// stepping between trading days and weeks; and what the goals card says when goals cannot be read.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  dayFigures, dayMistakes, goalsFailureText, isoWeekNumber, mondayOf, stepFrom, tradingDays, tradingWeeks, weekDaysOf,
} from '../../frontend/dialogs/day-figures.js';

test('day figures skip unresolved trades and name a worst trade only among two valued ones', () => {
  const three = dayFigures([
    { pnl: 50, outcome: 'win', realizedR: 1, fees: 2 },
    { pnl: null, outcome: 'unresolved', realizedR: null, commission: 1.5 },
    { pnl: -20, outcome: 'loss', realizedR: -0.5, fees: 'x' },
  ]);
  assert.equal(three.pnl, 30);
  assert.equal(three.count, 3);
  assert.equal(three.winRate, 50);
  assert.equal(three.avgR, 0.25);
  assert.equal(three.best.pnl, 50);
  assert.equal(three.worst.pnl, -20);
  assert.equal(three.fees, 3.5);
  assert.deepEqual(three.curve, [0, 50, 30]);
  const one = dayFigures([{ pnl: 10, outcome: 'win' }]);
  assert.equal(one.best.pnl, 10);
  assert.equal(one.worst, null);
  const none = dayFigures([{ pnl: null, outcome: 'breakeven' }]);
  assert.deepEqual([none.winRate, none.avgR, none.best, none.worst, none.curve], [null, null, null, null, [0]]);
});

test('a loss is shared among its distinct mistake tags; a winning trade\'s tag costs nothing', () => {
  const list = dayMistakes([
    { pnl: -90, outcome: 'loss', mistakes: ['fomo', 'fomo', 'late'] },
    { pnl: 40, outcome: 'win', mistakes: ['early'] },
    { pnl: -10, outcome: 'loss', mistakes: ['late'] },
  ]);
  assert.deepEqual(list, [{ tag: 'late', count: 2, cost: 55 }, { tag: 'fomo', count: 1, cost: 45 }, { tag: 'early', count: 1, cost: 0 }]);
});

test('stepping reaches the nearest trading day or week on either side, also from a day without trades', () => {
  const days = tradingDays({ '2026-08-26': [{}], '2026-08-20': [{}], '2026-08-22': [], '2026-09-01': [{}] });
  assert.deepEqual(days, ['2026-08-20', '2026-08-26', '2026-09-01']);
  const cases = [['2026-08-26', -1, '2026-08-20'], ['2026-08-26', 1, '2026-09-01'], ['2026-08-23', -1, '2026-08-20'], ['2026-08-23', 1, '2026-08-26'], ['2026-08-20', -1, null], ['2026-09-01', 1, null]];
  for (const [from, direction, to] of cases) assert.equal(stepFrom(days, from, direction), to, `${from} ${direction}`);
  assert.deepEqual(tradingWeeks(days), ['2026-08-17', '2026-08-24', '2026-08-31']);
});

test('weeks run Monday to Sunday and carry their ISO number across the year end', () => {
  assert.equal(mondayOf('2026-08-30'), '2026-08-24');
  assert.deepEqual(weekDaysOf('2020-12-30'), ['2020-12-28', '2020-12-29', '2020-12-30', '2020-12-31', '2021-01-01', '2021-01-02', '2021-01-03']);
  for (const [day, week] of [['2020-12-30', 53], ['2021-01-03', 53], ['2021-01-04', 1], ['2026-08-24', 35], ['2024-12-30', 1]]) {
    assert.equal(isoWeekNumber(day), week, day);
  }
});

test('a goals failure names its error; only the missing bridge gets the desktop sentence', () => {
  const bridge = 'Open Quillmark in the desktop application.';
  assert.equal(goalsFailureText(new Error(bridge), bridge), 'Goals are in the desktop app.');
  assert.equal(goalsFailureText(new Error('Database is busy'), bridge), 'Goals could not be loaded: Database is busy');
  assert.equal(goalsFailureText('disk full', bridge), 'Goals could not be loaded: disk full');
});
