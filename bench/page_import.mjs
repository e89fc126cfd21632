// The import dialog on a large file, in Chromium over `quillmark --serve`: a generated fills CSV of
// 630,000 rows (about 32 MB, the rows of bench_import's generator) is chosen, read, previewed and
// reviewed. Prints the time from the file chosen to the review drawn, the share of it spent in the
// native commands, the page's own share, the longest page task while the file was read and encoded,
// and the longest page task of the whole run. QM_BENCH_ROWS overrides the row count.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchBrowser, startServer } from '../tests/page/support.mjs';

const ROWS = Number(process.env.QM_BENCH_ROWS) > 0 ? Number(process.env.QM_BENCH_ROWS) : 630000;

// Round trips on six futures roots over three accounts; each position opens with two fills and closes
// with two, so every fill ends in a trade.
function fillsCsv(rows) {
  const symbols = ['NQ', 'ES', 'CL', 'GC', 'RTY', 'YM'];
  const prices = [17000, 4700, 75, 2000, 2000, 37000];
  const lines = ['Time,Symbol,Side,Qty,Price,Fill ID,Commission,Account'];
  const two = (n) => String(n).padStart(2, '0');
  let day = 0;
  let second = 0;
  for (let i = 0; i < rows;) {
    const s = Math.floor(i / 4) % 6;
    const longTrade = Math.floor(i / 24) % 2 === 0;
    const account = ['ACC-1', 'ACC-2', 'ACC-3'][Math.floor(i / 4) % 3];
    for (let leg = 0; leg < 4 && i < rows; leg += 1, i += 1) {
      const buy = (leg < 2) === longTrade;
      second += 7;
      if (second >= 6 * 3600) {
        second = 0;
        day += 1;
      }
      const time = `${two(9 + Math.floor(second / 3600))}:${two(Math.floor(second / 60) % 60)}:${two(second % 60)}`;
      const price = prices[s] + ((i * 37) % 400) * 0.25;
      lines.push(`2024-${two(1 + (Math.floor(day / 28) % 12))}-${two(1 + (day % 28))} ${time},${symbols[s]},${buy ? 'Buy' : 'Sell'},1,${price},${i + 1},2.5,${account}`);
    }
  }
  return lines.join('\n') + '\n';
}

const folder = mkdtempSync(join(tmpdir(), 'quillmark-page-import-'));
const file = join(folder, 'fills.csv');
const csv = fillsCsv(ROWS);
writeFileSync(file, csv);
const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    window.__longTasks = [];
    // The moment the last slice is encoded: the status line reaches 100%.
    window.__encoded = null;
    new MutationObserver(() => {
      const status = document.getElementById('importer-status');
      if (window.__encoded === null && status && status.textContent === 'Reading file… 100%') window.__encoded = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(() => openImporter('csv'));
  await page.waitForSelector('#importer-dialog[open]');
  const chosen = await page.evaluate(() => performance.now());
  await page.setInputFiles('#import-file', file);
  await page.waitForFunction(() => !imp.busy && imp.csvText, null, { timeout: 600000, polling: 50 });
  const previewed = await page.evaluate(() => performance.now());
  await page.click('#importer-dialog .importer-actions .accent-btn');
  await page.waitForSelector('#import-commit', { timeout: 600000 });
  await page.waitForFunction(() => !imp.busy, null, { timeout: 600000, polling: 50 });
  const figures = await page.evaluate(([from, firstPreview]) => {
    const reviewed = performance.now();
    const native = performance.getEntriesByType('resource')
      .filter((e) => /\/ipc\/import_/.test(e.name) && e.startTime >= from)
      .map((e) => ({ name: e.name.replace(/.*\/ipc\//, ''), start: e.startTime, duration: e.duration }));
    const readingEnd = window.__encoded === null ? reviewed : window.__encoded;
    const reading = window.__longTasks.filter((t) => t.start >= from && t.start < readingEnd);
    const all = window.__longTasks.filter((t) => t.start >= from);
    return {
      total: reviewed - from,
      firstPreview: firstPreview - from,
      native,
      readingMs: readingEnd - from,
      longestWhileReading: reading.reduce((m, t) => Math.max(m, t.duration), 0),
      longTasksWhileReading: reading.length,
      longestOverall: all.reduce((m, t) => Math.max(m, t.duration), 0),
    };
  }, [chosen, previewed]);
  const nativeMs = figures.native.reduce((sum, e) => sum + e.duration, 0);
  const ms = (n) => `${Math.round(n)} ms`;
  console.log(`page_import: ${ROWS} rows, ${(csv.length / 1048576).toFixed(1)} MiB`);
  console.log(`  file chosen -> review drawn   ${ms(figures.total)} (first preview after ${ms(figures.firstPreview)}; includes the review button press)`);
  for (const e of figures.native) console.log(`    ${e.name.padEnd(20)} ${ms(e.duration)}`);
  console.log(`  native commands              ${ms(nativeMs)}`);
  console.log(`  page's own share             ${ms(figures.total - nativeMs)}`);
  console.log(`  reading and encoding         ${ms(figures.readingMs)}; longest page task ${ms(figures.longestWhileReading)} (${figures.longTasksWhileReading} tasks over 50 ms)`);
  console.log(`  longest page task of the run ${ms(figures.longestOverall)} (sending the file, parsing replies, drawing)`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(folder, { recursive: true, force: true });
}
