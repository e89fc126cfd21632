// The Trades page's filters, sorts and derived rows without a browser: tables of cases over a small
// reply, with the edge cases that matter (unreadable dates, ties, breakeven, missing fields).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  deriveTradeRows, duplicateGroups, durationText, filterTrades, labelledChoices, moreFilterCount, nextColumnSort, normalizeTradesView,
  oldestFirst, orderTrades, parseTradeSort, previewTradePnl, rowRanges, rowsByShownDay, daySum, selectionRange, tradeDuration, tradeFilterChoices, tradeLabel, tradesFiltering,
  TRADES_VIEW_DEFAULTS,
} from '../../frontend/pages/trades/view.js';
import { csvCell, tradesCsv } from '../../frontend/pages/trades/csv.js';

// A reply's dailyTrades, oldest first within a day, as the native side sends them.
const DAILY = {
  '2024-03-04': [
    { rowIndex: 1, date: '2024-03-04 09:30', symbol: 'ES', side: 'Long', pnl: 200, outcome: 'win', setup: 'Breakout', account: 'a', entry: 5000, qty: 1, notes: 'clean retest', journalled: true },
    { rowIndex: 2, date: '2024-03-04 09:30', symbol: 'ES', side: 'Long', pnl: 200, outcome: 'win', setup: 'Breakout', account: 'a', entry: 5000, qty: 1 },
  ],
  '2024-03-05': [
    { rowIndex: 4, date: '2024-03-05 10:05', symbol: 'CL', side: 'Long', pnl: 0, outcome: 'breakeven', account: 'b', qty: 2, mindset: 'calm' },
    { rowIndex: 3, date: '2024-03-05 14:10', symbol: 'nq', side: 'Short', pnl: -240, outcome: 'loss', setup: ' Fade ', account: 'a', mistakes: ['fomo'], exitTime: '2024-03-05 15:40' },
  ],
  '2024-03-06': [
    { rowIndex: 5, date: '2024-03-06', hasTime: false, symbol: 'GC', side: 'Long', pnl: 10, outcome: 'win', account: 'b' },
  ],
  '2024-03-07': [
    { rowIndex: 6, date: '2024-03-07 11:00', symbol: 'YM', side: 'Long', pnl: null, account: 'a', context: ['trend'] },
  ],
  // A trade whose date could not be read: its text sorts after every digit, so it lists as the newest
  // (at the top, where it waits for its date) and has no weekday or hour.
  'unreadable': [
    { rowIndex: 7, date: 'yesterday-ish', day: 'unreadable', symbol: '', side: '', account: 'a' },
  ],
  'not-a-list': { rowIndex: 9 },
};
const names = { a: 'Funded 50K', b: 'Cash' };
const rows = deriveTradeRows(DAILY, (id) => names[id] || id);
const ids = (list) => list.map((r) => r.id);
const view = (changes) => normalizeTradesView({ ...changes });

describe('derived rows', () => {
  test('newest first, ties by the higher row id, the unreadable date first', () => {
    assert.deepEqual(ids(rows), [7, 6, 5, 3, 4, 2, 1]);
  });
  test('weekday, hour, journal state and strategy are read once per row', () => {
    const cases = [
      // id, weekday, hour, journalled, setup, pnl
      [1, 1, 9, true, 'Breakout', 200],
      [3, 2, 14, false, 'Fade', -240],
      [5, 3, null, false, '', 10],
      [6, 4, 11, false, '', null],
      [7, null, null, false, '', null],
    ];
    for (const [id, weekday, hour, journalled, setup, pnl] of cases) {
      const r = rows.find((x) => x.id === id);
      assert.deepEqual([r.weekday, r.hour, r.journalled, r.setup, r.pnl], [weekday, hour, journalled, setup, pnl], `row ${id}`);
    }
  });
  test('a reply without days gives no rows', () => {
    for (const daily of [undefined, null, {}, { '2024-01-01': null }]) assert.deepEqual(deriveTradeRows(daily, String), []);
  });
});

