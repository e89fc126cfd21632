// Steps of the journal on the data folder given as the first argument (made by bench_page_journal):
// opening the Journal tab, "Journal now" to the first card, an answer click, Skip, a timeline step,
// "Save & next" and the day-complete moment; then the heap after 10 and after 100 card renders. Each
// step is timed five times; the median of the page's own time and of the native commands it caused are
// printed. Targets: the tab and the first card 300 ms, a click, Skip, a step and a save 100 ms, the
// moment 300 ms apart from its snapshot reload; the heap after 100 renders within 10 % of after 10.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, openBenchPage, printSteps, heaviestFunctions, heldTrades, installNativeClock } from './support/page-bench.mjs';

const root = benchRoot();

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await openBenchPage(browser, server, { width: 1280, height: 860 });
  await page.evaluate(async () => {
    const [state, frame, day, session, sstate, card] = await Promise.all([import('/core/state.js'), import('/frame/frame.js'),
      import('/pages/journal/day.js'), import('/pages/journal/session.js'), import('/pages/journal/session-state.js'), import('/pages/journal/card.js')]);
    window.qm = { snapshot: state.snapshot, state: state.state, render: state.render, switchTab: frame.switchTab, ...day, ...session, jc: sstate.jc, saveCard: card.saveCard };
  });
  await heldTrades(page);
  const counts = await page.evaluate(() => ({
    trades: Object.values(qm.snapshot.full.dailyTrades || {}).reduce((n, l) => n + l.length, 0),
    waiting: qm.snapshot.full.journalStatus ? qm.snapshot.full.journalStatus.unjournalled : 0,
  }));

  // Runs `act` in the page; the page's time is the wall time less the time native commands were in
  // flight (their intervals joined: "Save & next" saves and reloads at once, and summed durations would
  // count that overlap twice).
  await installNativeClock(page);
  async function step(act) {
    return page.evaluate(async (source) => {
      performance.clearResourceTimings();
      const t0 = performance.now();
      const AsyncFunction = (async () => {}).constructor;
      await new AsyncFunction(source)();
      void document.body.offsetHeight;
      const end = performance.now();
      const { native } = window.benchNativeTime(t0, end);
      return [end - t0 - native, native];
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
  const waitFor = (cond) => `for (let k = 0; k < 4000 && !(${cond}); k += 1) await new Promise((r) => setTimeout(r, 5));`;
  const close = 'document.getElementById("journal-card-dialog")?.close();';

  await measure('open the Journal tab', 300, `() => { ${close} qm.switchTab('overview'); }`, 'qm.switchTab("journal");');
  await measure('"Journal now" to the first card', 300, `() => { ${close} }`,
    `qm.launchQuiz(); ${waitFor('document.querySelector("#journal-card-dialog .jc-card")')}`);
  await measure('an answer click', 100, '() => {}',
    'document.querySelector("#journal-card-dialog .jc-plan .jc-chip:not(.is-on)").click();');
  await measure('Skip', 100, '() => {}', 'document.querySelector("#journal-card-dialog .jc-skip").click();');
  await measure('drawing the card again (no change)', 100, '() => {}', 'qm.renderCard();');
  await measure('a timeline step', 100, '() => {}',
    'const rows = [...document.querySelectorAll("#journal-card-dialog .jc-tl-trade:not(.is-current)")]; rows[rows.length - 1].click();');
  await measure('"Save & next"', 100, `async () => { ${close} qm.launchQuiz(); ${waitFor('document.querySelector("#journal-card-dialog .jc-card")')} document.querySelector("#journal-card-dialog .jc-plan .jc-chip").click(); }`,
    `document.querySelector("#journal-card-dialog .jc-save").click(); ${waitFor('/^Saved/.test(document.querySelector(".jc-status")?.textContent || "")')}`);
  await measure('the day-complete moment (with its reload)', 300, `async () => { ${close} qm.launchQuiz(); ${waitFor('document.querySelector("#journal-card-dialog .jc-card")')} }`,
    `qm.showDaySummary(document.querySelector("#journal-card-dialog .jc-window").dataset.date, -1, 0); ${waitFor('document.querySelector(".jd-moment")')}`);
  await page.evaluate(() => document.getElementById('journal-card-dialog')?.close());

  // The heap after 10 and after 100 renders of the card.
  const cdp = await page.context().newCDPSession(page);
  const heapAfter = async (renders) => {
    await page.evaluate(async (n) => {
      document.getElementById('journal-card-dialog')?.close();
      qm.launchQuiz();
      for (let k = 0; k < 4000 && !document.querySelector('#journal-card-dialog .jc-card'); k += 1) await new Promise((r) => setTimeout(r, 5));
      for (let i = 0; i < n; i += 1) qm.renderCard();
    }, renders);
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const heap10 = await heapAfter(10);
  const heap100 = await heapAfter(100);

  // Where a card render spends its time: the functions with the most own time over 20 renders.
  const renders = () => page.evaluate(() => {
    for (let i = 0; i < 20; i += 1) {
      qm.renderCard();
      void document.body.offsetHeight;
    }
  });
  const top = await heaviestFunctions(cdp, renders, { interval: 100, count: 8 });

  // Where the page's time of one "Save & next" goes, from the click to "Saved".
  await page.evaluate(`(async () => { ${close} qm.launchQuiz(); ${waitFor('document.querySelector("#journal-card-dialog .jc-card")')} document.querySelector("#journal-card-dialog .jc-plan .jc-chip").click(); })()`);
  const saveTop = await heaviestFunctions(cdp, () => page.evaluate(
    `(async () => { document.querySelector("#journal-card-dialog .jc-save").click(); ${waitFor('/^Saved/.test(document.querySelector(".jc-status")?.textContent || "")')} })()`), { interval: 100, count: 8 });

  console.log(`page_journal: ${counts.trades} trades, ${counts.waiting} to journal, median of ${RUNS} (page's own time | native commands)`);
  printSteps(results, 44);
  console.log('  own time over 20 card renders:');
  for (const [name, ms] of top) console.log(`    ${String(Math.round(ms)).padStart(6)} ms  ${name}`);
  console.log('  own time of one "Save & next" (idle and native waits included as (idle) and (program)):');
  for (const [name, ms] of saveTop) console.log(`    ${String(Math.round(ms)).padStart(6)} ms  ${name}`);
  const growth = (heap100 - heap10) / heap10;
  console.log(`  heap after 10 renders ${(heap10 / 1e6).toFixed(1)} MB, after 100 ${(heap100 / 1e6).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, target within 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
} finally {
  await browser.close();
  await server.stop();
}
