// The Mistakes page and the Cost of mistakes widget without a browser: the order of the rows and their
// trend, the tracked-list rules, labels that repeat, and the widget's texts, arcs, columns and entries.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  cleanLabel, isTracked, mistakesPageData, mistakeTrend, repeatedLabel, toggledIds, trackedAfterAdd, trackedIds, trackedValue,
} from '../../frontend/pages/mistakes/model.js';
import {
  chartKind, dateTicks, donutArcs, headline, mistakeCards, mistakeChartPref, mistakeEntry, periodName, waterfallColumns, yRange,
} from '../../frontend/widgets/mistake-model.js';

const money = (n, o = {}) => `${n < 0 ? '-' : o.sign && n > 0 ? '+' : ''}$${Math.abs(n).toFixed(o.digits ?? 2)}`;

const TAGS = [
  { id: 'entered-early', label: 'Entered early', custom: false, archived: false, uses: 4 },
  { id: 'chased-entry', label: 'Chased entry', custom: false, archived: false, uses: 9 },
  { id: 'moved-stop', label: 'Moved stop', custom: false, archived: true, uses: 2 },
  { id: 'oversized', label: 'Oversized', custom: false, archived: false, uses: 0 },
  { id: 'exited-early', label: 'Exited early', custom: false, archived: false, uses: 7 },
  { id: 'c1', label: 'Late to the open', custom: true, archived: false, uses: 7 },
];

test('rows: cost then trades among the used, uses then label among the rest, archived apart', () => {
  const block = {
    donut: { tags: [{ id: 'oversized', cost: 0, net: 40, trades: 2 }, { id: 'entered-early', cost: 50, net: -50, trades: 1 },
      { id: 'chased-entry', cost: 50, net: -80, trades: 3 }, { id: 'moved-stop', cost: 90, trades: 1 }] },
    previousTags: [{ id: 'chased-entry', trades: 5 }, { id: 'exited-early', trades: 2 }, { id: 'entered-early', trades: 1 }],
  };
  const data = mistakesPageData(TAGS, block);
  assert.deepEqual(data.used.map((r) => r.tag.id), ['chased-entry', 'entered-early', 'oversized'], 'a tag that netted money comes after the costly ones');
  assert.deepEqual(data.other.map((r) => r.tag.id), ['exited-early', 'c1'], 'most used first, then by label');
  assert.deepEqual(data.archived, ['Moved stop']);
  const trends = [...data.used, ...data.other].map((r) => [r.tag.id, mistakeTrend(r, data.compare)?.text, mistakeTrend(r, data.compare)?.tone]);
  assert.deepEqual(trends, [
    ['chased-entry', '▼ 2', 'positive'], ['entered-early', 'Same', ''], ['oversized', '▲ 2', 'negative'], ['exited-early', '▼ 2', 'positive'], ['c1', 'Same', ''],
  ]);
  const none = mistakesPageData(TAGS, { donut: { tags: [] }, previousTags: null });
  assert.equal(none.compare, false);
  assert.equal(mistakeTrend(none.other[0], none.compare), null, 'no previous period: no comparison');
});

test('tracked-list rules: saved, empty, none saved; toggles; the value saved', () => {
  const ids = (saved) => trackedIds(TAGS, saved);
  assert.deepEqual(ids(undefined), ['entered-early', 'chased-entry', 'oversized', 'c1'], 'three built-in that are not archived, and every custom');
  assert.deepEqual(ids([]), ['entered-early', 'chased-entry', 'oversized', 'exited-early', 'c1'], 'an empty list tracks every active tag');
  assert.deepEqual(ids(['c1', 'moved-stop', 'exited-early']), ['exited-early', 'c1'], 'archived tags never count');
  assert.equal(isTracked(TAGS[2], [], TAGS), true);
  const cases = [
    [['c1'], 'c1', null, 'the last one cannot go'],
    [['c1'], 'oversized', ['c1', 'oversized'], 'added at the end'],
    [undefined, 'chased-entry', ['entered-early', 'oversized', 'c1']],
    [[], 'c1', ['entered-early', 'chased-entry', 'oversized', 'exited-early']],
  ];
  for (const [saved, id, want, why] of cases) assert.deepEqual(toggledIds(TAGS, saved, id), want, why || id);
  assert.deepEqual(trackedValue(TAGS, ['c1', 'exited-early', 'oversized', 'chased-entry', 'entered-early', 'moved-stop']), [], 'every active tag saves the empty list');
  assert.deepEqual(trackedValue(TAGS, ['c1', 'moved-stop', 'oversized']), ['oversized', 'c1']);
  assert.deepEqual(trackedAfterAdd(TAGS, undefined, 'new'), ['entered-early', 'chased-entry', 'oversized', 'c1', 'new']);
  assert.deepEqual(trackedAfterAdd(TAGS, ['c1'], 'new'), ['c1', 'new']);
  assert.equal(trackedAfterAdd(TAGS, [], 'new'), null);
});

