// The recap share cards without a browser: the profit factor, initials and file names; the day, week,
// month, Results (amounts shown and hidden) and Process card data; the Showcase's options over card
// data; and the cards laid out on a measuring stand-in (titles and names fitted, the statistics block
// kept between the chart and the footer whatever it holds).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  cardInitials, dayShareCardData, equityPoints, processCardData, profitFactorText, recapCardOptions, resultsCardData, shareCardData, shareFileName,
} from '../../frontend/pages/recaps/card-model.js';
import {
  BLOCK_END, BLOCK_TOP, CARD_PAD, CARD_W, blockHeight, layoutProcessCard, layoutResultsCard,
} from '../../frontend/pages/recaps/card-layout.js';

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

const WEEK_CARD = {
  period: 'weekly', key: '2024-W19', start: '2024-05-06', end: '2024-05-12',
  results: {
    pnl: 3.5, outcome: 'win', trades: 3, resolved: 3, wins: 2, losses: 1, winRate: 66.7, won: 4.5, lost: 1, avgWin: 2.25, avgLoss: -1,
    rTotal: 2.5, rTrades: 2, pct: 0.03, greenDays: 1,
    best: { symbol: 'ES', side: 'Long', date: '2024-05-06', time: '11:59', pnl: 4, realizedR: 2 },
    days: [{ date: '2024-05-06', pnl: 4, outcome: 'win' }, { date: '2024-05-07', pnl: -0.5, outcome: 'loss' }],
  },
  process: {
    journalStreak: 1, goals: { done: 2, total: 3 }, execution: { now: 3.6, previous: 4 }, journalled: { days: 2, total: 2 },
    mindset: { top: 'calm', share: 80 }, mistake: { status: 'repeated', label: 'FOMO', count: 2, previous: 1 },
    scores: { trading: { now: 73, previous: 70, change: 3 }, discipline: { now: 60, previous: 64, change: -4 }, commitment: { now: 50, previous: null, change: null } },
    clean: { rate: 50 },
  },
};

test('profit factor: two decimals below 10, one from 10, ∞ and —', () => {
  const cases = [[12.345, 1, '12.3'], [2.345, 1, '2.35'], [9.999, 1, '10.0'], [3, 0, '∞'], [0, 0, '—'], [null, null, '—'], [1, 4, '0.25']];
  for (const [won, lost, want] of cases) assert.equal(profitFactorText(won, lost), want, `${won} / ${lost}`);
});

test('initials take the first letters of the first two words; file names add " process"', () => {
  for (const [name, want] of [['Ada Byron King', 'AB'], ['  ada  ', 'A'], ['', ''], ['émile zola', 'ÉZ']]) assert.equal(cardInitials(name), want, name);
  assert.equal(shareFileName('Quillmark week of 6 May', true), 'Quillmark week of 6 May process');
  assert.equal(processCardData(WEEK_CARD).file, 'Quillmark week of 6 May process');
  assert.equal(resultsCardData({ ...WEEK_CARD, period: 'monthly', start: '2024-05-01', end: '2024-05-31' }).file, 'Quillmark May 2024');
});

