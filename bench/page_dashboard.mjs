// The Dashboard on the data folder given as the first argument (made by bench_page_dashboard): the first
// drawing with every default widget, the reply's parse and a drawing pass alone, a filter change to
// half the trades and to none (with the `dashboard` requests each change sends), an account switch, opening a day overview and a month change on the
// calendar. Each step is timed five times; the medians of the page's own time and of the native
// commands' time (request to last byte of the reply) are printed apart. Then the heap after 2 and after
// 20 refresh-and-render cycles, and the live charts after 100 renders. Budgets: drawing 300 ms once the
// reply is parsed, "Applying filters…" within 100 ms of the change, the day overview drawn within
// 300 ms, a month change within 100 ms.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();
const KEY = 'quillmark.dashboard.v1';

// With tracing on, the page's bridge says when each reply was parsed ("dashboard answered in N ms").
process.env.QUILLMARK_TRACE = '1';
const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
const rows = [];
const started = Date.now();
const fmt = (v) => (v === null ? '' : String(Math.round(v)));
// Each figure is printed as soon as it is measured (a slow step still leaves the ones before it).
const row = (label, page, native, budget) => {
  rows.push([label, page, native, budget]);
  const verdict = budget === null || page === null ? '' : `   (budget ${budget} ms${page <= budget ? ', met' : ', NOT met'})`;
  console.log(`  ${label.padEnd(58)} ${fmt(page).padStart(8)} ${fmt(native).padStart(10)}${verdict}   [${Math.round((Date.now() - started) / 1000)} s]`);
};
console.log(`page_dashboard: median of ${RUNS}; ${'page ms'.padStart(8)} ${'native ms'.padStart(10)}`);
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1600, height: 1000 });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  // A fresh device: the Default layout and its sidebar.
  await page.goto(server.origin + '/blank-for-storage');
  await page.evaluate(() => localStorage.clear());

  // First drawing: navigation to a drawn grid with its charts; the native part is the first
  // `dashboard` request from its start to the reply's last byte.
  const first = { total: [], native: [], after: [], parse: [], draw: [] };
  let answered = null;
  page.on('console', (m) => {
    const said = /\[page\] dashboard answered in (\d+) ms/.exec(m.text());
    if (said && answered === null) answered = Number(said[1]);
  });
  for (let i = 0; i < RUNS; i += 1) {
    answered = null;
    await page.goto(server.url, { waitUntil: 'commit' });
    const handle = await page.waitForFunction(() => (document.querySelector('.dashboard-grid .qm-widget canvas') ? performance.now() : 0),
      null, { polling: 'raf', timeout: 600000 });
    const drawn = await handle.jsonValue();
    const reply = await page.evaluate(() => performance.getEntriesByType('resource').find((e) => e.name.includes('/ipc/dashboard')));
    first.total.push(drawn);
    first.native.push(reply.responseEnd - reply.startTime);
    first.after.push(drawn - reply.responseEnd);
    if (answered !== null) {
      first.parse.push(reply.startTime + answered - reply.responseEnd);
      first.draw.push(drawn - (reply.startTime + answered));
    }
  }
  row('first drawing: navigation to drawn', median(first.total) - median(first.native), median(first.native), null);
  row('  of it after the reply (parse + drawing)', median(first.after), null, null);
  if (first.parse.length) {
    row('    reading and parsing the reply', median(first.parse), null, null);
    row('    from the parsed reply to drawn', median(first.draw), null, 300);
  }

  await page.evaluate(async () => {
    const [prefs, state, frame, filters, page, day, regions] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/frame/frame.js'), import('/pages/dashboard/filters.js'), import('/pages/dashboard/page.js'), import('/dialogs/day-overview.js'),
      import('/core/regions.js')]);
    window.qm = { prefs: prefs.prefs, snapshot: state.snapshot, state: state.state, render: state.render, ...frame, ...filters,
      redrawSurfaces: page.redrawSurfaces, openDayOverview: day.openDayOverview, invalidateRegion: regions.invalidateRegion };
  });
  await heldTrades(page);
  const facts = await page.evaluate(async () => {
    const text = await (await fetch('/ipc/dashboard', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': new URLSearchParams(location.search).get('token') }, body: '{"accountId":"all"}' })).text();
    const times = [];
    for (let i = 0; i < 5; i += 1) {
      const t0 = performance.now();
      JSON.parse(text);
      times.push(performance.now() - t0);
    }
    const trades = Object.values(qm.snapshot.full.dailyTrades || {}).reduce((n, l) => n + l.length, 0);
    const days = Object.keys(qm.snapshot.full.dailyTrades || {}).sort();
    return { mb: text.length / 1e6, parse: times.sort((a, b) => a - b)[2], trades, day: days[Math.floor(days.length / 2)], accounts: qm.snapshot.full.accounts.map((a) => a.id) };
  });
  row(`reply parse alone (${facts.mb.toFixed(1)} MB, ${facts.trades} trades)`, facts.parse, null, null);

  // Runs `act` in the page: its synchronous part with style and layout, then (when `settle`) until the
  // promise it answers settles; the native commands it caused are summed apart.
  // The commands' own time is read from the browser's side of each finished request.
  const finished = [];
  page.on('requestfinished', (r) => { if (new URL(r.url()).pathname.startsWith('/ipc/')) finished.push(r.timing().responseEnd); });
  async function step(act, arg, settle) {
    finished.length = 0;
    const [syncMs, totalMs] = await page.evaluate(async ([source, a, wait]) => {
      const t0 = performance.now();
      const AsyncFunction = (async () => {}).constructor;
      let done = null;
      const sync = new AsyncFunction('a', 'done', source)(a, (p) => { done = p; });
      await sync;
      void document.body.offsetHeight;
      const syncMs = performance.now() - t0;
      if (wait && done) await done;
      void document.body.offsetHeight;
      const totalMs = performance.now() - t0;
      await new Promise((r) => setTimeout(r, 50));
      return [syncMs, totalMs];
    }, [act, arg, settle]);
    return [syncMs, totalMs, finished.reduce((sum, ms) => sum + Math.max(0, ms), 0)];
  }
  async function measure(prepare, act, arg, settle = false) {
    const out = { sync: [], total: [], native: [] };
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      const [s, t, n] = await step(act, typeof arg === 'function' ? arg(i) : arg, settle);
      out.sync.push(s);
      out.total.push(t);
      out.native.push(n);
    }
    return { sync: median(out.sync), total: median(out.total), native: median(out.native) };
  }

  const draw = await measure(null, 'qm.redrawSurfaces(true); qm.render();');
  row('drawing pass (grid and sidebar anew)', draw.sync, null, 300);

  // A filter change: its summary is drawn when the change settles, its rows follow in pieces and the
  // widgets that read them are drawn again. The native time of each phase is the sum of its `dashboard`
  // requests (start to last byte, from the page's resource timing); the page time is the rest.
  async function measureFilter(act) {
    const out = { sync: [], drawn: [], drawnNative: [], rows: [], rowsNative: [], longest: [], summaries: [], rowReads: [] };
    for (let i = 0; i < RUNS; i += 1) {
      await page.evaluate(() => qm.clearDashboardFilters());
      // The `dashboard` requests the change sends: one summary and one rows request are expected.
      const asked = [];
      const onRequest = (r) => {
        if (new URL(r.url()).pathname === '/ipc/dashboard') asked.push(JSON.parse(r.postData() || '{}'));
      };
      page.on('request', onRequest);
      const run = await page.evaluate(async (source) => {
        performance.setResourceTimingBufferSize(100000);
        performance.clearResourceTimings();
        const tasks = [];
        const watch = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e); });
        watch.observe({ type: 'longtask' });
        const frame = () => new Promise((r) => requestAnimationFrame(() => r(undefined)));
        const t0 = performance.now();
        const changing = new Function(`return ${source}`)();
        void document.body.offsetHeight;
        const sync = performance.now() - t0;
        await changing;
        void document.body.offsetHeight;
        const drawn = performance.now();
        while (!(qm.snapshot.view && qm.snapshot.view.dailyTrades)) await new Promise((r) => setTimeout(r, 2));
        // The redraw after the rows and the rows widgets' charts, each a task of its own, then a frame.
        for (let k = 0; k < 20; k += 1) await new Promise((r) => setTimeout(r, 0));
        await frame();
        await frame();
        const rowsDrawn = performance.now();
        watch.takeRecords().forEach((e) => tasks.push(e));
        watch.disconnect();
        const asked = performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc/dashboard') && e.startTime >= t0);
        const native = (until) => asked.filter((e) => e.responseEnd <= until).reduce((n, e) => n + e.responseEnd - e.startTime, 0);
        const later = tasks.filter((e) => e.startTime >= drawn).map((e) => e.duration);
        return { sync, drawn: drawn - t0, drawnNative: native(drawn), rows: rowsDrawn - t0, rowsNative: native(rowsDrawn), longest: Math.max(0, ...later) };
      }, act);
      page.off('request', onRequest);
      run.summaries = asked.filter((a) => a.filter && a.part === 'summary').length;
      run.rowReads = asked.filter((a) => a.filter && a.part === 'rows').length;
      for (const key of Object.keys(out)) out[key].push(run[key]);
    }
    return Object.fromEntries(Object.entries(out).map(([key, list]) => [key, median(list)]));
  }
  for (const [label, act] of [['half the trades', 'qm.applyFilter((f) => { f.strategies = ["Breakout", "Pullback"]; }, null)'],
    ['no trades', 'qm.setFilterRange("day")']]) {
    const f = await measureFilter(act);
    row(`filter change, ${label}: to "Applying filters…"`, f.sync, null, 100);
    row('  to drawn (the view\'s summary)', f.drawn - f.drawnNative, f.drawnNative, 300);
    row('  to its rows filed and drawn', f.rows - f.rowsNative, f.rowsNative, null);
    row('  longest task while the rows come', f.longest, null, null);
    console.log(`  ${'  dashboard requests per change: summary, rows'.padEnd(58)} ${String(f.summaries).padStart(8)} ${String(f.rowReads).padStart(10)}`);
  }
  await page.evaluate(() => qm.clearDashboardFilters());

  const switched = await measure('async (i) => { await qm.selectAccount("all"); }', 'done(qm.selectAccount(a));', (i) => facts.accounts[i % facts.accounts.length], true);
  row('account switch (one of 50 accounts)', switched.total - switched.native, switched.native, 300);
  await page.evaluate(() => qm.selectAccount('all'));

  const dayOpen = await measure('() => document.querySelectorAll("dialog[open]").forEach((d) => d.close())', 'qm.openDayOverview(a);', facts.day, false);
  row('day overview drawn', dayOpen.sync, null, 300);
  await page.evaluate(() => document.querySelectorAll('dialog[open]').forEach((d) => d.close()));

  const month = await measure(null, 'qm.changeMonth(a);', (i) => (i % 2 ? 1 : -1), false);
  row('calendar month change', month.sync, null, 100);

  // Memory: one reply per snapshot kind, the old one freed.
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const cycle = () => page.evaluate(async () => { await qm.refreshSnapshot(); qm.render(); });
  for (let i = 0; i < 2; i += 1) await cycle();
  const after2 = await heap();
  for (let i = 2; i < 20; i += 1) await cycle();
  const after20 = await heap();
  const charts = await page.evaluate(() => {
    for (let i = 0; i < 100; i += 1) { qm.redrawSurfaces(true); qm.render(); }
    return { live: Object.keys(Chart.instances).length, shown: document.querySelectorAll('canvas').length };
  });

  console.log(`  on ${facts.trades} trades, ${facts.accounts.length} accounts, the Default layout`);
  const growth = (after20 - after2) / after2;
  console.log(`  heap after 2 cycles ${(after2 / 1e6).toFixed(1)} MB, after 20 ${(after20 / 1e6).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, budget 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
  console.log(`  after 100 renders: ${charts.live} live charts for ${charts.shown} canvases on the page${charts.live <= charts.shown ? '' : ' (charts leak)'}`);
} finally {
  await browser.close();
  await server.stop();
}
