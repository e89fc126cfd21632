// The guided recap's rules: the steps of each period from its story, passing over the focus check and the
// goal question, prompts and quick answers, the first day of a goal made from a focus, toggled quick
// answers and the words beat's takeaway.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  flowSteps, focusCheckLabel, focusCheckPassed, goalExists, goalFirstDay, questionFor, toggleLine, wordsTakeaway,
} from '../../frontend/pages/recaps/flow-model.js';

const ALL = new Set(['net', 'scores', 'best', 'days', 'weeks', 'equity', 'words', 'card', 'discipline', 'mistake', 'clean']);
const DAILY_QUESTIONS = ['rating', 'wentWell', 'improve', 'focus', 'goalAsk', 'notes'];
const QUESTIONS = ['wentWell', 'improve', 'focus', 'goalAsk', 'notes'];

test('each period has its steps', () => {
  const scores = { plan: { yes: 1, partly: 0, no: 0 }, discipline: { before: 50, after: 60 }, trading: { before: null, after: null } };
  const week = { trades: 4, bestTrade: { pnl: 5 }, answers: [{}], discipline: { current: 70 }, topMistake: { label: 'x' }, clean: { journalled: 2 } };
  const cases = [
    { name: 'a day without trades or focus', period: 'daily', data: { story: { trades: [] } }, steps: DAILY_QUESTIONS },
    { name: 'a day without trades with a previous focus', period: 'daily', data: { story: { trades: [] }, previousFocus: { from: '2026-03-04', text: 'Wait' } }, steps: ['focusCheck', ...DAILY_QUESTIONS] },
    { name: 'a traded day with plan answers', period: 'daily', data: { story: { trades: [{}], scores } }, steps: ['net', 'scores', ...DAILY_QUESTIONS] },
    { name: 'plan unanswered: no scores', period: 'daily', data: { story: { trades: [{}], scores: { ...scores, plan: { yes: 0, partly: 0, no: 0 } } } }, steps: ['net', ...DAILY_QUESTIONS] },
    { name: 'a full week', period: 'weekly', data: { story: week }, steps: ['net', 'days', 'best', 'card', 'words', 'discipline', 'mistake', 'clean', ...QUESTIONS] },
    { name: 'a week without trades keeps its words', period: 'weekly', data: { story: { trades: 0, answers: [{}], discipline: { current: null } } }, steps: ['words', ...QUESTIONS] },
    { name: 'a full month', period: 'monthly', data: { story: week }, steps: ['net', 'weeks', 'equity', 'best', 'card', 'words', 'discipline', 'mistake', 'clean', ...QUESTIONS] },
  ];
  for (const c of cases) assert.deepEqual(flowSteps(c.period, c.data, ALL), c.steps, c.name);
  assert.deepEqual(flowSteps('weekly', { story: week }, new Set(['net', 'words'])), ['net', 'words', ...QUESTIONS], 'beats the window cannot play are left out');
});

test('the focus check and the goal question are passed over for goals that exist', () => {
  const data = { previousFocus: { from: '2026-03-04', text: '  Wait for my A+ setups ' } };
  const day = (state) => ({ status: { goals: [{ label: 'wait for my a+ setups', state }] } });
  assert.equal(focusCheckPassed(data, day('notDone')), true);
  assert.equal(focusCheckPassed(data, day('notApplicable')), false);
  assert.equal(focusCheckPassed(data, null), false, 'no goal figures: asked');
  assert.equal(focusCheckPassed({ previousFocus: null }, null), true);
  const goals = [{ period: 'daily', label: 'No revenge', deleted: null }, { period: 'weekly', label: 'Gone', deleted: '2026-03-01' }, { period: 'weekly', label: 'Leaving', deleted: '2026-03-09' }];
  const cases = [
    { period: 'daily', focus: ' no REVENGE ', want: true },
    { period: 'weekly', focus: 'No revenge', want: false },
    { period: 'weekly', focus: 'gone', want: false },
    { period: 'weekly', focus: 'leaving', want: true },
  ];
  for (const c of cases) assert.equal(goalExists(goals, c.period, c.focus, '2026-03-05'), c.want, `${c.period} ${c.focus}`);
});

