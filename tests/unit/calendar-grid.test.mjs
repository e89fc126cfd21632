// The trading calendar's month arithmetic: week rows that end on Sundays and at the month's end, the
// empty cells around them with and without weekends, and the texts of day and week cells.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  calendarAmountForms, calendarAmountShrink, calendarFigureForms, calendarFigureText, calendarMoney, dayCellKind, dayStrength, monthHasWeekendTrades, monthPeak, monthRows, normalizeCalendarFigure, shiftMonth, tradeCountForms,
} from '../../frontend/widgets/calendar-grid.js';

/** Each row as [leading empties, shown days, hidden days, trailing empties, week key]. */
function summary(year, month, weekends) {
  return monthRows(year, month, weekends).map((row) => [
    row.leading, row.days.filter((d) => d.shown).map((d) => d.day).join(','), row.days.filter((d) => !d.shown).length, row.trailing, row.weekKey,
  ]);
}

test('week rows of the edge months, with and without weekends', () => {
  const cases = [
    // September 2024 starts on a Sunday: the 1st closes week 1 on its own.
    { name: 'Sunday start', year: 2024, month: 8, weekends: true, first: [6, '1', 0, 0, '2024-09:1'], rows: 6 },
    { name: 'Sunday start, no weekends', year: 2024, month: 8, weekends: false, first: [5, '', 1, 0, '2024-09:1'], rows: 6 },
    // April 2024: 30 days from a Monday, five rows, 29 and 30 padded.
    { name: '30 days from Monday', year: 2024, month: 3, weekends: true, last: [0, '29,30', 0, 5, '2024-04:5'], rows: 5 },
    { name: '30 days from Monday, no weekends', year: 2024, month: 3, weekends: false, last: [0, '29,30', 0, 3, '2024-04:5'], rows: 5 },
    // February 2021: 28 days from a Monday fill exactly four rows.
    { name: 'four full rows', year: 2021, month: 1, weekends: true, last: [0, '22,23,24,25,26,27,28', 0, 0, '2021-02:4'], rows: 4 },
    // A leap February starting on a Thursday (2024): 29 days.
    { name: 'leap February', year: 2024, month: 1, weekends: false, first: [3, '1,2', 2, 0, '2024-02:1'], last: [0, '26,27,28,29', 0, 1, '2024-02:5'], rows: 5 },
    // December to the year's end: the week key keeps the month's own year.
    { name: 'December', year: 2025, month: 11, weekends: true, first: [0, '1,2,3,4,5,6,7', 0, 0, '2025-12:1'], last: [0, '29,30,31', 0, 4, '2025-12:5'], rows: 5 },
  ];
  for (const c of cases) {
    const rows = summary(c.year, c.month, c.weekends);
    assert.equal(rows.length, c.rows, c.name);
    if (c.first) assert.deepEqual(rows[0], c.first, c.name);
    if (c.last) assert.deepEqual(rows[rows.length - 1], c.last, c.name);
    // Every row holds seven columns of cells when weekends show, five when they do not (the week cell aside).
    const width = c.weekends ? 7 : 5;
    for (const row of monthRows(c.year, c.month, c.weekends)) {
      assert.equal(row.leading + row.days.filter((d) => d.shown).length + row.trailing, width, `${c.name} week ${row.week}`);
    }
  }
});

test('weekend trades show the weekend columns only for their own month; months step across years', () => {
  const trades = { '2024-03-09': 10, '2024-04-03': -5 };
  assert.equal(monthHasWeekendTrades(2024, 2, trades), true, 'a Saturday in March');
  assert.equal(monthHasWeekendTrades(2024, 3, trades), false, 'only a Wednesday in April');
  assert.equal(monthHasWeekendTrades(2024, 1, trades), false);
  assert.equal(monthHasWeekendTrades(2024, 2, null), false);
  assert.deepEqual(shiftMonth(2024, 11, 1), { year: 2025, month: 0 });
  assert.deepEqual(shiftMonth(2024, 0, -1), { year: 2023, month: 11 });
  assert.deepEqual(shiftMonth(2024, 5, 13), { year: 2025, month: 6 });
});

test('day cells: traded days, past or today idle days that open, and later days that do not', () => {
  assert.equal(dayCellKind('2024-05-10', true, '2024-05-01'), 'trade');
  assert.equal(dayCellKind('2024-05-01', false, '2024-05-01'), 'open');
  assert.equal(dayCellKind('2024-04-30', false, '2024-05-01'), 'open');
  assert.equal(dayCellKind('2024-05-02', false, '2024-05-01'), 'idle');
});