describe('filters', () => {
  const cases = [
    { view: {}, want: [7, 6, 5, 3, 4, 2, 1], why: 'no filter keeps every row' },
    { view: { result: 'win' }, want: [5, 2, 1] },
    { view: { result: 'breakeven' }, want: [4], why: 'a P&L of 0 counted as breakeven' },
    { view: { result: 'review' }, want: [7, 6], why: 'rows without a P&L' },
    { view: { strategy: 'Fade' }, want: [3], why: 'the strategy is trimmed' },
    { view: { strategy: '__untagged__' }, want: [7, 6, 5, 4] },
    { view: { journal: 'done' }, want: [1] },
    { view: { side: 'Short' }, want: [3] },
    { view: { account: 'b' }, want: [5, 4] },
    { view: { dow: '2' }, want: [3, 4], why: 'Tuesday; the unreadable day has none' },
    { view: { hour: '9' }, want: [2, 1], why: 'a row without a time has no hour' },
    { view: { tag: 'fomo' }, want: [3] },
    { view: { mindset: 'calm' }, want: [4] },
    { view: { context: 'trend' }, want: [6] },
    { view: { pnlMin: '0' }, want: [5, 4, 2, 1], why: 'rows without a P&L never pass a bound; 0 is a bound' },
    { view: { pnlMax: '-100' }, want: [3] },
    { view: { pnlMin: '1,000' }, want: [], why: 'typed thousands are read' },
    { view: { pnlMin: 'abc' }, want: [5, 3, 4, 2, 1], why: 'a text that is no number is no bound, yet rows without a P&L go' },
    { view: { shots: true }, want: [3], why: 'only trades with screenshots' },
    { view: { dupes: true }, want: [2, 1] },
  ];
  const ctx = { shotCount: (r) => (r.id === 3 ? 2 : 0), dupeOf: new Map([[1, 0], [2, 0]]) };
  for (const c of cases) {
    test(`${JSON.stringify(c.view)}${c.why ? ` (${c.why})` : ''}`, () => {
      assert.deepEqual(ids(filterTrades(rows, view(c.view), '', false, ctx)), c.want);
    });
  }
  test('the search reads symbol, strategy, notes and the account name, in lower case', () => {
    const cases = [['retest', [1]], ['funded 50k', [7, 6, 3, 2, 1]], ['nq', [3]], ['breakout', [2, 1]], ['zzz', []]];
    for (const [search, want] of cases) assert.deepEqual(ids(filterTrades(rows, view({}), search, false)), want, search);
  });
  test('with one account selected the account filter does not apply', () => {
    assert.equal(filterTrades(rows, view({ account: 'b' }), '', true).length, rows.length);
    assert.equal(tradesFiltering(view({ account: 'b' }), '', true), false);
    assert.equal(tradesFiltering(view({ account: 'b' }), '', false), true);
    assert.equal(tradesFiltering(view({}), '  ', false), false);
    assert.equal(moreFilterCount(view({ account: 'b', side: 'Long', pnlMin: '5' }), true), 2);
  });
  test('no filter gives the same list back without copying', () => {
    assert.equal(filterTrades(rows, view({}), '', false), rows);
  });
});

