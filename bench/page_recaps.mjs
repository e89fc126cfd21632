// Steps of the recap surfaces on the data folder given as the first argument (made by bench_page_recaps):
// opening a daily, a weekly and a monthly recap from the Notes timeline (first screen), a timeline search
// keystroke and "Show more", closing a month up to its finale; the longest task while every beat of a
// month and a week plays (with the scripts of the longest frame); and the heap after 20 recaps opened and
// closed against after 2. Each step is timed five times; the medians of the page's own time and of the
// native commands it caused (their intervals joined, so commands that overlap count once) are printed;
// the search and "Show more" count the page's time from their reply.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, openBenchPage, printSteps, heldTrades, installNativeClock } from './support/page-bench.mjs';

const root = benchRoot();

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await openBenchPage(browser, server, { width: 1280, height: 860 });
  await page.evaluate(async () => {
    const [state, frame, editor, flow, notes] = await Promise.all([import('/core/state.js'), import('/frame/frame.js'), import('/pages/recaps/editor.js'),
      import('/pages/recaps/flow.js'), import('/pages/recaps/notes.js')]);
    window.qm = { snapshot: state.snapshot, switchTab: frame.switchTab, editor, flow, notes };
    window.qmLong = [];
    window.qmFrames = [];
    window.qmLongAt = [];
    window.qmBeats = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        window.qmLong.push(e.duration);
        window.qmLongAt.push([e.startTime, e.duration]);
      }
    }).observe({ type: 'longtask', buffered: false });
    if (PerformanceObserver.supportedEntryTypes.includes('long-animation-frame')) {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          window.qmFrames.push({ start: e.startTime, duration: e.duration, blocking: e.blockingDuration, scripts: (e.scripts || []).map((x) => ({
            duration: Math.round(x.duration), invoker: x.invoker, fn: x.sourceFunctionName, at: `${String(x.sourceURL).replace(/^.*\/\/[^/]+/, '')}:${x.sourceCharPosition}`,
          })).sort((a, b) => b.duration - a.duration).slice(0, 4) });
        }
      }).observe({ type: 'long-animation-frame', buffered: false });
    }
  });
  await page.evaluate(() => qm.switchTab('journal'));
  await page.waitForSelector('.notes-timeline .nt-row', { timeout: 600000 });
  const trades = await heldTrades(page);

  // Commands in flight, seen from outside the page: the beats are timed only once the page is quiet, so
  // a data refresh that an earlier step set off is not counted as theirs.
  const inFlight = new Set();
  const isCommand = (r) => new URL(r.url()).pathname.startsWith('/ipc/');
  page.on('request', (r) => { if (isCommand(r)) inFlight.add(r); });
  page.on('requestfinished', (r) => inFlight.delete(r));
  page.on('requestfailed', (r) => inFlight.delete(r));
  async function quiet(ms = 1000) {
    for (let still = 0; still < ms; still += 50) {
      await new Promise((r) => setTimeout(r, 50));
      if (inFlight.size) still = -50;
    }
  }

  // Runs `act` in the page, then waits for `until` (checked after every change of the page and every
  // 5 ms). Native time is the union of the commands' intervals, so commands that overlap count once.
  // The page's time is the wall time less the native time, or with `afterReply` the time from the last
  // reply to the screen that shows it (a search's own 250 ms wait is not the page's work).
  await installNativeClock(page);
  async function step(act, until, afterReply) {
    return page.evaluate(async ([source, cond, fromReply]) => {
      performance.setResourceTimingBufferSize(100000);
      performance.clearResourceTimings();
      const done = new Function(`return Boolean(${cond})`);
      const AsyncFunction = (async () => {}).constructor;
      const t0 = performance.now();
      await new AsyncFunction(source)();
      await new Promise((resolve, reject) => {
        let finished = false;
        const stop = (error) => {
          if (finished) return;
          finished = true;
          observer.disconnect();
          clearInterval(poll);
          clearTimeout(limit);
          if (error) reject(error);
          else resolve(undefined);
        };
        const check = () => { if (done()) stop(); };
        const observer = new MutationObserver(check);
        observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
        const poll = setInterval(check, 5);
        const limit = setTimeout(() => stop(new Error(`waited 120 s for ${cond}`)), 120000);
        check();
      });
      void document.body.offsetHeight;
      const end = performance.now();
      const { native, lastReply } = window.benchNativeTime(t0, end);
      return [fromReply ? end - lastReply : end - t0 - native, native];
    }, [act, until, Boolean(afterReply)]);
  }

  const results = [];
  async function measure(label, target, prepare, act, until, afterReply = false) {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      if (prepare) await page.evaluate(`(${prepare})(${i})`);
      // What an earlier run set off (a save's data refresh) finishes before this one is timed.
      await quiet(800);
      const [p, n] = await step(act, until, afterReply);
      pageTimes.push(p);
      nativeTimes.push(n);
    }
    results.push([label, median(pageTimes), median(nativeTimes), target, afterReply]);
  }
  const waitFor = (cond) => `for (let k = 0; k < 24000 && !(${cond}); k += 1) await new Promise((r) => setTimeout(r, 5));`;
  const closeRecap = `async () => { document.querySelector('dialog.recap-dialog[open]')?.close(); ${waitFor('!document.querySelector("dialog.recap-dialog")')} }`;
  const rowOf = (period) => `document.querySelector('.notes-timeline .nt-row[data-period="${period}"]')`;

  for (const period of ['daily', 'weekly', 'monthly']) {
    await page.evaluate(async (p) => {
      document.querySelector(`.nt-period[data-period="${p}"]`).click();
      for (let k = 0; k < 24000 && !(document.querySelector(`.notes-timeline .nt-row[data-period="${p}"]`) && !qm.notes.notesState.loading); k += 1) await new Promise((r) => setTimeout(r, 5));
    }, period);
    await measure(`open a ${period} recap from the Notes timeline`, 300, closeRecap, `${rowOf(period)}.click();`,
      'document.querySelector("dialog.recap-dialog[open] .rf, dialog.recap-dialog[open] .rc-save")');
  }
  await page.evaluate(`(${closeRecap})()`);
  await page.evaluate(() => document.querySelector('.nt-period[data-period="all"]').click());
  // Typing waits for the list of the text before (a click on "Show more" while a list loads does nothing).
  const typed = (text) => `async () => { const input = document.querySelector('.nt-search'); input.value = ${JSON.stringify(text)};
    input.dispatchEvent(new Event('input', { bubbles: true })); await new Promise((r) => setTimeout(r, 300));
    ${waitFor('!qm.notes.notesState.loading && qm.notes.notesState.loaded')} }`;
  await measure('a search keystroke, after its reply', 100, typed(''),
    `window.qmRequest = qm.notes.notesState.request; const input = document.querySelector('.nt-search'); input.value = 'focus';
    input.dispatchEvent(new Event('input', { bubbles: true }));`,
    'qm.notes.notesState.request > window.qmRequest && !qm.notes.notesState.loading', true);
  await measure('"Show more", after its reply', 100, typed(''),
    `window.qmRows = document.querySelectorAll('.nt-row').length; document.querySelector('[data-action="nt-more"]').click();`,
    'document.querySelectorAll(".nt-row").length > window.qmRows', true);

  // Closing a month: the last step saves; the finale follows `save_recap`, `sync_xp` and the goals read.
  const months = await page.evaluate(async () => {
    const list = await window.desktop.invoke('list_recaps', { query: { period: 'monthly', offset: 0, limit: 10 } });
    return list.rows.map((r) => r.periodKey);
  });
  await measure('close the month up to its finale', 300,
    `async (i) => { const key = ${JSON.stringify(months)}[i % ${months.length}]; qm.editor.openRecap('monthly', key, { edit: true }); ${waitFor('qm.flow.recapFlow && qm.flow.recapFlow.view === "steps"')} const f = qm.flow.recapFlow; f.i = f.steps.length - 1; qm.flow.renderFlow(); }`,
    'qm.flow.flowGo(1);', 'qm.flow.recapFlow && qm.flow.recapFlow.view === "finale" && document.querySelector("dialog.recap-dialog[open] .rf[data-view=finale]")');
  await page.evaluate(`(${closeRecap})()`);

  // Every beat of a month and of a week, each played for its own time (up to 5 s) before moving on, once
  // the page is quiet. The longest frame's scripts say whose work it was.
  await quiet(1500);
  // The replies the page took while the beats played, largest first (a long task that is a reply's
  // parse says which command it was).
  const beatReplies = [];
  const noteReply = async (r) => {
    if (!isCommand(r)) return;
    const sizes = await r.sizes().catch(() => null);
    beatReplies.push([new URL(r.url()).pathname.slice(5), sizes ? sizes.responseBodySize : 0]);
  };
  page.on('requestfinished', noteReply);
  await page.evaluate(() => { window.qmLong = []; window.qmLongAt = []; window.qmFrames = []; window.qmBeats = []; });
  const beatsPlayed = await page.evaluate(async ([monthKey]) => {
    const seen = [];
    const weekKey = (await window.desktop.invoke('list_recaps', { query: { period: 'weekly', offset: 0, limit: 1 } })).rows[0]?.periodKey;
    for (const [period, key] of [['monthly', monthKey], ['weekly', weekKey]]) {
      if (!key) continue;
      window.qmBeats.push([performance.now(), `${period}:opening`]);
      qm.editor.openRecap(period, key, { edit: true });
      for (let k = 0; k < 12000 && !(qm.flow.recapFlow && qm.flow.recapFlow.view === 'steps'); k += 1) await new Promise((r) => setTimeout(r, 5));
      const f = qm.flow.recapFlow;
      while (f.i < f.steps.length && ['net', 'scores', 'best', 'days', 'weeks', 'equity', 'words', 'card', 'discipline', 'mistake', 'clean'].includes(f.steps[f.i])) {
        seen.push(`${period}:${f.steps[f.i]}`);
        const at = f.i;
        // The screen on show is noted whenever it changes, so each long task can be told by its beat.
        let shown = -1;
        for (const end = performance.now() + 5000; performance.now() < end;) {
          if (f.i !== shown) {
            shown = f.i;
            window.qmBeats.push([performance.now(), `${period}:${f.steps[f.i] || 'end'}`]);
          }
          await new Promise((r) => setTimeout(r, 10));
        }
        if (f.i === at) qm.flow.flowGo(1);
      }
      document.querySelector('dialog.recap-dialog[open]')?.close();
      for (let k = 0; k < 2000 && document.querySelector('dialog.recap-dialog'); k += 1) await new Promise((r) => setTimeout(r, 5));
    }
    return seen;
  }, [months[0]]);
  page.off('requestfinished', noteReply);
  const longest = await page.evaluate(() => Math.max(0, ...window.qmLong));
  // The screen each of the longest tasks came during (the last screen noted before it began).
  const longestByBeat = await page.evaluate(() => {
    const beatAt = (t) => (window.qmBeats.filter(([at]) => at <= t).pop() || [0, 'before'])[1];
    return window.qmLongAt.slice().sort((a, b) => b[1] - a[1]).slice(0, 5).map(([start, duration]) => `${Math.round(duration)} ms in ${beatAt(start)}`);
  });
  const longestFrame = await page.evaluate(() => window.qmFrames.slice().sort((a, b) => b.duration - a.duration)[0] || null);
  const over50 = await page.evaluate(() => window.qmLong.filter((d) => d > 50).length);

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
  console.log(`  longest task while ${beatsPlayed.length} beats play (${beatsPlayed.join(', ')}): ${Math.round(longest)} ms, ${over50} over 50 ms (target 50 ms${longest <= 50 ? ', met' : ', NOT met'})`);
  const largest = beatReplies.sort((a, b) => b[1] - a[1]).slice(0, 4).map(([name, bytes]) => `${name} ${(bytes / 1048576).toFixed(1)} MiB`);
  console.log(`  ${beatReplies.length} replies while the beats played; largest: ${largest.join(', ') || 'none'}`);
  if (longestByBeat.length) console.log(`  longest tasks: ${longestByBeat.join(', ')}`);
  if (longestFrame) {
    console.log(`  longest frame ${Math.round(longestFrame.duration)} ms: ${longestFrame.scripts.map((x) => `${x.invoker} ${x.fn || ''} ${x.at} ${x.duration} ms`).join('; ') || 'no script (style, layout, paint)'}`);
  }
  const growth = (heap20 - heap2) / heap2;
  console.log(`  heap after 2 recaps opened and closed ${(heap2 / 1e6).toFixed(1)} MB, after 20 ${(heap20 / 1e6).toFixed(1)} MB (${(growth * 100).toFixed(1)} %, target within 10 %${growth <= 0.1 ? ', met' : ', NOT met'})`);
} finally {
  await browser.close();
  await server.stop();
}
