// The strategies widget's hidden strategies: the one "Untagged" of both lists, and bad stored values.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { allStrategyNames, hiddenStrategyList, overviewPfText, strategyView, visibleStrategies, withStrategyVisible } from '../../frontend/widgets/strategies-model.js';

const reply = {
  strategyDetails: [{ name: 'Breakout' }, { name: 'Untagged' }, { name: 'Fade "the" \\open' }],
  strategyOverview: [{ name: 'Breakout' }, { name: '(untagged)' }, { name: 'Fade "the" \\open' }],
};

test('trades without a strategy are one "Untagged" in the list, and either stored name hides both rows', () => {
  assert.deepEqual(allStrategyNames(reply), ['Breakout', 'Untagged', 'Fade "the" \\open']);
  for (const stored of [['Untagged'], ['(untagged)']]) {
    const shown = visibleStrategies(reply, stored);
    assert.deepEqual([shown.details.map((r) => r.name), shown.overview.map((r) => r.name)],
      [['Breakout', 'Fade "the" \\open'], ['Breakout', 'Fade "the" \\open']], String(stored));
  }
  assert.deepEqual(withStrategyVisible(['(untagged)', 'Breakout'], 'Untagged', true), ['Breakout']);
  assert.deepEqual(withStrategyVisible([], '(untagged)', false), ['Untagged']);
  assert.equal(visibleStrategies(reply, ['Breakout', 'Untagged', 'Fade "the" \\open']).allHidden, true);
});

test('stored values that are not a list or not a view read as their defaults', () => {
  const cases = [['Breakout', []], [null, []], [{ a: 1 }, []], [['A', 3, null, 'B'], ['A', 'B']]];
  for (const [stored, want] of cases) assert.deepEqual(hiddenStrategyList(stored), want, JSON.stringify(stored));
  assert.deepEqual(['minimal', 'detailed', 'compact', undefined].map(strategyView), ['minimal', 'detailed', 'detailed', 'detailed']);
});

test('the minimal list says "—" for a profit factor without gross win or loss, as the card does', () => {
  const cases = [
    [{ pf: 0, gw: 0, gl: 0 }, '—'],
    [{ pf: 0 }, '—'],
    [{ pf: 0, gw: 0, gl: 120 }, '0.00'],
    [{ pf: 1.456, gw: 146, gl: 100 }, '1.46'],
    [{ pf: '∞', gw: 80, gl: 0 }, '∞'],
    [{ pf: null }, '—'],
    [{ pf: 'x' }, '—'],
  ];
  for (const [row, want] of cases) assert.equal(overviewPfText(row), want, JSON.stringify(row));
});
