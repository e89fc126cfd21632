// The key stat cards' figures and the stacks of cards, as tables of reply members and results.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  pnlStackMeta,
  cleanStacks, realizedRR, realizedRs, rowsAfterSeparate, statCard, statMinus, statMoney, statRaw, stacksWithAdded, stacksWithSeparated,
} from '../../frontend/widgets/key-stats-model.js';
import { rowHasRoom } from '../../frontend/pages/dashboard/grid.js';

const days = (...rs) => ({ '2024-01-02': rs.map((realizedR) => ({ realizedR })) });

test('money texts: compact from a thousand, whole below, amounts as texts with commas', () => {
  const cases = [
    [1200, '$', false, '$1.2K'], [2000, '$', false, '$2K'], [1500000, '$', false, '$1.5M'], ['1,250.00', '$', false, '$1.3K'],
    [999.4, '€', false, '€999'], [-500, '$', false, '-$500'], [500, 'CHF ', true, '+CHF 500'], [0, '$', true, '$0'],
    ['abc', '$', false, '$0'], [null, '', false, '0'],
    // Under 10 units the cents stand: a real amount never reads "$0", nor -0.55 "-$1".
    [0.13, '$', true, '+$0.13'], [-0.08, '$', false, '-$0.08'], ['0.49', '€', true, '+€0.49'], [0.5, '$', true, '+$0.50'], [-0.004, '$', true, '$0'],
    [-0.55, '', false, '-0.55'], [1.08, '£', true, '+£1.08'], [7, '$', true, '+$7'],
  ];
  for (const [v, prefix, sign, want] of cases) assert.equal(statMoney(v, prefix, sign), want, `${v}`);
  assert.equal(statMinus('-500.00', '$'), '$500');
  assert.equal(statMinus(500, '$'), '−$500');
  assert.deepEqual([statRaw('1,234.5'), statRaw(''), statRaw('x'), statRaw(undefined), statRaw(true)], [1234.5, 0, 0, 0, 0]);
});

test('realized R: finite non-zero values only; the ratio needs a win and a loss', () => {
  const reply = { dailyTrades: { a: [{ realizedR: 2 }, { realizedR: 0 }, { realizedR: null }, { realizedR: 'x' }], b: [{ realizedR: 1 }, { realizedR: -1 }, { realizedR: -0.5 }], c: 'not a list' } };
  assert.deepEqual(realizedRs(reply), [2, 1, -1, -0.5]);
  assert.equal(realizedRR([2, 1, -1, -0.5]), 2);
  assert.equal(realizedRR([2, 1]), null);
  assert.equal(realizedRR([]), null);
  assert.deepEqual(realizedRs(null), []);
});

/** The card as one line of text: figure | bar | labels, or the empty line. */
function line(id, reply) {
  const c = statCard(id, reply, '$');
  if (c.empty !== null) return `empty: ${c.empty}`;
  const bar = c.parts.filter(([v]) => v > 0).map(([v, cls]) => `${cls}:${v}`).join(' ');
  return `${c.figure} | ${bar} | ${[c.left.text, c.middle, c.right.text].filter(Boolean).join(' / ')}`;
}