test('labels: cleaned, and a repeat ignoring case, archived tags included', () => {
  const cases = [
    ['  Moved   my\tstop ', 'Moved my stop'], ['   ', ''],
  ];
  for (const [typed, want] of cases) assert.equal(cleanLabel(typed), want);
  assert.equal(repeatedLabel(TAGS, 'MOVED STOP').id, 'moved-stop');
  assert.equal(repeatedLabel(TAGS, 'late to the open').id, 'c1');
  assert.equal(repeatedLabel(TAGS, 'Moved stops'), null);
});

test('widget texts: headline, period, chart choice', () => {
  assert.deepEqual(headline({ mistakeNet: -123.4 }, money), { label: 'Cost you', amount: '−$123.40', tone: 'negative' });
  assert.deepEqual(headline({ mistakeNet: 0 }, money), { label: 'Cost you', amount: '−$0.00', tone: 'negative' });
  assert.deepEqual(headline({ mistakeNet: 40 }, money), { label: 'Netted', amount: '+$40.00', tone: 'positive' });
  assert.equal(periodName({}), 'this period');
  assert.equal(periodName({ period: { current: 'this week' } }), 'this week');
  const cases = [
    ['waterfall', { waterfall: { steps: [] } }, 'waterfall'], ['waterfall', {}, 'lines'], ['bars', { waterfall: {} }, 'lines'], [undefined, { waterfall: {} }, 'lines'],
  ];
  for (const [pref, block, want] of cases) assert.equal(chartKind(block, pref), want, `${pref} ${JSON.stringify(block)}`);
  assert.equal(mistakeChartPref('pie'), 'lines');
});

test('donut arcs: a 0.6 gap, at least 0.4 drawn, strengths fading', () => {
  const arcs = donutArcs([{ share: 0.5 }, { share: 0.004 }, { share: 0.2 }, { share: 0.1 }, { share: 0.1 }, { share: 0.05 }, { share: 0.046 }]);
  assert.deepEqual(arcs.map((a) => Number(a.length.toFixed(2))), [49.4, 0.4, 19.4, 9.4, 9.4, 4.4, 4]);
  assert.deepEqual(arcs.map((a) => Number(a.start.toFixed(1))), [0, 50, 50.4, 70.4, 80.4, 90.4, 95.4]);
  assert.deepEqual(arcs.map((a) => a.strength), [1, 0.72, 0.52, 0.38, 0.26, 0.2, 0.2]);
  assert.equal(arcs[1].percent, 0);
});

test('waterfall columns float from the running level; the entry behind a step or Other', () => {
  const block = {
    waterfall: { without: 300, actual: 120, steps: [{ id: 'a', label: 'A', net: -200, trades: 2 }, { id: 'b', label: 'B', net: 20, trades: 1 }] },
    donut: { slices: [{ id: 'a', label: 'A', cost: 200, share: 0.8, trades: 2, rowIndices: [2, 3] }],
      tags: [{ id: 'a', cost: 200, share: 0.8, trades: 2, rowIndices: [2, 3] }, { id: 'c', label: 'C', cost: 30, share: 0.12, trades: 2, rowIndices: [3, 7] },
        { id: 'd', label: 'D', cost: 20, share: 0.08, trades: 1, rowIndices: [9] }] },
  };
  const { cols, hi, lo } = waterfallColumns(block.waterfall);
  assert.deepEqual(cols.map((c) => [c.short, c.from, c.to, c.kind]), [['Without', 0, 300, 'without'], ['A', 300, 100, 'loss'], ['B', 100, 120, 'gain'], ['Actual', 0, 120, 'actual']]);
  assert.deepEqual([hi, lo], [300, 0]);
  assert.equal(waterfallColumns(block.waterfall).zeroLine, false, 'nothing below 0: no zero line');
  const losing = waterfallColumns({ without: -50, actual: -250, steps: [{ id: 'a', label: 'A', net: -200, trades: 2 }] });
  assert.deepEqual([losing.hi, losing.lo, losing.zeroLine], [0, -250, true], 'a losing account: bars hang from a marked zero line');
  assert.deepEqual(mistakeEntry(block, 'other'), { label: 'Other', cost: 50, share: 0.2, trades: 3, rowIndices: [3, 7, 9] });
  assert.equal(mistakeEntry(block, 'a').label, 'A');
  assert.equal(mistakeEntry({ donut: block.donut }, 'other'), null, 'no waterfall, no Other');
  assert.deepEqual(yRange([5, 5]), { min: 4, max: 6 }, 'flat: room of at least 1');
  assert.deepEqual(yRange([50, 50]), { min: 45, max: 55 });
  assert.deepEqual(yRange([0, 0]), { min: 0, max: 1 });
  assert.deepEqual(yRange([-10, 10]), { min: -12, max: 12 });
});

