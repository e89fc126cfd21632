// The goal surfaces' arithmetic: sub-lines, tallies, finish levels and the pop-up rule, the Commitment
// explanation, day fills and titles, the Today hero's bar and nudge, week days and keys, milestones,
// name lengths counted as the native side counts them, and device flags of the wrong type.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  charCount, clipLabel, commitmentExplanation, onlyWeekday, dayTitleLines, goalsFinish, focusText, goalPrefs, nudge, pointsPercent, pointsSegments,
  shownGoals, stepFinished, stepMilestones, subLine, tally, weekDayKeys, weekDots, weekKeyOfDay, weightLine, weightOf, weightTotal,
} from '../../frontend/pages/goals/model.js';

const names = (/** @type {string} */ id) => ({ a1: 'Main', a2: 'Prop' })[id] || id;

test('a row says the first sub-line that applies', () => {
  const cases = [
    { name: 'failed wins over a streak', goal: { state: 'failed', custom: true, streak: 4 }, text: 'Failed' },
    { name: 'losing trades', goal: { state: 'notDone', losing: { reviewed: 1, total: 3 } }, text: '1/3' },
    { name: 'one pending account', goal: { state: 'notDone', pending: [{ accountId: 'a1', count: 1 }] }, text: '1 trade from Main to journal' },
    { name: 'two pending accounts', goal: { state: 'notDone', pending: [{ accountId: 'a1', count: 3 }, { accountId: 'a2', count: 2 }] }, text: '3 trades from Main, 2 from Prop to journal' },
    { name: 'custom streak', goal: { state: 'done', custom: true, streak: 5 }, text: '5-week streak' },
    { name: 'a default goal keeps its state text', goal: { state: 'done', custom: false, streak: 5 }, text: 'Done' },
    { name: 'late', goal: { state: 'late' }, text: 'Written late' },
    { name: 'journal without trades', goal: { state: 'notApplicable', kind: 'journal' }, text: 'No trades today' },
  ];
  for (const c of cases) assert.equal(subLine(c.goal, 'week', names).text, c.text, c.name);
});

test('tallies, weights and the weight line', () => {
  assert.deepEqual(tally({ total: 3, done: 1, failed: 2 }), { text: '1/3', failed: 2 });
  assert.deepEqual(tally({ total: 0, done: 0 }), { text: '—', failed: 0 });
  assert.equal(weightOf({}), 2, 'a goal without a weight counts 2');
  assert.equal(weightOf({ weight: 7 }), 2, 'a weight out of range counts 2');
  // On the weekly tab: weights 3 and 2 on, and 1 off, give 5 points.
  const week = [{ enabled: true, weight: 3 }, { enabled: true, weight: 2 }, { enabled: false, weight: 1 }];
  assert.equal(weightLine("This week's weight", weightTotal(week)), "This week's weight: 5 points");
  assert.equal(weightLine("Today's weight", weightTotal([{ enabled: true, weight: 1 }])), "Today's weight: 1 point");
  assert.equal(weightTotal([{ enabled: true }]), 2);
});

test('which goals a list shows', () => {
  const view = (current, weekendOff) => ({
    current, weekendOff,
    goals: [{ id: 'j', kind: 'journal', state: 'notApplicable' }, { id: 'r', kind: 'dailyRecap', state: 'notApplicable' }, { id: 'c', kind: 'custom', state: 'done' }],
  });
  assert.deepEqual(shownGoals(view(true, false)).map((g) => g.id), ['j', 'c'], 'the current journal goal shows without trades');
  assert.deepEqual(shownGoals(view(true, true)).map((g) => g.id), ['c'], 'not on a weekend day off');
  assert.deepEqual(shownGoals(view(false, false)).map((g) => g.id), ['c'], 'not on a past period');
});

test('finish levels', () => {
  const g = (...states) => ({ goals: states.map((state) => ({ state })) });
  const cases = [
    [g('done', 'done'), 'perfect'], [g('done', 'failed'), 'complete'], [g('done', 'late'), 'complete'],
    [g('done', 'notDone'), null], [g('notApplicable'), null], [g(), null], [g('done', 'notApplicable'), 'perfect'],
  ];
  for (const [view, level] of cases) assert.equal(goalsFinish(view), level, JSON.stringify(view));
});

