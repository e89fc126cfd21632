// The day overview's figures: P&L, win rate, R, best and worst, fees and curve; the mistakes' cost; the
// stepping between trading days and weeks; and what the goals card says when goals cannot be read.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  averageExecution, dayFigures, dayMindset, dayMistakes, dayRules, goalsFailureText, isoWeekNumber, mondayOf, stepFrom, tradingDays, tradingWeeks, weekDaysOf,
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
  // An imported trade keeps its commission apart from its other fees: the day counts both.
  assert.equal(dayFigures([{ pnl: 5, outcome: 'win', fees: 2, commission: 1.25 }]).fees, 3.25);
  // Fees are added as stored and rounded once: three trades of 0.125, 0.125 and 2.10 cost 2.35, not the
  // 2.36 of their cents added up; a week of them adds the same way.
  const charged = [{ fees: 0.125 }, { fees: 0.125 }, { fees: 2.1 }].map((t) => ({ pnl: 1, outcome: 'win', ...t }));
  assert.equal(dayFigures(charged).fees, 2.35);
  const week = charged.map((t, i) => ({ ...t, day: `2026-12-1${4 + i}` }));
  assert.equal(dayFigures([...week, { pnl: 1, outcome: 'win', fees: 0.004, commission: 0.001 }]).fees, 2.36);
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

test('the mindset most often answered, the first on a tie, with its count of the answers', () => {
  const cases = [
    [[{ mindset: 'calm' }, { mindset: 'tilted' }, { mindset: 'tilted' }, {}], { label: 'Tilted', count: 2, answers: 3 }],
    [[{ mindset: 'hesitant' }, { mindset: 'calm' }], { label: 'Hesitant', count: 1, answers: 2 }],
    [[{ mindset: 'focused-ish' }], { label: 'focused-ish', count: 1, answers: 1 }],
    [[{ mindset: '' }, {}], null],
  ];
  for (const [trades, expected] of cases) assert.deepEqual(dayMindset(trades), expected, JSON.stringify(trades));
});

test('account rules over the view: only accounts that traded, days of the view, no goal-level entries', () => {
  const reply = [
    { accountId: 'a', rules: [{ kind: 'dailyLoss', label: 'Daily loss' }, { kind: 'maxTrades', label: '' }, { kind: 'off', enabled: false }],
      violations: [{ date: '2026-08-24T10:00', kind: 'maxTrades', severity: 'hard' }, { date: '2026-08-25', kind: 'maxTrades', severity: 'soft' },
        { date: '2026-08-24', kind: 'dailyLoss', severity: 'goal' }, { date: '2026-09-01', kind: 'dailyLoss', severity: 'hard' }] },
    { accountId: 'b', rules: [{ kind: 'dailyLoss', label: 'Other account' }], violations: [] },
  ];
  const trades = [{ accountId: 'a' }];
  const names = { maxTrades: 'Max trades per day' };
  assert.deepEqual(dayRules(reply, trades, ['2026-08-24'], names), [{ label: 'Daily loss', broken: 0 }, { label: 'Max trades per day', broken: 1 }]);
  assert.deepEqual(dayRules(reply, trades, ['2026-08-24', '2026-08-25'], names)[1], { label: 'Max trades per day', broken: 2 });
  assert.deepEqual(dayRules(null, trades, ['2026-08-24'], names), []);
});

test('execution: the mean level of the view\'s own trades, failed sessions and level 0 skipped', () => {
  const sessions = [{ trades: [{ rowIndex: 1, grade: { level: 4 } }, { rowIndex: 2, grade: { level: 3 } }, { rowIndex: 9, grade: { level: 1 } }] }, null,
    { trades: [{ rowIndex: 3, grade: { level: 5 } }, { rowIndex: 4, grade: { level: 0 } }, { rowIndex: 5 }] }];
  assert.equal(averageExecution(sessions, new Set([1, 2, 3, 4, 5])).toFixed(1), '4.0');
  assert.equal(averageExecution([null], new Set([1])), null);
});
