// What My workspace, the backup section, the update dialog and the feedback form say and check.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  backupCountText, backupExistingText, backupMergedText, cleanName, exportedWhen, feedbackAddressValid, feedbackCountText,
  imageTypeOf, resetWordTyped, tradingDaySavedText, tradingDayValue, updateProgress,
} from '../../frontend/pages/workspace/texts.js';

test('names and trading-day starts are stored as typed rules say', () => {
  assert.equal(cleanName('  Ada \t  Byron\nKing  '), 'Ada Byron King');
  assert.equal(cleanName('   '), '');
  for (const [typed, stored] of [['17:00', '17:00'], ['', '00:00'], ['7:00', '00:00'], ['17:00:30', '00:00'], [null, '00:00']]) {
    assert.equal(tradingDayValue(typed), stored, String(typed));
  }
  assert.equal(tradingDaySavedText('00:00'), 'Saved. Days follow the calendar.');
  assert.equal(tradingDaySavedText('18:00'), 'Saved. Trading days start at 18:00.');
});

test('count texts name each counted kind once, singular for one, in display order', () => {
  const cases = [
    [{}, ''],
    [{ trades: 0, goals: 0 }, ''],
    [{ strategies: 2, trades: 1, showcaseCards: 1 }, '1 trade, 2 strategies, 1 Showcase card'],
    [{ journalDays: 3, goalChecks: 1, screenshots: 2 }, '2 screenshots, 3 journal days, 1 goal check'],
    [{ trades: '4', goals: -1, recaps: null }, ''],
    [null, ''],
  ];
  for (const [counts, text] of cases) assert.equal(backupCountText(counts), text, JSON.stringify(counts));
});

test('the dry run and the merge are told from their added and existing sides', () => {
  const merge = { trades: { added: 2, existing: 1 }, tags: { added: 0, existing: 3 }, accounts: 'broken' };
  assert.equal(backupExistingText(merge), 'Already in the app: 1 trade, 3 tags. New: 2 trades.');
  assert.equal(backupExistingText({ trades: { added: 0, existing: 1 } }), 'Already in the app: 1 trade. Nothing new to add.');
  assert.equal(backupExistingText({ trades: { added: 5, existing: 0 } }), 'None of it is in the app yet.');
  assert.equal(backupMergedText(merge, 'keep'), 'Added 2 trades. Kept 1 trade, 3 tags already in the app.');
  assert.equal(backupMergedText(merge, 'overwrite'), 'Added 2 trades. Overwrote 1 trade, 3 tags already in the app.');
  assert.equal(backupMergedText({}, 'keep'), 'Nothing new to add.');
});

test('a backup\'s export time is shown only when it reads as a time', () => {
  const cases = [
    ['2024-03-05T14:07:09+00:00', '05/03/2024, 14:07:09'],
    ['2024-03-05T14:07:09.250+00:00', '05/03/2024, 14:07:09'],
    ['2024-03-05', null],
    ['<b>soon</b>', null],
    ['2024-13-45T99:00:00+00:00', null],
    [{ at: 1 }, null],
    [1709647629, null],
    [null, null],
  ];
  process.env.TZ = 'UTC';
  for (const [exported, when] of cases) assert.equal(exportedWhen(exported), when, JSON.stringify(exported));
});

test('the reset word is RESET in any case with spaces around it', () => {
  for (const [typed, ok] of [[' reset ', true], ['RESET', true], ['RESE', false], ['RE SET', false], ['', false]]) {
    assert.equal(resetWordTyped(typed), ok, typed);
  }
});

test('download progress needs a total above zero and turns to installing at the end', () => {
  const cases = [
    [{ downloaded: 10, total: null }, null],
    [{ downloaded: 10, total: 0 }, null],
    [{ downloaded: 10 }, null],
    [{ downloaded: 999, total: 1000 }, { value: 999, max: 1000, text: 'Downloading… 99%' }],
    [{ downloaded: 1000, total: 1000 }, { value: 1000, max: 1000, text: 'Installing… Quillmark will restart.' }],
    [{ downloaded: 5000, total: 1000 }, { value: 1000, max: 1000, text: 'Installing… Quillmark will restart.' }],
  ];
  for (const [payload, step] of cases) assert.deepEqual(updateProgress(payload), step, JSON.stringify(payload));
});

test('feedback addresses and the counter', () => {
  const cases = [
    ['a@b.c', true], ['first.last@mail.example.org', true], ['a@b', false], ['a@.b', false], ['a@b.', false], ['@b.c', false],
    ['a@b@c.d', false], ['a b@c.d', false], ['a@b.c\n', false], ['<a@b.c', false], ['a@b.c>', false], ['"a"@b.c', false], ['', false],
  ];
  for (const [address, ok] of cases) assert.equal(feedbackAddressValid(address), ok, JSON.stringify(address));
  assert.equal(feedbackCountText(0), '0 / 5,000');
  assert.equal(feedbackCountText(4321), '4,321 / 5,000');
});

test('pictures are known by their first bytes, not their names', () => {
  const bytes = (...list) => new Uint8Array(list);
  const cases = [
    [bytes(0x89, 0x50, 0x4e, 0x47, 0x0d), 'image/png'],
    [bytes(0xff, 0xd8, 0xff, 0xe0), 'image/jpeg'],
    [bytes(0x47, 0x49, 0x46, 0x38, 0x39, 0x61), 'image/gif'],
    [bytes(0x52, 0x49, 0x46, 0x46, 1, 2, 3, 4, 0x57, 0x45, 0x42, 0x50), 'image/webp'],
    [bytes(0x52, 0x49, 0x46, 0x46, 1, 2, 3, 4, 0x57, 0x41, 0x56, 0x45), null],
    [new TextEncoder().encode('just text, named .png'), null],
    [bytes(0x89, 0x50), null],
  ];
  for (const [input, type] of cases) assert.equal(imageTypeOf(input), type, String(type));
});
