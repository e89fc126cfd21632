// Steps of the goal surfaces on the data folder given as the first argument (made by bench_page_goals):
// opening the Journal tab with the Today panel and the Dashboard with the three goal widgets, ticking a
// goal (with the chain of native calls behind it), a redraw of every goal surface, a month step in the
// Goals progress widget; the long tasks while the reward animations play, and the heap after 10 and
// after 100 status redraws. Each step is timed five times; the median of the page's own time and of the
// native commands it caused are printed.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, printSteps, heaviestFunctions, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();
const GRID = {
  version: 2, layout: null, rows: [['goals', 'commitment'], ['goalsProgress']], widgets: ['goals', 'commitment', 'goalsProgress'],
  sizes: { goals: 'span-6', commitment: 'span-6', goalsProgress: 'span-12' }, heights: {}, heightPx: {}, sidebarWidgets: [],
};

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.addInitScript((p) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('quillmark.dashboard.v1', p);
      sessionStorage.setItem('seeded', '1');
    }
  }, JSON.stringify(GRID));
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar', { timeout: 600000 });
  await page.evaluate(async () => {
    const [state, frame, goals] = await Promise.all([import('/core/state.js'), import('/frame/frame.js'), import('/pages/goals/state.js')]);
    window.qm = { snapshot: state.snapshot, switchTab: frame.switchTab, ...goals };
    window.qmLong = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.qmLong.push(e.duration); }).observe({ type: 'longtask', buffered: false });
  });
  await page.waitForSelector('.pg-widget .goal-row', { timeout: 600000 });
  await page.waitForSelector('.gp-grid', { timeout: 600000 });
  const trades = await heldTrades(page);

  async function step(act) {
    return page.evaluate(async (source) => {
      performance.setResourceTimingBufferSize(100000);
      performance.clearResourceTimings();
      const t0 = performance.now();
      const AsyncFunction = (async () => {}).constructor;
      await new AsyncFunction(source)();
      void document.body.offsetHeight;
      const wall = performance.now() - t0;
      const calls = performance.getEntriesByType('resource').filter((e) => /\/ipc\//.test(e.name));
      const native = calls.reduce((sum, e) => sum + e.duration, 0);
      return [Math.max(0, wall - native), native, calls.map((e) => [e.name.split('/ipc/')[1], Math.round(e.duration)])];
    }, act);
  }

  const results = [];
  let chain = [];
  async function measure(label, target, prepare, act) {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      const [p, n, calls] = await step(act);
      pageTimes.push(p);
      nativeTimes.push(n);
      if (label.startsWith('ticking')) chain = calls;
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }
  const waitFor = (cond) => `for (let k = 0; k < 12000 && !(${cond}); k += 1) await new Promise((r) => setTimeout(r, 5));`;

  await measure('open the Journal tab with the Today panel', 300, '() => { qm.switchTab("overview"); }',
    `qm.switchTab("journal"); ${waitFor('document.querySelector(".today-panel .tp-dots")')}`);
  await measure('open the Dashboard with the three goal widgets', 300, '() => { qm.switchTab("journal"); }',
    `qm.switchTab("overview"); ${waitFor('document.querySelector(".pg-widget .goal-row") && document.querySelector(".gp-grid")')}`);
  const goal = 'g-000000000001';
  const row = `.pg-widget .goal-row[data-goal-id="${goal}"]`;
  await measure('ticking a goal (check, XP, status, calendar)', 300,
    `async () => { const r = document.querySelector('${row}'); if (r && r.dataset.goalState !== 'notDone') { r.querySelector('.goal-check').click(); ${waitFor(`document.querySelector('${row}')?.dataset.goalState === 'notDone'`)} } await new Promise((r) => setTimeout(r, 1300)); ${waitFor('!qm.goalsCal.loading && !qm.goalsState.loading')} qm.goalsState.rewardUntil = 0; }`,
    `document.querySelector('${row} .goal-check').click(); ${waitFor(`document.querySelector('${row}')?.dataset.goalState === 'done' && !qm.goalsCal.loading`)}`);
  await measure('one redraw of every goal surface', 100, '() => {}', 'qm.renderGoalSurfaces();');
  await measure('a month step (‹ then ›) after its replies', 100, '() => {}',
    `const label = document.querySelector('.gp-label').textContent; document.querySelector('.gp-prev').click(); ${waitFor('document.querySelector(".gp-label").textContent !== label && !qm.goalsCal.loading')} document.querySelector('.gp-next').click(); ${waitFor('document.querySelector(".gp-label").textContent === label && !qm.goalsCal.loading')}`);

  // Long tasks while a tick's pop, XP float and Commitment count play (and the perfect-day sweep, when
  // the tick finishes the day).
  await page.evaluate(() => { window.qmLong = []; });
  await page.evaluate(async (sel) => {
    const r = document.querySelector(sel);
    r.querySelector('.goal-check').click();
    await new Promise((res) => setTimeout(res, 2500));
    r.isConnected && document.querySelector(sel).querySelector('.goal-check').click();
    await new Promise((res) => setTimeout(res, 2500));
  }, row);
  const longest = await page.evaluate(() => Math.max(0, ...window.qmLong));

  const cdp = await page.context().newCDPSession(page);
  const heapAfter = async (renders) => {
    await page.evaluate((n) => { for (let i = 0; i < n; i += 1) qm.renderGoalSurfaces(); }, renders);
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  // Where opening the Dashboard spends its time: the functions with the most own time over 3 openings.
  const openings = () => page.evaluate(() => {
    for (let i = 0; i < 3; i += 1) {
      qm.switchTab('journal');
      void document.body.offsetHeight;
      qm.switchTab('overview');
      void document.body.offsetHeight;
    }
  });
  const top = await heaviestFunctions(cdp, openings, { interval: 200, count: 10 });
  const heap10 = await heapAfter(10);
  const heap100 = await heapAfter(100);

  console.log(`page_goals: ${trades} trades, median of ${RUNS} (page's own time | native commands)`);
  printSteps(results, 48);
  const names = chain.map(([name]) => name);
  const repeated = names.filter((name, i) => names.indexOf(name) !== i && name !== 'read_goals_calendar');
  console.log(`  native calls behind one tick: ${chain.map(([name, ms]) => `${name} ${ms} ms`).join(', ')}${repeated.length ? ` (repeated: ${repeated.join(', ')})` : ''}`);
  console.log(`  longest task while the rewards play: ${Math.round(longest)} ms (target 50 ms${longest <= 50 ? ', met' : ', NOT met'})`);
  console.log('  own time over 3 openings of the Journal tab and the Dashboard:');
  for (const [name, ms] of top) console.log(`    ${String(Math.round(ms)).padStart(6)} ms  ${name}`);
  const growth = (heap100 - heap10) / heap10;
  console.log(`  heap after 10 redraws ${(heap10 / 1e6).toFixed(1)} MB, after 100 ${(heap100 / 1e6).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, target within 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
} finally {
  await browser.close();
  await server.stop();
}