test('each card shows its figure, bar and labels, and its empty text', () => {
  const a = (members) => ({ analytics: { totalTrades: 12, ...members } });
  const cases = [
    ['tradeWinRate', { ...a({ wins: 6, breakeven: 2, losses: 4 }), winRate: 60 }, '60.0% | win:6 even:2 loss:4 | 6 wins / 2 BE / 4 losses'],
    ['tradeWinRate', { ...a({ wins: 1, breakeven: 0, losses: 1 }), winRate: 50 }, '50.0% | win:1 loss:1 | 1 win / 0 BE / 1 loss'],
    ['tradeWinRate', { ...a({ wins: 0, breakeven: 3, losses: 0 }), winRate: null }, '— | even:3 | 0 wins / 3 BE / 0 losses'],
    ['tradeWinRate', { analytics: { totalTrades: 0 } }, 'empty: No trades in this view'],
    ['tradeWinRate', {}, 'empty: No trades in this view'],
    ['dayWinRate', { dayOutcomes: { a: 'win', b: 'win', c: 'win', d: 'breakeven', e: 'loss' } }, '75.0% | win:3 even:1 loss:1 | 3 green / 1 BE / 1 red'],
    ['dayWinRate', { dayOutcomes: { a: 'breakeven' } }, '— | even:1 | 0 green / 1 BE / 0 red'],
    ['dayWinRate', { dayOutcomes: {} }, 'empty: No trading days in this view'],
    ['avgRR', { dailyTrades: days(2, 1, 0, -1, -0.5), ...a({ avgWin: 10, avgLoss: -50 }) }, '1 : 2.00 | loss:1 win:2 | Risk 1R / Reward 2.00R'],
    ['avgRR', { dailyTrades: {}, ...a({ avgWin: '1,250.00', avgLoss: '-500.00' }) }, '1 : 2.50 | loss:1 win:2.5 | Risk 1R / Reward 2.50R'],
    ['avgRR', { dailyTrades: {}, ...a({ avgWin: 100, avgLoss: null }) }, 'empty: Needs a winning and a losing trade'],
    // The trade rows follow the rest of the reply: until then the card waits rather than falling back.
    ['avgRR', { dailyTrades: null, ...a({ avgWin: '1,250.00', avgLoss: '-500.00' }) }, 'empty: Loading the trades…'],
    ['avgWinLoss', a({ avgWin: '1,250.00', avgLoss: '-500.00' }), '2.50 | win:1250 loss:500 | Avg win $1.3K / Avg loss −$500'],
    ['avgWinLoss', a({ avgWin: 0, avgLoss: -5 }), 'empty: Needs a winning and a losing trade'],
    ['profitFactor', a({ grossProfit: 800, grossLoss: 0, profitFactor: null }), '∞ | win:800 | Gross profit $800 / Gross loss $0'],
    ['profitFactor', a({ grossProfit: 0, grossLoss: 0, profitFactor: null }), '— |  | Gross profit $0 / Gross loss $0'],
    ['profitFactor', a({ grossProfit: 1998, grossLoss: 2, profitFactor: '∞' }), '∞ | win:1998 loss:2 | Gross profit $2K / Gross loss −$2'],
    ['profitFactor', a({ grossProfit: '1,500.00', grossLoss: '-600.00', profitFactor: 2.5 }), '2.50 | win:1500 loss:600 | Gross profit $1.5K / Gross loss −$600'],
    // The factor sent has one decimal; the card's two come from the gross amounts.
    ['profitFactor', a({ grossProfit: '56.00', grossLoss: '22.00', profitFactor: 2.5 }), '2.55 | win:56 loss:22 | Gross profit $56 / Gross loss −$22'],
    ['profitFactor', a({ grossProfit: '245.00', grossLoss: '120.00', profitFactor: 2 }), '2.04 | win:245 loss:120 | Gross profit $245 / Gross loss −$120'],
    ['profitFactor', { analytics: { totalTrades: 0 } }, 'empty: No trades in this view'],
  ];
  for (const [id, reply, want] of cases) assert.equal(line(id, reply), want, `${id} ${JSON.stringify(reply)}`);
});

test('cleanStacks keeps placed hosts of a stack kind with members of their kind, each once', () => {
  const placed = ['tradeWinRate', 'dayWinRate', 'totalMini', 'calendar'];
  const cases = [
    ['not an object', ['tradeWinRate'], {}],
    ['null', null, {}],
    ['the Default card', { tradeWinRate: ['avgRR', 'profitFactor'] }, { tradeWinRate: ['avgRR', 'profitFactor'] }],
    ['host not placed', { avgRR: ['profitFactor'] }, {}],
    ['host not of a stack kind', { calendar: ['avgRR'] }, {}],
    ['list not an array', { tradeWinRate: 'avgRR' }, {}],
    ['other kind, itself, placed, unknown', { tradeWinRate: ['daily', 'tradeWinRate', 'dayWinRate', 'x', 7, 'avgRR'] }, { tradeWinRate: ['avgRR'] }],
    ['one card at most, earlier host wins', { tradeWinRate: ['avgRR'], dayWinRate: ['avgRR', 'profitFactor'] }, { tradeWinRate: ['avgRR'], dayWinRate: ['profitFactor'] }],
    ['empty lists dropped', { tradeWinRate: [], dayWinRate: ['tradeWinRate'] }, {}],
    ['P&L kind', { totalMini: ['daily', 'avgRR', 'weekly'] }, { totalMini: ['daily', 'weekly'] }],
  ];
  for (const [name, stored, want] of cases) assert.deepEqual(cleanStacks(stored, placed), want, name);
});

