// The celebration queue under a fake clock: groups of three, finale-shown unlocks skipped, waiting 600 ms
// behind a dialog and 800 ms behind a tour, a level once per device.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createCelebrations } from '../../frontend/pages/showcase/celebration-queue.js';

function harness({ finale = [], stored = null } = {}) {
  const timers = [];
  // What the queue defers runs once the test's current step is done (`settle`, or the clock moving).
  const deferred = [];
  const settle = () => { while (deferred.length) deferred.shift()(); };
  const state = { now: 0, dialog: false, tour: false, level: stored, seen: [], shown: [], close: null };
  const env = {
    known: (id) => !id.startsWith('bogus'),
    markSeen: (ids) => state.seen.push(ids),
    show: (item, done) => { state.shown.push({ at: state.now, item }); state.close = done; },
    dialogOpen: () => state.dialog,
    tourRunning: () => state.tour,
    shownInFinale: (id) => finale.includes(id),
    storedLevel: () => state.level,
    storeLevel: (n) => { state.level = n; },
    setTimeout: (fn, ms) => { const t = { at: state.now + ms, fn }; timers.push(t); return t; },
    clearTimeout: (t) => { const i = timers.indexOf(t); if (i >= 0) timers.splice(i, 1); },
    defer: (fn) => deferred.push(fn),
  };
  const advance = (ms) => {
    settle();
    const end = state.now + ms;
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      if (!timers.length || timers[0].at > end) break;
      const t = timers.shift();
      state.now = t.at;
      t.fn();
    }
    state.now = end;
  };
  const close = () => { const done = state.close; state.close = null; done(); };
  return { q: createCelebrations(env), state, advance, close, settle };
}

const label = (item) => (item.kind === 'group' ? `group:${item.ids.join(',')}` : item.kind === 'level' ? `level:${item.level}` : `unlock:${item.id}`);

test('unlocks: groups of three, pairs one by one, each marked seen once and celebrated once', () => {
  const cases = [
    ['three make a group', [['a', 'b', 'c']], [], ['group:a,b,c']],
    ['two show in turn', [['a', 'b']], [], ['unlock:a', 'unlock:b']],
    ['unknown ids and repeats are dropped', [['a', 'bogus-x'], ['a']], [], ['unlock:a']],
    ['a finale-shown unlock is skipped', [['a', 'b']], ['a'], ['unlock:b']],
    ['a group shown by the finale is dropped', [['a', 'b', 'c']], ['a', 'b', 'c'], []],
    ['a group left with two becomes two cards', [['a', 'b', 'c']], ['b'], ['unlock:a', 'unlock:c']],
  ];
  for (const [name, calls, finale, want] of cases) {
    const { q, state, advance, close } = harness({ finale });
    for (const ids of calls) q.celebrate(ids);
    for (let i = 0; i < 6 && state.close; i += 1) { close(); advance(120); }
    assert.deepEqual(state.shown.map((s) => label(s.item)), want, name);
    assert.deepEqual(state.seen.flat(), [...new Set(calls.flat().filter((id) => !id.startsWith('bogus')))], name);
  }
});

test('a celebration waits 600 ms behind a dialog and 800 ms behind a tour; the next follows 120 ms after a close', () => {
  const { q, state, advance, close } = harness();
  state.dialog = true;
  q.celebrate(['a', 'b']);
  assert.equal(state.shown.length, 0);
  advance(599);
  assert.equal(state.shown.length, 0);
  state.dialog = false;
  state.tour = true;
  advance(1);
  assert.equal(state.shown.length, 0, 'the tour holds it now');
  state.tour = false;
  advance(799);
  assert.equal(state.shown.length, 0);
  advance(1);
  assert.deepEqual(state.shown.map((s) => [s.at, label(s.item)]), [[1400, 'unlock:a']]);
  close();
  advance(119);
  assert.equal(state.shown.length, 1);
  advance(1);
  assert.deepEqual(state.shown.map((s) => [s.at, label(s.item)]), [[1400, 'unlock:a'], [1520, 'unlock:b']]);
});

test('levels: the first is stored silently, a higher one shown once and stored', () => {
  const { q, state, advance, close, settle } = harness();
  q.noteLevel({ level: 3 });
  assert.deepEqual([state.level, state.shown.length], [3, 0]);
  q.noteLevel({ level: 3 });
  q.noteLevel({ level: 2 });
  q.noteLevel({}); // a level without a number
  assert.equal(state.shown.length, 0);
  state.dialog = true;
  q.noteLevel({ level: 4 });
  q.noteLevel({ level: 4 });
  settle();
  q.noteLevel({ level: 4 });
  settle();
  assert.equal(q.queue.length, 1, 'queued once');
  state.dialog = false;
  advance(600);
  assert.deepEqual(state.shown.map((s) => label(s.item)), ['level:4']);
  assert.equal(state.level, 4);
  close();
  advance(120);
  q.noteLevel({ level: 4 });
  assert.equal(state.shown.length, 1, 'a level is celebrated once');
  // A level item at or below the stored level is skipped when its turn comes.
  const other = harness({ stored: 5 });
  other.q.noteLevel({ level: 6 });
  other.settle();
  other.state.level = 7;
  other.close();
  other.advance(120);
  assert.deepEqual(other.state.shown.map((s) => label(s.item)), ['level:6']);
});

test('a level handed over with unlocks waits behind them, and an unlock card that celebrated it leaves no level card', () => {
  const cases = [
    // [name, the level handed over before or after the unlocks, the first card's scene shows the level up, cards]
    ['level first, celebrated by the card', 'before', true, ['unlock:a', 'unlock:b']],
    ['level after, celebrated by the card', 'after', true, ['unlock:a', 'unlock:b']],
    ['a group, celebrated by the card', 'before', true, ['group:a,b,c']],
    ['level first, not in the card\'s scene', 'before', false, ['unlock:a', 'unlock:b', 'level:2']],
  ];
  for (const [name, when, celebrated, want] of cases) {
    const { q, state, advance, close } = harness({ stored: 1 });
    const ids = want[0].startsWith('group') ? ['a', 'b', 'c'] : ['a', 'b'];
    if (when === 'before') q.noteLevel({ level: 2 });
    q.celebrate(ids);
    if (when === 'after') q.noteLevel({ level: 2 });
    advance(0);
    // The first card's XP scene shows the level up and records it, as the page's scene does.
    if (celebrated) q.markLevelSeen(2);
    for (let i = 0; i < 6 && state.close; i += 1) { close(); advance(120); }
    assert.deepEqual(state.shown.map((s) => label(s.item)), want, name);
    assert.equal(state.level, 2, name);
  }
});
