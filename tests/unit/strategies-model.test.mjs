// The Strategies page's rules without a browser: stored preferences repaired, list sorts with their
// tie-breaks, the selection's fallbacks, combination colours that collide, the compare table's
// highlights, suggestions, name checks, conditions, stored colours, count-up texts and line thinning.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  comboColors, compareFigures, confluenceSuggestions, countUpText, fnv1a, listGroups, moveItem, selectedRow, sortStrategyRows, SP_COMBO_PALETTE,
  strategyColor, strategyNameProblem, strategyPrefs, withCondition,
} from '../../frontend/pages/strategies/model.js';
import { thinIndices } from '../../frontend/pages/strategies/charts.js';

test('stored preferences: unknown keys fall back, a compare that is not a list empties', () => {
  const cases = [
    [undefined, { range: 'all', sort: 'net', breakdown: 'sides', comboMode: 'cumulative', compare: [], selected: null }],
    [{ range: 'year', sort: 'pnl', breakdown: 'hours', comboMode: 'sum', compare: 'Breakout' }, { range: 'all', sort: 'net', breakdown: 'sides', comboMode: 'cumulative', compare: [] }],
    [{ range: '3m', sort: 'recent', breakdown: 'symbols', comboMode: 'average', compare: ['A', 'B', 3, 'C', 'D', 'E'] }, { range: '3m', sort: 'recent', breakdown: 'symbols', comboMode: 'average', compare: ['A', 'B', 'C', 'D'] }],
    [{ selected: 7, comparing: 'yes', comboBenchmark: 0 }, { selected: null, comparing: false, comboBenchmark: true }],
    ['a string', { range: 'all', compare: [] }],
  ];
  for (const [stored, want] of cases) {
    const prefs = { strategyPage: stored };
    const sp = strategyPrefs(prefs);
    for (const [key, value] of Object.entries(want)) assert.deepEqual(sp[key], value, `${JSON.stringify(stored)} ${key}`);
    assert.equal(prefs.strategyPage, sp, 'repaired in place');
  }
});

test('sorts: each key, missing values last, ties by name', () => {
  const rows = [
    { name: 'beta', net: 10, trades: 3, winRate: 0, lastDate: '2024-03-02' },
    { name: 'Alpha', net: 10, trades: 5, winRate: null, lastDate: null },
    { name: 'gamma', net: -5, trades: 5, winRate: 50, lastDate: '2024-03-09' },
    { name: 'delta', net: 20, trades: 0, winRate: null, lastDate: '2024-03-02' },
  ];
  const cases = [
    ['net', ['delta', 'Alpha', 'beta', 'gamma']],
    ['trades', ['Alpha', 'gamma', 'beta', 'delta']],
    ['winRate', ['gamma', 'beta', 'Alpha', 'delta'], 'no win rate after 0%'],
    ['recent', ['gamma', 'beta', 'delta', 'Alpha'], 'same date by name, none last'],
    ['name', ['Alpha', 'beta', 'delta', 'gamma']],
  ];
  for (const [sort, want, why] of cases) assert.deepEqual(sortStrategyRows(rows, sort).map((r) => r.name), want, `${sort} ${why || ''}`);
});

test('selection falls back to the first defined row, the first tag, the untagged row', () => {
  const page = { rows: [{ name: 'B', defined: true, net: 1 }, { name: 'A', defined: true, net: 2 }, { name: 'T', defined: false }], untagged: { name: 'Untagged' } };
  const groups = listGroups(page, 'net');
  const cases = [
    ['B', 'B'], ['T', 'T'], ['Gone', 'A'], [null, 'A'], ['__untagged__', 'Untagged'],
  ];
  for (const [selected, want] of cases) assert.equal(selectedRow(groups, selected).name, want, String(selected));
  assert.equal(selectedRow(listGroups({ rows: [{ name: 'T' }] }, 'net'), 'x').name, 'T');
  assert.equal(selectedRow(listGroups({ rows: [] }, 'net'), '__untagged__'), null);
});

test('combination colours: stable by key, a collision moves on, the empty set has none', () => {
  // Find two keys that hash to the same slot.
  const slot = (k) => fnv1a(k) % SP_COMBO_PALETTE.length;
  const first = 'Level';
  let second = '';
  for (let i = 0; !second; i += 1) if (slot(`Key ${i}`) === slot(first)) second = `Key ${i}`;
  const colors = comboColors([
    { key: first, names: [first] }, { key: second, names: [second] }, { key: '', names: [] },
  ]);
  assert.equal(colors.get(first), SP_COMBO_PALETTE[slot(first)], 'the most traded keeps its slot');
  assert.equal(colors.get(second), SP_COMBO_PALETTE[(slot(first) + 1) % SP_COMBO_PALETTE.length]);
  assert.equal(colors.get(''), null);
  assert.equal(fnv1a(''), 2166136261);
  assert.equal(fnv1a('a'), 0xe40c292c);
});

