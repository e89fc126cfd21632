// Steps of the recap surfaces on the data folder given as the first argument (made by bench_page_recaps):
// opening a daily, a weekly and a monthly recap from the Notes timeline (first screen), a timeline search
// keystroke and "Show more", closing a month up to its finale; the longest task while every beat of a
// month and a week plays; and the heap after 20 recaps opened and closed against after 2. Each step is
// timed five times; the median of the page's own time and of the native commands it caused are printed.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, openBenchPage, printSteps, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await openBenchPage(browser, server, { width: 1280, height: 860 });
  await page.evaluate(async () => {
    const [state, frame, editor, flow] = await Promise.all([import('/core/state.js'), import('/frame/frame.js'), import('/pages/recaps/editor.js'), import('/pages/recaps/flow.js')]);
    window.qm = { snapshot: state.snapshot, switchTab: frame.switchTab, editor, flow };
    window.qmLong = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.qmLong.push(e.duration); }).observe({ type: 'longtask', buffered: false });
  });
  await page.evaluate(() => qm.switchTab('journal'));
  await page.waitForSelector('.notes-timeline .nt-row', { timeout: 600000 });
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
      return [Math.max(0, wall - native), native];
    }, act);
  }

  const results = [];
  async function measure(label, target, prepare, act) {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      const [p, n] = await step(act);
      pageTimes.push(p);
      nativeTimes.push(n);
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }
  const waitFor = (cond) => `for (let k = 0; k < 12000 && !(${cond}); k += 1) await new Promise((r) => setTimeout(r, 5));`;
  const closeRecap = `async () => { document.querySelector('dialog.recap-dialog[open]')?.close(); ${waitFor('!document.querySelector("dialog.recap-dialog")')} }`;
  const rowOf = (period) => `document.querySelector('.notes-timeline .nt-row[data-period="${period}"]')`;

  for (const period of ['daily', 'weekly', 'monthly']) {
    await page.evaluate(async (p) => {
      document.querySelector(`.nt-period[data-period="${p}"]`).click();
      for (let k = 0; k < 12000 && !document.querySelector(`.notes-timeline .nt-row[data-period="${p}"]`); k += 1) await new Promise((r) => setTimeout(r, 5));
    }, period);
    await measure(`open a ${period} recap from the Notes timeline`, 300, closeRecap,
      `${rowOf(period)}.click(); ${waitFor('document.querySelector("dialog.recap-dialog[open] .rf, dialog.recap-dialog[open] .rc-save")')}`);
  }
  await page.evaluate(`(${closeRecap})()`);
  await page.evaluate(() => document.querySelector('.nt-period[data-period="all"]').click());
  await measure('a search keystroke, after its reply', 100,
    `async (i) => { const input = document.querySelector('.nt-search'); input.value = ''; input.dispatchEvent(new Event('input', { bubbles: true })); await new Promise((r) => setTimeout(r, 400)); }`,
    `const input = document.querySelector('.nt-search'); input.value = 'focus'; input.dispatchEvent(new Event('input', { bubbles: true })); await new Promise((r) => setTimeout(r, 250)); ${waitFor('document.querySelector(".notes-timeline .nt-row") || document.querySelector(".nt-empty")')}`);
  await measure('"Show more", after its reply', 100,
    `async () => { const input = document.querySelector('.nt-search'); input.value = ''; input.dispatchEvent(new Event('input', { bubbles: true })); await new Promise((r) => setTimeout(r, 600)); }`,
    `const n = document.querySelectorAll('.nt-row').length; document.querySelector('[data-action="nt-more"]').click(); ${waitFor('document.querySelectorAll(".nt-row").length > n')}`);

  // Closing a month: the last step saves; the finale follows `save_recap`, `sync_xp` and the goals read.
  const months = await page.evaluate(async () => {
    const list = await window.desktop.invoke('list_recaps', { query: { period: 'monthly', offset: 0, limit: 10 } });
    return list.rows.map((r) => r.periodKey);
  });
  await measure('close the month up to its finale', 300,
    `async (i) => { const key = ${JSON.stringify(months)}[i % ${months.length}]; qm.editor.openRecap('monthly', key, { edit: true }); ${waitFor('qm.flow.recapFlow && qm.flow.recapFlow.view === "steps"')} const f = qm.flow.recapFlow; f.i = f.steps.length - 1; qm.flow.renderFlow(); }`,
    `qm.flow.flowGo(1); ${waitFor('qm.flow.recapFlow && qm.flow.recapFlow.view === "finale"')}`);
  await page.evaluate(`(${closeRecap})()`);

  // Every beat of a month and of a week, each played for its own time (up to 5 s) before moving on.
  await page.evaluate(() => { window.qmLong = []; });
  const beatsPlayed = await page.evaluate(async ([monthKey]) => {
    const seen = [];
    const weekKey = (await window.desktop.invoke('list_recaps', { query: { period: 'weekly', offset: 0, limit: 1 } })).rows[0]?.periodKey;
    for (const [period, key] of [['monthly', monthKey], ['weekly', weekKey]]) {
      if (!key) continue;
      qm.editor.openRecap(period, key, { edit: true });
      for (let k = 0; k < 12000 && !(qm.flow.recapFlow && qm.flow.recapFlow.view === 'steps'); k += 1) await new Promise((r) => setTimeout(r, 5));
      const f = qm.flow.recapFlow;
      while (f.i < f.steps.length && ['net', 'scores', 'best', 'days', 'weeks', 'equity', 'words', 'card', 'discipline', 'mistake', 'clean'].includes(f.steps[f.i])) {
        seen.push(`${period}:${f.steps[f.i]}`);
        const at = f.i;
        await new Promise((r) => setTimeout(r, 5000));
        if (f.i === at) qm.flow.flowGo(1);
      }
      document.querySelector('dialog.recap-dialog[open]')?.close();
      for (let k = 0; k < 2000 && document.querySelector('dialog.recap-dialog'); k += 1) await new Promise((r) => setTimeout(r, 5));
    }
    return seen;
  }, [months[0]]);
  const longest = await page.evaluate(() => Math.max(0, ...window.qmLong));

  const cdp = await page.context().newCDPSession(page);
  const heapAfter = async (opens) => {
    await page.evaluate(async ([n, keys]) => {
      for (let i = 0; i < n; i += 1) {
        qm.editor.openRecap('monthly', keys[i % keys.length]);
        for (let k = 0; k < 12000 && !document.querySelector('dialog.recap-dialog[open] .rf'); k += 1) await new Promise((r) => setTimeout(r, 5));
        await new Promise((r) => setTimeout(r, 300));
        document.querySelector('dialog.recap-dialog[open]')?.close();
        for (let k = 0; k < 2000 && document.querySelector('dialog.recap-dialog'); k += 1) await new Promise((r) => setTimeout(r, 5));
      }
    }, [opens, months]);
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const heap2 = await heapAfter(2);
  const heap20 = await heapAfter(18);

  console.log(`page_recaps: ${trades} trades, median of ${RUNS} (page's own time | native commands)`);
  printSteps(results, 48);
  console.log(`  longest task while ${beatsPlayed.length} beats play (${beatsPlayed.join(', ')}): ${Math.round(longest)} ms (target 50 ms${longest <= 50 ? ', met' : ', NOT met'})`);
  const growth = (heap20 - heap2) / heap2;
  console.log(`  heap after 2 recaps opened and closed ${(heap2 / 1e6).toFixed(1)} MB, after 20 ${(heap20 / 1e6).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, target within 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
} finally {
  await browser.close();
  await server.stop();
}
