// Steps of the Showcase on the data folder given as the first argument (made by bench_page_showcase:
// 50,000 trades, 200 cards, recaps and screenshots): opening the tab (text tiles), a filter, a strategy
// and a sort change, opening a card dialog and the share dialog, a preview repaint after an option, and
// drawing and saving a share image. Each step is timed five times; the median of the page's own time and
// of the native commands it caused are printed. Then the tile painting is watched (long tasks, tiles in
// view drawn), the tiles are scrolled through, and the heap is compared after 10 and 100 filter changes.
// Budgets: tab, dialogs 300 ms; filter, strategy, sort, repaint 100 ms; draw and save 1 s.
import { launchBrowser, startServer } from '../tests/page/support.mjs';
import { benchRoot, RUNS, median, openBenchPage, heldTrades, installNativeClock } from './support/page-bench.mjs';

const root = benchRoot();

const server = await startServer({ root, keep: true });
const browser = await launchBrowser();
try {
  const page = await openBenchPage(browser, server, { width: 1400, height: 900 });
  await page.evaluate(async () => {
    const [prefs, state, frame, sc, dialog, share, detail, card] = await Promise.all([import('/core/prefs.js'), import('/core/state.js'),
      import('/frame/frame.js'), import('/pages/showcase/page.js'), import('/pages/showcase/card-dialog.js'),
      import('/pages/showcase/share-dialog.js'), import('/dialogs/trade-detail.js'), import('/pages/showcase/share-card.js')]);
    window.qm = { prefs: prefs.prefs, snapshot: state.snapshot, state: state.state, switchTab: frame.switchTab, ...sc, ...dialog, ...share,
      tradeByRow: card.tradeByRow,
      loadScreenshots: detail.loadScreenshots };
    window.qmLong = [];
    window.qmFrames = [];
    performance.setResourceTimingBufferSize(1000000);
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.qmLong.push(e.duration); }).observe({ type: 'longtask', buffered: false });
    if (PerformanceObserver.supportedEntryTypes.includes('long-animation-frame')) {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          window.qmFrames.push({ duration: e.duration, scripts: (e.scripts || []).map((x) => ({
            duration: Math.round(x.duration), invoker: x.invoker, fn: x.sourceFunctionName, at: `${String(x.sourceURL).replace(/^.*\/\/[^/]+/, '')}:${x.sourceCharPosition}`,
          })).sort((a, b) => b.duration - a.duration).slice(0, 4) });
        }
      }).observe({ type: 'long-animation-frame', buffered: false });
    }
  });
  // Wait for the rows of every trade, which the trade tiles draw from.
  await heldTrades(page);
  await page.evaluate(() => qm.loadShowcase());
  const cards = await page.evaluate(() => qm.showcaseCards().length);

  // Commands in flight, seen from outside the page; `quiet` waits until none has been for `ms`.
  const inFlight = new Set();
  const isCommand = (r) => new URL(r.url()).pathname.startsWith('/ipc/');
  page.on('request', (r) => { if (isCommand(r)) inFlight.add(r); });
  page.on('requestfinished', (r) => inFlight.delete(r));
  page.on('requestfailed', (r) => inFlight.delete(r));
  async function quiet(ms) {
    for (let still = 0; still < ms; still += 50) {
      await new Promise((r) => setTimeout(r, 50));
      if (inFlight.size) still = -50;
    }
  }

  // Runs `act` in the page: its synchronous part (with style and layout) is the page's time; then it
  // waits for `until` and counts the time native commands were in flight.
  await installNativeClock(page);
  async function step(act, until) {
    return page.evaluate(async ([source, wait]) => {
      const AsyncFunction = (async () => {}).constructor;
      const t0 = performance.now();
      const pending = new AsyncFunction(source)();
      void document.body.offsetHeight;
      const sync = performance.now() - t0;
      await pending;
      if (wait) {
        const done = new Function(`return (${wait})`);
        for (let i = 0; i < 3000 && !done(); i += 1) await new Promise((r) => setTimeout(r, 5));
      }
      const end = performance.now();
      const total = end - t0;
      const { native } = window.benchNativeTime(t0, end);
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
      pageTimes.push(until ? Math.max(sync, total - native) : sync);
      nativeTimes.push(native);
    }
    results.push([label, median(pageTimes), median(nativeTimes), target]);
  }

  // The tab is opened from the Trades tab (leaving the Dashboard would time the Dashboard's own leave).
  await page.evaluate(() => qm.switchTab('trades'));
  await measure('open the Showcase tab (text tiles)', 300, "qm.switchTab('trades')", "qm.switchTab('showcase')");
  await measure('draw the Showcase page again', 300, null, 'qm.renderShowcasePage()');
  await page.evaluate(() => { qm.prefs.showcase = { filter: 'all', strategy: 'all', sort: 'newest' }; qm.renderShowcasePage(); });
  await measure('filter change', 100, null, "document.querySelector('.sc-filter:not(.is-on)').click()");
  await measure('strategy change', 100, null, `const s = document.querySelector('[data-on-change="sc-strategy"]');
    s.value = s.options[s.selectedIndex === 1 ? 2 : 1]?.value || 'all'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
  await measure('sort change', 100, null, `const s = document.querySelector('[data-on-change="sc-sort"]');
    s.value = s.value === 'oldest' ? 'best' : 'oldest'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
  await page.evaluate(() => { qm.prefs.showcase = { filter: 'trade', strategy: 'all', sort: 'newest' }; qm.renderShowcasePage(); });
  const tradeCard = await page.evaluate(() => (qm.showcaseCards().find((c) => (c.kind === 'trade' || c.kind === 'lesson') && qm.tradeByRow(Number(c.reference))) || {}).id || null);
  const row = await page.evaluate((id) => Number(qm.showcaseCards().find((c) => c.id === id)?.reference), tradeCard);
  const closeAll = "document.querySelectorAll('dialog[open]').forEach((d) => d.close())";
  if (tradeCard) {
    await measure('open a card dialog (drawn)', 300, closeAll, `qm.openShowcaseCard(${JSON.stringify(tradeCard)})`,
      "document.querySelector('#showcase-dialog .sc-dialog-canvas:not([hidden])')");
    await page.evaluate(closeAll);
    await measure('open the share dialog (drawn)', 300, closeAll, `await qm.openTradeShare(${row})`,
      "document.querySelector('#trade-share-dialog .tsh-card[data-painted]:not([hidden])')");
    // Each run starts once the option saved by the run before has drawn its panel again: a click on a
    // swatch the redraw is about to replace is lost, and its repaint never comes.
    const settled = `(async () => { for (let k = 0; k < 400 && document.activeElement?.getAttribute('aria-pressed') === 'false'; k += 1) await new Promise((r) => setTimeout(r, 5));
      await new Promise((r) => setTimeout(r, 250)); window.qmPaintStamp = document.querySelector('.tsh-card').dataset.painted; })()`;
    await measure('preview repaint after an option', 100, settled,
      `const s = [...document.querySelectorAll('#trade-share-dialog .sc-swatch')].find((b) => !b.classList.contains('is-on')); s.click();`,
      "document.querySelector('.tsh-card').dataset.painted !== window.qmPaintStamp");
    await measure('draw and save a share image', 1000, "document.querySelector('.tsh-status').textContent = ''",
      "document.querySelector('.tsh-actions .tsh-save').click()", "/^Saved to /.test(document.querySelector('.tsh-status').textContent)");
    await page.evaluate(closeAll);
  }

  // Painting: every tile, text first, cards drawn near the view; long tasks and the time to fill the view.
  await page.evaluate(() => { qm.prefs.showcase = { filter: 'all', strategy: 'all', sort: 'newest' }; window.qmLong = []; window.qmFrames = []; });
  // The Trades tab's own reads finish before the Showcase opens: they are not the tiles' to wait for.
  await page.evaluate(() => qm.switchTab('trades'));
  await quiet(1000);
  const paint = await page.evaluate(async () => {
    const t0 = performance.now();
    window.qmLong = [];
    window.qmFrames = [];
    qm.switchTab('showcase');
    const inView = () => [...document.querySelectorAll('.sc-tile')].filter((t) => {
      const r = t.getBoundingClientRect();
      return r.bottom > 0 && r.top < innerHeight;
    });
    let filled = null;
    for (let i = 0; i < 1000; i += 1) {
      const tiles = inView().filter((t) => { const c = qm.showcaseCards().find((x) => x.id === t.dataset.cardId); return c && qm.cardDrawable(c); });
      if (tiles.every((t) => t.classList.contains('is-drawn'))) { filled = performance.now() - t0; break; }
      await new Promise((r) => setTimeout(r, 20));
    }
    const frame = window.qmFrames.slice().sort((a, b) => b.duration - a.duration)[0] || null;
    const commands = performance.getEntriesByType('resource').filter((e) => /\/ipc\//.test(e.name) && e.startTime >= t0 && e.startTime < t0 + (filled ?? 20000))
      .map((e) => `${e.name.replace(/^.*\/ipc\//, '')} ${Math.round(e.responseEnd - e.startTime)} ms`);
    return { commands, filled, longest: Math.max(0, ...window.qmLong), over50: window.qmLong.filter((d) => d > 50).length, frame };
  });
  // Scroll through every tile, then read the renderer's memory.
  await page.evaluate(async () => {
    for (let y = 0; y < document.documentElement.scrollHeight; y += innerHeight / 2) {
      window.scrollTo(0, y);
      await new Promise((r) => setTimeout(r, 250));
    }
    await new Promise((r) => setTimeout(r, 2000));
  });
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'JSHeapUsedSize').value;
  };
  const tilePixels = await page.evaluate(() => [...document.querySelectorAll('.sc-tile.is-drawn .sc-tile-canvas')].reduce((s, c) => s + c.width * c.height * 4, 0));
  const drawnTiles = await page.evaluate(() => document.querySelectorAll('.sc-tile.is-drawn').length);
  const afterScroll = await heap();
  const flip = (n) => page.evaluate(async (count) => {
    for (let i = 0; i < count; i += 1) {
      document.querySelectorAll('.sc-filter')[i % 2 ? 1 : 0].click();
      await new Promise((r) => setTimeout(r, 0));
    }
  }, n);
  await flip(10);
  const after10 = await heap();
  await flip(90);
  const after100 = await heap();

  console.log(`Showcase: ${cards} cards`);
  console.log('step                                   page ms   native ms   budget');
  for (const [label, pageMs, nativeMs, target] of results) {
    console.log(`${label.padEnd(38)} ${pageMs.toFixed(1).padStart(8)} ${nativeMs.toFixed(1).padStart(11)} ${String(target).padStart(8)}${pageMs > target ? '  over' : ''}`);
  }
  console.log(`tiles in view drawn after ${paint.filled === null ? 'more than 20 s' : `${paint.filled.toFixed(0)} ms`}; longest task ${paint.longest.toFixed(0)} ms, ${paint.over50} over 50 ms`);
  console.log(`commands until then: ${paint.commands.join(', ') || 'none'}`);
  if (paint.frame) {
    console.log(`longest frame while painting ${Math.round(paint.frame.duration)} ms: ${paint.frame.scripts.map((x) => `${x.invoker} ${x.fn || ''} ${x.at} ${x.duration} ms`).join('; ') || 'no script (style, layout, paint)'}`);
  }
  console.log(`after scrolling: ${drawnTiles} tiles drawn, ${(tilePixels / 1048576).toFixed(1)} MiB of tile pixels, JS heap ${(afterScroll / 1048576).toFixed(1)} MiB`);
  console.log(`heap after 10 filter changes ${(after10 / 1048576).toFixed(2)} MiB, after 100 ${(after100 / 1048576).toFixed(2)} MiB (${(((after100 - after10) / after10) * 100).toFixed(1)} %)`);
} finally {
  await browser.close();
  await server.stop();
}
