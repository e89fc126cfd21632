// The score tiles and pop-ups, the risk extremes and the consistency days, as tables of reply members.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { SCORE_PERFECT_MS, scoreChangeStep, scorePopupData, scoreTrend, scoreWeakest, scoreTone, historyDrawable } from '../../frontend/widgets/scores-model.js';
import { consistencyDays, isoWeek, rText, scoreMetrics, tradeRiskExtremes } from '../../frontend/widgets/score-risk-consistency-model.js';

test('the trend chip', () => {
  const cases = [
    [4, 70, { cls: 'up', text: '↑4', title: 'Previous 30 days: 70', label: 'up 4 on the previous 30 days' }],
    [-8, 80, { cls: 'down', text: '↓8', title: 'Previous 30 days: 80', label: 'down 8 on the previous 30 days' }],
    [0, 55, { cls: 'flat', text: '±0', title: 'Previous 30 days: 55', label: 'unchanged on the previous 30 days' }],
    [null, 55, null], [undefined, null, null],
  ];
  for (const [trend, previous, want] of cases) assert.deepEqual(scoreTrend(trend, previous), want, `${trend}`);
  assert.deepEqual(['Excellent', 'Strong', 'Building', 'Slipping', null].map(scoreTone), ['good', 'good', 'mid', 'low', 'none']);
});

test('the change effect of a tile: never on first sight, from the score last seen, for 1600 ms, not with reduced motion', () => {
  // Each step: [score, now, reduced] and the effect wanted.
  const cases = [
    ['first sight never moves', [[70, 0, false, null]]],
    ['a rise plays from the score last seen', [[97, 0, false, null], [100, 500, false, { from: 97, to: 100, age: 0 }], [100, 900, false, { from: 97, to: 100, age: 400 }]]],
    ['it ends after its time', [[60, 0, false, null], [62, 10, false, { from: 60, to: 62, age: 0 }], [62, 10 + SCORE_PERFECT_MS, false, null], [62, 20 + SCORE_PERFECT_MS, false, null]]],
    ['reduced motion plays nothing', [[60, 0, true, null], [80, 10, true, null]]],
    ['a missing score plays nothing, and the next score counts from nothing', [[60, 0, false, null], [null, 10, false, null], [70, 20, false, null]]],
    ['a change within a change starts again from the last score', [[50, 0, false, null], [60, 0, false, { from: 50, to: 60, age: 0 }], [55, 300, false, { from: 60, to: 55, age: 0 }]]],
  ];
  for (const [name, steps] of cases) {
    const changes = new Map();
    steps.forEach(([score, now, reduced, want], i) => assert.deepEqual(scoreChangeStep(changes, 'score:score', score, now, reduced), want, `${name}, step ${i}`));
  }
});

test('the weakest part and the pop-up weights', () => {
  const named = (values) => ['Win rate', 'Profit factor', 'Win / loss size', 'Green days', 'Discipline'].map((name, i) => ({ name, value: values[i] }));
  const cases = [
    [named([null, 100, 33.3, 100, null]), '', 'Win / loss size 33'],
    [named([50, 50, 80, null, null]), '', 'Win rate 50'],
    [[{ name: 'Plan followed', value: 40 }, { name: 'Rules kept', value: null }], '%', null],
    [[{ name: 'Plan followed', value: 70.4 }, { name: 'No mistakes', value: 61.5 }], '%', 'No mistakes 62%'],
  ];
  for (const [parts, unit, want] of cases) assert.equal(scoreWeakest(parts, unit), want);
  const trading = scorePopupData('score', { tradingScore: { score: 78, label: 'Strong', values: [null, 100, 33.3, 100, null] }, scores: { trading: { trend: 3, previous30: 75, history: [] } } });
  assert.deepEqual(trading.parts.map((p) => [p.weight, p.note]), [[null, 'no journalled trades'], [33, ''], [33, ''], [33, ''], [null, 'no journalled trades']]);
  assert.equal(trading.previous, 75);
  const empty = scorePopupData('score', {});
  assert.deepEqual([empty.score, empty.parts.map((p) => p.value)], [null, [null, null, null, null, null]]);
  const discipline = scorePopupData('j-discipline', { process: { disciplineScore: 66.5, disciplineParts: [
    { key: 'plan', label: 'Plan followed', value: 80, share: 57 }, { key: 'rules', label: 'Rules kept', value: null, share: null },
    { key: 'checklist', label: 'Checklist', value: null, share: null }, { key: 'mistakes', label: 'No mistakes', value: 50, share: 43 }] } });
  assert.deepEqual([discipline.score, discipline.parts.map((p) => p.note)], [67, ['', 'no account rules', 'no strategy checklists', '']]);
  assert.equal(scorePopupData('commitment', {}, null), null);
  assert.equal(historyDrawable([{ value: null }, { value: 50 }]), false);
  assert.equal(historyDrawable([{ value: 40 }, { value: 50 }]), true);
});

