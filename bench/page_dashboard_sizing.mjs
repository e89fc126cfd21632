// Sizing widgets with 30 grid widgets on the data folder given as the first argument (made by
// bench_page_dashboard_sizing): the first drawing with its entrance (reduced motion off) watched for long
// tasks; keyboard width and height commits, an undo, a chart choice and a frame toggle, each the page's own
// synchronous redraw with style and layout, median of 5; a 3-second width drag and a row-height drag that
// auto-scrolls, watched for long tasks; the preview card's delay after the pointer rests; the heap after
// 10 and after 100 resize drags with undos. Budgets: no long task over 50 ms in a drag or the entrance,
// each redraw within 100 ms, the card within a frame of 350 ms, the heap after 100 within 10 % of after 10.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, openBenchPage, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();
const KEY = 'quillmark.dashboard.v1';
const ALL = ['totalMini', 'weekly', 'monthly', 'daily', 'calendar', 'strategies', 'score', 'risk', 'consistency', 'drawdown',
  'insight', 'accountRules', 'goals', 'commitment', 'goalsProgress', 'scoresOverview', 'timeSession', 'symbols', 'streaks',
  'direction', 'tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor', 'j-discipline', 'j-mistakes', 'j-mindset',
  'j-confluence', 'j-coverage'];

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await openBenchPage(browser, server, { width: 1600, height: 1000, reducedMotion: 'no-preference' });
  // The layout is written from a page of its own: the dashboard, still drawing its first reply and its
  // rows, saves its preferences and would write over it.
  await heldTrades(page);
  await page.goto(server.origin + '/blank-for-storage');
  await page.evaluate(([key, all]) => {
    const p = JSON.parse(localStorage.getItem(key));
    const rows = [];
    for (let i = 0; i < all.length; i += 3) rows.push(all.slice(i, i + 3));
    Object.assign(p, { widgets: all, rows, sidebarWidgets: ['recent'], stacks: {}, savedLayouts: [], activeSavedLayout: null, chartHidden: {} });
    localStorage.setItem(key, JSON.stringify(p));
  }, [KEY, ALL]);
  // The first drawing and its 3.4-second entrance, watched for long tasks from the start of the load.
  await page.addInitScript(() => {
    window.__long = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push([e.startTime, e.duration]); }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(server.url);
  await page.waitForSelector('.dashboard-grid .qm-widget', { timeout: 600000 });
  const drawnAt = await page.evaluate(() => performance.now());
  await page.waitForTimeout(3600);
  const entrance = await page.evaluate((t) => Math.max(0, ...window.__long.filter(([s]) => s >= t).map(([, d]) => d)), drawnAt);
  const firstDraw = await page.evaluate(() => Math.max(0, ...window.__long.map(([, d]) => d)));
  const trades = await heldTrades(page);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.click('[data-action="dash-customize"]');
  await page.waitForSelector('.widget-library');
  await page.waitForTimeout(300);

  async function step(act, arg) {
    return page.evaluate(async ([source, a]) => {
      const t0 = performance.now();
      const AsyncFunction = (async () => {}).constructor;
      await new AsyncFunction('a', source)(a);
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, [act, arg]);
  }
  const results = [];
  async function measure(label, act, arg) {
    const times = [];
    for (let i = 0; i < RUNS; i += 1) times.push(await step(act, typeof arg === 'function' ? arg(i) : arg));
    results.push([label, median(times)]);
  }
  const key = (selector, k) => `const h = document.querySelector(${JSON.stringify(selector)}); h.focus({ preventScroll: true }); h.dispatchEvent(new KeyboardEvent("keydown", { key: ${k}, bubbles: true }));`;
  await measure('keyboard width commit', key('.width-handle[data-left="score"]', 'a'), (i) => (i % 2 ? 'ArrowLeft' : 'ArrowRight'));
  await measure('keyboard height commit', key('.height-handle[data-first="score"]', 'a'), (i) => (i % 2 ? 'ArrowUp' : 'ArrowDown'));
  await measure('undo (Ctrl+Z)', 'document.body.focus(); document.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }));');
  await measure('frame toggle (Customize eye)', 'document.querySelector(".dashboard-grid [data-widget=risk] .frame-toggle").click();');
  await page.click('.edit-dock [data-action="dash-done"]');
  await page.waitForTimeout(300);
  await measure('chart choice (Line / Bar)', 'const m = await import("/pages/dashboard/widget-settings.js"); m.setChartTypeSetting("weekly", a);', (i) => (i % 2 ? 'line' : 'bar'));
  await page.click('[data-action="dash-customize"]');
  await page.waitForSelector('.widget-library');
  await page.waitForTimeout(300);

  await page.evaluate(() => {
    window.__long = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push([e.startTime, e.duration]); }).observe({ type: 'longtask' });
  });
  const longestSince = async (fn) => {
    await page.evaluate(() => { window.__long = []; });
    await fn();
    await page.waitForTimeout(200);
    return page.evaluate(() => Math.max(0, ...window.__long.map(([, d]) => d)));
  };
  // The score widget's row in the middle of the window, then the handle's box once placed.
  async function handleBox(selector) {
    await page.evaluate(() => document.querySelector('.dashboard-grid [data-widget="score"]').scrollIntoView({ block: 'center' }));
    await page.waitForTimeout(50);
    await page.waitForSelector(selector);
    return page.$eval(selector, (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; });
  }
  async function widthDrag(ms, steps) {
    const b = await handleBox('.width-handle[data-left="score"]');
    const x = b.x + b.width / 2;
    const y = b.y + b.height / 2;
    const column = await page.$eval('.dashboard-grid', (g) => (g.clientWidth + 16) / 12);
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= steps; i += 1) {
      await page.mouse.move(x + Math.sin((i / steps) * Math.PI * 2) * column * 2.6, y);
      if (ms) await page.waitForTimeout(ms / steps);
    }
    await page.mouse.up();
  }
  async function heightDrag(ms) {
    const b = await handleBox('.height-handle[data-first="score"]');
    await page.mouse.move(b.x + 40, b.y + 8);
    await page.mouse.down();
    await page.mouse.move(b.x + 40, 985, { steps: 10 });
    await page.waitForTimeout(ms);
    await page.mouse.move(b.x + 40, 500, { steps: 10 });
    await page.mouse.up();
  }
  const widthLong = [];
  const heightLong = [];
  for (let i = 0; i < RUNS; i += 1) {
    widthLong.push(await longestSince(() => widthDrag(3000, 90)));
    heightLong.push(await longestSince(() => heightDrag(1500)));
    await page.evaluate(() => { for (let k = 0; k < 4; k += 1) document.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true })); });
  }

  // The preview card: from the pointer resting on an item to the card shown.
  const delays = [];
  for (let i = 0; i < RUNS; i += 1) {
    await page.mouse.move(900, 600);
    const item = await page.locator('.widget-library [data-widget-id="monthly"]').boundingBox();
    await page.evaluate(() => {
      window.__shownAt = 0;
      const o = new MutationObserver(() => {
        const c = document.getElementById('widget-preview');
        if (c && !c.hidden && !window.__shownAt) { window.__shownAt = performance.now(); o.disconnect(); }
      });
      o.observe(document.body, { subtree: true, attributes: true, childList: true });
      window.__restAt = 0;
      document.addEventListener('pointerover', () => { if (!window.__restAt) window.__restAt = performance.now(); }, { once: true });
    });
    await page.mouse.move(item.x + 20, item.y + item.height / 2);
    await page.waitForTimeout(700);
    delays.push(await page.evaluate(() => window.__shownAt - window.__restAt));
  }

  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const dragAndUndo = async () => {
    await widthDrag(0, 6);
    await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true })));
  };
  for (let i = 0; i < 10; i += 1) await dragAndUndo();
  const after10 = await heap();
  for (let i = 10; i < 100; i += 1) await dragAndUndo();
  const after100 = await heap();

  const line = (label, ms, budget) => console.log(`  ${label.padEnd(40)} ${String(Math.round(ms)).padStart(6)} ms   (budget ${budget} ms${ms <= budget ? ', met' : ', NOT met'})`);
  console.log(`page_dashboard_sizing: ${trades} trades, 30 grid widgets, median of ${RUNS} (page's own time)`);
  console.log(`  ${'first drawing (reply and draw): longest'.padEnd(40)} ${String(Math.round(firstDraw)).padStart(6)} ms   (the load itself; no budget here)`);
  line('entrance (3.4 s): longest task', entrance, 50);
  for (const [label, ms] of results) line(label, ms, 100);
  line('3-second width drag: longest task', median(widthLong), 50);
  line('row-height drag, auto-scroll: longest', median(heightLong), 50);
  line('preview card after the pointer rests', median(delays), 350 + 17);
  const growth = (after100 - after10) / after10;
  console.log(`  heap after 10 drags+undos ${(after10 / 1048576).toFixed(1)} MB, after 100 ${(after100 / 1048576).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, budget 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
} finally {
  await browser.close();
  await server.stop();
}
