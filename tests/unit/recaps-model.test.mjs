// Recap arithmetic: drafts from stored recaps, the save argument, the closed and late tests, week and
// month ranges, opening days and the relock of an undo, the late-night daily card, and the timeline's
// month groups and empty texts.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  dailyCardDay, draftFrom, isClosed, lateness, monthGroups, openingDay, periodRange, recapPayload, relockDay, timelineEmptyText,
} from '../../frontend/pages/recaps/model.js';

test('a draft takes the stored answers and a rating only from 1 to 5', () => {
  assert.deepEqual(draftFrom({ rating: 4, wentWell: 'a', improve: 'b', focus: 'c', notes: 'd', written: '2026-01-01' }),
    { rating: 4, wentWell: 'a', improve: 'b', focus: 'c', notes: 'd' });
  assert.deepEqual(draftFrom(null), { rating: null, wentWell: '', improve: '', focus: '', notes: '' });
  assert.deepEqual(draftFrom({ rating: 9, wentWell: null, notes: 3 }), { rating: null, wentWell: '', improve: '', focus: '', notes: '' });
});

test('a weekly or monthly save always sends a null rating', () => {
  const draft = { rating: 3, wentWell: 'w', improve: '', focus: '', notes: '' };
  assert.equal(recapPayload('daily', '2026-03-02', draft).rating, 3);
  assert.equal(recapPayload('weekly', '2026-W10', draft).rating, null);
  assert.equal(recapPayload('monthly', '2026-03', draft).rating, null);
  assert.equal('focusCheck' in recapPayload('daily', '2026-03-02', draft), false);
});

test('closed and late', () => {
  const cases = [
    { name: 'empty', recap: {}, closed: false },
    { name: 'blank answers', recap: { wentWell: '  \n', notes: '\t' }, closed: false },
    { name: 'a rating', recap: { rating: 2 }, closed: true },
    { name: 'saved empty', recap: { written: '2026-03-02' }, closed: true },
    { name: 'notes only', recap: { notes: 'x' }, closed: true },
  ];
  for (const c of cases) assert.equal(isClosed(c.recap), c.closed, c.name);
  const late = [
    { name: 'written late', data: { late: true, due: '2026-03-03', recap: { notes: 'x' } }, today: '2026-03-10', want: 'written' },
    { name: 'empty past due', data: { late: false, due: '2026-03-03', recap: {} }, today: '2026-03-04', want: 'late' },
    { name: 'empty on the due day', data: { late: false, due: '2026-03-03', recap: {} }, today: '2026-03-03', want: null },
    { name: 'written on time', data: { late: false, due: '2026-03-03', recap: { rating: 3 } }, today: '2026-03-09', want: null },
  ];
  for (const c of late) assert.equal(lateness(c.data, c.today), c.want, c.name);
});

test('week and month ranges and their opening days', () => {
  const cases = [
    { period: 'weekly', key: '2026-W01', range: { start: '2025-12-29', end: '2026-01-04' }, opens: '2026-01-02' },
    { period: 'weekly', key: '2024-W19', range: { start: '2024-05-06', end: '2024-05-12' }, opens: '2024-05-10' },
    { period: 'monthly', key: '2024-02', range: { start: '2024-02-01', end: '2024-02-29' }, opens: '2024-02-29' },
    // 31 August 2024 is a Saturday: the month opens on Friday the 30th.
    { period: 'monthly', key: '2024-08', range: { start: '2024-08-01', end: '2024-08-31' }, opens: '2024-08-30' },
    { period: 'monthly', key: '2024-13', range: null, opens: null },
    { period: 'weekly', key: '2026-W54', range: null, opens: null },
  ];
  for (const c of cases) {
    assert.deepEqual(periodRange(c.period, c.key), c.range, c.key);
    assert.equal(openingDay(c.period, c.key), c.opens, c.key);
  }
});

test('undoing this week or month relocks it only before its opening day', () => {
  const cases = [
    { name: 'this week on a Tuesday', period: 'weekly', key: '2024-W19', today: '2024-05-07', want: '2024-05-10' },
    { name: 'this week on Friday', period: 'weekly', key: '2024-W19', today: '2024-05-10', want: null },
    { name: 'this week on Saturday', period: 'weekly', key: '2024-W19', today: '2024-05-11', want: null },
    { name: 'last week', period: 'weekly', key: '2024-W18', today: '2024-05-07', want: null },
    { name: 'this month mid-way', period: 'monthly', key: '2024-08', today: '2024-08-14', want: '2024-08-30' },
    { name: 'a day never relocks', period: 'daily', key: '2024-05-07', today: '2024-05-07', want: null },
  ];
  for (const c of cases) assert.equal(relockDay(c.period, c.key, c.today), c.want, c.name);
});

test('the daily card turns to yesterday only at night, with yesterday missing and today unwritten', () => {
  const cases = [
    { name: '01:30, yesterday missing', night: true, written: false, missing: ['2026-03-04'], want: '2026-03-04' },
    { name: 'daytime', night: false, written: false, missing: ['2026-03-04'], want: '2026-03-05' },
    { name: 'today written', night: true, written: true, missing: ['2026-03-04'], want: '2026-03-05' },
    { name: 'yesterday done', night: true, written: false, missing: ['2026-03-02'], want: '2026-03-05' },
  ];
  for (const c of cases) assert.equal(dailyCardDay('2026-03-05', c.night, c.written, c.missing), c.want, c.name);
});

test('timeline rows group whenever the month changes, and the empty text says why', () => {
  const groups = monthGroups([{ month: '2026-05', id: 1 }, { month: '2026-05', id: 2 }, { month: '2026-04', id: 3 }, { month: '2026-05', id: 4 }]);
  assert.deepEqual(groups.map((g) => [g.month, g.rows.map((r) => r.id)]), [['2026-05', [1, 2]], ['2026-04', [3]], ['2026-05', [4]]]);
  assert.equal(timelineEmptyText('all', ''), 'No recaps yet. Write one from the Today panel.');
  assert.equal(timelineEmptyText('all', '   '), 'No recaps yet. Write one from the Today panel.');
  assert.equal(timelineEmptyText('all', 'calm'), 'No recaps match.');
  assert.equal(timelineEmptyText('weekly', ''), 'No recaps match.');
});
