// The page's pure formatting: money, tones, typed numbers and calendar dates, without a browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  MoneySum, NO_SYMBOL, amountOf, charCount, collapseSpace, fmtCount, fmtPnl, fmtPnlRaw, fmtWinRate, formatDate, formatMoney, localizeMoneyText, moneyPrefix, parseTypedNumber, pnlSign, roundHalfAway, sumMoney,
  moneyTick, moneyTicks, pnlTone, readTradeNumber, singleCurrency, tradeDayKey, trimSpace, viewCurrencies, wholeDigits,
} from '../../frontend/core/format.js';
import { spWhole } from '../../frontend/pages/strategies/model.js';
import { statMoney } from '../../frontend/widgets/key-stats-model.js';
import { mistakeCards } from '../../frontend/widgets/mistake-model.js';

test('money and tone helpers take any input without throwing', () => {
  const inputs = [null, '', 0, NaN, '-1,250.00', 'abc', 0.004, -0.004, 5];
  const expected = {
    formatMoney: ['$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$5.00'],
    fmtPnl: ['$0.00', '$0.00', '$0.00', '$0.00', '-$1,250.00', '$0.00', '$0.00', '$0.00', '+$5.00'],
    pnlTone: ['', '', '', '', 'negative', '', '', '', 'positive'],
    pnlSign: ['', '', '', '', '-', '', '', '', '+'],
    fmtWinRate: ['—', '—', '0.0%', '—', '—', '—', '0.0%', '-0.0%', '5.0%'],
  };
  const fns = { formatMoney: (v) => formatMoney(v, { currency: 'USD' }), fmtPnl: (v) => fmtPnl(v, 'USD'), pnlTone, pnlSign, fmtWinRate };
  for (const [name, want] of Object.entries(expected)) assert.deepEqual(inputs.map((v) => fns[name](v)), want, name);
  assert.deepEqual(inputs.map((v) => amountOf(v)), [0, 0, 0, NaN, -1250, NaN, 0.004, -0.004, 5]);
});