test('adding to a card brings the dragged stack along; separating keeps the card under its first member', () => {
  assert.deepEqual(stacksWithAdded({ tradeWinRate: ['avgRR'] }, 'tradeWinRate', 'dayWinRate'), { tradeWinRate: ['avgRR', 'dayWinRate'] });
  assert.deepEqual(stacksWithAdded({ tradeWinRate: ['avgRR'], dayWinRate: ['profitFactor'] }, 'tradeWinRate', 'dayWinRate'),
    { tradeWinRate: ['avgRR', 'dayWinRate', 'profitFactor'] });
  const cases = [
    ['the host', { tradeWinRate: ['avgRR', 'dayWinRate'] }, 'tradeWinRate', { stacks: { avgRR: ['dayWinRate'] }, host: 'tradeWinRate', keep: 'avgRR' }],
    ['a member', { tradeWinRate: ['avgRR', 'dayWinRate'] }, 'avgRR', { stacks: { tradeWinRate: ['dayWinRate'] }, host: 'tradeWinRate', keep: 'tradeWinRate' }],
    ['the last pair', { tradeWinRate: ['avgRR'] }, 'tradeWinRate', { stacks: {}, host: 'tradeWinRate', keep: 'avgRR' }],
    ['in no card', { tradeWinRate: ['avgRR'] }, 'dayWinRate', null],
  ];
  for (const [name, stacks, id, want] of cases) assert.deepEqual(stacksWithSeparated(stacks, id), want, name);
});

test('a separated stat goes right after the card, in its row when there is room', () => {
  const cases = [
    ['room in the row', [['calendar', 'tradeWinRate']], 'tradeWinRate', 'avgRR', 'tradeWinRate', [['calendar', 'avgRR', 'tradeWinRate']]],
    ['the member leaves', [['tradeWinRate']], 'tradeWinRate', 'tradeWinRate', 'avgRR', [['tradeWinRate', 'avgRR']]],
    ['a full row', [['daily', 'weekly', 'monthly', 'tradeWinRate'], ['drawdown']], 'tradeWinRate', 'avgRR', 'tradeWinRate',
      [['daily', 'weekly', 'monthly', 'avgRR'], ['tradeWinRate'], ['drawdown']]],
    ['card in no row', [['drawdown']], 'tradeWinRate', 'avgRR', 'tradeWinRate', [['drawdown'], ['tradeWinRate']]],
  ];
  for (const [name, rows, host, keep, id, want] of cases) assert.deepEqual(rowsAfterSeparate(rows, host, keep, id, rowHasRoom), want, name);
});

test('the trades-and-days line of a P&L figure counts the days with trades from its start', () => {
  const days = { '2024-03-01': [{}, {}], '2024-03-04': [{}], '2024-03-05': [], '2024-03-06': [{}, {}, {}] };
  const cases = [
    ['', '6 trades · 3 days', '6 tr · 3 d'],
    ['2024-03-04', '4 trades · 2 days', '4 tr · 2 d'],
    ['2024-03-06', '3 trades · 1 day', '3 tr · 1 d'],
    ['2024-03-07', '0 trades · 0 days', '0 tr · 0 d'],
  ];
  for (const [from, want, short] of cases) {
    assert.deepEqual([pnlStackMeta(days, from), pnlStackMeta(days, from, { short: true })], [want, short], from || 'no start');
  }
  assert.equal(pnlStackMeta({ '2024-03-01': [{}] }, ''), '1 trade · 1 day');
  assert.equal(pnlStackMeta(null, ''), '', 'no rows yet: nothing counted before they arrive');
  assert.equal(pnlStackMeta(null, '', { short: true }), '');
  assert.equal(pnlStackMeta('days', ''), '0 trades · 0 days', 'a member of the wrong type counts nothing');
});