test('risk extremes rate rows by their initial risk, else by their realized R', () => {
  const row = (pnl, extra) => ({ symbol: 'ES', pnl, ...extra });
  const reply = { dailyTrades: {
    a: [row(20, { realizedR: 2 }), row(10, { realizedR: null }), row(-10, { realizedR: -1 })],
    b: [row(5, {}), row(-5, { realizedR: -0.5 }), row(30, { initialRisk: 30 }), row(-8, { initialRisk: 0, realizedR: null })],
  } };
  const x = tradeRiskExtremes(reply);
  assert.deepEqual([rText(x.best.r), rText(x.worst.r), x.count, x.total], ['+2.00R', '-1.00R', 4, 7]);
  // Equal R: the later trade wins.
  const tie = tradeRiskExtremes({ dailyTrades: { a: [row(1, { realizedR: 1, symbol: 'A' }), { symbol: 'B', pnl: 2, realizedR: 1 }] } });
  assert.equal(tie.best.trade.symbol, 'B');
  assert.deepEqual(tradeRiskExtremes({}), { best: null, worst: null, count: 0, total: 0 });
  assert.deepEqual(scoreMetrics({}), { values: [null, null, null, null, null], ratio: 0, consistency: null, total: 0, labels: scoreMetrics({}).labels });
});

test('consistency: the green streak, shades, ISO weeks and at most five weeks', () => {
  const reply = (days) => ({ calendarTrades: Object.fromEntries(days.map(([d, p]) => [d, p])), dayOutcomes: Object.fromEntries(days.map(([d, , o]) => [d, o])) });
  const cases = [
    ['one win after a loss', [['2024-03-04', -10, 'loss'], ['2024-03-05', 10, 'win']], 1],
    ['two wins', [['2024-03-04', 10, 'win'], ['2024-03-05', 10, 'win']], 2],
    ['a flat day between', [['2024-03-04', 10, 'win'], ['2024-03-05', 0, 'breakeven'], ['2024-03-06', 10, 'win']], 2],
    ['only flat days', [['2024-03-04', 0, 'breakeven']], 0],
  ];
  for (const [name, days, streak] of cases) assert.equal(consistencyDays(reply(days)).streak, streak, name);
  const c = consistencyDays(reply([['2024-01-02', 90, 'win'], ['2024-03-04', 90, 'win'], ['2024-03-05', 50, 'win'], ['2024-03-06', 20, 'win'], ['2024-03-07', -40, 'loss'], ['2024-03-08', -10, 'loss']]));
  assert.equal(c.weeks.length, 5);
  assert.equal(c.columns, 5);
  assert.deepEqual(c.weeks[4].cells.map((d) => d && d.shade), ['g3', 'g2', 'g1', 'l2', 'l1']);
  assert.deepEqual(c.weeks.map((w) => w.week), [6, 7, 8, 9, 10]);
  assert.equal(consistencyDays(reply([['2024-03-09', 5, 'win']])).columns, 7);
  assert.deepEqual(['2021-01-03', '2021-01-04', '2024-12-30'].map((d) => isoWeek(new Date(d + 'T00:00:00Z'))), [53, 1, 1]);
});
