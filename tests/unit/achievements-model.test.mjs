// The Achievements tab's rules: progress texts and accessible names, filters, unlocks newest first, the
// activity strip's fitting, shades and month labels, its summary and a habit's track fill.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  achPasses, achProgressText, achTileLabel, achUnlocks, activityStrip, activitySummary, fitWeeks, habitTrackFill, weekdayIndex,
} from '../../frontend/pages/achievements/model.js';

const date = (d) => `on ${d}`;
const tiers = (b, s, g) => [
  { tier: 'bronze', id: 'h-bronze', target: 25, unlocked: b, xp: 25 },
  { tier: 'silver', id: 'h-silver', target: 100, unlocked: s, xp: 50 },
  { tier: 'gold', id: 'h-gold', target: 250, unlocked: g, xp: 100 },
];
const HABIT = (current, b = null, s = null, g = null) => ({ id: 'h', title: 'Habit', tiers: tiers(b, s, g), tier: g ? 'gold' : s ? 'silver' : b ? 'bronze' : null, progress: { current, target: 100 } });
const SINGLE = (current, unlocked = null) => ({ id: 's', title: 'Single', tiers: [], tier: null, unlocked, progress: { current, target: 1 }, reward: 20 });

test('progress texts, names and filters', () => {
  const cases = [
    ['habit on its way to silver', HABIT(74, '2024-01-02'), 'Silver · 74 / 100', 'Habit, Bronze. Silver · 74 / 100', [true, true, true]],
    ['habit complete', HABIT(300, 'a', 'b', 'c'), 'Gold · complete', 'Habit, Gold. Gold · complete', [true, true, false]],
    ['habit not started', HABIT(0), 'Bronze · 0 / 25', 'Habit, locked. Bronze · 0 / 25', [true, false, false]],
    ['single unlocked', SINGLE(1, '2024-03-04'), 'Unlocked on 2024-03-04', 'Single, unlocked. Unlocked on 2024-03-04', [true, true, false]],
    ['single at 0 of 1', SINGLE(0), '0 / 1', 'Single, locked. 0 / 1', [true, false, false]],
    ['no progress at all', { id: 'x', title: 'X', tiers: [] }, '0 / 1', 'X, locked. 0 / 1', [true, false, false]],
  ];
  for (const [name, a, text, label, passes] of cases) {
    assert.equal(achProgressText(a, date), text, name);
    assert.equal(achTileLabel(a, date), label, name);
    assert.deepEqual(['all', 'unlocked', 'progress'].map((f) => achPasses(a, f)), passes, name);
  }
});

test('unlocks run newest first, ties by id, with each unlock\'s XP', () => {
  const list = [HABIT(120, '2024-02-01', '2024-03-01'), { ...SINGLE(1, '2024-03-01'), id: 'a-single' }];
  assert.deepEqual(achUnlocks(list).map((u) => [u.id, u.date, u.xp]),
    [['a-single', '2024-03-01', 20], ['h-silver', '2024-03-01', 50], ['h-bronze', '2024-02-01', 25]]);
});

test('the strip starts on a Monday, fits 26 to 52 weeks and shades by quartiles', () => {
  assert.deepEqual([fitWeeks(0), fitWeeks(400), fitWeeks(600), fitWeeks(2000), fitWeeks(NaN)], [26, 26, 35, 52, 26]);
  // 2024-03-06 is a Wednesday.
  assert.equal(weekdayIndex('2024-03-06'), 2);
  const one = activityStrip([{ date: '2024-03-06', xp: 10 }], 26);
  assert.deepEqual([one.columns, one.first, one.cells.map((c) => c.shade)], [1, 2, [4]]);
  const days = [];
  for (let i = 0; i < 364; i += 1) {
    const d = new Date(Date.UTC(2024, 0, 1 + i));
    days.push({ date: d.toISOString().slice(0, 10), xp: i % 7 === 0 ? 0 : (i % 4) * 10 + 10 });
  }
  const strip = activityStrip(days, 26);
  assert.equal(weekdayIndex(strip.cells[0].date), 0, 'starts on a Monday');
  assert.equal(strip.cells.at(-1).date, days.at(-1).date);
  assert.equal(strip.cells.length, 25 * 7 + weekdayIndex(days.at(-1).date) + 1);
  assert.equal(strip.columns, 26);
  // XP 10, 20, 30, 40 spread evenly: quartiles 20, 30, 40.
  const shadeOf = (xp) => strip.cells.find((c) => c.xp === xp).shade;
  assert.deepEqual([shadeOf(0), shadeOf(10), shadeOf(20), shadeOf(30), shadeOf(40)], [0, 1, 2, 3, 4]);
  assert.deepEqual(strip.months.map((m) => m.label).slice(0, 3), ['Jul', 'Aug', 'Sep']);
  assert.ok(strip.months.every((m) => m.column < strip.columns - 1 || m === strip.months[0]), 'no label over the last column');
  assert.equal(activityStrip([], 26), null);
});

test('the summary and a habit\'s track', () => {
  assert.equal(activitySummary([]), 'XP in the last 6 months: 0');
  assert.equal(activitySummary([{ date: '2024-03-05', xp: 700 }, { date: '2024-03-06', xp: 800 }, { date: '2024-03-12', xp: 800 }]),
    'XP in the last 6 months: 2,300 · Most active: Tuesdays');
  assert.equal(habitTrackFill(HABIT(0)), 0);
  assert.equal(habitTrackFill(HABIT(25, 'a')), 1 / 3);
  assert.ok(Math.abs(habitTrackFill(HABIT(62.5, 'a')) - (1 / 3 + 0.5 / 3)) < 1e-9);
  assert.equal(habitTrackFill(HABIT(999, 'a', 'b', 'c')), 1);
});

test('XP breakdown lines from sets of fresh events', async () => {
  const { xpLines, xpGained } = await import('../../frontend/pages/achievements/model.js');
  const ev = (kind, xp, label = '') => ({ kind, xp, label });
  const cases = [
    ['nothing', [], []],
    ['one trade', [ev('trade', 5)], [['1 trade journalled', 5]]],
    ['trades and days', [ev('trade', 5), ev('trade', 5), ev('day', 10), ev('day', 10)], [['2 trades journalled', 10], ['2 full days', 20]]],
    ['one day', [ev('day', 10)], [['Full day', 10]]],
    ['recaps by their label before the colon', [ev('recap', 30, 'Weekly recap: 2024-W10'), ev('recap', 50, 'Monthly recap')], [['Weekly recap', 30], ['Monthly recap', 50]]],
    ['one medal by its label', [ev('achievement', 20, 'First Import')], [['First Import', 20]]],
    ['medals as one line, bonus last', [ev('bonus', 50, 'Getting started bonus'), ev('achievement', 20, 'A'), ev('achievement', 25, 'B')],
      [['2 medals', 45], ['Getting started bonus', 50]]],
    ['an unknown kind is left out', [ev('goal', 5), ev('trade', 5)], [['1 trade journalled', 5]]],
  ];
  for (const [name, fresh, want] of cases) assert.deepEqual(xpLines(fresh).map((l) => [l.label, l.xp]), want, name);
  assert.equal(xpGained([ev('goal', 5), ev('trade', 5), { kind: 'day' }]), 10);
});
