// The Account rules card's view of the rule reports, and the Review insight's headlines, as tables of
// reply members.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { accountRulesView, ruleAmountText, ruleTone, violationText } from '../../frontend/widgets/account-rules-model.js';
import { insightHeadline } from '../../frontend/widgets/insight-model.js';

const dollars = (/** @type {number | null} */ n) => (n === null ? '—' : `$${n}`);

test('the accounts with rules in force, their rules in the editor order and their breaches latest first', () => {
  const reports = [
    { accountId: 'a', status: 'breached', settings: { resetFrom: '' },
      rules: [{ kind: 'profitTarget', progress: 10 }, { kind: 'dailyLossLimit', progress: 40 }],
      violations: [{ date: '2024-03-01', kind: 'dailyLossLimit' }, { date: '2024-03-05', kind: 'maxTradesPerDay' }] },
    { accountId: 'none', status: null, rules: [], violations: [], settings: { resetFrom: '' } },
    { accountId: 'b', status: 'bogus', settings: { resetFrom: '2024-03-02' }, rules: [{ kind: 'lossStreak', progress: 0 }],
      violations: [{ date: '2024-03-05', kind: 'lossStreak' }] },
    null,
  ];
  const view = accountRulesView(reports);
  assert.deepEqual(view.accounts.map((a) => [a.id, a.status, a.statusText, a.rules.map((r) => r.kind), a.resetFrom]), [
    ['a', 'breached', 'Breached', ['dailyLossLimit', 'profitTarget'], ''],
    ['b', 'onTrack', 'On track', ['lossStreak'], '2024-03-02'],
  ]);
  assert.deepEqual(view.violations.map((v) => [v.accountId, v.date, v.kind]), [
    ['a', '2024-03-05', 'maxTradesPerDay'], ['b', '2024-03-05', 'lossStreak'], ['a', '2024-03-01', 'dailyLossLimit'],
  ]);
  assert.equal(view.anyReset, true);
  // No account with a rule in force: the card's empty state.
  for (const empty of [[], null, [{ accountId: 'x', status: null, rules: [], violations: [{ date: '2024-01-01' }] }]]) {
    assert.deepEqual(accountRulesView(/** @type {any} */ (empty)), { accounts: [], violations: [], anyReset: false });
  }
});

test('a rule reads as used of its limit, in money or in counts, with the tone of its meter', () => {
  const cases = [
    // item, text, label, note, tone
    [{ kind: 'dailyLossLimit', used: 300, limit: 1000, progress: 30, breached: false, rule: { severity: 'hard' } },
      '$300 / $1000', '$300 used of $1000, 30%', 'Hard limit · 30%', 'positive'],
    [{ kind: 'maxDrawdown', used: 850, limit: 1000, progress: 85, breached: false, rule: { severity: 'soft' } },
      '$850 / $1000', '$850 used of $1000, 85%', 'Soft limit · 85%', 'warning'],
    [{ kind: 'maxTradesPerDay', used: 6, limit: 5, progress: 100, breached: true, rule: { severity: 'hard' } },
      '6 / 5', '6 used of 5, 100%', 'Hard limit · 100% · broken since the last reset', 'negative'],
    [{ kind: 'profitTarget', used: 3100, limit: 5000, progress: 62, breached: false, rule: { severity: 'goal' } },
      '$3100 / $5000', '$3100 of a $5000 target, 62%', 'Goal · 62%', 'accent'],
    [{ kind: 'minimumTradingDays', used: 3, limit: 10, progress: 30, breached: false, rule: {} },
      '3 / 10', '3 of 10 trading days, 30%', 'Goal · 30%', 'accent'],
    [{ kind: 'tradingHours', used: 0, limit: 1, progress: 0, breached: true, rule: { windows: [{ start: '09:30', end: '11:00' }, { start: '13:00', end: '15:00' }] } },
      '09:30–11:00, 13:00–15:00', 'Trading hours 09:30–11:00, 13:00–15:00, broken', 'Hard limit · a trade was placed outside these hours', 'negative'],
    // Values that were not finite travel as null.
    [{ kind: 'lossStreak', used: null, limit: 3, progress: null, breached: false, rule: {} },
      '0 / 3', '0 used of 3, 0%', 'Hard limit · 0%', 'positive'],
  ];
  for (const [item, text, label, note, tone] of cases) {
    assert.deepEqual(ruleAmountText(item, dollars), { text, label, note }, item.kind);
    assert.equal(ruleTone(item), tone, item.kind);
  }
});

test('a breach reads as the measured value against its limit', () => {
  const cases = [
    [{ kind: 'dailyLossLimit', value: -550, limit: -500 }, '$-550 against $-500'],
    [{ kind: 'maxTradesPerDay', value: 6, limit: 5 }, '6 against a limit of 5'],
    [{ kind: 'tradingHours', value: 0, limit: null }, 'Placed outside trading hours'],
    [{ kind: 'maxLossPerTrade', value: null, limit: null }, '— against —'],
  ];
  for (const [v, want] of cases) assert.equal(violationText(v, dollars), want, v.kind);
});

test('every kind of finding reads as a sentence around its bare subject', () => {
  // The subjects are what the reply sends: the weekday, session and side subjects carry words of their own.
  const cases = [
    [{ kind: 'strategy', id: 'strategy:ORB', subject: 'ORB' }, 'ORB is working for you', 'ORB is underperforming'],
    [{ kind: 'mistake', id: 'mistake:chased-entry', subject: 'Chased entry' }, '“Chased entry” trades won more than clean ones', '“Chased entry” trades cost you'],
    [{ kind: 'symbol', id: 'symbol:NQ', subject: 'NQ' }, 'NQ trades are working for you', 'NQ trades are underperforming'],
    [{ kind: 'weekday', id: 'weekday:Monday', subject: 'Monday trades' }, 'You trade well on Mondays', 'Mondays are costing you'],
    [{ kind: 'session', id: 'session:New York', subject: 'New York session trades' }, 'The New York session is working for you', 'The New York session is underperforming'],
    [{ kind: 'side', id: 'side:Long', subject: 'Long trades' }, 'Your longs beat your shorts', 'Your longs lag your shorts'],
    [{ kind: 'side', id: 'side:Short', subject: 'Short trades' }, 'Your shorts beat your longs', 'Your shorts lag your longs'],
    // Without an id, the words the reply adds are taken off the subject.
    [{ kind: 'session', subject: 'London session trades' }, 'The London session is working for you', 'The London session is underperforming'],
    [{ kind: 'other', title: 'Something else' }, 'Something else', 'Something else'],
  ];
  for (const [finding, up, down] of cases) {
    assert.equal(insightHeadline({ ...finding, difference: 12 }), up, `${finding.kind} up`);
    assert.equal(insightHeadline({ ...finding, difference: -12 }), down, `${finding.kind} down`);
  }
});
