// The journal's pure rules without a browser: first answers, typed prices, what a save sends, field
// switches, tracked mistakes, the queue's next trade, the reminder window, score changes and the Journal
// page's rows.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  changeText, dayNoteStatusOf, dayScoreReason, fmtPrice, fmtR, fmtRR, hasDayScores, heldText, initialAnswers, isMistakeTracked,
  journalData, journalFieldOn, journalNoticeKey, nextQueueIndex, normalizeJournalRows, previewSignature, readPrice, recapIsLateOn,
  recapReminderDaysOf, scoreChange, coverageLabel, disciplineLabel, similarRows,
} from '../../frontend/pages/journal/model.js';
import { journalLayoutFrom } from '../../frontend/pages/journal/layouts.js';

test('first answers come from the stored trade', () => {
  const cases = [
    [{ riskFollowed: true }, null, { plan: 'yes', mindset: '', setup: '' }],
    [{ riskFollowed: false, planFollowed: 'maybe' }, null, { plan: 'no' }],
    [{ planFollowed: 'partly', riskFollowed: true }, null, { plan: 'partly' }],
    [{ emotionalState: 'FOMO' }, null, { mindset: 'impulsive' }],
    [{ emotionalState: 'Focused', mindset: 'tilted' }, null, { mindset: 'tilted' }],
    [{ emotionalState: 'Sleepy' }, null, { mindset: '' }],
    [{ setup: '' }, { setup: 'A' }, { setup: 'A', setupSet: true }],
    [{ setup: 'B' }, { setup: 'A' }, { setup: 'B', setupSet: true }],
    [{ initialStop: 20212.5, target: null, priceDecimals: 1 }, null, { stop: '20212.50', target: '' }],
    [{ initialStop: 1.123456, priceDecimals: 7 }, null, { stop: '1.12346' }],
    [{ outcomeOverride: 'breakeven' }, null, { outcome: 'breakeven' }],
    [{ outcomeOverride: 'weird' }, null, { outcome: '' }],
  ];
  for (const [row, last, want] of cases) {
    const got = initialAnswers(row, last);
    for (const [key, value] of Object.entries(want)) assert.deepEqual(got[key], value, `${JSON.stringify(row)} ${key}`);
  }
});

test('typed prices: commas only as thousands separators, anything else sent as typed', () => {
  const cases = [['', null], ['  ', null], ['20,212.5', 20212.5], [' 12 ', 12], ['1,5', '1,5'], ['abc', 'abc'], ['1.2.3', '1.2.3'], ['-3', -3]];
  for (const [typed, want] of cases) assert.deepEqual(readPrice(typed), want, typed);
});

test('what a save sends follows the field switches; the override only when it changed', () => {
  const row = { pnl: 10, outcomeOverride: null };
  const a = { ...initialAnswers({}, null), setup: 'A', plan: 'yes', mistakes: ['x'], mindset: 'calm', confluences: ['c1', 'old'], notes: ' hi ', stop: '1,5', target: '2', exitReason: 'stop', context: ['trend'] };
  const all = () => true;
  assert.deepEqual(journalData(row, a, all, ['c1']), {
    setup: 'A', planFollowed: 'yes', mistakes: [], mindset: 'calm', confluences: ['c1'], notes: 'hi', initialStop: '1,5', target: 2, exitReason: 'stop', context: ['trend'],
  });
  const none = (key) => key === 'mindset';
  assert.deepEqual(journalData(row, { ...a, plan: 'no', outcome: 'breakeven' }, none, []),
    { setup: 'A', planFollowed: 'no', mistakes: ['x'], mindset: 'calm', outcomeOverride: 'breakeven' });
  assert.equal('outcomeOverride' in journalData({ pnl: null }, { ...a, outcome: 'breakeven' }, none, []), false, 'no override without a P&L');
  assert.equal(journalData({ pnl: 1, outcomeOverride: 'breakeven' }, { ...a, outcome: '' }, none, []).outcomeOverride, null, 'Auto clears');
});

test('the preview signature ignores which mistakes, and counts none with Yes', () => {
  const base = { ...initialAnswers({}, null), plan: 'partly', mistakes: ['a'] };
  assert.equal(previewSignature(1, base), previewSignature(1, { ...base, mistakes: ['b'] }));
  assert.notEqual(previewSignature(1, base), previewSignature(1, { ...base, mistakes: ['a', 'b'] }));
  assert.equal(previewSignature(1, { ...base, plan: 'yes' }), previewSignature(1, { ...base, plan: 'yes', mistakes: [] }));
});

