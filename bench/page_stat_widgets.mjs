// The statistic widgets on the data folder given as the first argument (made by
// bench_page_stat_widgets): every statistic widget on the grid (key stats with a stacked card, scores
// overview, Time & session, Symbols, Streaks, Long vs short, Trading score, Risk & reward, Daily
// consistency, Strategies and the calendar). Timed five times each, medians of the page's own time
// apart from the native commands' time: the first drawing once the reply is parsed, a redraw after an
// input (a Streaks type, a Time & session tab, a calendar setting, hiding a strategy, a Separate), and
// opening a score pop-up and the strategy dialog. Then the heap after 10 and after 100 renders, and the
// longest task while the page entrance plays, with motion and without.
// Budgets: 300 ms for the first drawing and for an opening, 100 ms for a redraw after an input.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();
const KEY = 'quillmark.dashboard.v1';
const LAYOUT = {
  widgets: ['tradeWinRate', 'dayWinRate', 'avgWinLoss', 'scoresOverview', 'timeSession', 'symbols', 'streaks', 'direction', 'score', 'risk', 'consistency', 'strategies', 'calendar'],
  rows: [['tradeWinRate', 'dayWinRate', 'avgWinLoss', 'scoresOverview'], ['timeSession', 'symbols'], ['streaks', 'direction', 'score'], ['risk', 'consistency', 'strategies'], ['calendar']],
  stacks: { tradeWinRate: ['avgRR', 'profitFactor'] },
  sizes: { scoresOverview: 'span-3', timeSession: 'span-7', symbols: 'span-5', strategies: 'span-4' },
  sidebarWidgets: [],
};