test('the day card counts wins of resolved trades and marks the largest positive bar', () => {
  const trades = [
    { time: '09:30', symbol: 'ES', side: 'Long', pnl: 4, outcome: 'win' },
    { time: '10:00', symbol: 'NQ', side: 'Short', pnl: -1, outcome: 'loss' },
    { time: '11:00', symbol: 'CL', side: 'Long', pnl: 0, outcome: 'breakeven' },
    { time: '', symbol: 'GC', side: 'Long', pnl: null, outcome: null },
  ];
  const data = { story: { trades, pnl: 3, outcome: 'win', bestTrade: trades[0], clean: 1, journalled: 3 } };
  const card = dayShareCardData({ key: '2024-05-07', data });
  assert.equal(card.eyebrow, 'DAY IN REVIEW');
  assert.equal(card.sub, '1 of 2 trades won');
  assert.deepEqual(card.stats.map((s) => [s.label, s.value]), [['Trades', '4'], ['Win rate', '50%'], ['Profit factor', '4.00'], ['Avg win / loss', '$4.00 / -$1.00']]);
  assert.deepEqual(card.stats[1].split, { win: 1, even: 1, loss: 1 });
  assert.deepEqual(card.chart.bars.map((b) => b.label), ['09:30', '10:00', '11:00'], 'trades without a P&L have no bar');
  assert.equal(card.chart.best, 0);
  assert.deepEqual(card.best, { value: '+$4.00', sub: 'ES Long · 09:30' });
  assert.deepEqual(card.pills, [{ label: 'Clean trades', value: '33%', delta: '' }]);
  assert.equal(card.file, 'Quillmark 2024-05-07');

  const cases = [
    { name: 'one trade: no best bar', trades: [trades[0]], best: -1, sub: '1 of 1 trade won' },
    { name: 'only a loss and breakeven: no best bar', trades: [trades[1], trades[2]], best: -1, sub: '0 of 1 trade won' },
    { name: 'nothing resolved: the count of trades', trades: [trades[3]], best: -1, sub: '1 trade' },
  ];
  for (const c of cases) {
    const one = dayShareCardData({ key: '2024-05-07', data: { story: { trades: c.trades, journalled: 0 } } });
    assert.equal(one.chart ? one.chart.best : -1, c.best, c.name);
    assert.equal(one.sub, c.sub, c.name);
    assert.deepEqual(one.pills, [], `${c.name}: no pill without journalled trades`);
  }
});

test('the week card from the story and the Results card from read_recap_card', () => {
  const story = {
    days: [{ date: '2024-05-06', pnl: 4, outcome: 'win' }, { date: '2024-05-07', pnl: -0.5, outcome: 'loss' }],
    pnl: 3.5, outcome: 'win', trades: 3, tradeList: [{ pnl: 4, outcome: 'win' }, { pnl: -1, outcome: 'loss' }, { pnl: 0.5, outcome: 'win' }],
    bestTrade: { symbol: 'ES', side: 'Long', date: '2024-05-06', time: '11:59', pnl: 4 },
    discipline: { current: 70, previous: 65 }, clean: { rate: 50 }, previousClean: { rate: 50 },
  };
  const week = shareCardData({ period: 'weekly', key: '2024-W19', data: { story, start: '2024-05-06', end: '2024-05-12', summary: { wins: 2, losses: 1, winRate: 66.7 } } });
  assert.equal(week.sub, '1 of 2 trading days finished green');
  assert.deepEqual(week.stats.map((s) => [s.value, s.sub]), [['3', '1.5 a day'], ['67%', '2 of 3 trades'], ['4.50', '$4.50 won · $1.00 lost'], ['$2.25 / -$1.00', '+$1.17 a trade']]);
  assert.deepEqual(week.pills, [{ label: 'Discipline', value: '70%', delta: '+5 vs last week' }, { label: 'Clean trades', value: '50%', delta: '' }]);
  assert.equal(week.best.sub, 'ES Long · Mon 11:59');
  assert.equal(week.file, 'Quillmark week of 6 May');

  const shown = resultsCardData(WEEK_CARD);
  assert.equal(shown.pnl, '+$3.50');
  assert.equal(shown.stats[1].value, '66.7%', 'the card data\'s win rate is not rounded');
  assert.equal(shown.chart.best, 0);
  assert.ok(shown.chart.bars.every((b) => b.amount), 'bars carry amounts');
  assert.deepEqual(shown.pills.map((p) => p.delta), ['−4 vs last week', ''], 'the clean pill has no delta');

  const hidden = resultsCardData(WEEK_CARD, { hideMoney: true });
  assert.equal(hidden.pnl, '+2.5R');
  assert.equal(hidden.sub, '+0.03% return · 1 of 2 days green');
  assert.ok(hidden.chart.bars.every((b) => b.amount === ''), 'no bar amounts');
  assert.equal(hidden.stats[2].sub, '', 'no profit factor sub-line');
  assert.deepEqual([hidden.stats[3].label, hidden.stats[3].value, hidden.stats[3].sub], ['Total R', '+2.5R', '2 trades with a stop']);
  assert.deepEqual(hidden.best, { value: '+2R', sub: 'ES Long · Mon 11:59' });

  const noR = resultsCardData({ ...WEEK_CARD, results: { ...WEEK_CARD.results, rTotal: null, rTrades: 0, best: { ...WEEK_CARD.results.best, realizedR: null } } }, { hideMoney: true });
  assert.equal(noR.pnl, '+0.03%', 'without R the percent return');
  assert.equal(noR.stats[3].sub, 'No stops recorded');
  assert.equal(noR.best, null, 'a best trade without R is left out');
  const nothing = resultsCardData({ ...WEEK_CARD, results: { ...WEEK_CARD.results, rTotal: null, pct: null } }, { hideMoney: true });
  assert.equal(nothing.pnl, '—');

  const month = resultsCardData({ ...WEEK_CARD, period: 'monthly', start: '2024-05-01', end: '2024-05-31' });
  assert.deepEqual(month.chart, { type: 'line', values: [0, 4, 3.5] });
  assert.equal(month.title, 'May 2024');
});

