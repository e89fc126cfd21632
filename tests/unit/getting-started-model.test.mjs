// The getting-started checklist's rules: which steps show and are done (from the "start" achievements
// and the onboarding profile, stored data of any shape), the counts and XP left, Next up and Skip, and
// the dashboard actions recorded once each.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  dashboardComplete, firstName, gsSteps, gsSummary, nextUp, progressLine, recapDayWithTrades, skipFrom, tradingDays, widgetChanges,
  withDashboardPart,
} from '../../frontend/pages/getting-started/model.js';

const IDS = ['first-import', 'make-it-yours', 'first-strategy', 'goal-setter', 'mistake-tags', 'first-entry', 'day-one', 'first-card'];
const achievements = (doneIds = []) => [
  ...IDS.map((id) => ({ id, group: 'start', unlocked: doneIds.includes(id) ? '2026-01-15' : null })),
  { id: 'sniper', group: 'trades', unlocked: '2026-01-01' },
];

test('steps shown, their counts and the line of what is left', () => {
  const skipped = { status: 'skipped' };
  const cases = [
    ['setup skipped, nothing done', achievements(), skipped, 9, '9 steps left · 210 XP to earn', 'account-setup'],
    ['setup finished', achievements(), { status: 'done', setup: 'done' }, 8, '8 steps left · 210 XP to earn', 'first-import'],
    ['skipped, then finished later', achievements(), { status: 'skipped', setup: 'done' }, 8, '8 steps left · 210 XP to earn', 'first-import'],
    ['no status yet counts as done', achievements(), {}, 8, '8 steps left · 210 XP to earn', 'first-import'],
    ['one step open', achievements(IDS.slice(1)), {}, 8, '1 step left · 70 XP to earn', 'first-import'],
    ['only account setup open', achievements(IDS), skipped, 9, '1 step left · 50 XP to earn', 'account-setup'],
    ['all done', achievements(IDS), { status: 'done' }, 8, 'Every first step done. Your journal is set up.', null],
  ];
  for (const [name, list, profile, total, line, next] of cases) {
    const steps = gsSteps(list, profile);
    assert.equal(steps.length, total, name);
    assert.equal(progressLine(steps), line, name);
    assert.equal(nextUp(steps, null)?.id ?? null, next, name);
  }
  assert.deepEqual(gsSummary(gsSteps(achievements(['first-import', 'day-one']), {})), { done: 2, total: 8, open: 6, xpLeft: 170, percent: 25 });
});

test('stored data of the wrong shape never throws and shows no steps or no setup step', () => {
  for (const list of [null, undefined, 'x', {}, []]) assert.deepEqual(gsSteps(list, {}), [], String(list));
  for (const profile of [null, 'skipped', 7, [], { status: 3 }]) assert.equal(gsSteps(achievements(), profile).length, 8, JSON.stringify(profile));
  assert.equal(gsSteps([null, 4, { group: 'start' }, ...achievements()], {}).length, 8);
});

test('picking and skipping', () => {
  const steps = gsSteps(achievements(['make-it-yours']), {});
  assert.equal(nextUp(steps, 'goal-setter').id, 'goal-setter', 'a picked open step is Next up');
  assert.equal(nextUp(steps, 'make-it-yours').id, 'first-import', 'a picked done step is not');
  assert.equal(skipFrom(steps, 'first-import').id, 'first-strategy', 'skip passes over done steps');
  assert.equal(skipFrom(steps, 'first-card').id, 'first-import', 'after the last open step, the first');
  const one = gsSteps(achievements(IDS.slice(1)), {});
  assert.equal(skipFrom(one, 'first-import').id, 'first-import', 'one open step stays');
});

test('dashboard parts are recorded once each; adds and removes come from the widgets before and after', () => {
  const first = withDashboardPart(undefined, 'layout');
  assert.deepEqual(first, { dashboard: { layout: true } });
  assert.equal(withDashboardPart(first, 'layout'), null, 'recorded once');
  const kept = withDashboardPart({ welcomed: '2026-01-15T10:00:00.000Z', dashboard: 'junk' }, 'add');
  assert.deepEqual(kept, { welcomed: '2026-01-15T10:00:00.000Z', dashboard: { add: true } }, 'other members kept');
  let all = {};
  for (const part of ['layout', 'remove', 'add']) all = withDashboardPart(all, part);
  assert.equal(dashboardComplete(all), false);
  assert.equal(dashboardComplete(withDashboardPart(all, 'resize')), true);
  assert.deepEqual(widgetChanges(['a', 'b'], ['b', 'c']), { add: true, remove: true });
  assert.deepEqual(widgetChanges(['a', 'b'], ['b', 'a']), { add: false, remove: false }, 'a move records nothing');
});

test('the first name, the trading days with trades and the day the recap guide opens', () => {
  assert.equal(firstName('  Ada   Lovelace '), 'Ada');
  assert.equal(firstName(42), '');
  assert.equal(firstName('   '), '');
  assert.deepEqual(tradingDays({ '2026-01-16': [{}], '2026-01-15': [{}], '2026-01-17': [], bad: 'x' }), ['2026-01-15', '2026-01-16']);
  assert.deepEqual(tradingDays(null), []);
  const days = ['2026-01-14', '2026-01-15'];
  const cases = [
    ['a day with trades opens as it is', '2026-01-14', days, '2026-01-14'],
    ['an empty day gives way to the latest day with trades', '2026-03-02', days, '2026-01-15'],
    ['an empty day before them too', '2025-12-31', days, '2026-01-15'],
    ['with no day with trades the day asked for', '2026-03-02', [], '2026-03-02'],
  ];
  for (const [name, day, list, want] of cases) assert.equal(recapDayWithTrades(day, list), want, name);
});
