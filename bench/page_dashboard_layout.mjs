// The Dashboard's layout actions with 30 grid widgets on the data folder given as the first argument
// (made by bench_page_dashboard_layout): entering Customize, a library search keystroke, adding,
// a keyboard move, removing, applying a preset and a saved layout, each timed five times (the page's
// own synchronous redraw with style and layout; reduced motion, so transitions stay apart); then a
// 3-second pointer drag across the grid, into the sidebar and over the library, and its drop, watched
// for long tasks; then the heap after 10 and after 100 drags. Budgets: each redraw 100 ms, no long
// task over 50 ms while dragging, the heap after 100 drags within 10 % of after 10, and no
// `dashboard` request from any of it.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();
const KEY = 'quillmark.dashboard.v1';

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1600, height: 1000 });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  let dashboardAsked = 0;
  page.on('request', (r) => { if (new URL(r.url()).pathname === '/ipc/dashboard') dashboardAsked += 1; });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar', { timeout: 600000 });
  // Thirty widgets on the grid, Recent trades in the sidebar, one saved layout.
  await page.evaluate((key) => {
    const p = JSON.parse(localStorage.getItem(key));
    const all = ['totalMini', 'weekly', 'monthly', 'daily', 'calendar', 'strategies', 'score', 'risk', 'consistency', 'drawdown',
      'insight', 'accountRules', 'goals', 'commitment', 'goalsProgress', 'scoresOverview', 'timeSession', 'symbols', 'streaks',
      'direction', 'tradeWinRate', 'avgRR', 'dayWinRate', 'avgWinLoss', 'profitFactor', 'j-discipline', 'j-mistakes', 'j-mindset',
      'j-confluence', 'j-coverage'];
    const rows = [];
    for (let i = 0; i < all.length; i += 3) rows.push(all.slice(i, i + 3));
    Object.assign(p, { widgets: all, rows, sidebarWidgets: ['recent'], stacks: {}, savedLayouts: [], activeSavedLayout: null });
    localStorage.setItem(key, JSON.stringify(p));
  }, KEY);
  await page.reload();
  await page.waitForSelector('.dashboard-grid .qm-widget', { timeout: 600000 });
  await page.evaluate(async () => {
    const [layouts, state] = await Promise.all([import('/pages/dashboard/layouts.js'), import('/core/state.js')]);
    window.qm = { ...layouts, render: state.render };
    qm.saveNamedLayout('Thirty');
  });
  const asked = dashboardAsked;
  const trades = await heldTrades(page);

  // Runs `act` in the page and times its synchronous part, forcing style and layout.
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
  async function measure(label, prepare, act, arg) {
    const times = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      times.push(await step(act, typeof arg === 'function' ? arg(i) : arg));
    }
    results.push([label, median(times)]);
  }
  const leave = 'async () => { if (document.querySelector(".widget-library")) document.querySelector("[data-action=dash-done]").click(); await new Promise((r) => setTimeout(r, 50)); }';
  const entering = 'if (!document.querySelector(".widget-library")) document.querySelector("[data-action=dash-customize]").click(); await new Promise((r) => setTimeout(r, 50));';
  const enter = `async () => { ${entering} }`;
  await measure('enter Customize', leave, 'document.querySelector("[data-action=dash-customize]").click();');
  await measure('library search keystroke', `async () => { ${entering} const f = document.querySelector(".widget-library input"); f.value = ""; f.dispatchEvent(new Event("input", { bubbles: true })); }`,
    'const f = document.querySelector(".widget-library input"); f.focus(); f.value = a; f.dispatchEvent(new Event("input", { bubbles: true }));', (i) => ['r', 's', 't', 'p', 'g'][i]);
  await measure('add a widget (library click)', `async () => { ${entering} qm.applySavedLayout(qm.savedLayouts()[0].id); qm.removeWidget("streaks"); }`,
    'document.querySelector(".widget-library [data-widget-id=streaks]").click();');
  await measure('keyboard move (handle arrow)', enter,
    'const h = document.querySelector(".dashboard-grid [data-widget=risk] .drag-handle"); h.focus(); h.dispatchEvent(new KeyboardEvent("keydown", { key: a, bubbles: true }));', (i) => (i % 2 ? 'ArrowLeft' : 'ArrowRight'));
  await measure('remove a widget', `async () => { ${entering} qm.applySavedLayout(qm.savedLayouts()[0].id); }`,
    'document.querySelector(".dashboard-grid [data-widget=streaks] .widget-remove").click();');
  await measure('apply a preset', enter, 'document.querySelector(".edit-dock [data-value=" + a + "]").click();', (i) => ['rules', 'progress', 'balanced', 'rules', 'progress'][i]);
  await measure('apply a saved layout', `async () => { ${entering} qm.applyLayout("balanced"); }`,
    'document.querySelector(".edit-dock .layout-choice[data-value^=saved]").click();');

  // A 3-second drag: across the grid, into the sidebar, over the library, back to the grid, dropped.
  await page.evaluate(async () => {
    qm.applySavedLayout(qm.savedLayouts()[0].id);
    window.__long = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push(e.duration); }).observe({ type: 'longtask' });
  });
  async function pointerDrag(ms, steps) {
    await page.evaluate(() => document.querySelector('.dashboard-grid [data-widget="risk"]').scrollIntoView({ block: 'center' }));
    const handle = await page.locator('.dashboard-grid [data-widget="risk"] .drag-handle').boundingBox();
    const grid = await page.locator('.dashboard-grid').boundingBox();
    const rail = await page.locator('.rail-list').boundingBox();
    const library = await page.locator('.widget-library .library-groups').boundingBox();
    const path = [
      [handle.x + 13, handle.y + 14],
      [grid.x + grid.width * 0.2, 700],
      [grid.x + grid.width * 0.8, 300],
      [rail.x + rail.width / 2, rail.y + rail.height / 2],
      [library.x + library.width / 2, library.y + library.height / 2],
      [grid.x + grid.width * 0.5, 500],
    ];
    await page.mouse.move(...path[0]);
    await page.mouse.down();
    const per = Math.max(1, Math.floor(steps / (path.length - 1)));
    for (let k = 1; k < path.length; k += 1) {
      for (let i = 1; i <= per; i += 1) {
        await page.mouse.move(path[k - 1][0] + ((path[k][0] - path[k - 1][0]) * i) / per, path[k - 1][1] + ((path[k][1] - path[k - 1][1]) * i) / per);
        if (ms) await page.waitForTimeout(ms / (per * (path.length - 1)));
      }
    }
    const t0 = Date.now();
    await page.mouse.up();
    await page.evaluate(() => document.body.offsetHeight);
    return Date.now() - t0;
  }
  const dropTimes = [];
  const longest = [];
  for (let i = 0; i < RUNS; i += 1) {
    await page.evaluate(() => { window.__long = []; });
    dropTimes.push(await pointerDrag(3000, 100));
    await page.waitForTimeout(200);
    longest.push(await page.evaluate(() => Math.max(0, ...window.__long)));
    await page.evaluate(() => qm.applySavedLayout(qm.savedLayouts()[0].id));
  }
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const shortDrag = async () => {
    await pointerDrag(0, 10);
    await page.evaluate(() => qm.applySavedLayout(qm.savedLayouts()[0].id));
  };
  for (let i = 0; i < 10; i += 1) await shortDrag();
  const after10 = await heap();
  for (let i = 10; i < 100; i += 1) await shortDrag();
  const after100 = await heap();

  console.log(`page_dashboard_layout: ${trades} trades, 30 grid widgets, median of ${RUNS} (page's own time)`);
  for (const [label, ms] of results) {
    console.log(`  ${label.padEnd(36)} ${String(Math.round(ms)).padStart(6)} ms   (budget 100 ms${ms <= 100 ? ', met' : ', NOT met'})`);
  }
  const worst = median(longest);
  console.log(`  ${'3-second drag: longest task'.padEnd(36)} ${String(Math.round(worst)).padStart(6)} ms   (budget 50 ms${worst <= 50 ? ', met' : ', NOT met'}; 0 = none over 50 ms)`);
  console.log(`  ${'its drop (release to drawn)'.padEnd(36)} ${String(Math.round(median(dropTimes))).padStart(6)} ms`);
  const growth = (after100 - after10) / after10;
  console.log(`  heap after 10 drags ${(after10 / 1048576).toFixed(1)} MB, after 100 ${(after100 / 1048576).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, budget 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
  console.log(`  dashboard requests from layout actions: ${dashboardAsked - asked}`);
} finally {
  await browser.close();
  await server.stop();
}