test('the Process card', () => {
  const p = processCardData(WEEK_CARD, { mindset: (k) => (k === 'calm' ? 'Calm' : k) });
  assert.equal(p.streakLine, 'day journalled in a row');
  assert.deepEqual(p.tiles.map((t) => [t.value, t.sub]), [['2 / 3', '1 missed'], ['3.6 / 5', '−0.4 vs last week'], ['2 of 2', 'Every trading day'], ['Calm', '80% of trades']]);
  assert.equal(p.tiles[1].dots, 4);
  assert.deepEqual(p.mistake, { status: 'repeated', tone: 'red', title: 'Repeated: FOMO', sub: '2× this week · 1× last week' });
  assert.deepEqual(p.scores.map((s) => s.change), ['↑ 3 vs last week', '↓ 4 vs last week', 'No comparison']);
  const bands = [
    [{ status: 'avoided', label: 'FOMO', count: 0, previous: 3 }, 'green', 'Avoided: FOMO', '3× last week, none this week'],
    [{ status: 'top', label: 'FOMO', count: 2, previous: 0 }, 'red', 'Top mistake: FOMO', '2× this week'],
    [null, 'green', 'No mistakes tagged', 'Nothing to repeat from last week'],
  ];
  for (const [mistake, tone, title, sub] of bands) {
    const band = processCardData({ ...WEEK_CARD, process: { ...WEEK_CARD.process, mistake } }).mistake;
    assert.deepEqual([band.tone, band.title, band.sub], [tone, title, sub], title);
  }
  const none = processCardData({ ...WEEK_CARD, process: { journalStreak: 3 } });
  assert.deepEqual(none.tiles.map((t) => t.value), ['—', '—', '0 of 0', '—']);
  assert.equal(none.tiles[0].sub, 'No goals set');
  assert.equal(none.streakLine, 'days journalled in a row');
});

test('Showcase options: a style\'s colours and logo, and best, pills or name left out', () => {
  const card = resultsCardData(WEEK_CARD, {}, { name: 'Ada Byron' });
  assert.equal(recapCardOptions(card, undefined), card, 'without options the data is unchanged');
  const light = recapCardOptions(card, { cardStyle: 'light', best: false, pills: false, name: false });
  assert.equal(light.logoDark, true);
  assert.equal(light.colors.bg, '#f7f9fc');
  assert.deepEqual([light.best, light.pills, light.name], [null, [], '']);
  assert.notEqual(card.best, null, 'the given data is not changed');
  const process = recapCardOptions(processCardData(WEEK_CARD), { best: false, name: false });
  assert.equal(process.name, '');
  assert.equal(process.kind, 'process');
});

