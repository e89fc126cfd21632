// The value axes of every money chart, in Chromium over the real binary: with a euro account of cents, a
// pound account of hundreds and a dollar account of six figures of both signs, each chart's drawn ticks
// are round amounts (one step of 1, 2, 2.5 or 5 times a power of ten), each label reads its tick's value
// with the decimals the axis needs and never a third, short labels read round ("15K"), and the labels
// carry the view's currency symbol, none on All accounts.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, markUnlocksSeen } from './commands.mjs';
import { SHOTS, openWithDashboard, readUntil, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const daysAgo = (n) => {
  const d = new Date();
  d.setDate(d.getDate() - n);
  return dayKey(d);
};

const CHARTS = ['totalMini', 'daily', 'weekly', 'monthly', 'drawdown', 'symbols'];
// The Symbols chart is drawn in the activity sidebar.
const layout = (account) => ({
  version: 2, layout: null, account, rows: [['totalMini', 'daily'], ['weekly', 'monthly'], ['drawdown']], widgets: CHARTS.filter((id) => id !== 'symbols'),
  sizes: {}, heights: { symbols: 'tall' }, heightPx: {}, sidebarWidgets: ['symbols'],
});

// The drawn ticks of the value axis of every chart under a root: [name, values, labels].
function drawnTicks(page, root) {
  return page.evaluate((selector) => [...document.querySelectorAll(`${selector} canvas`)].flatMap((canvas) => {
    const chart = window.Chart && window.Chart.getChart(canvas);
    if (!chart || !chart.scales) return [];
    const axis = chart.options.indexAxis === 'y' ? chart.scales.x : chart.scales.y;
    if (!axis || !axis.ticks.length) return [];
    const name = canvas.closest('[data-widget]')?.dataset.widget || canvas.className || canvas.dataset.chart || 'chart';
    return [[name, axis.ticks.map((t) => t.value), axis.ticks.map((t) => String(t.label))]];
  }), root);
}

const SYMBOLS = /[$€£]/;

// What a tick label stands for: "-$12.5K" is −12,500; null when it is not an amount.
function labelValue(label) {
  const m = /^([-−]?)[^\d-−]*?([\d,]+(?:\.\d+)?)([KMBT]?)$/.exec(label.replace(/\u00a0/g, ' '));
  if (!m) return null;
  const unit = { '': 1, K: 1e3, M: 1e6, B: 1e9, T: 1e12 }[m[3]];
  return (m[1] ? -1 : 1) * Number(m[2].replace(/,/g, '')) * unit;
}

// A step is 1, 2, 2.5 or 5 times a power of ten, at least a cent.
function roundStep(step) {
  if (!(step >= 0.01 - 1e-12)) return false;
  const power = 10 ** Math.floor(Math.log10(step) + 1e-9);
  return [1, 2, 2.5, 5, 10].some((m) => Math.abs(step / power - m) < 1e-6);
}

function checkAxis(where, values, labels, symbol) {
  const steps = values.slice(1).map((v, i) => v - values[i]);
  assert.ok(steps.every((s) => Math.abs(s - steps[0]) <= 1e-9 * Math.max(1, Math.abs(s))), `${where}: one step: ${values}`);
  if (steps.length) assert.ok(roundStep(Math.abs(steps[0])), `${where}: a round step: ${values}`);
  if (steps.length) assert.ok(values.every((v) => Math.abs(v / steps[0] - Math.round(v / steps[0])) < 1e-6), `${where}: ticks on the step: ${values}`);
  for (const [i, label] of labels.entries()) {
    assert.doesNotMatch(label, /\.\d{3}/, `${where}: no third decimal: ${labels.join(' | ')}`);
    const read = labelValue(label);
    assert.ok(read !== null && Math.abs(read - values[i]) <= 1e-9 * Math.max(1, Math.abs(values[i])), `${where}: "${label}" reads ${values[i]}`);
    if (symbol) assert.ok(values[i] === 0 ? !label.startsWith('-') : label.includes(symbol), `${where}: "${label}" in ${symbol}`);
    else assert.doesNotMatch(label, SYMBOLS, `${where}: no symbol on a mixed view: ${labels.join(' | ')}`);
  }
}

describe('money axes tick round amounts', () => {
  let server;
  let browser;
  const accounts = {};

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    for (const [key, name, code] of [['usd', 'Dollar desk', 'USD'], ['eur', 'Euro desk', 'EUR'], ['gbp', 'Pound desk', 'GBP']]) {
      accounts[key] = await createAccount(server, name);
      await invoke(server, 'save_account_currency', { accountId: accounts[key], currency: code });
    }
    const add = async (key, date, time, pnl, symbol, mistake) => {
      const { rowIndex } = await invoke(server, 'add_manual_trade', {
        trade: { date, time, account: accounts[key], symbol, side: 'Long', qty: 1, multiplier: 1, entry: 500000, exit: 500000 + pnl, setup: 'Breakout' },
      });
      if (mistake) await invoke(server, 'save_trade_journal', { rowIndex, data: { planFollowed: 'no', mistakes: ['oversized'] } });
    };
    // Cents, hundreds and six figures of both signs, each account with trades today and on earlier days.
    const trades = [
      ['eur', 3, 0.06, 'EURUSD', false], ['eur', 2, -0.03, 'EURUSD', true], ['eur', 0, 0.04, 'DAX', false], ['eur', 0, -0.02, 'DAX', true],
      ['gbp', 3, 420.5, 'FTSE', false], ['gbp', 2, -180.25, 'FTSE', true], ['gbp', 0, 260, 'GBPUSD', false], ['gbp', 0, -95.75, 'GBPUSD', true],
      ['usd', 3, 432898.6, 'ES', false], ['usd', 2, -229228.06, 'NQ', true], ['usd', 0, -12876.32, 'NQ', true], ['usd', 0, 13595.65, 'ES', false],
    ];
    for (const [i, [key, ago, pnl, symbol, mistake]] of trades.entries()) await add(key, daysAgo(ago), `1${i % 10}:0${i % 6}`, pnl, symbol, mistake);
    await markUnlocksSeen(server);
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a range table: cents, hundreds, six figures of both signs and All accounts, on the dashboard, the Mistakes page and the Strategies page', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // [header account, symbol, what the range is]
    const cases = [['eur', '€', 'cents'], ['gbp', '£', 'hundreds'], ['usd', '$', 'six figures of both signs'], ['all', '', 'All accounts']];
    for (const width of [1400, 700]) {
      await page.setViewportSize({ width, height: 900 });
      for (const [key, symbol, range] of cases) {
        const account = key === 'all' ? 'all' : accounts[key];
        await openWithDashboard(page, server, layout(account));
        const dashboard = await readUntil(() => drawnTicks(page, 'body'), (charts) => CHARTS.every((id) => charts.some(([name]) => name === id)), { timeout: 30000 });
        for (const [name, values, labels] of dashboard) checkAxis(`${range} at ${width} px, ${name}`, values, labels, symbol);
        await page.screenshot({ path: `${SHOTS}money-axes-${key}-${width}.png`, fullPage: true });

        for (const tab of ['mistakes', 'strategies']) {
          await page.evaluate(async (to) => (await import('/frame/frame.js')).switchTab(to), tab);
          const selector = `main[data-page="${tab}"]`;
          const drawn = await readUntil(() => drawnTicks(page, selector), (charts) => charts.length > 0, { timeout: 30000 });
          for (const [name, values, labels] of drawn) {
            // The Strategies page writes its amounts without a symbol, whatever the view.
            checkAxis(`${range} at ${width} px, ${tab} ${name}`, values, labels, tab === 'strategies' ? '' : symbol);
          }
          await page.screenshot({ path: `${SHOTS}money-axes-${tab}-${key}-${width}.png` });
        }
      }
    }
    // Today on All accounts dips to −12,876.32: its centred axis reads round thousands, no symbol.
    await page.setViewportSize({ width: 1400, height: 900 });
    await openWithDashboard(page, server, layout('all'));
    const today = await readUntil(() => drawnTicks(page, '.dashboard-grid [data-widget="daily"]'), (charts) => charts.length === 1);
    assert.deepEqual(today[0][2], ['-10K', '0', '10K']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // Every money axis of the Default layout whose range crosses zero or spans more than one round step
  // names its range with two labels at least, at every card size: the compact cards too.
  test('the Default layout\'s money axes keep two labels at least, at 1400×900, 700 px and 125 %', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // The labels each chart draws, with its range: [name, labels, min, max, drawn].
    const axes = () => page.evaluate(() => [...document.querySelectorAll('main canvas')].flatMap((canvas) => {
      const chart = window.Chart && window.Chart.getChart(canvas);
      if (!chart || !chart.scales) return [];
      const axis = chart.options.indexAxis === 'y' ? chart.scales.x : chart.scales.y;
      if (!axis) return [];
      const name = canvas.closest('[data-widget]')?.dataset.widget || 'chart';
      return [[name, axis.ticks.map((t) => String(t.label)), axis.min, axis.max, axis.options.ticks.display !== false]];
    }));
    for (const [width, height, size] of [[1400, 900, '1400×900'], [700, 900, '700 px'], [1120, 720, '125 %']]) {
      await page.setViewportSize({ width, height });
      for (const key of ['usd', 'eur', 'gbp', 'all']) {
        await openWithDashboard(page, server, null);
        await page.waitForSelector('.qm-sidebar');
        await page.evaluate(async (id) => (await import('/frame/frame.js')).selectAccount(id), key === 'all' ? 'all' : accounts[key]);
        const drawn = await readUntil(axes, (list) => list.some(([name]) => name === 'weekly'), { timeout: 30000 });
        // Any range wider than a cent holds two round values; an axis without room for labels draws none.
        for (const [name, labels, min, max, shown] of drawn) {
          if (shown && max - min >= 0.02) assert.ok(labels.length >= 2, `${key} at ${size}, ${name}: ${labels.join(' | ')} over ${min}..${max}`);
        }
        if (key === 'usd') await page.screenshot({ path: `${SHOTS}money-axes-default-${key}-${width}.png` });
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});
