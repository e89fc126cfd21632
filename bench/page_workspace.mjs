// Steps of My workspace and its dialogs on the data folder given as the first argument (made by
// bench_page_workspace): opening My workspace, the update dialog and the feedback form (300 ms each), a
// save's redraw and choosing a built-in backdrop (100 ms each), storing a 4000 × 3000 picture (1 s),
// the longest frame gap while "Export all data" runs (100 ms), and the heap after opening and closing My
// workspace 100 times against after 10 (within 10 %). Each timed step runs five times; medians are
// printed, the page's own time apart from the native commands' time.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median } from './support/page-bench.mjs';

const root = benchRoot();

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.route('**/ipc/check_update', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: 'null' }));
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar', { timeout: 600000 });
  await page.evaluate(async () => {
    const [workspace, updates, feedback, backdrops, state, frame, dialogs] = await Promise.all([import('/pages/workspace/workspace.js'),
      import('/pages/workspace/updates.js'), import('/pages/workspace/feedback.js'), import('/dialogs/backdrops.js'),
      import('/core/state.js'), import('/frame/frame.js'), import('/core/dialogs.js')]);
    window.qm = { workspace, updates, feedback, backdrops, state, frame, dialogs };
  });

  // Times the synchronous part of `act` (with style and layout), then sums the commands it caused.
  async function step(act) {
    return page.evaluate(async (source) => {
      const before = performance.getEntriesByType('resource').length;
      const t0 = performance.now();
      const AsyncFunction = (async () => {}).constructor;
      await new AsyncFunction(source)();
      void document.body.offsetHeight;
      const pageMs = performance.now() - t0;
      await new Promise((resolve) => setTimeout(resolve, 50));
      const native = performance.getEntriesByType('resource').slice(before).filter((e) => /\/ipc\//.test(e.name))
        .reduce((sum, e) => sum + e.duration, 0);
      return [pageMs, native];
    }, act);
  }
  const results = [];
  async function measure(label, target, act, after = '') {
    const pageTimes = [];
    const nativeTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      const [p, n] = await step(act);
      pageTimes.push(p);
      nativeTimes.push(n);
      if (after) await page.evaluate(after);
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }
  const closeAll = 'document.querySelectorAll("dialog[open]").forEach((d) => d.close())';

  await measure('open My workspace', 300, 'qm.workspace.showWorkspaceSettings();', closeAll);
  await measure('open the update dialog', 300, 'qm.updates.updater.offer({ version: "9.9.9", notes: "Faster.\\nSafer." });', closeAll);
  await measure('open the feedback form', 300, 'qm.feedback.sendFeedback();', closeAll);
  // A save's redraw: the command and the snapshot re-read are native time; the redraw is the page's.
  const redraw = [];
  const saveNative = [];
  for (let i = 0; i < RUNS; i += 1) {
    const [p, n] = await page.evaluate(async (k) => {
      const t0 = performance.now();
      await window.desktop.invoke('save_user_setting', { key: 'displayName', value: `Trader ${k}` });
      await qm.frame.refreshSnapshot();
      const t1 = performance.now();
      qm.state.render();
      void document.body.offsetHeight;
      return [performance.now() - t1, t1 - t0];
    }, i);
    redraw.push(p);
    saveNative.push(n);
  }
  results.push(['a save\'s redraw', median(redraw), median(saveNative), 100]);
  await measure('choose a built-in backdrop', 100, 'qm.backdrops.chooseBackdrop(["aurora", "dusk", "mist", "meadow", "marble-dark"][Math.floor(Math.random() * 5)]);');
  await measure('store a 4000 × 3000 picture', 1000, `
    const canvas = document.createElement('canvas'); canvas.width = 4000; canvas.height = 3000;
    const ctx = canvas.getContext('2d'); const g = ctx.createLinearGradient(0, 0, 4000, 3000);
    g.addColorStop(0, '#203040'); g.addColorStop(1, '#d0c0a0'); ctx.fillStyle = g; ctx.fillRect(0, 0, 4000, 3000);
    const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
    await qm.backdrops.uploadBackdropFile(new File([blob], 'big.png', { type: 'image/png' }));`);
  // Export all data: "Exporting…" at once, and the longest gap between frames while the export runs.
  const exportRun = await page.evaluate(async () => {
    qm.workspace.showWorkspaceSettings();
    const button = document.querySelector('[data-backup-export]');
    const status = document.getElementById('backup-status');
    let last = performance.now();
    let gap = 0;
    let running = true;
    const frame = () => {
      const now = performance.now();
      gap = Math.max(gap, now - last);
      last = now;
      if (running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const t0 = performance.now();
    button.click();
    const shown = status.textContent === 'Exporting…' ? performance.now() - t0 : -1;
    const t1 = performance.now();
    while (!status.querySelector('[data-backup-show]') && performance.now() - t1 < 600000) await new Promise((r) => setTimeout(r, 20));
    running = false;
    return [shown, gap, performance.now() - t1];
  });
  results.push(['"Exporting…" shown after the click', exportRun[0], exportRun[2], 100]);
  results.push(['longest frame gap while exporting', exportRun[1], exportRun[2], 100]);
  await page.evaluate('document.querySelectorAll("dialog[open]").forEach((d) => d.close())');
  const heap = await page.evaluate(async () => {
    const used = () => (performance.memory ? performance.memory.usedJSHeapSize : 0);
    const cycle = async (n) => {
      for (let i = 0; i < n; i += 1) {
        qm.workspace.showWorkspaceSettings();
        qm.dialogs.closeDialog('dialog.workspace-dialog');
        await new Promise((r) => setTimeout(r, 0));
      }
      if (window.gc) window.gc();
      await new Promise((r) => setTimeout(r, 200));
      return used();
    };
    const after10 = await cycle(10);
    const after100 = await cycle(90);
    return [after10, after100];
  });
  console.log('step                                     page ms   native ms   target ms');
  for (const [label, p, n, target] of results) {
    console.log(`${label.padEnd(40)} ${p.toFixed(1).padStart(8)} ${n.toFixed(1).padStart(11)} ${String(target).padStart(11)}${p > target ? '   OVER' : ''}`);
  }
  const growth = heap[0] ? ((heap[1] - heap[0]) / heap[0]) * 100 : 0;
  console.log(`heap after 10 / 100 openings: ${(heap[0] / 1e6).toFixed(1)} MB / ${(heap[1] / 1e6).toFixed(1)} MB (${growth.toFixed(1)} %, target within 10 %)`);
} finally {
  await browser.close();
  await server.stop();
}
