// The dashboard's view filter as data: stored values repaired, the `filter` argument, the strategy
// summary, the custom range's first window, the no-match sentence and the typed starting balance.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  customWindow, filterArgOf, noMatchSentence, normalizeFilter, startingBalanceOf, strategySummaryOf,
} from '../../frontend/pages/dashboard/filter-model.js';

describe('stored filters', () => {
  const cases = [
    ['not an object', 'all time', { range: 'all', start: '', end: '', strategies: [] }],
    ['a list', [1, 2], { range: 'all', start: '', end: '', strategies: [] }],
    ['unknown range, start not a text', { range: 'year', start: 20240101, end: '2024-02-01' }, { range: 'all', start: '', end: '2024-02-01', strategies: [] }],
    ['the three-month key kept', { range: '3m' }, { range: '3m', start: '', end: '', strategies: [] }],
    ['strategies not a list', { range: 'week', strategies: 'ORB' }, { range: 'week', start: '', end: '', strategies: [] }],
    ['blanks and repeats dropped, spaces kept', { strategies: ['ORB', ' ', 'ORB', ' ORB', 7, null, ''] },
      { range: 'all', start: '', end: '', strategies: ['ORB', ' ORB'] }],
  ];
  for (const [name, stored, expected] of cases) {
    test(name, () => assert.deepEqual(normalizeFilter(stored), expected));
  }
});

describe('filterArg', () => {
  const cases = [
    ['all time', { range: 'all', start: '2024-01-01', end: '2024-01-31', strategies: [] }, { range: 'all', start: null, end: null, strategies: [] }],
    ['dates only for custom', { range: 'week', start: '2024-01-01', end: '2024-01-31', strategies: ['A'] }, { range: 'week', start: null, end: null, strategies: ['A'] }],
    ['custom with both dates', { range: 'custom', start: '2024-01-01', end: '2024-01-31', strategies: [] }, { range: 'custom', start: '2024-01-01', end: '2024-01-31', strategies: [] }],
    ['custom with an empty end', { range: 'custom', start: '2024-01-01', end: '', strategies: [] }, { range: 'custom', start: '2024-01-01', end: null, strategies: [] }],
    ['three months travels as 3m', { range: '3m', start: '', end: '', strategies: [] }, { range: '3m', start: null, end: null, strategies: [] }],
  ];
  for (const [name, f, expected] of cases) {
    test(name, () => {
      const arg = filterArgOf(f);
      assert.deepEqual(arg, expected);
      assert.deepEqual(Object.keys(arg), ['range', 'start', 'end', 'strategies']);
      assert.notEqual(arg.strategies, f.strategies, 'the list is a copy');
    });
  }
});

test('strategy summaries', () => {
  assert.equal(strategySummaryOf([]), 'All strategies');
  assert.equal(strategySummaryOf(['ORB', '__untagged__']), 'ORB or Untagged');
  assert.equal(strategySummaryOf(['ORB', 'none'], 'none'), 'ORB or Untagged');
  assert.equal(strategySummaryOf(['A', 'B', 'C']), '3 strategies');
});

test('the custom range opens on the 30 days ending today', () => {
  assert.deepEqual(customWindow('2023-03-15'), { start: '2023-02-14', end: '2023-03-15' });
  assert.deepEqual(customWindow('2024-03-15'), { start: '2024-02-15', end: '2024-03-15' });
  assert.deepEqual(customWindow(null, new Date(2023, 0, 10, 23, 30)), { start: '2022-12-12', end: '2023-01-10' });
});

test('the sentence of an account whose trades do not match', () => {
  const base = { account: 'Main', accountTrades: 12, label: 'Week of Mar 11' };
  assert.equal(noMatchSentence({ ...base, filter: normalizeFilter({ range: 'week', strategies: ['ORB'] }) }),
    'Main has 12 trades, but none in Week of Mar 11 and tagged ORB.');
  assert.equal(noMatchSentence({ ...base, accountTrades: 1, filter: normalizeFilter({ strategies: ['A', 'B', 'C'] }) }),
    'Main has 1 trade, but none tagged 3 strategies.');
  assert.equal(noMatchSentence({ ...base, filter: normalizeFilter({ range: 'day' }) }), 'Main has 12 trades, but none in Week of Mar 11.');
});

test('a typed starting balance is read whole', () => {
  const cases = [['-500', null], ['1,5', null], ['2e4', null], ['abc', null], ['', null], ['0', null], ['10000000000000', null],
    ['50,000', 50000], ['$2,500.50', 2500.5], ['9999999999999', 9999999999999]];
  for (const [text, expected] of cases) assert.equal(startingBalanceOf(text), expected, JSON.stringify(text));
});
