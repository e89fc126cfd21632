// The trade share card without a browser: the percent and notes formats, the card's content for each
// unit and option, the saved file's name, and the card's height for each set of options, laid out on a
// measuring stand-in whose glyphs are half as wide as the font is tall.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  cardStyleKey, fmtSharePct, shareOptions, tradeCardData, tradeShareNotes,
} from '../../frontend/pages/showcase/share-model.js';
import { cardWrap, layoutTradeCard, shotBoxHeight } from '../../frontend/pages/showcase/card-layout.js';
import { cardFileName, cardFit, savedPlace } from '../../frontend/recap-card.js';

// A 2D context that only measures: every glyph is half the font size wide.
function measuringContext() {
  const ctx = {
    font: '400 10px sans-serif', textAlign: 'left', textBaseline: 'alphabetic', fillStyle: '', strokeStyle: '', lineWidth: 1,
    measureText(text) {
      const size = Number(/(\d+(?:\.\d+)?)px/.exec(ctx.font)[1]);
      return { width: [...String(text)].length * size * 0.5 };
    },
  };
  for (const name of ['save', 'restore', 'beginPath', 'moveTo', 'lineTo', 'arcTo', 'arc', 'closePath', 'fill', 'stroke', 'clip',
    'fillText', 'fillRect', 'clearRect', 'drawImage']) ctx[name] = () => {};
  return ctx;
}

const WIN = {
  rowIndex: 2, symbol: 'ES', side: 'Long', date: '2024-03-04 09:30:00', entryTime: '2024-03-04 09:30:00', exitTime: '',
  hasTime: true, entryPrice: 100, exitPrice: 102, size: 2, pnl: 4, outcome: 'win', currency: 'USD', priceDecimals: 2,
  realizedR: null, plannedRR: null, mistakes: [], context: [], setup: '', notes: '', planFollowed: '', journalled: false,
};

test('fmtSharePct signs, rounds to two decimals and groups digits', () => {
  const cases = [[5, '+5.00%'], [-4.5, '\u22124.50%'], [0, '0.00%'], [-0.001, '0.00%'], [1234.567, '+1,234.57%'], [null, ''], ['x', '']];
  for (const [value, want] of cases) assert.equal(fmtSharePct(value), want, String(value));
});

test('tradeShareNotes folds white space and cuts long notes at a late space', () => {
  const words = 'word '.repeat(60).trim(); // 299 characters, spaces every 5
  const cases = [
    ['  short \n note  ', 240, 'short note'],
    ['x'.repeat(300), 240, 'x'.repeat(240) + '…'],
    [words, 240, 'word '.repeat(48).trim() + '…'],
    // the only space lies before 60 % of max: cut at max
    ['ab ' + 'c'.repeat(20), 10, 'ab ' + 'c'.repeat(7) + '…'],
    // trailing punctuation and dashes go before the ellipsis
    ['first part, — second part goes on', 15, 'first part…'],
    ['y'.repeat(240), 240, 'y'.repeat(240)],
  ];
  for (const [text, max, want] of cases) assert.equal(tradeShareNotes(text, max), want, `${text.slice(0, 20)}… at ${max}`);
});

test('options read a missing unit from hideMoney and keep hideMoney in step', () => {
  const cases = [
    [{}, 'money', false],
    [{ hideMoney: true }, 'r', true],
    [{ unit: 'pct' }, 'pct', true],
    [{ unit: 'bogus', hideMoney: true }, 'r', true],
    [{ unit: 'money', hideMoney: true }, 'money', false],
  ];
  for (const [given, unit, hide] of cases) {
    const o = shareOptions(given);
    assert.equal(o.unit, unit, JSON.stringify(given));
    assert.equal(o.hideMoney, hide, JSON.stringify(given));
  }
  assert.equal(cardStyleKey({ cardStyle: 'plaid' }), 'midnight');
  assert.equal(cardStyleKey({ cardStyle: 'violet' }), 'violet');
});

