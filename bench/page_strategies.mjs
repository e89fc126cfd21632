// The Strategies and Mistakes tabs on a journal of 50,000 generated trades: three setups defined as
// strategies with four confluences each, trades ticking some of them, plan-missed trades carrying
// mistake tags. Chromium over `quillmark --serve`, under reduced motion (the charts' entrance and the
// count-ups are not timed). Each step is timed five times; the median of the page's own time (its
// synchronous redraw with style and layout, plus the chart drawing it queued for the next frame) and of
// the native commands it caused are printed, with the heap after 10 and after 100 strategy switches.
// Usage: QUILLMARK_BIN=build/quillmark node bench/page_strategies.mjs [trades]
import { createRequire } from 'node:module';

import { invoke } from '../tests/page/commands.mjs';
import { CHROMIUM_ARGS, startServer } from '../tests/page/support.mjs';
import { RUNS, median, printSteps } from './support/page-bench.mjs';

const require = createRequire(new URL('../frontend/package.json', import.meta.url));
const TRADES = Number(process.argv[2]) || 50_000;

const SETUPS = {
  Breakout: ['Key level break', 'Volume spike', 'Retest holds', 'With the trend'],
  Pullback: ['Higher-timeframe trend', 'Pullback to EMA', 'Support or resistance', 'Rejection candle'],
  Reversal: ['Liquidity sweep', 'Divergence', 'Key level', 'Change of structure'],
};
const MISTAKES = ['Chased entry', 'Moved stop', 'Oversized', 'Exited early', 'Revenge / FOMO'];

// A deterministic stream of numbers, so every run imports the same journal.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

function journalCsv(from, count, next) {
  const lines = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L,Setup,Plan Followed,Mistakes,Confluences'];
  const names = [...Object.keys(SETUPS), ''];
  for (let i = from; i < from + count; i += 1) {
    const day = new Date(Date.UTC(2021, 0, 4) + Math.floor(i / 30) * 86400000);
    const at = `${day.toISOString().slice(0, 10)} ${String(8 + (i % 8)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`;
    const setup = names[Math.floor(next() * 4)];
    const plan = ['yes', 'yes', 'partly', 'no'][Math.floor(next() * 4)];
    const mistakes = plan === 'no' ? [MISTAKES[Math.floor(next() * 5)], ...(next() < 0.3 ? [MISTAKES[Math.floor(next() * 5)]] : [])].join(';') : '';
    const ticked = setup ? SETUPS[setup].filter(() => next() < 0.6) : [];
    const pnl = Math.round((next() - (plan === 'no' ? 0.6 : 0.45)) * 400 * 100) / 100;
    lines.push([at, at, ['ES', 'NQ', 'CL', 'GC'][i % 4], i % 3 ? 'Long' : 'Short', 1, 100, 100, pnl, setup, plan, mistakes,
      `"${JSON.stringify(ticked).replace(/"/g, '""')}"`].join(','));
  }
  return lines.join('\n');
}