describe('sorts', () => {
  const cases = [
    { sort: 'newest', want: [7, 6, 5, 3, 4, 2, 1] },
    { sort: 'oldest', want: [2, 1, 4, 3, 5, 6, 7], why: 'ties on the same minute keep the newest-first order' },
    { sort: 'best', want: [2, 1, 5, 4, 3, 7, 6], why: 'breakeven between wins and losses; rows without a P&L last' },
    { sort: 'worst', want: [3, 4, 5, 2, 1, 7, 6], why: 'rows without a P&L last in this direction too' },
    { sort: 'symbol:asc', want: [4, 2, 1, 5, 3, 6, 7], why: 'case-blind; an empty symbol last' },
    { sort: 'symbol:desc', want: [6, 3, 5, 2, 1, 4, 7] },
    { sort: 'strategy:asc', want: [2, 1, 3, 7, 6, 5, 4], why: 'untagged last' },
    { sort: 'qty:desc', want: [4, 2, 1, 7, 6, 5, 3], why: 'missing quantities last' },
    { sort: 'duration:desc', want: [3, 7, 6, 5, 4, 2, 1], why: 'only one trade has an exit time' },
    { sort: 'account:asc', want: [5, 4, 7, 6, 3, 2, 1], why: 'by the account name' },
    { sort: 'nonsense:asc', want: [2, 1, 4, 3, 5, 6, 7], why: 'an unknown key sorts by date' },
  ];
  for (const c of cases) {
    test(`${c.sort}${c.why ? ` (${c.why})` : ''}`, () => {
      assert.deepEqual(ids(orderTrades(rows, view({ sort: c.sort }))), c.want);
    });
  }
  test('ties of equal values keep the newest-first order in both directions', () => {
    // rows 1 and 2: same date, same P&L: the higher row id first either way.
    for (const sort of ['best', 'worst']) {
      const listed = ids(orderTrades(rows, view({ sort })));
      assert.ok(listed.indexOf(2) < listed.indexOf(1), sort);
    }
  });
  test('grouped by day, days come first in the sort\'s date direction', () => {
    // Within 2024-03-05 the breakeven CL (0) comes before the losing NQ (-240).
    assert.deepEqual(ids(orderTrades(rows, view({ view: 'list', group: true, sort: 'best' }))), [7, 6, 5, 4, 3, 2, 1]);
    assert.deepEqual(ids(orderTrades(rows, view({ view: 'list', group: true, sort: 'oldest' }))), [2, 1, 4, 3, 5, 6, 7]);
    // A gallery is never grouped.
    assert.deepEqual(ids(orderTrades(rows, view({ group: true, sort: 'best' }))), [2, 1, 5, 4, 3, 7, 6]);
  });
  test('duplicates list group by group, each by row id', () => {
    const dupeOf = new Map([[4, 0], [3, 0], [2, 1], [1, 1]]);
    assert.deepEqual(ids(orderTrades(rows.filter((r) => dupeOf.has(r.id)), view({ dupes: true }), { dupeOf })), [3, 4, 1, 2]);
  });
  test('a heading click flips the direction of its column, or starts with its first direction', () => {
    const cases = [['newest', 'pnl', 'best'], ['best', 'pnl', 'worst'], ['newest', 'date', 'oldest'], ['oldest', 'date', 'newest'],
      ['newest', 'symbol', 'symbol:asc'], ['symbol:asc', 'symbol', 'symbol:desc'], ['newest', 'qty', 'qty:desc']];
    for (const [from, key, want] of cases) assert.equal(nextColumnSort(from, key), want, `${from} + ${key}`);
    assert.deepEqual(parseTradeSort('worst'), { key: 'pnl', asc: true });
  });
});

