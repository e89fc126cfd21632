// The first-start questions' pure rules: each answer's refusal, the stored profile of any shape, the
// resume screen, the trading-day start across zones and summer time, the prop limits and the summary.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  answerProblem, breakevenRange, cleanMarkets, cleanText, firstRunOf, firstStep, marketDayStart, profileOf, propRules, rulesByKind, rulesProblem,
  savedLayoutAnswer, savedRuleKinds, summaryLines,
} from '../../frontend/pages/onboarding/model.js';

test('answers: each refusal has its message, and good answers pass', () => {
  const cases = [
    ['name', { name: 'x'.repeat(41) }, 'Use up to 40 characters for your name.'],
    ['name', { name: `  ${'x'.repeat(40)}  ` }, null],
    ['name', { name: '   ' }, null],
    ['accountName', { accountName: '' }, 'Give the account a name of up to 32 characters.'],
    ['accountName', { accountName: '   ' }, 'Give the account a name of up to 32 characters.'],
    ['accountName', { accountName: 'a'.repeat(33) }, 'Give the account a name of up to 32 characters.'],
    ['accountName', { accountName: 'a'.repeat(32) }, null],
    ['accountType', { accountType: '' }, 'Choose Prop firm or Personal.'],
    ['accountType', { accountType: 'personal' }, null],
    ['balance', { balance: null }, 'Enter a starting balance above zero.'],
    ['balance', { balance: 0 }, 'Enter a starting balance above zero.'],
    ['balance', { balance: -5 }, 'Enter a starting balance above zero.'],
    ['balance', { balance: NaN }, 'Enter a starting balance above zero.'],
    ['balance', { balance: 0.01 }, null],
    ['breakeven', { trackBreakeven: '' }, 'Choose Yes or No.'],
    ['breakeven', { trackBreakeven: 'yes', breakeven: null }, null],
    ['breakeven', { trackBreakeven: 'yes', breakeven: -1 }, 'Enter a range of 0 or more, for example 15.'],
    ['breakeven', { trackBreakeven: 'yes', breakeven: NaN }, 'Enter a range of 0 or more, for example 15.'],
    ['breakeven', { trackBreakeven: 'no', breakeven: -1 }, null],
  ];
  for (const [screen, draft, message] of cases) assert.equal(answerProblem(screen, draft), message, `${screen} ${JSON.stringify(draft)}`);
  assert.equal(cleanText('␣␣Ada␣␣␣Lovelace␣'.replaceAll('␣', ' ')), 'Ada Lovelace');
  assert.equal(breakevenRange({ trackBreakeven: 'yes', breakeven: null }), 0);
  assert.equal(breakevenRange({ trackBreakeven: 'no', breakeven: 15 }), 0);
  assert.equal(rulesProblem([{ kind: 'maxTradesPerDay', limit: 0 }], { maxTradesPerDay: 'Max trades per day' }),
    'Enter a value above zero for Max trades per day, or untick it.');
  assert.equal(rulesProblem([{ kind: 'lossStreak', limit: NaN }], {}), 'Enter a value above zero for lossStreak, or untick it.');
  assert.equal(rulesProblem([{ kind: 'lossStreak', limit: 2 }], {}), null);
});

test('stored profile: any shape is read without throwing', () => {
  const shapes = [null, 'done', 7, [], { onboarding: 'x' }, { onboarding: [] }, { onboarding: { step: 5, markets: 'futures', focus: 'rules', rules: 'x', savedRuleKinds: 3 } }];
  for (const settings of shapes) {
    const profile = profileOf(settings);
    assert.equal(typeof profile, 'object');
    assert.equal(firstStep(profile), 'begin');
    assert.deepEqual(cleanMarkets(profile.markets), []);
    assert.equal(savedLayoutAnswer(profile), '');
    assert.deepEqual(rulesByKind(profile), {});
    assert.deepEqual(savedRuleKinds(profile), []);
  }
  const steps = [['balance', 'balance'], ['costs', 'breakeven'], ['import', 'layout'], ['weekends', 'rules'], ['platform', 'accountName'],
    ['journal', 'layout'], ['begin', 'begin'], ['nonsense', 'begin'], ['__proto__', 'begin'], [null, 'begin']];
  for (const [step, screen] of steps) assert.equal(firstStep({ step }), screen, String(step));
  assert.deepEqual(cleanMarkets(['crypto', 'bonds', 'futures', 'crypto']), ['futures', 'crypto']);
  for (const [focus, layout] of [[['risk'], 'rules'], [['mindset'], 'rules'], [['analytics'], 'balanced'], [['routine'], 'progress'], [['x', 'progress'], 'progress'], [[3], '']]) {
    assert.equal(savedLayoutAnswer({ focus }), layout);
  }
  // Rules cleared by a change of type still leave the kinds onboarding put on the account.
  assert.deepEqual(savedRuleKinds({ rules: null, savedRuleKinds: ['maxDrawdown'] }), ['maxDrawdown']);
  assert.deepEqual(savedRuleKinds({ rules: [{ kind: 'lossStreak' }], savedRuleKinds: ['lossStreak', 'profitTarget'] }).sort(), ['lossStreak', 'profitTarget']);
});