const server = await startServer();
const { chromium } = require('playwright-core');
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
try {
  const t0 = Date.now();
  for (const [name, confluences] of Object.entries(SETUPS)) {
    await invoke(server, 'save_strategy', { name, description: '', confluences, color: '', originalName: null, examples: [] });
  }
  const next = random(7);
  for (let from = 0; from < TRADES; from += 2_500) {
    const preview = await invoke(server, 'import_preview', { csvText: journalCsv(from, Math.min(2_500, TRADES - from), next), timezone: 'UTC', skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  }
  console.error(`[page_strategies] ${TRADES} trades imported in ${Math.round((Date.now() - t0) / 1000)} s`);

  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, reducedMotion: 'reduce' });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar', { timeout: 600000 });
  await page.evaluate(async () => {
    const [prefs, state, frame, charts, strategies] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'), import('/frame/frame.js'),
      import('/core/charts.js'), import('/pages/strategies/page.js')]);
    window.qm = { prefs: prefs.prefs, state: state.state, render: state.render, switchTab: frame.switchTab, liveCharts: charts.liveChartCount,
      renderStrategiesPage: strategies.renderStrategiesPage };
    // The page's time includes the chart drawing it queues for the next frame: each queued callback is timed.
    const queue = window.requestAnimationFrame.bind(window);
    window.__frameMs = 0;
    window.requestAnimationFrame = (fn) => queue((t) => {
      const s = performance.now();
      try { fn(t); } finally { window.__frameMs += performance.now() - s; }
    });
  });

  // Runs `act` in the page: its synchronous part with style and layout, plus the frame callbacks it
  // queued; then waits for the commands it caused and sums their durations.
  async function step(act) {
    return page.evaluate(async (source) => {
      const before = performance.getEntriesByType('resource').length;
      window.__frameMs = 0;
      const t0 = performance.now();
      const AsyncFunction = (async () => {}).constructor;
      await new AsyncFunction(source)();
      void document.body.offsetHeight;
      const sync = performance.now() - t0;
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      await new Promise((resolve) => setTimeout(resolve, 30));
      const native = performance.getEntriesByType('resource').slice(before).filter((e) => /\/ipc\//.test(e.name))
        .reduce((sum, e) => sum + e.duration, 0);
      return [sync + window.__frameMs, native];
    }, act);
  }

  const results = [];
  async function measure(label, target, prepare, act) {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      const [p, n] = await step(typeof act === 'function' ? act(i) : act);
      pageTimes.push(p);
      nativeTimes.push(n);
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }

  // A step that waits for a `dashboard` call: the page's time is the click's own work (the page dims)
  // plus drawing the figures once they are in, which is the same drawing from the cache, timed after
  // the call; the call is timed apart.
  async function measureApart(label, target, prepare, click, done) {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      const [clickMs, native] = await step(`${click(i)} ${waitFor(done)}`);
      const [clickOwn] = await page.evaluate(() => [window.__clickMs]);
      const [drawMs] = await step('qm.renderStrategiesPage();');
      pageTimes.push(clickOwn + drawMs);
      nativeTimes.push(native);
      void clickMs;
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }

  const fresh = 'qm.prefs.strategyPage = { selected: "Breakout" };';
  const waitFor = (cond) => `for (let k = 0; k < 6000 && !(${cond}); k += 1) await new Promise((r) => setTimeout(r, 10));`;
  await measure('open the Strategies tab', 300, `() => { ${fresh} qm.switchTab('overview'); }`, 'qm.switchTab("strategies");');
  // The list is drawn once the journal's trade rows are in, which takes a while on a loaded machine.
  await page.waitForSelector('.sp-row[data-key="Pullback"]', { timeout: 600000 });
  const rows = ['Pullback', 'Reversal', 'Breakout', 'Pullback', 'Reversal'];
  await measure('choose another strategy', 100, null, (i) => `document.querySelector('.sp-row[data-key="${rows[i]}"]').click();`);
  const tabs = ['weekdays', 'sessions', 'symbols', 'sides', 'weekdays'];
  await measure('a breakdown tab', 100, null, (i) => `document.querySelector('[data-breakdown="${tabs[i]}"]').click();`);
  await measure('a combination toggle', 100, null, 'const el = document.querySelector(".sp-combo-legend input"); el.click();');
  // A range not cached: the page dims at once and draws when the reply is in; both parts are timed,
  // the command apart.
  // Each run asks a range other than the one loaded last, so none is cached.
  const ranges = ['3m', 'month', 'week', '3m', 'month'];
  const timedClick = (selector) => `window.__frameMs = 0; const c0 = performance.now(); document.querySelector('${selector}').click(); void document.body.offsetHeight; window.__clickMs = performance.now() - c0;`;
  await measureApart('a range change (not cached)', 300, `() => { qm.prefs.strategyPage.range = 'all'; qm.render(); }`,
    (i) => timedClick(`.sp-ranges [data-range="${ranges[i]}"]`),
    "!document.querySelector('.sp-layout.is-updating') && !document.querySelector('.sp-loading') && document.querySelector('.sp-ranges [aria-pressed=\"true\"]').dataset.range !== 'all'");
  await page.evaluate(() => { qm.prefs.strategyPage.range = 'all'; qm.render(); });
  const chipNames = SETUPS.Breakout;
  // Each run picks a confluence other than the one filtered last, so none is cached.
  await measureApart('a confluence chip (not cached)', 300, `() => { qm.prefs.strategyPage.selected = 'Breakout'; qm.prefs.strategyPage.confluence = null; qm.render(); }`,
    (i) => timedClick(`.sp-chip[data-name="${chipNames[(i % 3) + 1]}"]`),
    "!document.querySelector('.sp-chart-status[role=status]') || !/Filtering/.test(document.querySelector('.sp-chart-status').textContent)");
  await measure('the compare view', 300, `() => { qm.prefs.strategyPage.comparing = false; qm.prefs.strategyPage.compare = []; qm.prefs.strategyPage.confluence = null; qm.render(); }`,
    'document.querySelector(\'[data-action="sp-compare-toggle"]\').click();');
  await page.evaluate(() => { qm.prefs.strategyPage.comparing = false; qm.render(); });
  await measure('open the Mistakes tab', 300, `() => { qm.switchTab('overview'); }`, 'qm.switchTab("mistakes");');
  const charts = ['waterfall', 'lines', 'waterfall', 'lines', 'waterfall'];
  await measure('a widget setting (chart)', 100, `() => { if (!document.querySelector('.mc-settings')) document.querySelector('[data-action="mc-settings"]').click(); }`,
    (i) => `const el = document.querySelector('input[name="mc-chart"][value="${charts[i]}"]'); el.click();`);

  // The heap after 10 and after 100 switches between strategies, garbage collected.
  const cdp = await context.newCDPSession(page);
  await page.evaluate(() => { qm.prefs.strategyPage = { selected: 'Breakout' }; qm.switchTab('strategies'); });
  async function switches(n) {
    for (let i = 0; i < n; i += 1) {
      await page.evaluate((key) => { document.querySelector(`.sp-row[data-key="${key}"]`).click(); return new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))); }, rows[i % 3]);
    }
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  }
  const after10 = await switches(10);
  const after100 = await switches(90);
  const liveCharts = await page.evaluate(() => qm.liveCharts());

  console.log(`page_strategies: ${TRADES} trades, median of ${RUNS} (page's own time | native commands), reduced motion`);
  printSteps(results, 40);
  const growth = (after100 / after10 - 1) * 100;
  console.log(`  heap after 10 switches ${(after10 / 1048576).toFixed(1)} MiB, after 100 ${(after100 / 1048576).toFixed(1)} MiB (${growth >= 0 ? '+' : ''}${growth.toFixed(1)} %, target within 10 %${Math.abs(growth) <= 10 ? ', met' : ', NOT met'}); live charts ${liveCharts}`);
} finally {
  await browser.close();
  await server.stop();
}
