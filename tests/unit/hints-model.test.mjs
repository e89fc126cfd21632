// The one-time hints' choice: priority order, pages, seen hints, the facts of a reply and their
// thresholds, days since onboarding across a change of summer time, and stored values of any shape.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { daysSince, hintFacts, hintsSeenOf, pickHint, ruleBroken } from '../../frontend/pages/hints/model.js';

// Days since onboarding count dates in the local zone: this file reads them in Berlin's.
process.env.TZ = 'Europe/Berlin';

const facts = (over = {}) => ({ trades: 0, accounts: 0, breakeven: null, recap: false, days: 0, ruleBroken: false, ...over });
const pick = (f, page, seen = {}) => (pickHint(facts(f), seen, page) || { id: null }).id;

test('the first unseen hint whose page and condition fit', () => {
  const cases = [
    [{}, 'journal', {}, 'journal-page'],
    [{ ruleBroken: true }, 'journal', {}, 'journal-page'],
    [{ ruleBroken: true }, 'journal', { 'journal-page': true }, 'rules'],
    [{ trades: 3 }, 'overview', {}, null],
    [{ trades: 5 }, 'overview', {}, 'customize'],
    [{ trades: 5 }, 'trades', {}, null],
    [{ trades: 20 }, 'trades', {}, 'strategies'],
    [{ trades: 20 }, 'overview', { customize: true }, 'strategies'],
    [{ trades: 2, accounts: 1 }, 'overview', {}, null],
    [{ trades: 2, accounts: 2 }, 'overview', {}, 'accounts'],
    [{ trades: 1, days: 6.9 }, 'overview', {}, null],
    [{ trades: 1, days: 7 }, 'overview', {}, 'backup'],
    [{ trades: 0, days: 30 }, 'overview', {}, null],
    [{ recap: true }, 'journal', { 'journal-page': true }, 'weekly-recap'],
    [{ breakeven: { accountId: 'a' } }, 'strategies', {}, 'breakeven'],
  ];
  for (const [f, page, seen, id] of cases) assert.equal(pick(f, page, seen), id, `${JSON.stringify(f)} on ${page}`);
});

test('facts of a reply: counts, the first breakeven trade by day, a recap in the last two weeks', () => {
  const full = {
    accounts: [{ id: 'a', tradeCount: 4 }, { id: 'b', tradeCount: 0 }, null, { id: 'c', tradeCount: '2' }],
    dailyTrades: {
      '2026-01-10': [{ outcome: 'win' }, { outcome: 'breakeven', accountId: 'late' }],
      '2026-01-02': [{ outcome: 'breakeven', account: 'early' }],
      '2026-01-01': 'junk',
    },
  };
  const f = hintFacts(full, '2026-01-15', (d) => d === '2026-01-02');
  assert.equal(f.trades, 6);
  assert.equal(f.accounts, 2);
  assert.equal(f.breakeven.account, 'early');
  assert.equal(f.recap, true, '2 January is 13 days before 15 January');
  assert.equal(hintFacts(full, '2026-01-16', (d) => d === '2026-01-02').recap, false);
  for (const junk of [null, {}, { accounts: 'x', dailyTrades: 7 }]) {
    assert.deepEqual(hintFacts(junk, 'not a day', () => true), { trades: 0, accounts: 0, breakeven: null, recap: false });
  }
});

test('days since onboarding are dates on in the local zone, across a change of summer time too', () => {
  const cases = [
    ['a week on, same time', '2026-01-13T12:00:00+01:00', '2026-01-20T12:00:00+01:00', 7],
    ['the evening before', '2026-01-13T12:00:00+01:00', '2026-01-19T23:59:00+01:00', 6],
    ['late at night, then just after midnight seven dates on', '2026-01-13T23:30:00+01:00', '2026-01-20T00:10:00+01:00', 7],
    // Berlin's change to summer time on 29 March: seven dates on are 167 hours, 6.96 days of 24 hours.
    ['a week across the start of summer time', '2026-03-24T12:00:00+01:00', '2026-03-31T12:00:00+02:00', 7],
    // And back on 25 October: six dates on are 168 h 15 min here, more than seven days of 24 hours, and still 6.
    ['six dates across the end of summer time', '2026-10-20T00:30:00+02:00', '2026-10-26T23:45:00+01:00', 6],
    ['a time stored in UTC counts by its local date', '2026-01-13T22:30:00Z', '2026-01-19T23:10:00Z', 7],
    ['no time stored', 'never', '2026-01-20T12:00:00+01:00', 0],
    ['a time ahead of the clock', '2026-02-01T12:00:00+01:00', '2026-01-20T12:00:00+01:00', 0],
  ];
  for (const [name, at, now, days] of cases) assert.equal(daysSince({ at }, Date.parse(now)), days, name);
  for (const profile of [null, 'x', { at: 5 }]) assert.equal(daysSince(profile, Date.now()), 0, JSON.stringify(profile));
});

test('rule states and hintsSeen of any shape', () => {
  assert.equal(ruleBroken([{ violations: [{ severity: 'goal' }] }]), false);
  assert.equal(ruleBroken([{ violations: [{ severity: 'hard' }] }]), true);
  assert.equal(ruleBroken([{ rules: [{ breached: true }] }]), true);
  assert.equal(ruleBroken('x'), false);
  assert.equal(ruleBroken(null), false);
  for (const value of [null, 'x', [], 3, true]) assert.deepEqual(hintsSeenOf({ hintsSeen: value }), {});
  assert.deepEqual(hintsSeenOf({ hintsSeen: { rules: true } }), { rules: true });
});