test('the card says the result in the chosen unit', () => {
  const cases = [
    ['money with R', { ...WIN, realizedR: 1.5 }, {}, '+$4.00', '+1.5R', 'green'],
    ['money without R', WIN, {}, '+$4.00', '', 'green'],
    ['R with percent', { ...WIN, realizedR: 1.5 }, { unit: 'r' }, '+1.5R', '+2.00% move', 'green'],
    ['R without a stop shows the move', WIN, { unit: 'r' }, '+2.00%', '', 'green'],
    ['R from P&L over the stop risk', { ...WIN, initialStop: 99 }, { unit: 'r' }, '+2.0R', '+2.00% move', 'green'],
    ['short fell 100 to 95', { ...WIN, side: 'Short', entryPrice: 100, exitPrice: 95 }, { unit: 'pct' }, '+5.00%', '', 'green'],
    ['long fell 100 to 95.5', { ...WIN, entryPrice: 100, exitPrice: 95.5, pnl: -9, outcome: 'loss' }, { unit: 'pct' }, '\u22124.50%', '', 'red'],
    ['no entry price', { ...WIN, entryPrice: 0 }, { unit: 'pct' }, '—', '', 'green'],
    ['unresolved', { ...WIN, pnl: null, outcome: null, realizedR: 2 }, { unit: 'r' }, 'Needs review', '', 'accent'],
    ['unresolved money', { ...WIN, pnl: null, outcome: null, realizedR: 2 }, {}, 'Needs review', '', 'accent'],
    ['euro account', { ...WIN, currency: '', pnl: -3, outcome: null }, {}, '-€3.00', '', 'red'],
    ['plain colour', WIN, { resultColor: 'plain' }, '+$4.00', '', 'result'],
  ];
  for (const [name, trade, options, pnl, sub, tone] of cases) {
    const data = tradeCardData(trade, options, {}, { accountCurrency: () => 'EUR' });
    assert.deepEqual([data.pnl, data.sub, data.tone], [pnl, sub, tone], name);
  }
  const plain = tradeCardData(WIN, { resultColor: 'plain', cardStyle: 'light' });
  assert.equal(plain.colors.result, plain.colors.text);
  assert.equal(plain.logoDark, true);
  assert.equal(tradeCardData(WIN, { resultColor: 'accent' }).colors.result, '#9bc9ee');
});

test('the details row leaves out empty columns and shows Planned R:R only when asked', () => {
  const timed = { ...WIN, exitTime: '2024-03-04 10:45:00', plannedRR: 2 };
  const cases = [
    ['no duration', WIN, {}, ['Entry', 'Exit', 'Size']],
    ['duration', timed, {}, ['Entry', 'Exit', 'Size', 'Duration']],
    ['planned R:R on', timed, { plannedRR: true }, ['Entry', 'Exit', 'Size', 'Duration', 'Planned R:R']],
    ['planned R:R without a figure', WIN, { plannedRR: true }, ['Entry', 'Exit', 'Size']],
    ['details off', timed, { details: false, plannedRR: true }, []],
    ['lots chosen', WIN, { sizeLabel: 'lots' }, ['Entry', 'Exit', 'Lots']],
    ['auto for a lot trade', { ...WIN, sizeUnit: 'lot' }, {}, ['Entry', 'Exit', 'Lots']],
  ];
  for (const [name, trade, options, labels] of cases) {
    assert.deepEqual(tradeCardData(trade, options).details.map((d) => d.label), labels, name);
  }
  assert.deepEqual(tradeCardData({ ...WIN, exitTime: '2024-03-04 10:45:00', plannedRR: 2 }, { plannedRR: true }).details.map((d) => d.value),
    ['100.00', '102.00', '2', '1h 15m', '1 : 2.0']);
});

test('the journal block, the lesson and the file name', () => {
  const journalled = { ...WIN, journalled: true, planFollowed: 'yes', setup: 'Breakout' };
  const clean = tradeCardData(journalled, { journal: true }, { execution: 4 }).journal;
  assert.deepEqual(clean, { strategy: 'Breakout', execution: 4, mistakes: [], clean: true, context: [], notes: '' });
  const tagged = tradeCardData({ ...journalled, mistakes: ['fomo'], context: ['news'] }, { journal: true },
    {}, { mistakeLabel: (id) => `M:${id}`, contextLabel: (id) => `C:${id}`, needsJournal: () => false }).journal;
  assert.deepEqual([tagged.mistakes, tagged.clean, tagged.context], [['M:fomo'], false, ['C:news']]);
  assert.equal(tradeCardData(WIN, { journal: true }).journal, null, 'an empty block is dropped');
  assert.equal(tradeCardData(WIN, { journal: false }, { execution: 5 }).journal, null);
  assert.equal(tradeCardData(WIN, {}, { lesson: 'z'.repeat(400) }).lesson.length, 321);
  assert.equal(tradeCardData({ ...WIN, symbol: '' }, {}).file, 'Quillmark trade 2024-03-04');
  assert.equal(tradeCardData({ ...WIN, symbol: '' }, {}).symbol, 'Unknown');
  assert.equal(tradeCardData(WIN, { shot: true }, { shot: { id: 's1' } }).layout, 'tall');
  assert.equal(tradeCardData(WIN, { shot: false }, { shot: { id: 's1' } }).shot, null);
});