test('the extra figure, the stored choice and the calendar money texts', () => {
  const day = { trades: 3, wins: 1, losses: 1, breakeven: 1, winRate: 66.6 };
  const figures = [
    ['count', day, '3 trades'], ['count', { trades: 1 }, '1 trade'], ['wl', day, '1W / 1L / 1BE'], ['wl', { wins: 2, losses: 0, breakeven: 0 }, '2W / 0L'],
    ['winrate', day, '67% win rate'], ['winrate', { winRate: null }, ''], ['none', day, ''], ['count', null, ''],
  ];
  for (const [figure, info, text] of figures) assert.equal(calendarFigureText(info, figure), text, `${figure} ${JSON.stringify(info)}`);
  // The shorter forms a narrow cell takes before it leaves the figure out, longest first.
  const shortForms = [
    ['count', day, ['3 trades', '3 tr', '3']], ['count', { trades: 1 }, ['1 trade', '1 tr', '1']],
    ['wl', day, ['1W / 1L / 1BE', '1W/1L/1BE', '1W / 1L', '1W/1L']], ['wl', { wins: 2, losses: 2, breakeven: 0 }, ['2W / 2L', '2W/2L', '2W / 2L', '2W/2L']],
    ['winrate', { winRate: 100 }, ['100% win rate', '100%']], ['winrate', { winRate: null }, []], ['none', day, []], ['count', null, []],
  ];
  for (const [figure, info, forms] of shortForms) assert.deepEqual(calendarFigureForms(info, figure), forms, `${figure} ${JSON.stringify(info)}`);
  assert.deepEqual(tradeCountForms(12), ['12 trades', '12 tr', '12']);
  for (const [stored, kept] of [['wl', 'wl'], ['winrate', 'winrate'], ['bogus', 'count'], [undefined, 'count'], [3, 'count'], ['toString', 'count']]) {
    assert.equal(normalizeCalendarFigure(stored), kept, String(stored));
  }
  const amounts = [[1234.5, '+$1,234.50'], [-90, '-$90.00'], [0.004, '$0.00'], [-0.004, '$0.00'], [0.005, '+$0.01'], [NaN, '$0.00'],
    [9323.345, '+$9,323.35'], [19.99 + -0.125, '+$19.87'], [13036.874999999993, '+$13,036.88'], [-1.005, '-$1.01']];
  for (const [value, text] of amounts) assert.equal(calendarMoney(value, '$'), text, String(value));
  // Longest first, each form once: a cell shows the longest that fits.
  const forms = [
    [12631.5, ['+$12,631.50', '+$12.6K', '+$13K']], [-630, ['-$630.00', '-$630']], [-2520, ['-$2,520.00', '-$2.5K']], [-2760, ['-$2,760.00', '-$2.8K', '-$3K']],
    [999950, ['+$999,950.00', '+$1M']], [0, ['$0.00']], [987, ['+$987.00', '+$987']], [999.4, ['+$999.40', '+$999']], [999.6, ['+$999.60', '+$1K']], [-1.5e9, ['-$1,500,000,000.00', '-$1.5B']],
  ];
  for (const [value, list] of forms) assert.deepEqual(calendarAmountForms(value, '$'), list, String(value));
  // Under 10 dollars the cents are the amount: no whole-unit form ("+$0" for 37 cents, "-$8" for -7.77).
  for (const [value, list] of [[0.37, ['+$0.37']], [-0.08, ['-$0.08']], [-7.77, ['-$7.77']], [0.995, ['+$1.00', '+$1']], [9.5, ['+$9.50']], [12.4, ['+$12.40', '+$12']]]) {
    assert.deepEqual(calendarAmountForms(value, '$'), list, String(value));
  }
  // Where whole units would change the amount by more than 1%, the full form is drawn smaller first.
  for (const [value, shrink] of [[0.37, 1], [-7.77, 1], [48.5, 1], [19.99, 0], [999.4, 0], [999.6, 0], [-12631.5, 0], [NaN, 0]]) {
    assert.equal(calendarAmountShrink(value), shrink, String(value));
  }
});

test("a day's colour strength follows its size against the month's largest day when scaling is on", () => {
  const march = { '2024-03-04': 400, '2024-03-05': -200, '2024-02-28': -5000, '2024-03-06': 0.4 };
  assert.equal(monthPeak(2024, 2, march), 400);
  assert.equal(monthPeak(2024, 2, { '2024-03-06': 0.4 }), 1);
  assert.equal(monthPeak(2024, 2, null), 1);
  const cases = [
    [400, 400, true, '1.00'], [-200, 400, true, '0.68'], [0.4, 1, true, '0.61'], [0, 400, true, '0.35'],
    [-200, 400, false, '1'], [NaN, 400, true, '0.35'],
  ];
  for (const [pnl, peak, scaled, expected] of cases) assert.equal(dayStrength(pnl, peak, scaled), expected, `${pnl} of ${peak}, scaled ${scaled}`);
});