test('a period pops up when the same key changes level, never at start, once per level change', () => {
  const day = (key, ...states) => ({ day: { key, goals: states.map((state) => ({ state })) } });
  let shown = {};
  // Already perfect when the page starts: stored, no pop-up.
  let step = stepFinished(null, day('2026-03-02', 'done', 'done'), shown);
  assert.deepEqual(step.finished, []);
  shown = step.shown;
  // Undo one: the stored finish is forgotten.
  step = stepFinished(day('2026-03-02', 'done', 'done'), day('2026-03-02', 'done', 'notDone'), shown);
  assert.deepEqual(step.shown, {});
  shown = step.shown;
  // Done again: it pops up.
  step = stepFinished(day('2026-03-02', 'done', 'notDone'), day('2026-03-02', 'done', 'done'), shown);
  assert.deepEqual(step.finished, ['daily']);
  assert.equal(step.shown.daily, '2026-03-02|perfect');
  // Failed then done: complete pops, then perfect is a new level.
  step = stepFinished(day('2026-03-03', 'done', 'notDone'), day('2026-03-03', 'done', 'failed'), {});
  assert.deepEqual(step.finished, ['daily']);
  // A new day's first read (another key) never pops.
  step = stepFinished(day('2026-03-03', 'done', 'notDone'), day('2026-03-04', 'done', 'done'), {});
  assert.deepEqual(step.finished, []);
});

test('the Commitment explanation', () => {
  const parts = (...completions) => completions.map((completion, i) => ({ period: ['daily', 'weekly', 'monthly'][i], completion }));
  const cases = [
    { name: 'no score', c: { score: null, parts: parts(null, null, null) }, has: 'Your score starts once you complete or fail a goal, and updates every time you do.' },
    { name: 'one part', c: { score: 80, parts: parts(80, null, null) }, has: 'Only your daily goals have results so far.' },
    { name: 'two parts', c: { score: 85, parts: parts(90, 76, null) }, has: 'Daily goals count most, then weekly.' },
    { name: 'three parts', c: { score: 85, parts: parts(90, 80, 85) }, has: 'Daily goals count most, then weekly, then monthly.' },
    { name: '90 / 70 holds it back', c: { score: 84, parts: parts(90, 70, null) }, has: 'Your weekly goals (70%) are holding it back.' },
    { name: 'today', c: { score: 84, parts: parts(90, 80), today: { points: 3, total: 9 } }, has: 'Today you are at 3 of 9 points; each goal you complete raises the score.' },
  ];
  for (const c of cases) assert.ok(commitmentExplanation(c.c).includes(c.has), `${c.name}: ${commitmentExplanation(c.c).join(' | ')}`);
  assert.ok(!commitmentExplanation({ score: 85, parts: parts(90, 76) }).some((t) => t.includes('holding it back')), '90 / 76 does not hold it back');
  assert.ok(commitmentExplanation({ score: 80, parts: parts(95, 70, 70) }).includes('Your weekly goals (70%) are holding it back.'), 'the first lowest');
});

test('day fills, titles and the Today hero', () => {
  assert.equal(pointsPercent({ points: 4, pointsTotal: 6, done: 1, total: 3 }), 67);
  assert.equal(pointsPercent({ pointsTotal: 0, done: 1, total: 3 }), 33, 'goals without weights fill by goals done');
  assert.equal(pointsPercent({}), 0);
  assert.deepEqual(dayTitleLines({ state: 'none', goals: [] }, 'Mon 2 Mar'), ['Mon 2 Mar: No goals applied']);
  assert.deepEqual(dayTitleLines({ total: 3, done: 1, points: 3, pointsTotal: 7, goals: [{ state: 'done', label: 'A' }, { state: 'failed', label: 'B' }, { state: 'late', label: 'C' }] }, 'Mon 2 Mar'),
    ['Mon 2 Mar: 1 of 3 goals done · 3 / 7 pts', '✓ A', '✗ B', '✗ late: C']);
  // Done goals first, each segment as wide as its weight and filled by the points that cover it.
  const segments = pointsSegments({ points: 3, goals: [{ state: 'notDone', weight: 2 }, { state: 'done', weight: 3 }, { state: 'notApplicable', weight: 3 }] });
  assert.deepEqual(segments.map((s) => [Math.round(s.width), s.fill, s.done]), [[60, 100, true], [40, 0, false]]);
  const cases = [
    [{ pointsTotal: 0, weekendOff: true }, 'Weekend: daily goals are off'], [{ pointsTotal: 0 }, 'No goals apply today'],
    [{ pointsTotal: 9, points: 8, total: 3, done: 2 }, '1 pt to a perfect day'], [{ pointsTotal: 9, points: 3, total: 3, done: 1 }, '6 pts to a perfect day'],
    [{ pointsTotal: 9, points: 9, total: 3, done: 3 }, 'Perfect day'],
  ];
  for (const [day, text] of cases) assert.equal(nudge(day).text, text, text);
});

test('week days and ISO week keys', () => {
  assert.deepEqual(weekDayKeys('2026-01-01'), ['2025-12-29', '2025-12-30', '2025-12-31', '2026-01-01', '2026-01-02', '2026-01-03', '2026-01-04']);
  const keys = [['2026-01-01', '2026-W01'], ['2024-12-30', '2025-W01'], ['2021-01-03', '2020-W53'], ['2026-12-14', '2026-W51'], ['2026-03-29', '2026-W13']];
  for (const [day, key] of keys) assert.equal(weekKeyOfDay(day), key, day);
});

