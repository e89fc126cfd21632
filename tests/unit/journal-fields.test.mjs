// Which journal card fields show: the stored choice when it is a boolean, else the defaults.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { JOURNAL_CARD_FIELDS, journalFieldLabel, journalFieldOn } from '../../frontend/journal-fields.js';

test('a field follows a stored true or false and falls back to its default for anything else', () => {
  const keys = JOURNAL_CARD_FIELDS.map(([key]) => key);
  assert.deepEqual(keys, ['note', 'screenshot', 'confluences', 'risk', 'exitReason', 'context']);
  const cases = [
    { settings: null, on: [true, true, true, true, false, false] },
    { settings: { journalCardFields: null }, on: [true, true, true, true, false, false] },
    { settings: { journalCardFields: [true] }, on: [true, true, true, true, false, false] },
    { settings: { journalCardFields: { note: false, exitReason: true } }, on: [false, true, true, true, true, false] },
    { settings: { journalCardFields: { risk: 'no', context: 1, screenshot: null } }, on: [true, true, true, true, false, false] },
  ];
  for (const c of cases) assert.deepEqual(keys.map((k) => journalFieldOn(k, c.settings)), c.on, JSON.stringify(c.settings));
  assert.equal(journalFieldOn('mindset', { journalCardFields: { mindset: false } }), true);
  assert.equal(journalFieldOn('toString', { journalCardFields: {} }), true);
  assert.deepEqual(['mindset', 'risk', 'unknown'].map(journalFieldLabel), ['Mindset', 'Risk (stop/target)', 'unknown']);
});