test('money in a currency, without one, and money texts of native sentences', () => {
  const cases = [
    [formatMoney(1234.5, { currency: null }), '1,234.50'],
    [formatMoney(1234.5, { currency: NO_SYMBOL, sign: true }), '+1,234.50'],
    [fmtPnl('-937.5', 'EUR'), '-€937.50'],
    [fmtPnl('83,404.28', NO_SYMBOL), '+83,404.28'],
    [formatMoney(-1234.56, { currency: 'EUR' }), '-€1,234.56'],
    [formatMoney(12, { currency: 'JPY', digits: 0, sign: true }), '+¥12'],
    [formatMoney(3, { currency: 'NOPE' }), '3.00'],
    [moneyPrefix('CHF'), 'CHF '],
    [moneyPrefix('USD'), '$'],
    [moneyPrefix(null), ''],
    [localizeMoneyText('You lost -$1,250 on Friday', 'USD'), 'You lost -$1,250 on Friday'],
    [localizeMoneyText('Best day +$80.5', 'EUR'), 'Best day +€80.5'],
    [localizeMoneyText(null, 'USD'), ''],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('no money formatter guesses a currency: a caller that names none is refused', () => {
  const calls = {
    'formatMoney without options': () => formatMoney(5),
    'formatMoney without a currency': () => formatMoney(5, { sign: true }),
    'fmtPnl': () => fmtPnl('12.50'),
    'fmtPnlRaw': () => fmtPnlRaw(12.5),
    'localizeMoneyText': () => localizeMoneyText('Best day +$80.5'),
  };
  for (const [name, call] of Object.entries(calls)) assert.throws(call, /needs a currency/, name);
  assert.equal(fmtPnlRaw(12.5, NO_SYMBOL), '+12.50');
});

test('money rounds half-cents away from zero, as the native replies do, whatever binary value carries it', () => {
  // −62,465.075 is stored just below the half, 0.125 exactly on it and 1.005 below its half even times
  // 100: all go away from zero.
  const cases = [
    [-62465.075, { sign: true }, '-$62,465.08'], [62465.075, { sign: true }, '+$62,465.08'], ['-62465.075', {}, '-$62,465.08'],
    [0.125, {}, '$0.13'], [-0.125, {}, '-$0.13'], [2.675, {}, '$2.68'], [1.005, {}, '$1.01'], [-0.004, { sign: true }, '$0.00'],
    [-0.005, { sign: true }, '-$0.01'], [1234.5, { digits: 0 }, '$1,235'], [-1234.5, { digits: 0 }, '-$1,235'],
  ];
  for (const [value, options, want] of cases) assert.equal(formatMoney(value, { currency: 'USD', ...options }), want, `${value} ${JSON.stringify(options)}`);
  assert.equal(fmtPnl('-62,465.075', 'USD'), '-$62,465.08');
  assert.deepEqual([roundHalfAway(-62465.075), roundHalfAway(0.125), roundHalfAway(-0.125, 1), roundHalfAway(NaN)], [-62465.08, 0.13, -0.1, NaN]);
});

test('one amount, one text: half cents go away from zero on the amount\'s decimal value', () => {
  const week = [1864.67, 2011.2, 1750.455, 1900, 1797.02].reduce((sum, day) => sum + day, 0); // 9,323.345
  const cases = [
    [12.345, 12.35, '+$12.35'], [0.125, 0.13, '+$0.13'], [-0.125, -0.13, '-$0.13'], [1.015, 1.02, '+$1.02'], [-1.005, -1.01, '-$1.01'],
    [290.125, 290.13, '+$290.13'], [week, 9323.35, '+$9,323.35'], [19.99 + -0.125, 19.87, '+$19.87'],
    [13036.874999999993, 13036.88, '+$13,036.88'], [-62465.075, -62465.08, '-$62,465.08'], [-50465.145, -50465.15, '-$50,465.15'],
    [1234.625, 1234.63, '+$1,234.63'], [0.12499999, 0.12, '+$0.12'], [-0.005, -0.01, '-$0.01'],
  ];
  for (const [amount, cents, text] of cases) {
    assert.equal(roundHalfAway(amount), cents, String(amount));
    assert.equal(fmtPnl(amount, 'USD'), text, String(amount));
    assert.equal(pnlTone(amount), amount > 0 ? 'positive' : 'negative', String(amount));
  }
});

// Amounts no journal holds (written by another program) add as exactly as the native sum adds them, and a
// sum past 2^53 units reads as the number nearest its exact value, as the native sum reads it.
test('a sum of trade P&Ls reads one cent value in any order, however far the trades cancel', () => {
  const times = (/** @type {number} */ count, /** @type {number} */ pnl) => Array(count).fill(pnl);
  const cases = [
    { name: 'a day that cancels to 15.375', pnls: [12345.675, -12342.64, 12.34], text: '+$15.38' },
    { name: 'two trades that cancel to 12.345', pnls: [12345.675, -12333.33], text: '+$12.35' },
    { name: 'a half cent lost to binary error', pnls: [1234.625, -842.5, -102], text: '+$290.13' },
    { name: 'six days of a month', pnls: [394789.625, 195776.865, 420531.22, 78793.745, 381980.565, -1458835.145], text: '+$13,036.88' },
    { name: 'a loss that cancels to a half cent', pnls: [-12345.675, 12345.67], text: '-$0.01' },
    { name: 'crypto decimals stay under the half', pnls: [0.12499999, 1e-9], text: '+$0.12' },
    { name: 'sums past nine million', pnls: [9e12, 9e12, 0.005, -0.001], text: '+$18,000,000,000,000.00' },
    { name: 'a hundred trades past the 128-bit range of units', pnls: times(100, 9.9e26), text: '+$99,000,000,000,000,000,000,000,000,000.00' },
    { name: 'sums past the 128-bit range that cancel', pnls: [...times(200, 9.9e26), ...times(200, -9.9e26), 5], text: '+$5.00' },
    { name: 'losses past the 128-bit range', pnls: [...times(150, -9.9e26), ...times(50, 9.9e26)], text: '-$99,000,000,000,000,000,000,000,000,000.00' },
    { name: 'a day of 10^17 + 16 less 10^17', pnls: [1e17 + 16, -1e17], text: '+$20.00' },
  ];
  for (const c of cases) {
    for (const [order, pnls] of [['as listed', c.pnls], ['reversed', [...c.pnls].reverse()]]) {
      const sum = new MoneySum();
      for (const pnl of pnls) sum.add(pnl);
      assert.equal(fmtPnl(sum.cents(), 'USD'), c.text, `${c.name}, ${order}: cents`);
      assert.equal(fmtPnl(sum.value(), 'USD'), c.text, `${c.name}, ${order}: the exact value formatted`);
      assert.equal(fmtPnl(sumMoney(pnls), 'USD'), c.text, `${c.name}, ${order}: sumMoney`);
    }
  }
  const large = new MoneySum();
  for (const pnl of times(100, 9.9e26)) large.add(pnl);
  assert.deepEqual([large.value(), large.cents(), large.meanCents(100)], [9.9e28, 9.9e28, 9.9e26]);
  const mean = new MoneySum().add(0.05).add(0.1);
  assert.deepEqual([mean.meanCents(2), new MoneySum().add(-0.25).meanCents(2), new MoneySum().meanCents(0)], [0.08, -0.13, NaN]);
  assert.deepEqual([new MoneySum().add(Infinity).add(5).value(), new MoneySum().add(Infinity).add(-Infinity).cents()], [Infinity, NaN]);
});

// Amounts from 10^27 on (only another program writes them) add exactly too, read by their shortest text,
// as the native sum adds them: every order of the same amounts gives one sum.
test('amounts from 10^27 on give one sum in every order', () => {
  /** @param {number[]} list @returns {number[][]} */
  const orders = (list) => (list.length <= 1 ? [list]
    : list.flatMap((first, i) => orders([...list.slice(0, i), ...list.slice(i + 1)]).map((rest) => [first, ...rest])));
  const cases = [
    { name: 'gains and a loss past 10^28', amounts: [1e28, 1e28, -1e28, 9.9e27, 2.5e28], value: 4.49e28, cents: 4.49e28 },
    { name: 'halves of 10^27 that cancel beside five cents', amounts: [5e26, 5e26, -1e27, 0.05], value: 0.05, cents: 0.05 },
    { name: '10^27 less the amount just below it', amounts: [1e27, -9.999999999999999e26], value: 1e11, cents: 1e11 },
    { name: 'cents beside amounts past 10^40 that cancel', amounts: [-3.5e40, 0.01, 3.5e40, 0.125], value: 0.135, cents: 0.14 },
    { name: 'a sum that passes the largest number on the way', amounts: [Number.MAX_VALUE, Number.MAX_VALUE, -Number.MAX_VALUE],
      value: Number.MAX_VALUE, cents: Number.MAX_VALUE },
  ];
  for (const c of cases) {
    for (const order of orders(c.amounts)) {
      const sum = new MoneySum();
      for (const amount of order) sum.add(amount);
      assert.deepEqual([sum.value(), sum.cents()], [c.value, c.cents], `${c.name}: ${order.join(', ')}`);
    }
  }
  const past = new MoneySum().add(Number.MAX_VALUE).add(Number.MAX_VALUE);
  assert.deepEqual([past.value(), past.meanCents(2)], [Infinity, Number.MAX_VALUE]);
});

test('typed amounts read commas only as thousands separators', () => {
  const cases = [['50,000', 50000], ['1,234.5', 1234.5], [' $ -12 ', -12], ['+0.5', 0.5], ['', null], [null, null],
    ['1,5', NaN], ['12,34', NaN], ['5-', NaN], ['abc', NaN]];
  for (const [text, want] of cases) assert.deepEqual(parseTypedNumber(text), want, JSON.stringify(text));
});

test('typed amounts are trimmed only at their ends and around their sign, and spaced only in thousands', () => {
  const cases = [
    // White space at the ends and between a sign or currency sign and the digits.
    ['\u00a0 12.5 \t', 12.5], ['- 5', -5], ['-$ 500', -500], ['$ -500', -500], ['€\u202f12', 12], ['12 €', 12], ['+ £7.25', 7.25],
    // Thousands in groups of three, separated by one space of any width.
    ['12 345.50', 12345.5], ['1 234 567', 1234567], ['-$12\u00a0345', -12345], ['1\u202f234.5', 1234.5],
    // Anything else is no number, never the digits pushed together.
    ['1.5 2', NaN], ['5$0', NaN], ['6012 5', NaN], ['12 34', NaN], ['1 2345', NaN], ['12  345', NaN], ['1,234 567', NaN],
    ['12 345,5', NaN], ['1 234.5 6', NaN], ['5 -', NaN], ['$12$', NaN], ['-$-5', NaN], ['$', NaN], ['- ', NaN], ['12\n345', NaN],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseTypedNumber(text), want, JSON.stringify(text));
});

test('a trade form reads a typed number or refuses it in words, never guessing at a decimal comma', () => {
  const cases = [
    ['6012,5', 'Entry price', { value: null, refusal: 'Enter a number for Entry price.' }],
    ['12a', 'Quantity', { value: null, refusal: 'Enter a number for Quantity.' }],
    ['--2', 'Quantity', { value: null, refusal: 'Enter a number for Quantity.' }],
    ['6,012.5', 'Entry price', { value: 6012.5, refusal: '' }],
    [' -125.50 ', 'Net P&L', { value: -125.5, refusal: '' }],
    ['', 'Fees', { value: null, refusal: '' }],
    [undefined, 'Fees', { value: null, refusal: '' }],
    ['1.5 2', 'Entry price', { value: null, refusal: 'Enter a number for Entry price.' }],
    ['9'.repeat(300), 'Quantity', { value: null, refusal: 'Enter a number below 10 trillion for Quantity.' }],
    ['10,000,000,000,000', 'Exit price', { value: null, refusal: 'Enter a number below 10 trillion for Exit price.' }],
    ['-10000000000000', 'Net P&L', { value: null, refusal: 'Enter a number above -10 trillion for Net P&L.' }],
    ['9 999 999 999 999.99', 'Net P&L', { value: 9999999999999.99, refusal: '' }],
  ];
  for (const [text, label, want] of cases) assert.deepEqual(readTradeNumber(text, label), want, JSON.stringify(text));
});

test('counts, trading days and the currencies of the accounts on show', () => {
  assert.deepEqual([fmtCount(1, 'trade'), fmtCount(0, 'trade'), fmtCount(3, 'trading day')], ['1 trade', '0 trades', '3 trading days']);
  assert.deepEqual([tradeDayKey({ day: '2024-01-02', date: '2024-01-01 23:00' }), tradeDayKey({ date: '2024-01-01 23:00' }), tradeDayKey(null)],
    ['2024-01-02', '2024-01-01', '']);
  const accounts = [{ id: 'a', currency: 'EUR', tradeCount: 2 }, { id: 'b', tradeCount: 0 }, { id: 'c', currency: 'GBP', tradeCount: 1 }];
  assert.deepEqual(viewCurrencies(accounts, 'all'), ['EUR', 'GBP']);
  assert.deepEqual(viewCurrencies(accounts, 'b'), ['USD']);
  assert.equal(singleCurrency(['EUR', 'GBP']), null);
  assert.equal(singleCurrency([]), 'USD');
});

test('calendar dates format in English and leave what is not a date alone', () => {
  // Outside a browser the platform language is unknown: day before month.
  const cases = [
    ['2026-08-24', 'long', '24 August 2026'], ['2026-08', 'long', '1 August 2026'], ['2026-08-24', 'weekdayShort', 'Mon 24 Aug'],
    ['2026-08-24 09:30', 'short', '24 Aug'], ['2026-08-24', 'nope', '24 August 2026'], [null, 'long', ''], ['', 'long', ''],
    ['not a date', 'long', 'not a date'], ['2024-02-30', 'long', '2024-02-30'], ['2026-13', 'long', '2026-13'],
  ];
  for (const [value, style, want] of cases) assert.equal(formatDate(value, style), want, `${value} ${style}`);
});

test('texts are trimmed of every Unicode space and counted in characters, as the native side counts them', () => {
  const cases = [
    // [text, trimmed, collapsed, characters of the trimmed text]
    ['  Eval   100K ', 'Eval   100K', 'Eval 100K', 11],
    ['\u3000\u00a0Funded\u2003\n', 'Funded', 'Funded', 6],
    ['\u0085x\u0085', 'x', 'x', 1],
    ['\ufeffx', '\ufeffx', '\ufeffx', 2],
    ['😀'.repeat(20), '😀'.repeat(20), '😀'.repeat(20), 20],
    [' \t ', '', '', 0],
    [null, '', '', 0],
  ];
  for (const [text, trimmed, collapsed, count] of cases) {
    assert.deepEqual([trimSpace(text), collapseSpace(text), charCount(trimSpace(text))], [trimmed, collapsed, count], JSON.stringify(text));
  }
});

test('a form in whole units keeps the cents where whole units would change what it says: under 10 units', () => {
  const money = (n, o = {}) => formatMoney(n, { currency: 'USD', ...o });
  const whole = (n, sign = false) => money(n, { digits: wholeDigits(n), sign });
  const fix = (cost, without) => mistakeCards({ fixFirst: { label: 'Late entry', cost, trades: 1, without } }, money)[0].text;
  const cases = [
    // [amount, whole units, with sign, the Strategies page's form, the key stats' short form]
    [-0.08, '-$0.08', '-$0.08', '-$0.08', '-$0.08'],
    [0.13, '$0.13', '+$0.13', '+$0.13', '$0.13'],
    [0.499, '$0.50', '+$0.50', '+$0.50', '$0.50'],
    [-0.5, '-$0.50', '-$0.50', '-$0.50', '-$0.50'],
    [-0.55, '-$0.55', '-$0.55', '-$0.55', '-$0.55'],
    [1.08, '$1.08', '+$1.08', '+$1.08', '$1.08'],
    [9.5, '$9.50', '+$9.50', '+$9.50', '$9.50'],
    [-5, '-$5', '-$5', '-$5', '-$5'],
    [9.996, '$10', '+$10', '+$10', '$10'],
    [10.4, '$10', '+$10', '+$10', '$10'],
    [-98765.43, '-$98,765', '-$98,765', '-$98,765', '-$98.8K'],
    [1234.56, '$1,235', '+$1,235', '+$1,235', '$1.2K'],
    [0.004, '$0', '$0', '$0', '$0'],
    [0, '$0', '$0', '$0', '$0'],
  ];
  for (const [n, plain, signed, strategy, stat] of cases) {
    assert.deepEqual([whole(n), whole(n, true), spWhole(n, money), statMoney(n, '$')], [plain, signed, strategy, stat], String(n));
  }
  assert.equal(fix(0.08, -0.08), "Cost you $0.08 on 1 trade. Without it, you'd be down $0.08.");
  assert.equal(fix(42.4, 0.13), "Cost you $42 on 1 trade. Without it, you'd be up +$0.13.");
});

test('money axis ticks are round amounts chosen for the range, written with the decimals they need', () => {
  // [range shown (min, max), most ticks, form, texts]
  const usd = { currency: 'USD', compact: true };
  const cases = [
    // cents: a range under a dollar keeps cents, never a third decimal
    [[0, 0.07], 4, usd, ['$0.00', '$0.02', '$0.04', '$0.06']],
    [[-0.3, 0.33], 5, usd, ['-$0.20', '$0.00', '$0.20']],
    [[0, 1], 4, usd, ['$0.00', '$0.50', '$1.00']],
    [[0.005, 0.009], 4, usd, []],
    // hundreds
    [[0, 640], 4, usd, ['$0', '$200', '$400', '$600']],
    [[-120, 330], 5, usd, ['-$100', '$0', '$100', '$200', '$300']],
    // the today chart on a mixed view: a centred range, round, no symbol
    [[-14683.3, 14683.3], 4, { currency: null, compact: true }, ['-10K', '0', '10K']],
    [[0, 15000], 4, usd, ['$0', '$5K', '$10K', '$15K']],
    // 2.5 times a power of ten
    [[0, 10000], 5, usd, ['$0', '$2.5K', '$5K', '$7.5K', '$10K']],
    // six figures, mixed signs: the Cost of mistakes chart in full
    [[-229228.062, 432898.602], 5, { currency: 'USD' }, ['-$200,000', '$0', '$200,000', '$400,000']],
    [[-229375.691, 434520.961], 5, { currency: null }, ['-200,000', '0', '200,000', '400,000']],
    [[50000, 50040], 3, usd, ['$50K', '$50.02K', '$50.04K']],
    // a short form that would need a third decimal is written in full
    [[100000, 100004], 3, usd, ['$100,000', '$100,002', '$100,004']],
    [[0, 4.2e6], 3, { currency: 'EUR', compact: true, minus: '−' }, ['€0', '€2M', '€4M']],
    [[-2e6, 0], 3, { currency: null, compact: true, minus: '−' }, ['−2M', '−1M', '0']],
    [[0, 1.2e6], 4, { currency: 'CHF', compact: true }, ['CHF 0', 'CHF 500K', 'CHF 1M']],
  ];
  for (const [[min, max], limit, form, texts] of cases) {
    const ticks = moneyTicks(min, max, limit);
    const name = `${min}..${max} by ${limit}`;
    assert.ok(ticks.length <= limit, name);
    assert.ok(ticks.every((t) => t >= min && t <= max), name);
    assert.deepEqual(ticks.map((t) => moneyTick(t, ticks, form).replace(/\u00a0/g, ' ')), texts, name);
  }
  assert.deepEqual(moneyTicks(NaN, 1, 4), []);
  assert.throws(() => moneyTick(1, [1], {}), /currency/);
});
