// Extension hooks run in the order written in HOOK_ORDER, whatever order they were added in; a hook not
// listed there, a second one of the same name, or a page defined twice is refused.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { HOOK_ORDER, addHook, definePage, pageDefinition, runHooks, runHooksInTurn } from '../../frontend/core/registry.js';

test('hooks run in their listed order, not in the order they were added', async () => {
  // Tests add to the real lists: append two names to a point for this test only.
  const order = /** @type {string[]} */ (HOOK_ORDER.layoutChanged);
  order.push('test-first', 'test-second');
  const seen = [];
  addHook('layoutChanged', 'test-second', (x) => seen.push(['second', x]));
  addHook('layoutChanged', 'test-first', (x) => seen.push(['first', x]));
  runHooks('layoutChanged', 1);
  assert.deepEqual(seen, [['first', 1], ['second', 1]]);

  HOOK_ORDER.snapshotRefreshed.push('test-slow', 'test-after');
  const turns = [];
  addHook('snapshotRefreshed', 'test-after', () => turns.push('after'));
  addHook('snapshotRefreshed', 'test-slow', async () => { await new Promise((r) => setTimeout(r, 20)); turns.push('slow'); });
  await runHooksInTurn('snapshotRefreshed');
  assert.deepEqual(turns, ['slow', 'after']);
});

test('unlisted, repeated and unknown hooks and repeated pages are refused', () => {
  const cases = [
    [() => addHook('afterRender', 'not-listed', () => {}), /Hook not-listed is not listed for afterRender/],
    [() => addHook('nowhere', 'x', () => {}), /No extension point named nowhere/],
    [() => runHooks('nowhere'), /No extension point named nowhere/],
  ];
  for (const [fn, message] of cases) assert.throws(fn, message);
  addHook('afterRender', 'restore-focus', () => {});
  assert.throws(() => addHook('afterRender', 'restore-focus', () => {}), /Hook restore-focus of afterRender is added twice/);
  definePage('unit-page', { title: 'Unit', draw() {} });
  assert.throws(() => definePage('unit-page', { title: 'Again', draw() {} }), /Page unit-page is defined twice/);
  assert.equal(pageDefinition('unit-page').title, 'Unit');
  assert.equal(pageDefinition('missing'), null);
});
