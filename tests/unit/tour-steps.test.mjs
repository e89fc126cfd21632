// The guide engine's pure rules: where the tooltip goes, how far the page scrolls to a box, the glide's
// timing and easing, chapters in their stored shape, and a step function that throws.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  attempt, boundingBox, counterText, easeInOut, flattenChapters, glideMs, scrollDistance, tooltipPlacement,
} from '../../frontend/tour/steps.js';

const box = (left, top, right, bottom) => ({ left, top, right, bottom });

test('the tooltip goes below, above or beside the box and stays inside the window and dialog', () => {
  const view = { width: 1200, height: 800, tipWidth: 364 };
  const cases = [
    ['room below', box(100, 100, 300, 140), view, { top: 154, bottom: null, left: 100 }],
    ['no room below: above', box(100, 600, 300, 640), view, { top: null, bottom: 214, left: 100 }],
    ['neither: beside on the right', box(100, 100, 300, 700), view, { top: 100, bottom: null, left: 314 }],
    ['beside on the left when the right has no room', box(900, 100, 1000, 700), view, { top: 100, bottom: null, left: 506 }],
    ['beside: top kept at least 16', box(500, 5, 600, 790), view, { top: 16, bottom: null, left: 614 }],
    ['left edge kept 16 inside', box(-50, 100, 20, 140), view, { top: 154, bottom: null, left: 16 }],
    ['right edge kept 16 inside', box(1100, 100, 1180, 140), view, { top: 154, bottom: null, left: 1200 - 364 - 16 }],
    ['inside a dialog', box(300, 100, 400, 140), { ...view, bounds: { left: 400, right: 900 } }, { top: 154, bottom: null, left: 416 }],
    ['a window without a size counts as 1200 × 800', box(100, 600, 300, 640), {}, { top: null, bottom: 214, left: 100 }],
  ];
  for (const [name, b, v, expected] of cases) assert.deepEqual(tooltipPlacement(b, v), expected, name);
});

test('scrolling brings a box into view, as little as it may', () => {
  const view = { top: 0, bottom: 800, scrollTop: 500, maxScroll: 2000 };
  const cases = [
    ['already 16 px inside', box(0, 20, 10, 700), view, 0],
    ['below: centred', box(0, 1000, 10, 1100), view, 650],
    ['above: centred', box(0, -300, 10, -200), { ...view, scrollTop: 1000 }, -650],
    ['tall box whose top shows well above the bottom', box(0, 100, 10, 2000), view, 0],
    ['tall box starting below: top 16 px under the view top', box(0, 900, 10, 2900), view, 884],
    ['clamped to what is left below', box(0, 3000, 10, 3100), view, 1500],
    ['clamped at the top', box(0, -900, 10, -800), { ...view, scrollTop: 100 }, -100],
    ['inner scroller with its own top', box(0, 150, 10, 190), { top: 200, bottom: 600, scrollTop: 300, maxScroll: 900 }, -230],
  ];
  for (const [name, b, v, expected] of cases) assert.equal(scrollDistance(b, v), expected, name);
});

test('the glide lasts longer with scrolling and after a chapter\'s first step', () => {
  assert.equal(glideMs(0, false), 380);
  assert.equal(glideMs(0, true), 380 * 1.7);
  assert.equal(glideMs(100, false), 450, 'short scrolls take the least');
  assert.equal(glideMs(1000, false), 700);
  assert.equal(glideMs(-5000, false), 900, 'either direction, at most 900');
  assert.deepEqual([0, 0.25, 0.5, 0.75, 1].map(easeInOut), [0, 0.0625, 0.5, 0.9375, 1]);
});

test('chapters, counters and boxes', () => {
  const step = { title: 'A' };
  assert.deepEqual(flattenChapters({ name: 'One', steps: [step, null, 3] }), [{ name: 'One', steps: [step] }]);
  assert.deepEqual(flattenChapters([null, { steps: 'x' }]), [{ name: '', steps: [] }]);
  assert.equal(counterText('Trades', 0, 1), 'Trades', 'one step shows no 1/1');
  assert.equal(counterText('Trades', 2, 11), 'Trades · 3/11');
  assert.deepEqual(boundingBox([box(10, 20, 30, 40), box(5, 25, 25, 60)]), box(5, 20, 30, 60));
  assert.equal(boundingBox([]), null);
});

test('a step function that throws fails the step, not the guide', () => {
  const quiet = console.error;
  console.error = () => {};
  try {
    assert.deepEqual(attempt(() => { throw new Error('gone'); }), { ok: false, value: undefined });
  } finally {
    console.error = quiet;
  }
  assert.deepEqual(attempt((a, b) => a + b, 2, 3), { ok: true, value: 5 });
  assert.deepEqual(attempt(undefined), { ok: true, value: undefined });
});