process.env.QUILLMARK_TRACE = '1';
const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
const started = Date.now();
const fmt = (v) => (v === null ? '' : String(Math.round(v)));
const row = (label, page, native, budget) => {
  const verdict = budget === null || page === null ? '' : `   (budget ${budget} ms${page <= budget ? ', met' : ', NOT met'})`;
  console.log(`  ${label.padEnd(58)} ${fmt(page).padStart(8)} ${fmt(native).padStart(10)}${verdict}   [${Math.round((Date.now() - started) / 1000)} s]`);
};
console.log(`page_stat_widgets: median of ${RUNS}; ${'page ms'.padStart(8)} ${'native ms'.padStart(10)}`);
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1600, height: 1000 });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.goto(server.origin + '/blank-for-storage');
  await page.evaluate(([key, value]) => { localStorage.clear(); localStorage.setItem(key, value); }, [KEY, JSON.stringify(LAYOUT)]);

  // First drawing: from the parsed reply (the bridge's trace) to every statistic widget drawn.
  const first = { native: [], draw: [] };
  let answered = null;
  page.on('console', (m) => {
    const said = /\[page\] dashboard answered in (\d+) ms/.exec(m.text());
    if (said && answered === null) answered = Number(said[1]);
  });
  for (let i = 0; i < RUNS; i += 1) {
    answered = null;
    await page.goto(server.url, { waitUntil: 'commit' });
    const handle = await page.waitForFunction(() => (document.querySelector('.dashboard-grid [data-widget="strategies"] .sd, .dashboard-grid [data-widget="strategies"] .widget-empty')
      && document.querySelector('.dashboard-grid [data-widget="timeSession"] .ts') ? performance.now() : 0), null, { polling: 'raf', timeout: 600000 });
    const drawn = await handle.jsonValue();
    const reply = await page.evaluate(() => performance.getEntriesByType('resource').find((e) => e.name.includes('/ipc/dashboard')));
    first.native.push(reply.responseEnd - reply.startTime);
    if (answered !== null) first.draw.push(drawn - (reply.startTime + answered));
  }
  row('first drawing: from the parsed reply to drawn', first.draw.length ? median(first.draw) : null, median(first.native), 300);

  await page.evaluate(async () => {
    const [prefs, state, page, ts, strat, scores, keys, streaks, calendar] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/pages/dashboard/page.js'), import('/widgets/time-session.js'), import('/widgets/strategies.js'), import('/widgets/scores-overview.js'),
      import('/widgets/key-stats.js'), import('/widgets/symbols-streaks.js'), import('/widgets/calendar.js')]);
    window.qm = { prefs: prefs.prefs, savePrefs: prefs.savePrefs, snapshot: state.snapshot, state: state.state, render: state.render,
      redrawSurfaces: page.redrawSurfaces, setTimeSessionTab: ts.setTimeSessionTab, openStrategyChart: strat.openStrategyChart,
      openScorePopup: scores.openScorePopup, separateStat: keys.separateStat, addToStack: keys.addToStack, setStreaksType: streaks.setStreaksType,
      setCalendarPref: calendar.setCalendarPref, setStrategyVisible: strat.setStrategyVisible };
  });
  await heldTrades(page);
  const facts = await page.evaluate(() => ({
    trades: Object.values(qm.snapshot.full.dailyTrades || {}).reduce((n, l) => n + l.length, 0),
    strategies: (qm.snapshot.full.strategyDetails || []).map((r) => r.name),
  }));

  // Runs `act` in the page and times it with its style and layout.
  async function measure(prepare, act, arg) {
    const times = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      times.push(await page.evaluate(([source, a]) => {
        const t0 = performance.now();
        new Function('a', source)(a);
        void document.body.offsetHeight;
        return performance.now() - t0;
      }, [act, typeof arg === 'function' ? arg(i) : arg]));
      await page.waitForTimeout(30);
    }
    return median(times);
  }
  const draw = await measure(null, 'qm.redrawSurfaces(); qm.render();');
  row('drawing pass (every statistic widget anew)', draw, null, 300);
  const types = ['plan', 'results', 'mistakes', 'mindset', 'results'];
  row('Streaks type changed', await measure(null, 'qm.setStreaksType(a);', (i) => types[i]), null, 100);
  const tabs = ['weekday', 'session', 'hour', 'weekday', 'hour'];
  row('Time & session tab (updated in place)', await measure(null, 'qm.setTimeSessionTab(a);', (i) => tabs[i]), null, 100);
  const tones = ['vivid', 'subtle', 'standard', 'off', 'standard'];
  row('calendar setting (day colour)', await measure(null, 'qm.setCalendarPref("calendarTone", a, "");', (i) => tones[i]), null, 100);
  row('hiding a strategy', await measure(null, 'qm.setStrategyVisible(a[0], a[1]);', (i) => [facts.strategies[0], i % 2 === 1]), null, 100);
  row('Separate (then stacked again)', await measure('() => qm.addToStack("tradeWinRate", "avgRR")', 'qm.separateStat("avgRR");'), null, 100);
  await page.evaluate(() => qm.addToStack('tradeWinRate', 'avgRR'));
  const close = '() => document.querySelectorAll("dialog[open]").forEach((d) => d.close())';
  row('Trading score pop-up opened', await measure(close, 'qm.openScorePopup("score");'), null, 300);
  row('strategy dialog opened', await measure(close, 'qm.openStrategyChart(a);', (i) => facts.strategies[i % facts.strategies.length]), null, 300);
  await page.evaluate(close);

  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const renders = (n) => page.evaluate((count) => { for (let i = 0; i < count; i += 1) { qm.redrawSurfaces(); qm.render(); } }, n);
  await renders(10);
  const after10 = await heap();
  await renders(90);
  const after100 = await heap();
  const charts = await page.evaluate(() => ({ live: Object.keys(Chart.instances).length, shown: document.querySelectorAll('canvas').length }));
  console.log(`  on ${facts.trades} trades, ${facts.strategies.length} strategies, every statistic widget on the grid`);
  const growth = (after100 - after10) / after10;
  console.log(`  heap after 10 renders ${(after10 / 1e6).toFixed(1)} MB, after 100 ${(after100 / 1e6).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, budget 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
  console.log(`  after 100 renders: ${charts.live} live charts for ${charts.shown} canvases on the page${charts.live <= charts.shown ? '' : ' (charts leak)'}`);

  // The page entrance with motion: the longest task of the page in the 3.4 s after the first drawing (the
  // trade rows arrive meanwhile), with a Total P&L line revealed and with its bars growing, against the
  // same page without motion. The entrance's own frames should add no task over 50 ms.
  for (const type of ['line', 'bar']) {
    const longest = {};
    for (const motion of ['no-preference', 'reduce']) {
      const times = [];
      for (let i = 0; i < 3; i += 1) {
        const entering = await browser.context.newPage();
        await entering.setViewportSize({ width: 1600, height: 1000 });
        await entering.emulateMedia({ reducedMotion: motion });
        await entering.addInitScript(() => {
          window.__longTasks = [];
          new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longTasks.push([e.startTime, e.duration]); }).observe({ type: 'longtask', buffered: true });
        });
        await entering.goto(server.origin + '/blank-for-storage');
        await entering.evaluate(([key, value]) => { localStorage.setItem(key, value); },
          [KEY, JSON.stringify({ ...LAYOUT, widgets: ['totalMini', ...LAYOUT.widgets], rows: [['totalMini'], ...LAYOUT.rows], types: { totalMini: type } })]);
        await entering.goto(server.url, { waitUntil: 'commit' });
        const handle = await entering.waitForFunction(() => (document.querySelector('.dashboard-grid [data-widget="totalMini"] canvas') ? performance.now() : 0), null, { polling: 'raf', timeout: 600000 });
        const from = await handle.jsonValue();
        await entering.waitForTimeout(3600);
        times.push(await entering.evaluate((start) => Math.max(0, ...window.__longTasks.filter(([at]) => at >= start).map(([, d]) => d)), from));
        await entering.close();
      }
      longest[motion] = median(times);
    }
    const verdict = longest['no-preference'] - longest.reduce <= 50 ? 'met' : 'NOT met';
    console.log(`  entrance, Total P&L as ${type}: longest task ${Math.round(longest['no-preference'])} ms with motion, ${Math.round(longest.reduce)} ms without (budget: no task 50 ms longer, ${verdict})`);
  }
} finally {
  await browser.close();
  await server.stop();
}
