// Counting figures: the easing of the count and the text at a share of it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { countText, revealEase } from '../../frontend/pages/dashboard/count-up.js';

test('a figure counts its first number with its own decimals, the text around it kept', () => {
  const cases = [
    ['−$1,234.56', 0, '−$0.00'],
    ['−$1,234.56', 1, '−$1,234.56'],
    ['-$1,234.56', 0.5, '-$617.28'],
    ['+$12,480', 0.25, '+$3,120'],
    ['62.1%', 0, '0.0%'],
    ['1 trade · 2 days', 1, '1 trade · 2 days'],
    ['—', 0.5, null],
  ];
  for (const [text, share, want] of cases) assert.equal(countText(text, share), want, `${text} at ${share}`);
});

test('the reveal easing starts at 0, ends at 1 and rises', () => {
  assert.equal(revealEase(0), 0);
  assert.equal(revealEase(1), 1);
  assert.equal(revealEase(-0.2), 0);
  let last = 0;
  for (let t = 0.1; t < 1; t += 0.1) {
    const y = revealEase(t);
    assert.ok(y > last, `rises at ${t.toFixed(1)}`);
    last = y;
  }
  assert.ok(Math.abs(revealEase(0.5) - 0.922) < 0.005, 'fast at first, as the curve is');
});
