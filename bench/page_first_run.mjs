// The first steps of a new trader on the data folder given as the first argument (a journal of 50,000
// generated trades): opening the Getting started page, Start on "Finish account setup" and Start on a
// guided step (until its first step shows). Each step is timed five times; the median of the page's own
// time and of the native commands it caused are printed. Then 100 guides are run and ended: one layer at
// most is left, and the heap after 100 is compared with the heap after 10.
// Budgets: opening the page and Start 300 ms.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, openBenchPage, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await openBenchPage(browser, server, { width: 1400, height: 900 });
  await page.evaluate(async () => {
    const [state, frame, gs, tour, sc] = await Promise.all([import('/core/state.js'), import('/frame/frame.js'),
      import('/pages/getting-started/page.js'), import('/tour/engine.js'), import('/pages/showcase/page.js')]);
    window.qm = { snapshot: state.snapshot, switchTab: frame.switchTab, ...gs, ...tour, loadShowcase: sc.loadShowcase };
    performance.setResourceTimingBufferSize(1000000);
  });
  await heldTrades(page);
  await page.evaluate(() => qm.loadShowcase());

  // Runs `act` in the page: its synchronous part (with style and layout) is the page's time; then it
  // waits for `until` and sums the durations of the commands caused.
  async function step(act, until) {
    return page.evaluate(async ([source, wait]) => {
      const before = performance.getEntriesByType('resource').length;
      const t0 = performance.now();
      new Function(source)();
      void document.body.offsetHeight;
      const sync = performance.now() - t0;
      if (wait) {
        const done = new Function(`return (${wait})`);
        for (let i = 0; i < 3000 && !done(); i += 1) await new Promise((r) => setTimeout(r, 5));
      }
      void document.body.offsetHeight;
      const total = performance.now() - t0;
      const native = performance.getEntriesByType('resource').slice(before).filter((e) => /\/ipc\//.test(e.name))
        .reduce((sum, e) => sum + e.duration, 0);
      return [sync, total, native];
    }, [act, until]);
  }

  const results = [];
  async function measure(label, target, prepare, act, until) {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(prepare);
      const [sync, total, native] = await step(act, until);
      pageTimes.push(until ? Math.max(sync, total - native - 5) : sync);
      nativeTimes.push(native);
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }

  await measure('open the Getting started page', 300, "qm.endTour(); qm.switchTab('trades')", 'qm.openGettingStarted()',
    "document.querySelector('.gs-row')");
  await measure('Start on "Finish account setup"', 300, null, "qm.gsStart('account-setup')");
  await measure('Start on "Import your trades" (first step shown)', 300, "qm.endTour(); qm.switchTab('getting-started')",
    "qm.gsStart('first-import')", "document.querySelector('#tour-title')");

  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'JSHeapUsedSize').value;
  };
  const guides = (n) => page.evaluate(async (count) => {
    for (let i = 0; i < count; i += 1) {
      qm.runGuide({ name: 'Bench', steps: [{ target: '.qm-sidebar .feedback-tab', title: 'A step' }, { intro: true, title: 'An intro' }] });
      await new Promise((r) => setTimeout(r, 0));
      qm.endTour();
    }
  }, n);
  await guides(10);
  const after10 = await heap();
  await guides(90);
  const after100 = await heap();
  const layers = await page.evaluate(() => document.querySelectorAll('#tour-layer').length);

  console.log('step                                              page ms   native ms   budget');
  for (const [label, pageMs, nativeMs, target] of results) {
    console.log(`${label.padEnd(49)} ${pageMs.toFixed(1).padStart(8)} ${nativeMs.toFixed(1).padStart(11)} ${String(target).padStart(8)}${pageMs > target ? '  over' : ''}`);
  }
  console.log(`after 100 guides: ${layers} layers; heap after 10 ${(after10 / 1048576).toFixed(2)} MiB, after 100 ${(after100 / 1048576).toFixed(2)} MiB (${(((after100 - after10) / after10) * 100).toFixed(1)} %)`);
} finally {
  await browser.close();
  await server.stop();
}
