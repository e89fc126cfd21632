// The first steps of a new trader on the data folder given as the first argument (a journal of 50,000
// generated trades): opening the Getting started page, Start on "Finish account setup" and Start on a
// guided step (until its first step shows); then the setup questions' Continue, Back and Skip on every
// screen, each until the next screen is drawn. Each step is timed five times; the median of the page's own
// time and of the native commands it caused are printed. Then 100 guides are run and ended: one layer at
// most is left, and the heap after 100 is compared with the heap after 10. The load average is printed
// before and after, since the machine may be shared.
// Budgets: opening the page and Start 300 ms; each screen of the questions 100 ms, with no `dashboard`
// request while stepping (the one after the account is made, and the one when setup ends, are shown apart).
import { loadavg } from 'node:os';

import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, openBenchPage, heldTrades } from './support/page-bench.mjs';

const root = benchRoot();

const load = () => loadavg().map((n) => n.toFixed(2)).join(' ');
const loadBefore = load();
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

  // The setup questions. A step opens its screen (untimed), gives the answer when one is needed, clicks the
  // button and waits for another screen: the page's time is the time to that screen, drawn and laid out,
  // less the commands it waited for.
  await page.evaluate(async () => {
    const ob = await import('/pages/onboarding/onboarding.js');
    Object.assign(qm, { ob: ob.ob, startOnboarding: ob.startOnboarding });
    qm.endTour();
  });
  const SCREENS = ['name', 'markets', 'accountName', 'accountType', 'balance', 'timezone', 'rules', 'breakeven', 'layout'];
  const ANSWERS = {
    name: "document.querySelector('#ob-name').value = 'Ada'",
    markets: "qm.ob.draft.markets = ['futures']",
    accountName: "document.querySelector('#ob-account-name').value = 'Bench account'",
    accountType: "qm.ob.draft.accountType = 'personal'",
    balance: "document.querySelector('#ob-balance').value = '25000'",
    breakeven: "qm.ob.draft.trackBreakeven = 'no'",
  };
  const BUTTONS = { Continue: '.ob-next', Back: '.ob-back', Skip: '.ob-skip' };
  const screenStep = (from, button) => page.evaluate(async ([step, selector, answer]) => {
    qm.startOnboarding({ step, revisit: false });
    if (answer) new Function(answer)();
    const dialog = document.querySelector('#onboarding');
    const before = performance.getEntriesByType('resource').length;
    const t0 = performance.now();
    const drawn = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        const screen = dialog.querySelector('.ob-body')?.dataset.screen;
        if (!screen || screen === step) return;
        observer.disconnect();
        void document.body.offsetHeight;
        resolve({ screen, at: performance.now() });
      });
      observer.observe(dialog, { childList: true, subtree: true });
    });
    dialog.querySelector(selector).click();
    const { screen, at } = await Promise.race([drawn, new Promise((r) => setTimeout(() => r({ screen: null, at: NaN }), 120000))]);
    const calls = performance.getEntriesByType('resource').slice(before).filter((e) => /\/ipc\//.test(e.name));
    // Commands may overlap (a refresh asks for two replies at once): their time is the union of their spans.
    let native = 0;
    let reached = t0;
    for (const e of calls.slice().sort((a, b) => a.startTime - b.startTime)) {
      const end = Math.min(e.responseEnd, at);
      if (end > reached) {
        native += end - Math.max(e.startTime, reached);
        reached = end;
      }
    }
    return { screen, pageMs: at - t0 - native, native, dashboards: calls.filter((e) => /\/ipc\/dashboard$/.test(e.name)).length };
  }, [from, BUTTONS[button], button === 'Continue' ? ANSWERS[from] || null : null]);

  // The first answers, once: Continue on "balance" makes the account and reads the replies again.
  const apart = [];
  for (const from of SCREENS.slice(0, -1)) {
    const r = await screenStep(from, 'Continue');
    if (!r.screen) throw new Error(`Continue on ${from} drew no other screen`);
    if (from === 'balance') apart.push(['Continue on "balance", making the account', r]);
  }
  const screenResults = [];
  let steppingDashboards = 0;
  for (const from of SCREENS) {
    const row = { from };
    for (const button of Object.keys(BUTTONS)) {
      // Back has no place on the first question; Continue and Skip on the last end setup (below).
      if ((button === 'Back' && from === 'name') || (button !== 'Back' && from === 'layout')) continue;
      const pageTimes = [];
      const nativeTimes = [];
      for (let i = 0; i < RUNS; i += 1) {
        const r = await screenStep(from, button);
        if (!r.screen) throw new Error(`${button} on ${from} drew no other screen`);
        pageTimes.push(r.pageMs);
        nativeTimes.push(r.native);
        steppingDashboards += r.dashboards;
      }
      row[button] = [median(pageTimes), median(nativeTimes)];
    }
    screenResults.push(row);
  }
  // Continue on the last question ends setup: the summary, then the dialog closes by itself.
  apart.push(['Continue on "layout", to the summary', await screenStep('layout', 'Continue')]);
  const closing = await page.evaluate(async () => {
    const before = performance.getEntriesByType('resource').length;
    for (let i = 0; i < 2000 && document.querySelector('#onboarding[open]'); i += 1) await new Promise((r) => setTimeout(r, 10));
    await new Promise((r) => setTimeout(r, 500));
    const reads = performance.getEntriesByType('resource').slice(before).filter((e) => /\/ipc\/dashboard$/.test(e.name));
    return { open: Boolean(document.querySelector('#onboarding[open]')), dashboards: reads.length, native: reads.reduce((sum, e) => sum + e.duration, 0) };
  });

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
  console.log('');
  console.log('setup questions, to the next screen   Continue page/native ms   Back page/native ms   Skip page/native ms   budget 100');
  const cell = (pair) => (pair ? `${pair[0].toFixed(1).padStart(8)} /${pair[1].toFixed(1).padStart(7)}${pair[0] > 100 ? ' over' : '     '}` : ''.padStart(21));
  for (const row of screenResults) {
    console.log(`${row.from.padEnd(37)} ${cell(row.Continue)}   ${cell(row.Back)}   ${cell(row.Skip)}`);
  }
  console.log(`dashboard requests while stepping: ${steppingDashboards}`);
  for (const [label, r] of apart) {
    console.log(`${label}: page ${r.pageMs.toFixed(1)} ms, native ${r.native.toFixed(1)} ms, ${r.dashboards} dashboard request(s)`);
  }
  console.log(`when setup ends: the dialog ${closing.open ? 'stayed open' : 'closed'}, ${closing.dashboards} dashboard request(s), native ${closing.native.toFixed(1)} ms`);
  console.log(`load average (1, 5, 15 min): before ${loadBefore}, after ${load()}`);
} finally {
  await browser.close();
  await server.stop();
}
