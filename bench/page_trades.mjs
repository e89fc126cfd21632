// Steps of the Trades page on the data folder given as the first argument (made by bench_page_trades):
// opening the tab, a search keystroke, a filter change, a column sort, Group by day, ten "Show more",
// Select all and a next-trade step in the detail dialog. Each step is timed five times; the median of
// the page's own time (its synchronous redraw, with style and layout) and of the native commands it
// caused are printed. Targets: a keystroke or filter change within 100 ms, every other step 300 ms.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, printSteps, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar', { timeout: 600000 });
  // The page's modules, reached as `window.qm`.
  await page.evaluate(async () => {
    const [prefs, state, frame, trades, detail] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/frame/frame.js'), import('/pages/trades/page.js'), import('/dialogs/trade-detail.js')]);
    window.qm = { prefs: prefs.prefs, snapshot: state.snapshot, state: state.state, render: state.render, switchTab: frame.switchTab,
      tradesPage: trades.tradesPage, tradeShotState: detail.tradeShotState, openTradeDetail: detail.openTradeDetail };
  });
  const trades = await heldTrades(page);

  // Runs `act` in the page, timing its synchronous part (forcing style and layout), then waits for the
  // commands it caused and sums their durations.
  async function step(act, arg) {
    return page.evaluate(async ([source, a]) => {
      const before = performance.getEntriesByType('resource').length;
      const t0 = performance.now();
      const AsyncFunction = (async () => {}).constructor;
      await new AsyncFunction('a', source)(a);
      void document.body.offsetHeight;
      const pageMs = performance.now() - t0;
      const settle = () => new Promise((resolve) => setTimeout(resolve, 30));
      for (let i = 0; i < 2000 && (qm.tradesPage.summaryPending || qm.tradeShotState.loading); i += 1) await settle();
      await settle();
      const native = performance.getEntriesByType('resource').slice(before).filter((e) => /\/ipc\//.test(e.name))
        .reduce((sum, e) => sum + e.duration, 0);
      return [pageMs, native];
    }, [act, arg]);
  }

  const results = [];
  async function measure(label, target, prepare, act, arg) {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      const [p, n] = await step(act, typeof arg === 'function' ? arg(i) : arg);
      pageTimes.push(p);
      nativeTimes.push(n);
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }

  const reset = 'qm.prefs.tradesView = {}; qm.tradesPage.search = ""; qm.tradesPage.length = 48; qm.tradesPage.selected = new Set();';
  await measure('open the Trades tab (rows derived afresh)', 300, `() => { ${reset} qm.state.tab = 'overview'; qm.render(); qm.tradesPage.derivedFor = null; qm.tradesPage.summaryRows = null; }`,
    'qm.switchTab("trades")');
  // The first letter typed into an empty search: each matches thousands of trades.
  await measure('search keystroke', 100, `(i) => { ${reset} qm.render(); }`,
    'const el = document.querySelector(".trades-search"); el.focus(); el.value = a; el.dispatchEvent(new Event("input", { bubbles: true }));', (i) => ['e', 'a', 'g', 'c', 'u'][i]);
  await measure('filter change (Result)', 100, `() => { ${reset} qm.render(); }`,
    'const el = document.querySelector("[data-trades-control=result]"); el.value = a; el.dispatchEvent(new Event("change", { bubbles: true }));', (i) => ['win', 'loss', 'win', 'loss', 'win'][i]);
  await measure('column sort (list, Net P&L)', 300, `() => { ${reset} qm.prefs.tradesView = { view: 'list' }; qm.render(); }`,
    'document.querySelector(".trades-table [data-sort=pnl]").click();');
  await measure('Group by day', 300, `() => { ${reset} qm.prefs.tradesView = { view: 'list' }; qm.render(); }`,
    'const el = document.querySelector("[data-trades-control=group]"); el.checked = true; el.dispatchEvent(new Event("change", { bubbles: true }));');
  await measure('"Show more", the tenth in a row', 300, `() => { ${reset} qm.render(); for (let k = 0; k < 9; k += 1) document.querySelector('[data-trades-control=show-more]').click(); }`,
    'document.querySelector("[data-trades-control=show-more]").click();');
  await measure('Select all', 300, `() => { ${reset} qm.render(); }`,
    'const el = document.querySelector("[data-select=all]"); el.click();');
  await measure('next trade in the detail dialog', 300, `async () => { ${reset} qm.render(); await qm.openTradeDetail(qm.tradesPage.listed[0].id); }`,
    'document.querySelector("#trade-detail-dialog .trade-next").click(); await new Promise((r) => setTimeout(r, 0));');
  await page.evaluate(() => document.getElementById('trade-detail-dialog')?.close());

  console.log(`page_trades: ${trades} trades, median of ${RUNS} (page's own time | native commands)`);
  printSteps(results, 44);
} finally {
  await browser.close();
  await server.stop();
}
