// Time & session's windows, bands and saved session list, as tables of hourly groups and results.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  DEFAULT_SESSIONS, bandNameRooms, sessionWindowsToSave, timeSessionHighlights, timeSessionTab, tsBands, tsSessionAt, validSessionTime,
} from '../../frontend/widgets/time-session-model.js';

/** A reply block from {hour: [trades, wins, losses, pnl]}. */
function ts(byHour, sessions = DEFAULT_SESSIONS.map((s) => ({ ...s, trades: 0, pnl: 0 }))) {
  const hours = Array.from({ length: 24 }, (_, hour) => {
    const [trades, wins, losses, pnl] = byHour[hour] || [0, 0, 0, 0];
    return { trades, wins, losses, pnl, hour };
  });
  return { hours, sessions };
}

const describe = (h) => h && { best: h.best && `${h.best.label} ${h.best.pnl}`, worst: h.worst && `${h.worst.label} ${h.worst.pnl}` };

test('the hour-window search: best, worst apart from it, and the edges that need trades', () => {
  const cases = [
    ['four timed trades: no highlights', { 9: [4, 2, 2, 10] }, null],
    ['best 09:00–11:00; the worst may not overlap it', { 9: [2, 2, 0, 50], 10: [2, 1, 1, 40], 11: [1, 0, 1, -5], 14: [1, 0, 1, -30] },
      { best: '09:00–11:00 90', worst: '14:00–15:00 -30' }],
    ['every trade a loss: no best, worst the lowest of all', { 9: [3, 0, 3, -20], 10: [2, 0, 2, -15] },
      { best: null, worst: '09:00–11:00 -35' }],
    ['hour 23 only: one window to 24:00', { 23: [5, 3, 2, 12] }, { best: '23:00–24:00 12', worst: null }],
    ['only the second of two hours traded: no two-hour window at the first', { 8: [0, 0, 0, 0], 9: [5, 4, 1, 20] }, { best: '09:00–10:00 20', worst: null }],
    ['a tie keeps the first found', { 9: [3, 3, 0, 10], 13: [2, 2, 0, 10] }, { best: '09:00–10:00 10', worst: '13:00–14:00 10' }],
    ['the worst can be positive', { 9: [3, 3, 0, 30], 15: [2, 2, 0, 5] }, { best: '09:00–10:00 30', worst: '15:00–16:00 5' }],
  ];
  for (const [name, byHour, want] of cases) assert.deepEqual(describe(timeSessionHighlights(ts(byHour))), want, name);
  const withSessions = timeSessionHighlights(ts({ 9: [5, 3, 2, 20] }, [{ name: 'London', start: '08:00', end: '13:00', trades: 5, pnl: 20 }, { name: 'NY', start: '13:00', end: '22:00', trades: 0, pnl: 0 }]));
  assert.equal(withSessions.best.session, 'London');
  assert.equal(withSessions.session.name, 'London');
});

test('a minute belongs to the first window that contains it; bands split past midnight', () => {
  const sessions = [{ name: 'Night', start: '22:00', end: '07:00' }, { name: 'Bad', start: 'x', end: '09:00' }, { name: 'Day', start: '07:00', end: '22:00' }, { name: 'All', start: '05:00', end: '05:00' }];
  const cases = [[0, 'Night'], [22 * 60, 'Night'], [7 * 60 - 1, 'Night'], [7 * 60, 'Day'], [22 * 60 - 1, 'Day']];
  for (const [m, want] of cases) assert.equal(tsSessionAt(sessions, m).name, want, `${m}`);
  assert.equal(tsSessionAt([{ name: 'x', start: '09:00', end: '10:00' }], 600), null);
  assert.deepEqual(tsBands(sessions).map((b) => `${b.left}+${b.width} ${b.tone} ${b.name}`),
    ['91.667+8.333 band-0 Night', '0.000+29.167 band-0 ', '29.167+62.500 band-2 Day', '0.000+100.000 band-3 All']);
});

test('session times: two digits each and a real time of day, else nothing is saved', () => {
  const cases = [
    ['09:30', true], ['00:00', true], ['23:59', true], ['7:5', false], ['25:00', false], ['12:75', false], ['24:00', false],
    ['9:30', false], ['09:3', false], [' 09:30', false], ['0930', false], [null, false],
  ];
  for (const [text, ok] of cases) assert.equal(validSessionTime(text), ok, String(text));
  const stored = [{ name: 'A', start: '08:00', end: '12:00', enabled: true }, { name: 'B', start: '12:00', end: '16:00', enabled: false }];
  assert.deepEqual(sessionWindowsToSave(stored, [{ start: '', end: '11:30', enabled: false }, {}], false), { windows: [
    { name: 'A', start: '08:00', end: '11:30', enabled: false }, { name: 'B', start: '12:00', end: '16:00', enabled: false }] });
  assert.deepEqual(sessionWindowsToSave(stored, [{ start: '25:00' }], false), { error: 'Enter session times as HH:MM.' });
  assert.deepEqual(sessionWindowsToSave(stored, [{ start: '25:00' }], true), { windows: DEFAULT_SESSIONS.map((w) => ({ ...w })) });
  assert.equal(sessionWindowsToSave(null, [], false).windows.length, 4);
  assert.deepEqual(['hour', 'weekday', 'session', 'bright', null].map(timeSessionTab), ['hour', 'weekday', 'session', 'hour', 'hour']);
});

test('band names reach over their neighbours as far as the next name; one at the day\'s end reaches back and shares the room', () => {
  const rooms = bandNameRooms(tsBands(DEFAULT_SESSIONS)).map((r) => ({ end: r.end, room: Number(r.room.toFixed(2)) }));
  // Sydney's evening band (named, at the end), its morning band (unnamed), Asia, London, New York.
  assert.deepEqual(rooms, [
    { end: true, room: 22.92 }, { end: false, room: 29.17 }, { end: false, room: 33.33 }, { end: false, room: 20.83 }, { end: false, room: 22.92 },
  ]);
  // Two windows starting together each keep their own band.
  const same = bandNameRooms([{ left: '0.000', width: '25.000', name: 'A' }, { left: '0.000', width: '50.000', name: 'B' }]);
  assert.deepEqual(same.map((r) => r.room), [25, 100]);
  // On two lines the names alternate in the order they stand, each reaching to the next on its line:
  // Asia and New York above, London and Sydney below.
  const two = bandNameRooms(tsBands(DEFAULT_SESSIONS), 2).map((r) => ({ row: r.row, room: Number(r.room.toFixed(2)) }));
  assert.deepEqual(two, [
    { row: 1, room: 33.33 }, { row: 0, room: 29.17 }, { row: 0, room: 54.17 }, { row: 1, room: 33.33 }, { row: 0, room: 45.83 },
  ]);
});