describe('view settings, grouping, choices and duplicates', () => {
  test('stored views fall back to the defaults; Net P&L and unknown columns are never optional columns', () => {
    assert.deepEqual(normalizeTradesView(null).columns, [...TRADES_VIEW_DEFAULTS.columns]);
    assert.deepEqual(normalizeTradesView({ columns: ['pnl', 'shots', 'bogus', 'side'] }).columns, ['side', 'shots']);
    assert.deepEqual(normalizeTradesView({ columns: 'side' }).columns, []);
    assert.equal(normalizeTradesView({ sort: 'best' }).view, 'gallery');
  });
  test('day sums count only rows with a P&L, to the cent, and say how many have none', () => {
    const byDay = rowsByShownDay(rows, rows.slice(1, 4));
    assert.deepEqual([...byDay.keys()], ['2024-03-07', '2024-03-06', '2024-03-05']);
    assert.deepEqual(ids(byDay.get('2024-03-05')), [3, 4], 'a day holds its listed rows, shown or not');
    assert.deepEqual(daySum(byDay.get('2024-03-05')), { sum: -240, missing: 0 });
    assert.deepEqual(daySum(byDay.get('2024-03-07')), { sum: 0, missing: 1 });
    assert.deepEqual(daySum([{ pnl: 0.1 }, { pnl: 0.2 }]), { sum: 0.3, missing: 0 });
  });
  test('More filters offers weekdays Monday first, hours in order, and no empty tag', () => {
    const choices = tradeFilterChoices(rows);
    assert.deepEqual(choices.days, [1, 2, 3, 4]);
    assert.deepEqual(choices.hours, [9, 10, 11, 14]);
    assert.deepEqual(choices.tags, ['fomo']);
    assert.deepEqual(choices.accounts.sort(), ['a', 'b']);
  });
  test('tags read by their names, custom ones included; an id the list does not name stands for itself', () => {
    const list = [{ id: 'moved-stop', label: 'Moved stop' }, { id: 'c-1da4115fb4a4', label: 'Added to a loser' }, { id: 'blank', label: '' }, null];
    const cases = [['moved-stop', 'Moved stop'], ['c-1da4115fb4a4', 'Added to a loser'], ['gone-tag', 'gone-tag'], ['blank', 'blank']];
    for (const [id, want] of cases) assert.equal(tradeLabel(id, list), want, id);
    const name = (id) => tradeLabel(id, list);
    assert.deepEqual(labelledChoices(['moved-stop', 'gone-tag', 'c-1da4115fb4a4'], name),
      [['c-1da4115fb4a4', 'Added to a loser'], ['gone-tag', 'gone-tag'], ['moved-stop', 'Moved stop']], 'choices by name');
  });
  test('the journal takes trades oldest first: date text, then row id', () => {
    assert.deepEqual(ids(oldestFirst(rows.filter((r) => r.id <= 4))), [1, 2, 4, 3]);
    assert.deepEqual(ids(oldestFirst([...rows].reverse())), ids(oldestFirst(rows)), 'whatever order they come in');
  });
  test('duplicate groups keep groups of two or more, as numbers', () => {
    const { groups, dupeOf } = duplicateGroups([['1', 2], [5], 'x', [3, 4, 6]]);
    assert.deepEqual(groups, [[1, 2], [3, 4, 6]]);
    assert.deepEqual([...dupeOf], [[1, 0], [2, 0], [3, 1], [4, 1], [6, 1]]);
    assert.deepEqual(duplicateGroups(null).groups, []);
  });
  test('Shift selects the range from the anchor; without an anchor listed only the row', () => {
    const listed = [6, 5, 3, 4];
    assert.deepEqual(selectionRange(listed, new Set(), 5, 4, true), { on: true, range: [5, 3, 4] });
    assert.deepEqual(selectionRange(listed, new Set([3]), 6, 3, true), { on: false, range: [6, 5, 3] });
    assert.deepEqual(selectionRange(listed, new Set(), 99, 4, true), { on: true, range: [4] });
    assert.deepEqual(selectionRange(listed, new Set(), 5, 4, false), { on: true, range: [4] });
  });
  test('row ids go as ranges of consecutive ids, whatever their order and repeats', () => {
    const cases = [
      [[], []],
      [[7], [[7, 7]]],
      [[9, 7, 8, 8, 12, 2, 3], [[2, 3], [7, 9], [12, 12]]],
      [Array.from({ length: 15000 }, (_, i) => 15001 - i), [[2, 15001]]],
    ];
    for (const [ids, ranges] of cases) assert.deepEqual(rowRanges(ids), ranges, JSON.stringify(ids.slice(0, 8)));
  });
});

