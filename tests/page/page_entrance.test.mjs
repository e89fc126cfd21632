// The entrance of the pages without widgets in Chromium over the real binary: on the Mistakes,
// Achievements and Strategies pages the cards rise one after another and the list rows and tiles ripple
// in, whether drawn with the page or when their data arrives later; the strategy card's chart is
// revealed; with the glass look the Achievements groups rise without fading.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke, markUnlocksSeen } from './commands.mjs';
import { launchContext, openWithDashboard, readUntil, startServer, stopClock } from './support.mjs';

/** A date a number of days before today. @param {number} n */
function daysAgo(n) {
  const d = new Date();
  d.setDate(d.getDate() - n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// Each page: its cards and its rippling rows (selectors in the page's order), and what shows it is drawn whole.
const PAGES = [
  { tab: 'mistakes', cards: ['.mp-head', '.mp-widget', '.mp-card'], rows: ['.mp-table tbody tr', '.mp-toggle'], least: { cards: 4, rows: 4 } },
  { tab: 'achievements', cards: ['.ach-head', '.ach-start', '.ach-level', '.ach-next', '.ach-recent', '.ach-activity', '.ach-toolbar', '.ach-group'],
    rows: ['.ach-tile'], least: { cards: 3, rows: 6 } },
  { tab: 'strategies', cards: ['.sp-list', '.sp-detail-head', '.sp-head-fig', '.sp-card', '.sp-insight', '.sp-onboard'], rows: ['.sp-list .sp-row'],
    least: { cards: 3, rows: 3 }, charts: '.sp-card .sp-chart canvas' },
];

// What the entrance gave the page's cards and rows: their order, their age and their running animations.
function readEntrance({ cards, rows, charts }) {
  const main = document.querySelector('#app > main');
  const animation = (el) => {
    const own = el.getAnimations().find((a) => a.animationName && a.animationName.startsWith('qm-enter'));
    return own ? { name: own.animationName, delay: Math.round(own.effect.getTiming().delay) } : null;
  };
  const read = (selector, mark) => [...main.querySelectorAll(selector.join(', '))].map((el) => ({
    order: el.style.getPropertyValue(mark), age: el.style.getPropertyValue('--enter-age'), animation: animation(el),
  }));
  return {
    entering: document.documentElement.classList.contains('is-entering'),
    loading: Boolean(main.querySelector('.ach-status, .sp-loading')),
    cards: read(cards, '--wn'),
    rows: read(rows, '--i'),
    charts: charts ? [...main.querySelectorAll(charts)].map(animation) : [],
  };
}

describe('the entrance of the pages without widgets', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    const trades = [['Breakout', 120, 'ES'], ['Breakout', -40, 'NQ'], ['Pullback', 80, 'ES'], ['Pullback', 35, 'CL'], ['Fade', -60, 'ES'], ['Breakout', 90, 'ES']];
    for (const [i, [setup, pnl, symbol]] of trades.entries()) {
      await invoke(server, 'add_manual_trade', { trade: { date: daysAgo(10 - i), time: '09:30', symbol, side: 'Long', qty: 1, entry: 100, exit: 100 + pnl / 50, setup } });
    }
    await markUnlocksSeen(server);
    browser = await launchContext({ width: 1400, height: 900, reducedMotion: 'no-preference' });
    await browser.context.addInitScript(() => { if (localStorage.getItem('quillmark.levelSeen') === null) localStorage.setItem('quillmark.levelSeen', '1000'); });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  for (const shown of PAGES) {
    test(`opening ${shown.tab}: its cards rise one after another and its rows ripple in`, async () => {
      const page = await browser.context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.clock.install();
      await openWithDashboard(page, server, null);
      await page.waitForSelector('.dashboard-grid');
      await page.waitForFunction(() => !document.documentElement.classList.contains('is-entering'), null, { timeout: 60000 });
      // Time stands still from the switch on: the entrance cannot end while the page's data arrives and
      // the marks are read, and every element drawn during it has the same age.
      await stopClock(page);
      try {
        await readEntranceOf(page, shown);
      } finally {
        // The clock belongs to the browser context: time flows again for the next page.
        await page.clock.resume();
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

/** Opens the page's tab with time standing still and checks what its entrance gave its cards and rows. */
async function readEntranceOf(page, shown) {
  await page.evaluate(async (tab) => (await import('/frame/frame.js')).switchTab(tab), shown.tab);
  const seen = await readUntil(() => page.evaluate(readEntrance, shown),
    (s) => !s.loading && s.cards.length >= shown.least.cards && s.rows.length >= shown.least.rows && (!shown.charts || s.charts.length > 0));
  assert.equal(seen.entering, true);
  assert.equal(seen.loading, false, 'the page drew its data');
  assert.ok(seen.cards.length >= shown.least.cards && seen.rows.length >= shown.least.rows, JSON.stringify(seen));
  const age = seen.cards[0].age;
  assert.match(age, /^-\d+ms$/);
  const ms = -parseInt(age, 10);
  // Every card and row has its place and the entrance's age; the cards' delays step by 55 ms up to
  // the tenth, the rows' by 22 ms up to the thirtieth.
  assert.deepEqual(seen.cards, seen.cards.map((_, n) => ({ order: String(n), age, animation: { name: 'qm-enter-rise', delay: Math.min(n, 10) * 55 - ms } })));
  assert.deepEqual(seen.rows, seen.rows.map((_, i) => ({ order: String(Math.min(i, 30)), age, animation: { name: 'qm-enter-row', delay: 180 + Math.min(i, 30) * 22 - ms } })));
  if (shown.charts) assert.deepEqual(seen.charts, seen.charts.map(() => ({ name: 'qm-enter-reveal', delay: 200 - ms })));
  if (shown.tab === 'achievements') {
    // With the glass look the groups rise without fading, so the glass tiles inside blur from the start.
    const frames = await page.evaluate(() => {
      document.documentElement.setAttribute('data-glass', '');
      const group = document.querySelector('.ach-group');
      const own = group.getAnimations().find((a) => a.animationName && a.animationName.startsWith('qm-enter'));
      return own ? own.effect.getKeyframes().map((k) => ('opacity' in k ? 'fades' : 'rises')) : [];
    });
    assert.deepEqual(frames, ['rises', 'rises']);
  }
}
