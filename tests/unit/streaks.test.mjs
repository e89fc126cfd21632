// Streaks' record line and current-run dots, and the Symbols zero line, as tables.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { currentRunMarks, streakRecord, streaksType } from '../../frontend/widgets/streaks-model.js';

test('the record line sets the current run against the longest of its kind', () => {
  const cases = [
    ['two short of the best', { current: { type: 'win', length: 3 }, longestWin: { length: 5 } }, { text: '2 more to match your best (5)', fill: 60 }],
    ['as long as the best', { current: { type: 'win', length: 5 }, longestWin: { length: 5 } }, { text: 'Your best run', fill: 100 }],
    ['a loss run', { current: { type: 'loss', length: 1 }, longestLoss: { length: 4 } }, { text: '3 more to equal your worst (4)', fill: 25 }],
    ['no record kept', { current: { type: 'loss', length: 2 }, longestLoss: null }, { text: 'Your worst run', fill: 100 }],
    ['no run', { current: null }, null],
  ];
  for (const [name, block, want] of cases) assert.deepEqual(streakRecord(block), want, name);
});

test('the current run marks its own entries and the breakeven ones inside it', () => {
  const r = (...list) => list.map((result) => ({ result }));
  const cases = [
    ['three wins back', r('loss', 'win', 'even', 'win', 'win'), { type: 'win', length: 3 }, [false, true, true, true, true]],
    ['stops at the other kind', r('win', 'loss', 'win'), { type: 'win', length: 5 }, [false, false, true]],
    ['stops once counted', r('win', 'win', 'win'), { type: 'win', length: 2 }, [false, true, true]],
    ['no run', r('win'), null, [false]],
  ];
  for (const [name, recent, current, want] of cases) assert.deepEqual(currentRunMarks(recent, current), want, name);
  assert.deepEqual(['plan', 'mindset', 'bright', undefined].map(streaksType), ['plan', 'mindset', 'results', 'results']);
});