test('the month\'s equity points start from the balance plus the P&L before the month, or 0', () => {
  const story = { days: [{ pnl: 10 }, { pnl: -4 }], equity: { startingBalance: 1000, before: 50, previous: [5, null, 2] } };
  assert.deepEqual(equityPoints(story), { start: 1050, points: [1050, 1060, 1056], previous: [1050, 1055, 1055, 1057], hasBalance: true });
  const noBalance = equityPoints({ days: [{ pnl: 3 }], equity: { startingBalance: null, before: 50, previous: [] } });
  assert.deepEqual(noBalance, { start: 0, points: [0, 3], previous: [], hasBalance: false });
  // Three days of 333,216.5633 each come as 333,216.56: the line ends on the month's exact net P&L.
  const rounded = equityPoints({ pnl: 999649.69, days: [{ pnl: 333216.56 }, { pnl: 333216.56 }, { pnl: 333216.56 }], equity: { startingBalance: 400000, before: 0, previous: [] } });
  assert.deepEqual(rounded.points, [400000, 733216.56, 1066433.12, 1399649.69]);
  // The story's own line, each value an exact sum rounded once, wins over adding its rounded figures.
  const exact = equityPoints({ pnl: 100.01, days: [{ pnl: 100.01 }], equity: { startingBalance: 215000, before: 100.01, previous: [100.01], start: 215100.01, closes: [215200.01], previousCloses: [215200.01] } });
  assert.deepEqual(exact, { start: 215100.01, points: [215100.01, 215200.01], previous: [215100.01, 215200.01], hasBalance: true });
  const noLast = equityPoints({ days: [{ pnl: 3 }], equity: { startingBalance: null, start: 0, closes: [3], previousCloses: [] } });
  assert.deepEqual(noLast, { start: 0, points: [0, 3], previous: [], hasBalance: false });
});

test('cards lay out within the margins: long titles and names fitted, the block between chart and footer', () => {
  const ctx = measuringContext();
  const long = 'W'.repeat(200);
  const base = resultsCardData(WEEK_CARD, {}, { name: `${long} Name` });
  const places = layoutResultsCard(ctx, { ...base, title: long }, {}, false);
  assert.ok(places.title.size >= Math.ceil(36 * 0.6) && places.title.text.endsWith('…'), 'shrunk to 60 % then cut');
  assert.ok([...places.title.text].length * places.title.size * 0.5 <= CARD_W - 2 * CARD_PAD, 'never past the margins');
  assert.ok(places.name.text.endsWith('…') && [...places.name.text].length * places.name.size * 0.5 <= 520, 'the name fits 520 pixels');
  assert.equal(layoutResultsCard(ctx, resultsCardData(WEEK_CARD), {}, false).name, null, 'no name: no name drawn');
  const shapes = [
    ['all parts', base],
    ['no best trade', { ...base, best: null }],
    ['no pills', { ...base, pills: [] }],
    ['statistics alone', { ...base, best: null, pills: [] }],
  ];
  for (const [name, data] of shapes) {
    const { block } = layoutResultsCard(ctx, data, {}, false);
    assert.equal(block.bottom - block.top, blockHeight(data), name);
    assert.ok(block.top >= BLOCK_TOP && block.bottom <= BLOCK_END, `${name}: ${block.top}..${block.bottom}`);
    assert.ok(Math.abs((block.top - BLOCK_TOP) - (BLOCK_END - block.bottom)) <= 1, `${name}: centred`);
  }
  const process = layoutProcessCard(ctx, processCardData(WEEK_CARD), {}, false);
  assert.ok(process.block.bottom <= BLOCK_END, 'the Process card\'s scores end above the footer');
});

