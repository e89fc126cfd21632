// The P&L explorer's figures: the period window, the running and equity values, the drawdown, the
// counts and ratios, and the best and worst day.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { bestAndWorst, explorerFigures, freshExplorerView, mondayKey, recordText } from '../../frontend/dialogs/pnl-explorer-model.js';

const view = (over = {}) => ({ ...freshExplorerView('pnl'), ...over });
const trade = (pnl, outcome) => ({ pnl, outcome });

// Three days of +100, -150 and +80 in March 2024, with one earlier day in February.
const REPLY = {
  calendarTrades: { '2024-03-06': -150, '2024-03-04': 100, '2024-02-20': 500, '2024-03-07': 80 },
  dailyTrades: {
    '2024-02-20': [trade(500, 'win')],
    '2024-03-04': [trade(60, 'win'), trade(40, 'win')],
    '2024-03-06': [trade(-150, 'loss'), trade(null, 'unresolved')],
    '2024-03-07': [trade(80, 'win')],
  },
  balance: { equityStart: 10000 },
};

test('the period sets the window of days from the last trading day', () => {
  const cases = [
    { name: 'all', over: {}, start: '2024-02-20', finish: '2024-03-07', days: 4 },
    { name: 'month', over: { period: 'month' }, start: '2024-03-01', finish: '2024-03-07', days: 3 },
    { name: 'week (Thursday 7 March)', over: { period: 'week' }, start: '2024-03-04', finish: '2024-03-07', days: 3 },
    { name: 'custom with both dates', over: { period: 'custom', from: '2024-03-05', to: '2024-03-06' }, start: '2024-03-05', finish: '2024-03-06', days: 1 },
    { name: 'custom with only a start after the last day', over: { period: 'custom', from: '2024-04-01' }, start: '2024-04-01', finish: '2024-03-07', days: 0 },
    { name: 'custom with no dates', over: { period: 'custom' }, start: '2024-02-20', finish: '2024-03-07', days: 4 },
  ];
  for (const c of cases) {
    const f = explorerFigures(REPLY, view(c.over), '2024-05-01');
    assert.deepEqual([f.start, f.finish, f.rows.length], [c.start, c.finish, c.days], c.name);
  }
});

test('days of +100, -150, +80 run to 30 with a drawdown of 150, and equity counts the days before', () => {
  const f = explorerFigures(REPLY, view({ period: 'month' }), '2024-05-01');
  assert.deepEqual(f.rows.map((r) => [r.date, r.pnl, r.cumulative, r.equity, r.count]), [
    ['2024-03-04', 100, 100, 10600, 2],
    ['2024-03-06', -150, -50, 10450, 2],
    ['2024-03-07', 80, 30, 10530, 1],
  ]);
  assert.equal(f.total, 30);
  assert.equal(f.drawdown, 150);
  // The unresolved trade is counted in the day's rows but is no trade of the figures.
  assert.equal(f.trades.length, 4);
  assert.deepEqual([f.wins, f.losses, f.breakeven, f.winRate], [3, 1, 0, 75]);
  assert.equal(f.pf, 180 / 150);
  assert.equal(f.average, 7.5);
  const { best, worst } = bestAndWorst(f.rows);
  assert.deepEqual([best.date, worst.date], ['2024-03-04', '2024-03-06']);
});

test('equity of a first day of -200 after +500 before the period on a base of 10,000 is 10,300', () => {
  const reply = { calendarTrades: { '2024-01-02': 500, '2024-02-05': -200 }, dailyTrades: {}, balance: { equityStart: 10000 } };
  const f = explorerFigures(reply, view({ period: 'month' }), '2024-05-01');
  assert.equal(f.rows[0].equity, 10300);
  const none = explorerFigures({ ...reply, balance: { equityStart: null } }, view(), '2024-05-01');
  assert.deepEqual([none.equityAvailable, none.rows[0].equity], [false, null]);
});

test('ratios of edge cases: no trades, only breakeven trades, only wins', () => {
  const empty = explorerFigures({}, view(), '2024-05-01');
  assert.deepEqual([empty.start, empty.finish, empty.rows.length, empty.winRate, empty.pf, empty.average, empty.total], ['2024-05-01', '2024-05-01', 0, null, 0, 0, 0]);
  assert.deepEqual(bestAndWorst(empty.rows), { best: null, worst: null });
  const flat = explorerFigures({ calendarTrades: { '2024-03-01': 1 }, dailyTrades: { '2024-03-01': [trade(2, 'breakeven'), trade(-1, 'breakeven')] } }, view(), '2024-05-01');
  assert.deepEqual([flat.wins, flat.losses, flat.breakeven, flat.winRate, flat.pf], [0, 0, 2, null, 2]);
  assert.equal(recordText(flat), '0W / 0L / 2BE');
  const wins = explorerFigures({ calendarTrades: { '2024-03-01': 5 }, dailyTrades: { '2024-03-01': [trade(5, 'win')] } }, view(), '2024-05-01');
  assert.equal(wins.pf, '∞');
  assert.equal(recordText({ wins: 3, losses: 2, breakeven: 1 }), '3W / 2L / 1BE');
});

test('a tie between days names the later day best and worst', () => {
  const { best, worst } = bestAndWorst([{ date: 'a', pnl: 50 }, { date: 'b', pnl: -10 }, { date: 'c', pnl: 50 }, { date: 'd', pnl: -10 }]);
  assert.deepEqual([best.date, worst.date], ['c', 'd']);
});

test('weeks start on Monday, a Sunday belongs to the week before it', () => {
  for (const [day, monday] of [['2024-03-04', '2024-03-04'], ['2024-03-10', '2024-03-04'], ['2024-03-01', '2024-02-26'], ['2025-01-01', '2024-12-30']]) {
    assert.equal(mondayKey(day), monday, day);
  }
});

test('the explorer opens on equity only when the Total P&L card shows equity', () => {
  assert.equal(freshExplorerView('equity').mode, 'equity');
  assert.equal(freshExplorerView('pnl').mode, 'cumulative');
  assert.deepEqual(freshExplorerView('pnl'), { period: 'all', mode: 'cumulative', type: 'line', from: '', to: '' });
});