test('the week row follows the trading date, and weekend days show only with a state', () => {
  const todayView = { goals: [{ state: 'done' }, { state: 'notDone' }] };
  const cal = { '2026-03-02': { state: 'complete', goals: [] }, '2026-03-07': { state: 'none' } };
  // Tuesday 3 March: Monday from the calendar, Tuesday from the status, later days to come.
  const dots = weekDots('2026-03-03', todayView, cal);
  assert.deepEqual(dots.map((d) => [d.key.slice(8), d.state]), [['02', 'complete'], ['03', 'partial'], ['04', 'future'], ['05', 'future'], ['06', 'future']]);
  // Saturday with goals adds a sixth dot.
  const saturday = weekDots('2026-03-07', { goals: [{ state: 'notDone' }] }, cal);
  assert.deepEqual(saturday.map((d) => d.key.slice(8)), ['02', '03', '04', '05', '06', '07']);
});

test('the focus line hides when a goal of today carries it', () => {
  const status = (text, label) => ({ dayFocus: { text }, day: { goals: [{ label, state: 'notDone' }] } });
  assert.equal(focusText(status('Wait for the setup', ' wait FOR the setup ')), '');
  assert.equal(focusText(status('Wait for the setup', 'Something else')), 'Wait for the setup');
  assert.equal(focusText({ dayFocus: null }), '');
});

test('streak milestones: toast of the highest newly reached, again after a fall', () => {
  let step = stepMilestones({}, 6, 'd1');
  assert.equal(step.toast, null);
  step = stepMilestones(step.stored, 7, 'd2');
  assert.equal(step.toast, '7-day streak. A full week of daily goals done.');
  step = stepMilestones(step.stored, 8, 'd3');
  assert.equal(step.toast, null, 'once per run');
  step = stepMilestones(step.stored, 0, 'd4');
  assert.deepEqual(step.stored, {});
  step = stepMilestones(step.stored, 30, 'd5');
  assert.equal(step.toast, '30-day streak. A month of daily goals done.', 'the highest newly reached');
});

test('names count characters as the native side does', () => {
  const emoji = '🎯'.repeat(60);
  assert.equal(charCount(emoji), 60);
  assert.equal(clipLabel(emoji + '🎯'), emoji);
  assert.equal(clipLabel('a'.repeat(61)).length, 60);
});

test('device flags of the wrong type fall back to their defaults', () => {
  const cases = [
    { prefs: {}, expect: { goalsCalendarStyle: 'dates', streakMilestones: {}, goalsCompleteShown: {}, goalsCelebrated: {}, perfectDayShown: '' } },
    { prefs: { goalsCalendarStyle: 7, streakMilestones: [1], goalsCompleteShown: 'x', goalsCelebrated: null, perfectDayShown: 5 },
      expect: { goalsCalendarStyle: 'dates', streakMilestones: {}, goalsCompleteShown: {}, goalsCelebrated: {}, perfectDayShown: '' } },
    { prefs: { goalsCalendarStyle: 'dots', streakMilestones: { 7: '2026-01-01', 30: 4 }, goalsCelebrated: { daily: '2026-01-01' } },
      expect: { goalsCalendarStyle: 'dots', streakMilestones: { 7: '2026-01-01' }, goalsCompleteShown: {}, goalsCelebrated: { daily: '2026-01-01' }, perfectDayShown: '' } },
  ];
  for (const c of cases) assert.deepEqual(goalPrefs(c.prefs), c.expect, JSON.stringify(c.prefs));
});

test('a custom daily goal kept for one day only names its weekday', () => {
  const oneDay = { kind: 'custom', period: 'daily', firstFrom: '2024-03-14', deleted: '2024-03-15' };
  const cases = [
    { name: 'removed the day after its first day', goal: oneDay, text: 'Thursday' },
    { name: 'across a month end', goal: { ...oneDay, firstFrom: '2024-03-31', deleted: '2024-04-01' }, text: 'Sunday' },
    { name: 'kept two days', goal: { ...oneDay, deleted: '2024-03-16' }, text: null },
    { name: 'never removed', goal: { ...oneDay, deleted: undefined }, text: null },
    { name: 'no versions', goal: { ...oneDay, firstFrom: null }, text: null },
    { name: 'a default goal', goal: { ...oneDay, kind: 'journal' }, text: null },
    { name: 'a weekly goal', goal: { ...oneDay, period: 'weekly' }, text: null },
    { name: 'an unreadable first day', goal: { ...oneDay, firstFrom: '2024-3-14' }, text: null },
  ];
  for (const c of cases) assert.equal(onlyWeekday(c.goal), c.text, c.name);
});