test('the average win and loss stay inside their column on day, week and month cards, from 2 to 6 digits', () => {
  const drawn = [];
  const ctx = measuringContext();
  ctx.createLinearGradient = ctx.createRadialGradient = () => ({ addColorStop() {} });
  ctx.fillText = (text, x, y) => {
    const { width } = ctx.measureText(text);
    const left = ctx.textAlign === 'center' ? x - width / 2 : ctx.textAlign === 'right' ? x - width : x;
    drawn.push({ text, y, left, right: left + width });
  };
  const col = (CARD_W - 2 * CARD_PAD) / 4;
  for (let digits = 2; digits <= 6; digits += 1) {
    const win = Number(`${'123456'.slice(0, digits)}.89`);
    const loss = -Number(`${'876543'.slice(0, digits)}.10`);
    const trades = [{ time: '09:30', symbol: 'ES', side: 'Long', pnl: win, outcome: 'win' }, { time: '10:00', symbol: 'NQ', side: 'Short', pnl: loss, outcome: 'loss' }];
    const cards = [
      ['day', dayShareCardData({ key: '2024-05-07', data: { story: { trades, pnl: win + loss, outcome: 'win', journalled: 0 } } })],
      ['week', shareCardData({ period: 'weekly', key: '2024-W19', data: { story: { ...WEEK_CARD.results, days: WEEK_CARD.results.days, tradeList: trades, won: win, lost: -loss, avgWin: win, avgLoss: loss }, start: '2024-05-06', end: '2024-05-12', summary: { wins: 1, losses: 1, winRate: 50 } } })],
      ['month', resultsCardData({ ...WEEK_CARD, period: 'monthly', start: '2024-05-01', end: '2024-05-31', results: { ...WEEK_CARD.results, avgWin: win, avgLoss: loss, won: win, lost: -loss } })],
    ];
    for (const [name, data] of cards) {
      drawn.length = 0;
      const { block } = layoutResultsCard(ctx, data, {}, true);
      const row = drawn.filter((d) => d.y > block.top && d.y < block.top + 150);
      const average = row.filter((d) => d.left >= CARD_PAD + 3 * col - 1);
      assert.ok(average.some((d) => /\d/.test(d.text)), `${name} ${digits}: the averages are drawn`);
      assert.ok(average.every((d) => !d.text.includes('…')), `${name} ${digits}: no average cut: ${average.map((d) => d.text).join('')}`);
      for (const d of row) {
        const i = Math.floor(((d.left + d.right) / 2 - CARD_PAD) / col);
        const inside = d.left >= CARD_PAD + i * col && d.right <= CARD_PAD + (i + 1) * col && d.left >= CARD_PAD && d.right <= CARD_W - CARD_PAD;
        assert.ok(inside, `${name} ${digits} digits: "${d.text}" at ${d.left.toFixed(1)}..${d.right.toFixed(1)} leaves column ${i + 1}`);
      }
    }
  }
});

test('the cards take won, lost and the averages from the story\'s exact sums, so won − lost reads the net', () => {
  // The trade list's P&Ls arrive rounded (12.345 as 12.35, 0.125 as 0.13): summed they would read a cent more.
  const tradeList = [
    { pnl: 189234.71, outcome: 'win' }, { pnl: 12.35, outcome: 'win' }, { pnl: 0.13, outcome: 'win' }, { pnl: -128782.68, outcome: 'loss' },
  ];
  const story = {
    days: [{ date: '2024-05-06', pnl: 60464.5, outcome: 'win' }], pnl: 60464.5, outcome: 'win', trades: 4, tradeList,
    won: 189247.18, lost: 128782.68, avgWin: 63082.39, avgLoss: -128782.68,
  };
  const week = shareCardData({ period: 'weekly', key: '2024-W19', data: { story, start: '2024-05-06', end: '2024-05-12', summary: { wins: 3, losses: 1, winRate: 75 } } });
  assert.equal(week.pnl, '+$60464.50');
  assert.equal(week.stats[2].sub, '$189247.18 won · $128782.68 lost');
  assert.equal(week.stats[3].value, '$63082.39 / -$128782.68');

  const day = dayShareCardData({ key: '2024-05-07', data: { story: { trades: tradeList.map((t) => ({ ...t, time: '09:30' })), ...story, journalled: 0 } } });
  assert.equal(day.stats[2].sub, '$189247.18 won · $128782.68 lost');

  const summed = shareCardData({ period: 'weekly', key: '2024-W19', data: { story: { ...story, won: undefined, lost: undefined }, start: '2024-05-06', end: '2024-05-12', summary: {} } });
  assert.equal(summed.stats[2].sub, '$189247.19 won · $128782.68 lost', 'a story without its sums falls back to the list');
});