test('the card height follows its parts', () => {
  // Header 72 + 104, symbol 64, result 150 (+78 with a second line) + 56, footer 18 + 100.
  const base = 72 + 104 + 64 + 150 + 56 + 18 + 100;
  const sub = 78;
  const details = 152;
  const tiles = 144;
  const chipsOneLine = 6 + 12 + 14 + 84;
  const shot = { width: 1600, height: 900 }; // 936 × 900 / 1600 = 526.5 → held at 520
  const journalled = { ...WIN, journalled: true, planFollowed: 'yes', setup: 'Breakout', realizedR: 1 };
  const cases = [
    ['compact, no details', WIN, { details: false }, {}, {}, base],
    ['details', WIN, {}, {}, {}, base + details],
    ['details with R', { ...WIN, realizedR: 1 }, {}, {}, {}, base + sub + details],
    ['screenshot', WIN, { details: false }, { shot: { id: 's' } }, { shot }, base + 520 + 40],
    ['screenshot that failed to load', WIN, { details: false }, { shot: { id: 's' } }, { shot: null }, base],
    ['journal: strategy, execution, clean', journalled, { journal: true }, { execution: 3 }, {}, base + sub + details + tiles + chipsOneLine],
    ['journal notes of two lines', { ...journalled, setup: '', planFollowed: '', notes: 'n'.repeat(40) }, { journal: true, details: false }, {}, {},
      // 30 px glyphs 15 wide, 896 px lines: 59 glyphs a line; 40 fit one line
      base + sub + 44 + 30],
    ['lesson of one line', WIN, { details: false }, { lesson: 'Wait for the retest' }, {}, base + 70 + 42 + 30],
  ];
  for (const [name, trade, options, extra, assets, want] of cases) {
    const data = tradeCardData(trade, options, extra);
    assert.equal(layoutTradeCard(measuringContext(), data, assets, false), want, name);
  }
  assert.equal(shotBoxHeight({ w: 1000, h: 100 }), 320);
  assert.equal(shotBoxHeight({ w: 936, h: 400 }), 400);
});

test('chips wrap to a new line at the right edge', () => {
  // 24 px chips: 12 px a glyph + 44; two chips of 40 glyphs (524 px) do not share a 936 px line.
  const trade = { ...WIN, journalled: true, mistakes: ['a'.repeat(40), 'b'.repeat(40)] };
  const data = tradeCardData(trade, { journal: true, details: false }, {}, { needsJournal: () => false });
  const base = 72 + 104 + 64 + 150 + 56 + 18 + 100;
  assert.equal(layoutTradeCard(measuringContext(), data, {}, false), base + 6 + 12 + 14 + 60 + 84);
});

test('text fitting shrinks to 60 % and then cuts; wrapping ends a cut text with an ellipsis', () => {
  const ctx = measuringContext();
  assert.deepEqual(cardFit(ctx, 'abcd', 100, 50), { text: 'abcd', size: 50 });
  assert.deepEqual(cardFit(ctx, 'abcdefghij', 200, 50), { text: 'abcdefghij', size: 40 });
  const cut = cardFit(ctx, 'x'.repeat(40), 200, 50);
  assert.equal(cut.size, 30);
  assert.ok(ctx.measureText(cut.text).width <= 200 && cut.text.endsWith('…'), cut.text);
  ctx.font = '400 10px x';
  assert.deepEqual(cardWrap(ctx, 'aa bb cc dd', 25, 4), ['aa bb', 'cc dd']);
  assert.deepEqual(cardWrap(ctx, 'aa bb cc dd ee ff', 25, 2), ['aa bb', 'cc d…']);
  assert.deepEqual(cardWrap(ctx, 'z'.repeat(12), 25, 2), ['zzzzz', 'zzzz…']);
});

test('a saved card keeps a clean name of at most 80 characters and says where it went', () => {
  const cases = [
    ['Quillmark ES 2024-03-04', 'Quillmark ES 2024-03-04'],
    ['Quillmark <img src=x onerror=1>/ 2024', 'Quillmark img srcx onerror1 2024'],
    ['Quillmark ' + 'A'.repeat(200), 'Quillmark ' + 'A'.repeat(70)],
    ['★★★', 'Quillmark'],
    ['Quillmark Week 48 · 23–29 Nov 2026', 'Quillmark Week 48 23-29 Nov 2026'],
    ['Quillmark Week 1 · 29 Dec – 4 Jan 2026 process', 'Quillmark Week 1 29 Dec - 4 Jan 2026 process'],
  ];
  for (const [name, want] of cases) assert.equal(cardFileName(name), want, name);
  assert.deepEqual(savedPlace('/home/u/Downloads/Quillmark ES (2).png'), { name: 'Quillmark ES (2).png', where: 'Saved to Downloads', path: '/home/u/Downloads/Quillmark ES (2).png' });
  assert.equal(savedPlace('C:\\Users\\u\\Bilder\\x.png').where, 'Saved to Bilder');
  assert.equal(savedPlace('x.png').where, 'Saved to Downloads');
});
