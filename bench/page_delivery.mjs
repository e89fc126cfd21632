// The dashboard's delivery to the page, on the data folder given as the first argument (made by
// bench_page_delivery): exec-to-page start to the first drawn dashboard, to the trades' rows held, the
// longest page task while the rows arrive, a journal save to the redrawn page, and the JS heap after 2
// and after REFRESHES refreshes. Beside them the reference, `sqlite3 -json` of the trades table, and the
// ratios to it. Medians of RUNS page loads. QUILLMARK_BIN and QUILLMARK_PAGE_DIR choose the build.
import { execFileSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median } from './support/page-bench.mjs';

const root = benchRoot();
const REFRESHES = Number(process.env.REFRESHES || 20);
const database = join(root, 'data', 'com.quillmark.desktop', 'quillmark.sqlite3');

function reference() {
  const t0 = performance.now();
  execFileSync('sqlite3', ['-json', database, 'SELECT * FROM trades'], { maxBuffer: 1 << 30 });
  return performance.now() - t0;
}

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
const firstFrames = [];
const rowsHeld = [];
const longest = [];
const saves = [];
const references = [];
let heap = null;
try {
  for (let run = 0; run < RUNS; run += 1) {
    references.push(reference());
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      window.__longest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.__longest = Math.max(window.__longest, entry.duration);
      }).observe({ type: 'longtask', buffered: true });
    });
    const t0 = performance.now();
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar', { timeout: 600000 });
    firstFrames.push(performance.now() - t0);
    await page.evaluate(() => { window.__longest = 0; });
    // The predicate must answer at once: a promise would count as a truthy answer.
    await page.evaluate(async () => { /** @type {any} */ (window).__qmState = await import('/core/state.js'); });
    await page.waitForFunction(() => {
      const { snapshot } = /** @type {any} */ (window).__qmState;
      return Boolean(snapshot.full && snapshot.full.dailyTrades);
    }, null, { timeout: 600000, polling: 20 });
    rowsHeld.push(performance.now() - t0);
    longest.push(await page.evaluate(() => window.__longest));

    // A journal save: the command, the refresh and the redraw.
    saves.push(await page.evaluate(async (note) => {
      const [{ snapshot, render }, frame] = await Promise.all([import('/core/state.js'), import('/frame/frame.js')]);
      const row = Object.values(snapshot.full.dailyTrades).flat()[0];
      const started = performance.now();
      await window.desktop.invoke('save_trade_journal', { rowIndex: row.rowIndex, data: { notes: note } });
      await frame.refreshSnapshot();
      render();
      void document.body.offsetHeight;
      return performance.now() - started;
    }, `note ${run}`));

    if (run === RUNS - 1 && REFRESHES > 2) {
      const heapAfter = async () => {
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('HeapProfiler.collectGarbage');
        const { usedSize } = await cdp.send('Runtime.getHeapUsage');
        await cdp.detach();
        return usedSize;
      };
      const refresh = () => page.evaluate(async () => { await (await import('/frame/frame.js')).refreshSnapshot(); });
      await refresh();
      const two = await heapAfter();
      for (let i = 2; i < REFRESHES; i += 1) await refresh();
      heap = [two, await heapAfter()];
    }
    await page.close();
  }
  const ref = median(references);
  const line = (label, ms, target) => console.log(`${label}: ${(ms / 1000).toFixed(2)} s = ${(ms / ref).toFixed(2)}x sqlite3 -json${target ? ` (target ${target})` : ''}`);
  console.log(`page delivery, ${RUNS} loads, load average ${loadavg().map((x) => x.toFixed(1)).join(' ')}; sqlite3 -json of trades: ${(ref / 1000).toFixed(2)} s`);
  line('exec of the page to the first drawn dashboard', median(firstFrames));
  line('to every row held', median(rowsHeld), '<= 3x');
  console.log(`longest page task while the rows arrive: ${median(longest).toFixed(0)} ms (target <= 100)`);
  line('a journal save to the redrawn page', median(saves), '<= 1x');
  if (heap) console.log(`JS heap after 2 refreshes ${(heap[0] / 2 ** 20).toFixed(0)} MiB, after ${REFRESHES}: ${(heap[1] / 2 ** 20).toFixed(0)} MiB (${((heap[1] / heap[0] - 1) * 100).toFixed(1)}%, target <= 10%)`);
} finally {
  await browser.close();
  await server.stop();
}