test('a goal from the focus starts on the next trading day, never before today', () => {
  const cases = [
    { name: 'Tuesday → Wednesday', period: 'daily', key: '2026-03-03', weekends: false, today: '2026-03-03', want: '2026-03-04' },
    { name: 'Friday → Monday', period: 'daily', key: '2026-03-06', weekends: false, today: '2026-03-06', want: '2026-03-09' },
    { name: 'Friday with weekend goals → Saturday', period: 'daily', key: '2026-03-06', weekends: true, today: '2026-03-06', want: '2026-03-07' },
    { name: 'a late recap → today', period: 'daily', key: '2026-03-02', weekends: false, today: '2026-03-05', want: '2026-03-05' },
    { name: 'a week → the Monday after', period: 'weekly', key: '2026-W10', end: '2026-03-08', weekends: false, today: '2026-03-08', want: '2026-03-09' },
    { name: 'a month → the first of the next', period: 'monthly', key: '2026-02', end: '2026-02-28', weekends: false, today: '2026-03-01', want: '2026-03-01' },
  ];
  for (const c of cases) assert.equal(goalFirstDay(c.period, c.key, c.end || c.key, c.weekends, c.today), c.want, c.name);
  assert.equal(focusCheckLabel('2026-03-05', '2026-03-06'), 'Yesterday’s focus');
  assert.equal(focusCheckLabel('2026-03-06', '2026-03-09'), 'Friday’s focus');
});

test('prompts and quick answers follow the story', () => {
  const money = (n) => `$${n}`;
  const cases = [
    { name: 'all clean', q: 'wentWell', period: 'daily', story: { trades: [{}, {}], journalled: 2, clean: 2 },
      prompt: 'Every trade today followed your plan. What helped?', first: ['Stuck to my plan', 'Waited for my setups'] },
    { name: 'some clean after a loss', q: 'wentWell', period: 'daily', story: { trades: [{ outcome: 'loss' }], journalled: 3, clean: 1, quickReentries: 0 },
      prompt: '1 of 3 trades today were clean. What went well?', first: ['Stayed calm after a loss', 'Waited for my setups'] },
    { name: 'costliest mistake', q: 'improve', period: 'daily', story: { costliestMistake: { label: 'Moved stop', trades: 1 }, quickReentries: 2 },
      prompt: 'Moved stop showed up on 1 trade today. What will you do differently?', first: ['Avoid moved stop', 'Wait 5 minutes after a loss'] },
    { name: 'quick re-entries', q: 'improve', period: 'daily', story: { quickReentries: 1 },
      prompt: 'You re-entered within 5 minutes of a loss once today. What will you do instead?', first: ['Wait 5 minutes after a loss', 'Be more patient with entries'] },
    { name: 'impulsive', q: 'improve', period: 'daily', story: { impulsive: 2 },
      prompt: '2 trades were impulsive or tilted today. What set it off?', first: ['Pause when I feel impulsive'] },
    { name: 'week discipline rose', q: 'wentWell', period: 'weekly', story: { discipline: { current: 80, previous: 60 }, repeated: { wentWell: [{ text: 'Patient', count: 2 }] } },
      prompt: 'Discipline rose from 60% to 80%. What helped?', first: ['Patient', 'Waited for my setups'] },
    { name: 'month top mistake', q: 'improve', period: 'monthly', story: { topMistake: { label: 'Oversized', count: 3, pnl: -120 } },
      prompt: 'Oversized showed up on 3 trades and made $-120. What will you change?', first: ['Cut down on oversized'] },
    { name: 'week without anything', q: 'notes', period: 'weekly', story: {}, prompt: 'Anything else about this week?', first: [] },
  ];
  for (const c of cases) {
    const q = questionFor(c.q, c.period, c.story, { money });
    assert.equal(q.prompt, c.prompt, c.name);
    assert.deepEqual(q.quick.slice(0, c.first.length), c.first, c.name);
    assert.ok(q.quick.length <= 5, c.name);
  }
  const long = 'x'.repeat(61);
  const focus = questionFor('focus', 'weekly', { suggestions: [{ label: 'Stick to my stop', why: '3 trades' }] }, { improve: `stick to my stop\n${long}\nTrade less` });
  assert.deepEqual(focus.quick, ['stick to my stop', 'Trade less', 'Wait for my A+ setups', 'Stop after my daily loss limit'], 'repeats ignore case; long lines are left out');
  assert.deepEqual(focus.suggestions, [{ label: 'Stick to my stop', why: '3 trades' }]);
});

test('quick answers toggle their line, and the words beat says what repeated', () => {
  assert.equal(toggleLine('', 'Kept my size'), 'Kept my size');
  assert.equal(toggleLine('Own words\n', 'Kept my size'), 'Own words\nKept my size');
  assert.equal(toggleLine('Own words\n  Kept my size ', 'Kept my size'), 'Own words');
  const story = { answers: [{ focusKept: 'yes' }, { focusKept: 'partly' }, { focusKept: null }, { focusKept: 'no' }], repeated: { improve: [{ text: 'Size down', count: 3 }], wentWell: [{ text: 'Calm', count: 2 }] } };
  assert.deepEqual(wordsTakeaway(story), { kept: { yes: 1, partly: 1, days: 3 }, improve: { text: 'Size down', count: 3 }, wentWell: null });
  assert.deepEqual(wordsTakeaway({ answers: [{}], repeated: { wentWell: [{ text: 'Calm', count: 2 }] } }), { kept: null, improve: null, wentWell: { text: 'Calm', count: 2 } });
});
