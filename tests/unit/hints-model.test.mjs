// The one-time hints' choice: priority order, pages, seen hints, the facts of a reply and their
// thresholds, days since onboarding across a change of summer time, and stored values of any shape.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { daysSince, hintFacts, hintsSeenOf, pickHint, ruleBroken } from '../../frontend/pages/hints/model.js';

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

test('days since onboarding, rule states and hintsSeen of any shape', () => {
  // Seven days across Berlin's change to summer time are 167 hours: still 7 calendar days, 6.96 by the clock.
  const at = '2026-03-24T12:00:00+01:00';
  assert.ok(daysSince({ at }, Date.parse('2026-03-31T12:00:00+01:00')) >= 7);
  assert.ok(daysSince({ at }, Date.parse('2026-03-31T12:00:00+02:00')) < 7);
  assert.equal(daysSince({ at: 'never' }, Date.now()), 0);
  assert.equal(daysSince(null, Date.now()), 0);
  assert.equal(ruleBroken([{ violations: [{ severity: 'goal' }] }]), false);
  assert.equal(ruleBroken([{ violations: [{ severity: 'hard' }] }]), true);
  assert.equal(ruleBroken([{ rules: [{ breached: true }] }]), true);
  assert.equal(ruleBroken('x'), false);
  assert.equal(ruleBroken(null), false);
  for (const value of [null, 'x', [], 3, true]) assert.deepEqual(hintsSeenOf({ hintsSeen: value }), {});
  assert.deepEqual(hintsSeenOf({ hintsSeen: { rules: true } }), { rules: true });
});