test('compare highlights: the smallest loss, "No losses" as the best factor, nothing with one value', () => {
  const rows = [
    { trades: 3, net: 250, winRate: 67, profitFactor: 3.5, avgLoss: -100, worst: -100, avgR: null, cleanPercent: 50 },
    { trades: 2, net: -120, winRate: 0, profitFactor: 0, avgLoss: -60, worst: -80, avgR: null, cleanPercent: null },
    { trades: 1, net: 30, winRate: 100, profitFactor: null, noLosses: true, avgLoss: null, worst: 30, avgR: 1.2, cleanPercent: 100 },
  ];
  const best = Object.fromEntries(compareFigures(rows).map((r) => [r.label, [...r.best]]));
  assert.deepEqual(best, {
    Trades: [], 'Net P&L': [0], 'Win rate': [2], 'Profit factor': [2], Expectancy: [], 'Average win': [], 'Average loss': [1],
    'Average R': [], 'Best trade': [], 'Worst trade': [2], 'All confluences present': [], 'Trades without mistakes': [2],
  });
});

test('suggestions: the setup\'s own first, repeats without case once', () => {
  const cases = [
    [' Breakout ', ['Key level break', 'Volume spike', 'Retest holds', 'With the trend', 'HTF bias aligned', 'Liquidity sweep', 'FVG', 'OB retest', 'Session timing', 'Trendline break']],
    ['REVERSAL', ['Liquidity sweep', 'Divergence', 'Key level', 'Change of structure', 'HTF bias aligned', 'FVG', 'OB retest', 'Session timing', 'Trendline break']],
    ['Scalp', ['HTF bias aligned', 'Liquidity sweep', 'FVG', 'OB retest', 'Session timing', 'Trendline break']],
  ];
  for (const [name, want] of cases) assert.deepEqual(confluenceSuggestions(name), want, name);
});

test('name checks: empty, a clash in another case, the edited strategy\'s own name', () => {
  const stored = [{ name: 'Breakout' }, { name: 'Opening Range' }];
  const cases = [
    ['   ', null, 'Give the strategy a name to continue.'],
    ['  breakout ', null, 'A strategy called “Breakout” already exists.'],
    ['OPENING RANGE', 'Breakout', 'A strategy called “Opening Range” already exists.'],
    ['breakout', 'Breakout', ''],
    ['Reversal', null, ''],
  ];
  for (const [name, original, want] of cases) assert.equal(strategyNameProblem(name, original, stored), want, `${name} / ${original}`);
});

test('conditions: trimmed, empty and repeats refused, moves keep the rest in order', () => {
  const cases = [
    [['A'], '  B  ', ['A', 'B']],
    [['Level'], ' level ', null],
    [['A'], '   ', null],
    [[], 'x', ['x']],
  ];
  for (const [list, text, want] of cases) assert.deepEqual(withCondition(list, text), want, JSON.stringify(text));
  assert.deepEqual(moveItem(['a', 'b', 'c'], 2, 0), ['c', 'a', 'b']);
  assert.deepEqual(moveItem(['a', 'b', 'c'], 0, 5), ['a', 'b', 'c']);
});

test('stored colours are used only when they are colours', () => {
  const cases = [
    ['#30d158', '#30d158'], ['#ABC', '#ABC'], ['#abcd', '#abcd'], ['#30d158ff', '#30d158ff'], ['', ''], ['red', ''], ['#12', ''],
    ['#30d158;background:url(x)', ''], ['"><img src=x>', ''], [' #30d158', ''], [null, ''], [42, ''],
  ];
  for (const [stored, want] of cases) assert.equal(strategyColor(stored), want, String(stored));
});

test('count-up texts keep sign, symbol, separators and decimals', () => {
  const cases = [
    ['+$1,234', 0, '+$0'], ['+$1,234', 0.5, '+$617'], ['+$1,234', 1, '+$1,234'], ['3.50', 0.5, '1.75'], ['-$20', 0.5, '-$10'],
    ['No losses', 0.5, 'No losses'], ['$0', 0.5, '$0'], ['67%', 0.5, '34%'], ['+$12,345.67', 0.1, '+$1,234.57'],
  ];
  for (const [text, f, want] of cases) assert.equal(countUpText(text, f), want, `${text} at ${f}`);
});

test('long lines are thinned to the width keeping every bucket\'s extremes', () => {
  const short = [1, 2, 3];
  assert.deepEqual(thinIndices(short, 100), [0, 1, 2]);
  const values = Array.from({ length: 50000 }, (_, i) => Math.sin(i / 50) * 100 + (i === 31337 ? 5000 : 0) - (i === 777 ? 5000 : 0));
  const kept = thinIndices(values, 400);
  assert.ok(kept.length <= 400 * 4, String(kept.length));
  assert.ok(kept.includes(31337) && kept.includes(777), 'the spike and the dip stay');
  assert.equal(kept[0], 0);
  assert.equal(kept.at(-1), values.length - 1);
  assert.deepEqual(kept, [...kept].sort((a, b) => a - b));
});