test('card fields and tracked mistakes', () => {
  const fields = [
    ['mindset', { journalCardFields: { mindset: false } }, true],
    ['exitReason', {}, false], ['context', {}, false], ['note', {}, true],
    ['exitReason', { journalCardFields: { exitReason: true } }, true], ['note', { journalCardFields: { note: 'no' } }, true],
  ];
  for (const [key, settings, want] of fields) assert.equal(journalFieldOn(key, settings), want, `${key} ${JSON.stringify(settings)}`);
  const tags = [
    { id: 'a', custom: false }, { id: 'b', custom: false, archived: true }, { id: 'c', custom: false }, { id: 'd', custom: false },
    { id: 'e', custom: false }, { id: 'mine', custom: true }, { id: 'old', custom: true, archived: true },
  ];
  const tracked = (settings) => tags.map((t) => t.id).filter((id) => isMistakeTracked(id, tags, settings));
  assert.deepEqual(tracked({}), ['a', 'c', 'd', 'mine'], 'never saved: three built-in not archived and every live custom tag');
  assert.deepEqual(tracked({ trackedMistakes: [] }), tags.map((t) => t.id), 'an empty list tracks every tag');
  assert.deepEqual(tracked({ trackedMistakes: ['e'] }), ['e']);
});

test('formats of prices, R, reward-to-risk and time held', () => {
  const cases = [
    [fmtPrice(20212.5, 2), '20,212.50'], [fmtPrice(1.5, 9), '1.50000'], [fmtPrice(null, 2), ''], [fmtPrice('x', 2), ''],
    [fmtR(1.5), '+1.5R'], [fmtR(-0.75), '\u22120.75R'], [fmtR(2), '+2.0R'], [fmtR(null), ''],
    [fmtRR(2), '1 : 2.0'], [fmtRR(1.333), '1 : 1.33'],
    [heldText(45), '45s'], [heldText(720), '12m'], [heldText(3900), '1h 05m'], [heldText(null), ''],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('the next trade wraps once and never returns to the current one', () => {
  const settled = new Set([2]);
  const cases = [
    [[1, 2, 3], 0, false, 2], [[1, 2, 3], 2, false, 0], [[1, 2], 0, false, -1], [[1], 0, false, -1],
    [[1, 2, 3], 0, true, 1], [[1, 2, 3], 2, true, -1],
  ];
  for (const [queue, index, bulk, want] of cases) assert.equal(nextQueueIndex(queue, index, bulk, (r) => settled.has(r) || r === queue[index]), want, `${queue} at ${index}`);
});

test('the recap reminder window and late recaps', () => {
  const js = { dailyRecaps: { recentMissing: ['2026-12-01', '2026-12-10', '2026-12-12', '2026-12-14'], missingDates: ['2026-12-01'], missing: 4, windowDays: 14, tradingDays: 9 } };
  const cases = [[14, 4, 14], [7, 3, 7], [3, 2, 3], [0, 0, 0]];
  for (const [days, n, window] of cases) {
    const status = dayNoteStatusOf(js, days, '2026-12-14');
    assert.deepEqual([status.recentMissing.length, status.windowDays], [n, window], `window of ${days}`);
  }
  assert.deepEqual(dayNoteStatusOf({ dayNotes: { recentMissing: ['2026-12-14'] } }, 7, '2026-12-14').recentMissing, ['2026-12-14'], 'older replies');
  assert.deepEqual(dayNoteStatusOf({}, 7, '2026-12-14'), { recentMissing: [], missingDates: [], missing: 0, windowDays: 7, tradingDays: 0 });
  assert.deepEqual([3, 7, 0, 14, 5, '7', null].map((n) => recapReminderDaysOf({ recapReminderDays: n })), [3, 7, 0, 14, 7, 7, 7]);
  assert.deepEqual([['2026-12-12', true], ['2026-12-13', false], ['2026-12-14', false]].map(([d]) => recapIsLateOn(d, '2026-12-14')), [true, false, false]);
  assert.equal(journalNoticeKey({ unjournalled: 2, latestRowIndex: 40, dailyRecaps: { recentMissing: ['a', 'b'] } }), '2:40:2');
});

test('score changes and their reasons', () => {
  const day = (discipline, plan, trading = { before: null, after: null }) => ({ discipline, plan, trading });
  const cases = [
    [day({ before: 70, after: 68 }, { yes: 0, partly: 1, no: 0 }), 'discipline', '\u22122', '1 trade only partly followed'],
    [day({ before: null, after: 55 }, { yes: 1, partly: 0, no: 0 }), 'discipline', 'New', 'your first plan answers'],
    [day({ before: 50, after: 60 }, { yes: 2, partly: 0, no: 0 }), 'discipline', '+10', '2 trades with plan followed'],
    [day({ before: 50, after: 60 }, { yes: 0, partly: 0, no: 0 }), 'discipline', '+10', 'this day\u2019s plan answers'],
    [day({ before: 60, after: 50 }, { yes: 1, partly: 0, no: 0 }), 'discipline', '\u221210', 'mistake tags or broken rules this day'],
    [day({ before: 60, after: 50 }, { yes: 0, partly: 0, no: 2 }), 'discipline', '\u221210', '2 trades with plan not followed'],
    [day({ before: 60, after: 50 }, { yes: 0, partly: 1, no: 1 }), 'discipline', '\u221210', '2 trades with plan not fully followed'],
    [day({ before: 60, after: 60 }, { yes: 1, partly: 0, no: 0 }), 'discipline', 'No change', 'no change this day'],
    [day(null, { yes: 1 }, { before: 40, after: 45, valuesBefore: [50, 1, 1, 0, null], valuesAfter: [52, 1, 9, 0, null] }), 'trading', '+5', 'most from reward / risk'],
    [day(null, { yes: 1 }, { before: null, after: 45 }), 'trading', 'New', 'its first value'],
  ];
  for (const [scores, kind, text, reason] of cases) {
    const part = scores[kind];
    assert.equal(changeText(scoreChange(part.before, part.after)), text, reason);
    assert.equal(dayScoreReason(kind, scores), reason);
  }
  assert.equal(hasDayScores(day({ before: 1, after: 2 }, { yes: 0, partly: 0, no: 0 })), false, 'no plan answers, no block');
  assert.equal(hasDayScores(day({ before: 1, after: 2 }, { yes: 1 })), true);
});

test('Journal rows keep the locked pair together with only offered widgets around it', () => {
  const allowed = ['j-todo', 'j-today', 'insight', 'j-mindset', 'commitment'];
  const cases = [
    [[['j-todo', 'insight'], ['j-today']], [['j-todo'], ['j-today'], ['insight']]],
    [[['insight'], ['j-mindset']], [['j-todo'], ['j-today'], ['insight'], ['j-mindset']]],
    [[['insight', 'j-today', 'j-mindset'], ['commitment', 'j-todo']], [['insight'], ['j-todo'], ['j-today'], ['j-mindset'], ['commitment']]],
    [[['j-coverage', 'j-daynotes'], ['j-todo', 'j-today'], ['calendar']], [['j-todo'], ['j-today']]],
  ];
  for (const [rows, want] of cases) assert.deepEqual(normalizeJournalRows(rows, allowed), want, JSON.stringify(rows));
});

test('a stored Journal layout counts only in version 2', () => {
  const stored = { version: 2, rows: [['j-todo', 'insight'], ['j-today'], ['j-daynotes', 'j-coverage']], sizes: { insight: 'half' } };
  const layout = journalLayoutFrom(stored);
  assert.deepEqual(layout.rows, [['j-todo'], ['j-today'], ['insight']]);
  assert.deepEqual(layout.widgets, ['j-todo', 'j-today', 'insight']);
  assert.equal(layout.sizes.insight, 'half');
  const old = journalLayoutFrom({ version: 1, rows: [['insight']] });
  assert.deepEqual(old.rows, [['j-todo'], ['j-today'], ['j-discipline', 'commitment'], ['insight', 'j-mistakes'], ['j-mindset']]);
  assert.deepEqual(journalLayoutFrom({ version: 2, rows: null, widgets: ['j-mindset', 'j-todo'] }).rows, [['j-mindset'], ['j-todo'], ['j-today']], 'without a rows list its widgets make one row');
});

test('score words', () => {
  assert.deepEqual([89.6, 74.4, 50, 10].map((s) => disciplineLabel(Math.round(s))), ['Excellent', 'Building', 'Building', 'Slipping']);
  assert.deepEqual([100, 90, 75, 50, 49].map(coverageLabel), ['Complete', 'Excellent', 'Strong', 'Building', 'Behind']);
});

test('the trades a "your last n" line adds up: earlier ones of the symbol, side and setup, the last n', () => {
  const row = (rowIndex, date, account, extra = {}) => ({ rowIndex, date, account, symbol: 'ES', side: 'Long', setup: 'Breakout', ...extra });
  const rows = [
    row(1, '2024-03-01 09:30', 'usd'), row(2, '2024-03-02 09:30', 'eur'), row(3, '2024-03-03 09:30', 'eur'),
    row(4, '2024-03-03 10:00', 'usd', { side: 'Short' }), row(5, '2024-03-03 11:00', 'usd', { setup: 'Fade' }),
    row(6, '2024-03-03 12:00', 'usd', { symbol: 'NQ' }), row(8, '2024-03-05 09:30', 'usd'),
  ];
  const trade = row(7, '2024-03-04 09:30', 'eur');
  const similar = { symbol: 'es', side: 'Long', setup: 'Breakout' };
  const cases = [[2, [2, 3]], [3, [1, 2, 3]], [9, [1, 2, 3]], [0, []]];
  for (const [count, want] of cases) {
    assert.deepEqual(similarRows(rows, trade, { ...similar, count }).map((r) => r.rowIndex), want, `count ${count}`);
  }
});