test('trading-day start from the markets, in this computer time', () => {
  const saved = process.env.TZ;
  const cases = [
    ['Europe/Berlin', '2026-01-15T12:00:00Z', ['futures'], '00:00'],
    ['Europe/Berlin', '2026-01-15T12:00:00Z', ['forex'], '23:00'],
    ['Europe/Berlin', '2026-01-15T12:00:00Z', ['forex', 'futures'], '00:00'],
    ['Europe/Berlin', '2026-01-15T12:00:00Z', ['stocks', 'crypto'], '00:00'],
    // New York is already on summer time, Berlin not yet.
    ['Europe/Berlin', '2026-03-16T12:00:00Z', ['futures'], '23:00'],
    ['Europe/Berlin', '2026-03-16T12:00:00Z', ['forex'], '22:00'],
    // Either side of New York's change.
    ['America/New_York', '2026-03-08T06:59:00Z', ['futures'], '18:00'],
    ['America/New_York', '2026-03-08T07:01:00Z', ['futures'], '18:00'],
    ['UTC', '2026-03-08T06:59:00Z', ['futures'], '23:00'],
    ['UTC', '2026-03-08T07:01:00Z', ['futures'], '22:00'],
    ['Asia/Tokyo', '2026-01-15T12:00:00Z', ['futures'], '08:00'],
    ['Asia/Tokyo', '2026-07-15T12:00:00Z', ['futures'], '07:00'],
    ['Asia/Kathmandu', '2026-01-15T12:00:00Z', ['futures'], '04:45'],
  ];
  try {
    for (const [zone, at, markets, start] of cases) {
      process.env.TZ = zone;
      assert.equal(marketDayStart(markets, new Date(at)), start, `${zone} ${at} ${markets}`);
    }
    assert.equal(marketDayStart(['futures'], new Date(NaN)), '00:00', 'a failure of the arithmetic gives midnight');
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
});

test('prop limits and the summary lines', () => {
  const base = (kind) => ({ kind, limit: 5, unit: 'percent', severity: 'hard' });
  assert.deepEqual(propRules(50000, base).map((r) => [r.kind, r.limit, r.unit]), [['dailyLossLimit', 1000, 'amount'], ['maxDrawdown', 2000, 'amount'], ['profitTarget', 3000, 'amount']]);
  assert.deepEqual(propRules(0, base), []);
  assert.deepEqual(propRules(null, base), []);
  const names = { balanced: 'Default', rules: 'Rules & Insights' };
  assert.deepEqual(summaryLines({ rules: [{ kind: 'a' }], dayStart: '17:00', breakeven: 15 }, { accountName: ' Apex  50K ', markets: ['crypto'], layout: 'rules' }, names), [
    ['Account', 'Apex 50K · 1 rule'], ['Trading day', 'Starts at 17:00 for Apex 50K'], ['Trading week', 'Every day'], ['Breakeven', 'Within ±$15 of $0'], ['Dashboard', 'Rules & Insights'],
  ]);
  assert.deepEqual(summaryLines('junk', { accountName: '', markets: [], layout: '' }, names).map(([, v]) => v),
    ['My account', 'Starts at 00:00 for My account', 'Monday to Friday', 'Not tracked', 'Default']);
});

test('first start: no trades in any account, trades without an account included, and no onboarding status', () => {
  const account = (id, tradeCount) => ({ id, name: id || 'Unassigned', tradeCount });
  const cases = [
    ['nothing yet', { accounts: [], settings: {} }, true],
    ['an account without trades', { accounts: [account('a1', 0)], settings: {} }, true],
    ['answers saved, no status', { accounts: [account('a1', 0)], settings: { onboarding: { step: 'balance' } } }, true],
    ['only trades without an account', { accounts: [account('', 3)], settings: {} }, false],
    ['trades in an account', { accounts: [account('a1', 0), account('a2', 1)], settings: {} }, false],
    ['skipped', { accounts: [], settings: { onboarding: { status: 'skipped' } } }, false],
    ['no reply', null, false],
  ];
  for (const [name, reply, expected] of cases) assert.equal(firstRunOf(reply), expected, name);
});