test('one average per set of trades: the average win and the average trade come from the same exact sums', () => {
  // +100 and +1.005: the list carries 1.01, the story's exact means are 50.5025 → 50.50 for both.
  const tradeList = [{ time: '09:30', pnl: 100, outcome: 'win' }, { time: '10:00', pnl: 1.01, outcome: 'win' }];
  const exact = { won: 101.01, lost: 0, avgWin: 50.5, avgLoss: null, avgTrade: 50.5 };
  const cases = [
    ['week', shareCardData({ period: 'weekly', key: '2024-W19', data: { story: { days: [], pnl: 101.01, outcome: 'win', trades: 2, tradeList, ...exact }, start: '2024-05-06', end: '2024-05-12', summary: { wins: 2, losses: 0, winRate: 100 } } })],
    ['day', dayShareCardData({ key: '2024-05-07', data: { story: { trades: tradeList, pnl: 101.01, outcome: 'win', journalled: 0, ...exact } } })],
    ['card', resultsCardData({ ...WEEK_CARD, results: { ...WEEK_CARD.results, pnl: 101.01, resolved: 2, wins: 2, losses: 0, ...exact } })],
  ];
  for (const [name, card] of cases) {
    assert.deepEqual([card.stats[3].value, card.stats[3].sub], ['$50.50 / —', '+$50.50 a trade'], name);
  }
});

test('a six-figure average win beside a −0.08 average loss: the win shortens, the loss keeps its cents', () => {
  const trades = [{ time: '09:30', symbol: 'ES', side: 'Long', pnl: 124880.15, outcome: 'win' }, { time: '10:00', symbol: 'NQ', side: 'Short', pnl: -0.08, outcome: 'loss' }];
  const story = { trades, pnl: 124880.07, outcome: 'win', journalled: 0, won: 124880.15, lost: 0.08, avgWin: 124880.15, avgLoss: -0.08 };
  const card = dayShareCardData({ key: '2024-05-07', data: { story } });
  const average = card.stats[3];
  assert.equal(average.value, '$124880.15 / -$0.08');
  assert.deepEqual(average.parts[2].shorter, [], 'the loss has no shorter form');
  assert.equal(card.stats[2].sub, '$124880.15 won · $0.08 lost');

  const drawn = [];
  const ctx = measuringContext();
  ctx.createLinearGradient = ctx.createRadialGradient = () => ({ addColorStop() {} });
  ctx.fillText = (text) => drawn.push(String(text));
  layoutResultsCard(ctx, card, {}, true);
  assert.ok(drawn.includes('-$0.08'), `the loss is drawn in full: ${drawn.join(' | ')}`);
  assert.ok(!drawn.some((t) => /^-\$0$/.test(t.trim())), `no "-$0": ${drawn.join(' | ')}`);
  assert.ok(drawn.some((t) => /^\$124\.9K$|^\$125K$|^\$124,880\.15$/.test(t.trim())), `the win is drawn: ${drawn.join(' | ')}`);
});