test('cards: fix first, trend kinds and windows, patterns', () => {
  const base = { period: { current: 'this month', previous: 'last month' } };
  const cards = (extra) => mistakeCards({ ...base, ...extra }, money).map((c) => [c.eyebrow, c.title, c.text]);
  assert.deepEqual(cards({ fixFirst: { label: 'Oversized', cost: 250, trades: 3, without: -40 }, trend: { kind: 'worse', amount: 80, oneIn: 4, previousOneIn: 6, share: 0.25, previousShare: 0.16 },
    pattern: { kind: 'weekday', day: 'Monday', share: 0.5 } }), [
    ['Fix this first', 'Oversized', "Cost you $250 on 3 trades. Without it, you'd be down $40."],
    ['vs last month', '$80 more lost', 'Mistakes on 1 in 4 trades, up from 1 in 6.'],
    ['Watch out', 'On Mondays', 'Half your mistake costs came on Mondays.'],
  ]);
  const trend = [
    [{ kind: 'better', amount: -30, share: 0.1, previousShare: 0.2, previousOneIn: 5 }, ['vs last month', '$30 less lost', 'No mistakes, down from 1 in 5.']],
    [{ kind: 'same', share: 0.1, previousShare: 0.1, oneIn: 10 }, ['vs last month', 'As much lost', 'Mistakes on 1 in 10 trades, the same as none.']],
    [{ kind: 'notEnough', window: 'last30' }, ['Last 30 days', 'Not enough history yet', 'The trend needs 30 days of trades before the last 30.']],
    [{ kind: 'notEnough' }, ['vs last month', 'Not enough history yet', 'Nothing journalled last month to compare with.']],
  ];
  for (const [t, want] of trend) assert.deepEqual(cards({ trend: t })[1], want, JSON.stringify(t));
  assert.deepEqual(mistakeCards({ trend: {} }, money)[1], ['Trend', 'Not enough history yet', 'Nothing journalled in the previous period to compare with.'].reduce((o, v, i) => ({ ...o, [['eyebrow', 'title', 'text'][i]]: v }), { key: 'trend', tone: '' }));
  const patterns = [
    [{ kind: 'afterLoss', count: 3, total: 5, minutes: 15 }, 'Right after a loss', '3 of your 5 mistakes came within 15 min of a losing trade.'],
    [{ kind: 'time', from: '9', to: '11:00', share: 0.634 }, 'Between 09:00 and 11:00', '63% of your mistake costs came in these two hours.'],
    [{ kind: 'weekday', day: 'Friday', share: 0.6 }, 'On Fridays', '60% of your mistake costs came on Fridays.'],
    [{ kind: 'strategy', name: 'Breakout' }, 'With Breakout', 'Most mistakes happen on this strategy.'],
    [{ kind: 'few' }, 'Pattern coming soon', 'Tag a few more mistakes to see when they happen.'],
  ];
  for (const [p, title, text] of patterns) assert.deepEqual(cards({ pattern: p })[2].slice(1), [title, text], p.kind);
  assert.equal(cards({ fixFirst: { label: 'Late exit', cost: 90, trades: 1, without: 120 } })[0][2], "Cost you $90 on 1 trade. Without it, you'd be up +$120.",
    'only "down" drops the sign');
  assert.deepEqual(cards({})[0], ['Fix this first', 'Nothing to fix', "Your tagged mistakes didn't cost money in this period."]);
});

test('date ticks: each tick sits on the first trade of its period and names that period', () => {
  /** @param {string[]} days */
  const points = (days) => days.map((d) => ({ date: `${d} 10:00` }));
  const cases = [
    { name: 'daily, a weekend without trades', days: ['2026-03-05', '2026-03-06', '2026-03-09'],
      ticks: [[0, 'Mar 5'], [1, 'Mar 6'], [2, 'Mar 9']] },
    { name: 'weekly on Mondays, an empty week skipped', days: ['2026-03-04', '2026-03-05', '2026-03-25', '2026-04-08'],
      ticks: [[0, 'Mar 2'], [2, 'Mar 23'], [3, 'Apr 6']] },
    { name: 'monthly, a year without trades between two Novembers', days: ['2025-11-03', '2025-11-20', '2026-11-02', '2026-11-12', '2026-12-01'],
      ticks: [[0, 'Nov 2025'], [2, 'Nov 2026'], [4, 'Dec 2026']] },
    { name: 'one day', days: ['2026-03-05'], ticks: [[0, 'Mar 5']] },
    { name: 'no dates', days: [], ticks: [] },
  ];
  for (const c of cases) {
    assert.deepEqual(dateTicks(points(c.days)).map((t) => [t.index, t.label]), c.ticks, c.name);
  }
});