describe('durations and the P&L preview', () => {
  test('durations from entry to exit', () => {
    const cases = [
      [{ entryTime: '2024-03-05 09:30:00', exitTime: '2024-03-05T10:15' }, 45, '45m'],
      [{ date: '2024-03-05 09:30', exitTime: '2024-03-05 11:35:59' }, 125, '2h 5m'],
      [{ entryTime: '2024-03-05 09:30', exitTime: '2024-03-06 12:30' }, 1620, '1d 3h'],
      [{ entryTime: '2024-03-05 09:30', exitTime: '2024-03-05 11:30' }, 120, '2h'],
      [{ entryTime: '2024-03-05 09:30', exitTime: '2024-03-05 09:00' }, null, '—'],
      [{ hasTime: false, entryTime: '2024-03-05 09:30', exitTime: '2024-03-05 10:00' }, null, '—'],
      [{ entryTime: '2024-03-05', exitTime: '2024-03-05 10:00' }, null, '—'],
      [{ entryTime: 'garbage', exitTime: '2024-03-05 10:00' }, null, '—'],
    ];
    for (const [row, want, text] of cases) {
      assert.equal(tradeDuration(row), want, JSON.stringify(row));
      assert.equal(durationText(tradeDuration(row)), text);
    }
  });
  test('the preview needs a side and every number', () => {
    const cases = [
      [['Long', '100', '110', '2', '5'], 100],
      [['Short', '100', '110', '2', '5'], -100],
      [['Long', '1,000', '1,010', '1', '1'], 10],
      [['Long', '100', '100', '1', '1'], 0],
      [['', '100', '110', '2', '5'], null],
      [['Long', '100', '', '2', '5'], null],
      [['Long', '100', 'abc', '2', '5'], null],
    ];
    for (const [args, want] of cases) assert.equal(previewTradePnl(...args), want, JSON.stringify(args));
  });
});

describe('CSV', () => {
  test('cells that a spreadsheet would run as formulas are defused; quotes and breaks are quoted', () => {
    const cases = [[null, ''], [1.5, '1.5'], [NaN, ''], ['=1+1', "'=1+1"], ['-5', "'-5"], ['@SUM', "'@SUM"], ['a,b', '"a,b"'],
      ['say "hi"', '"say ""hi"""'], ['two\nlines', '"two\nlines"'], ['plain', 'plain']];
    for (const [value, want] of cases) assert.equal(csvCell(value), want, JSON.stringify(value));
  });
  test('a byte order mark, the header and one CRLF line per trade', () => {
    const text = tradesCsv(rows.filter((r) => r.id === 3), true);
    assert.ok(text.startsWith('\ufeffDate,Exit time,Account'));
    const lines = text.split('\r\n');
    assert.equal(lines.length, 2);
    assert.ok(lines[1].startsWith('2024-03-05 14:10,2024-03-05 15:40,Funded 50K,nq,Short,,,,,,-240,Loss,'));
  });
  test('the journal columns name mistakes, market conditions and exit reasons by their labels', () => {
    const daily = { '2024-03-05': [{ rowIndex: 1, date: '2024-03-05 14:10', mistakes: ['c-54afa6517acd', 'revenge-fomo'], context: ['trending', 'news-day'], exitReason: 'stop-hit', mindset: 'calm' }] };
    const names = { 'c-54afa6517acd': 'Sized up after a loss', 'revenge-fomo': 'Revenge / FOMO', trending: 'Trending', 'news-day': 'News day', 'stop-hit': 'Stop hit' };
    const label = (id) => names[id] || id;
    const [head, line] = tradesCsv(deriveTradeRows(daily, String), true, { mistake: label, context: label, exit: label }).slice(1).split('\r\n');
    const cell = (name) => line.split(',')[head.split(',').indexOf(name)];
    assert.deepEqual(['Mistakes', 'Mindset', 'Exit reason', 'Market condition'].map(cell), ['Sized up after a loss; Revenge / FOMO', 'Calm', 'Stop hit', 'Trending; News day']);
  });
});
