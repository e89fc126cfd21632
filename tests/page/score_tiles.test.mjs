// The Trading score radar grows from its centre during the page entrance (and just shows otherwise).
// The Commitment tile of the scores overview takes its score from the goals status: the ring, label,
// trend and weakest part; its pop-up with the parts and the explanation; a new status counts the tile
// up with its rise badge and, at 100, the glow; an open pop-up follows the new status in place.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { launchContext, openWithDashboard, startServer, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const KEY = 'quillmark.dashboard.v1';
const HOSTILE = '<img src=x onerror=window.__pwned=1>';

/** A commitment object as the goals status sends it. @param {number} score */
function commitment(score) {
  return {
    score, label: score >= 80 ? 'Excellent' : 'Strong', trend: 4, previous: score - 4,
    history: Array.from({ length: 30 }, (_, i) => ({ date: `2024-03-${String(i + 1).padStart(2, '0')}`, value: i < 20 ? null : score - 10 + i - 20 })),
    parts: [{ period: 'daily', completion: 80, share: 50, count: 12 }, { period: 'weekly', completion: 55, share: 30, count: 3 }, { period: 'monthly', completion: null, share: 20, count: 0 }],
    today: { points: 2, total: 6 }, series: [], mostMissed: { id: 'x', label: HOSTILE, missed: 3, applied: 5 },
  };
}

describe('the Commitment tile', () => {
  let server;
  let browser;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-04', time: '09:30', symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5004 } });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the Trading score radar grows during the page entrance, and not with reduced motion', async () => {
    // Each corner grows over 800 ms, the next starting 140 ms after it.
    for (const [motion, want] of [['no-preference', '800 ms, corners 140 ms apart'], ['reduce', false]]) {
      const page = await browser.context.newPage();
      await page.emulateMedia({ reducedMotion: motion });
      const stored = { widgets: ['score'], rows: [['score']], sidebarWidgets: [] };
      await page.addInitScript(([key, value]) => {
        if (!sessionStorage.getItem('seeded')) {
          localStorage.setItem(key, value);
          sessionStorage.setItem('seeded', '1');
        }
      }, [KEY, JSON.stringify(stored)]);
      // The trade rows are held back until the first radar is seen: it is the one the first frame drew.
      /** @type {() => void} */
      let release = () => {};
      const held = new Promise((resolve) => { release = () => resolve(undefined); });
      await page.route('**/ipc/dashboard', async (route) => {
        if (JSON.parse(route.request().postData() || '{}').part === 'rows') await held;
        await route.continue();
      });
      await page.goto(server.url);
      await page.evaluate(async () => { /** @type {any} */ (window).__qmCharts = await import('/core/charts.js'); });
      const radar = () => /** @type {any} */ (window).__qmCharts.chartOn(document.getElementById('trading-score-chart'));
      // A function, not a string: the page's content policy refuses the eval a string predicate polls with.
      await page.waitForFunction(radar, null, { timeout: 20000 });
      const animation = await page.evaluate(`(() => {
        const chart = (${radar})();
        chart.firstDrawn = true;
        const a = chart.config.options.animation;
        if (a === false) return false;
        const delays = [0, 1, 2, 3, 4].map((dataIndex) => a.delay({ type: 'data', dataIndex }));
        const apart = delays.slice(1).map((d, i) => d - delays[i]);
        return a.duration + ' ms, corners ' + (apart.every((d) => d === apart[0]) ? apart[0] : apart.join('/')) + ' ms apart';
      })()`);
      assert.equal(animation, want, `${motion}: the radar of the first frame`);
      // The rows arriving leave the radar as it is: its figures do not come with them.
      release();
      await page.evaluate(async () => {
        const { whenRowsHeld } = await import('/core/state.js');
        await whenRowsHeld();
        await new Promise((resolve) => setTimeout(resolve, 100));
      });
      assert.equal(await page.evaluate(`Boolean((${radar})()?.firstDrawn)`), true, `${motion}: the radar is not drawn again after the rows`);
      await page.close();
    }
  });

  test('shows the goals\' score, counts up on a new status with its rise and glow, and an open pop-up follows', async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    let score = 72;
    await page.route('**/ipc/read_goals_status', async (route) => {
      const response = await route.fetch();
      const body = await response.json();
      body.commitment = commitment(score);
      await route.fulfill({ response, json: body });
    });
    const stored = { widgets: ['scoresOverview', 'commitment'], rows: [['scoresOverview', 'commitment']], sidebarWidgets: [],
      sizes: { scoresOverview: 'span-7', commitment: 'span-5' }, heightPx: { scoresOverview: 300 } };
    await page.addInitScript(([key, value]) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem(key, value);
        sessionStorage.setItem('seeded', '1');
      }
    }, [KEY, JSON.stringify(stored)]);
    await page.goto(server.url);
    const tile = page.locator('[data-widget="scoresOverview"] .so-tile[data-score="commitment"]');
    await page.waitForFunction(() => document.querySelector('.so-tile[data-score="commitment"] .so-num')?.textContent === '72', null, { timeout: 20000 });
    assert.equal(await tile.getAttribute('aria-label'), 'Commitment score: 72, Strong. Open Commitment score.');
    assert.equal(await tile.locator('.so-trend').textContent(), '↑4');
    assert.equal(await tile.locator('.so-weak b').textContent(), 'Weekly goals 55%');
    assert.equal(await tile.locator('.so-badge').count(), 0, 'nothing moves on first load');
    for (const preset of ['midnight', 'daylight']) {
      await page.evaluate(async (p) => (await import('/dialogs/appearance.js')).chooseTheme(p), preset);
      await page.locator('.dashboard-grid').screenshot({ path: `${SHOTS}scores-overview-commitment-${preset}.png` });
    }

    await tile.click();
    const popup = page.locator('dialog.score-popup[open]');
    await popup.waitFor();
    assert.equal(await popup.locator('.sp-ring b').textContent(), '72');
    assert.deepEqual(await popup.locator('.sp-part').evaluateAll((rows) => rows.map((r) => [r.querySelector('.sp-name').textContent, r.querySelector('.sp-value').textContent, r.querySelector('.sp-weight').textContent])),
      [['Daily goals', '80', '50%'], ['Weekly goals', '55', '30%'], ['Monthly goals nothing to count yet', '—', '20%']]);
    assert.match(await popup.locator('.sp-note').textContent(), /^You completed 72% of your goals over the last 30 days, weighted by importance\. .*Your weekly goals \(55%\) are holding it back\./);
    await popup.locator('details.sp-how summary').click();
    await popup.screenshot({ path: `${SHOTS}score-popup-commitment-daylight.png` });

    // A new status while the pop-up is open: the pop-up is rebuilt in place with its disclosure open,
    // and the tile, drawn in the same step, shows the rise and the glow at 100.
    score = 100;
    const drawn = await page.evaluate(async () => {
      await (await import('/pages/goals/state.js')).refreshGoals();
      const wrap = document.querySelector('.so-tile[data-score="commitment"] .so-ring-wrap');
      return { badge: wrap?.querySelector('.so-badge')?.textContent, perfect: wrap?.classList.contains('is-perfect'),
        sparks: wrap?.querySelectorAll('.cm-sparks i').length };
    });
    assert.deepEqual(drawn, { badge: '+28', perfect: true, sparks: 10 });
    assert.equal(await popup.locator('.sp-ring b').textContent(), '100');
    assert.equal(await popup.locator('details.sp-how[open]').count(), 1, 'the disclosure stays open');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('.so-tile[data-score="commitment"] .so-num')?.textContent === '100');
    // The Personal goals widget expands into the Goals dialog.
    await page.locator('dialog.score-popup').waitFor({ state: 'detached' });
    await page.evaluate(async () => (await import('/dialogs/widget-detail.js')).openWidgetDetail('goals'));
    await page.locator('#goals-dialog[open]').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// At 125 % the radar's side labels ("Discipline", "Profit factor") reach the canvas edges of a narrow
// card; each keeps a pixel of room, read from the label boxes the chart itself fitted.
describe('the Trading score radar at 125 %', () => {
  let server;
  let chromium;
  before(async () => {
    server = await startServer();
    for (const exit of [5970, 6011.25, 6005]) {
      await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-04', time: '09:30', symbol: 'ES', side: 'Long', qty: 1, multiplier: 50, entry: 6000, exit } });
    }
    chromium = await launchContext({ width: 1400, height: 900, scale: 1.25 });
  });
  after(async () => {
    await chromium.close();
    await server.stop();
  });

  test('its labels lie inside the canvas, on the dashboard and in the sidebar', async () => {
    const places = [
      ['the dashboard', { rows: [['score', 'risk', 'totalMini']], widgets: ['score', 'risk', 'totalMini'], sidebarWidgets: [] }],
      ['the sidebar', { rows: [['totalMini']], widgets: ['totalMini'], sidebarWidgets: ['score'] }],
    ];
    for (const [where, stored] of places) {
      const page = await chromium.context.newPage();
      await openWithDashboard(page, server, { version: 2, layout: null, sizes: {}, heights: {}, heightPx: {}, ...stored });
      await page.evaluate(async () => { /** @type {any} */ (window).__qmCharts = await import('/core/charts.js'); });
      await page.waitForFunction(() => {
        const chart = /** @type {any} */ (window).__qmCharts.chartOn(document.getElementById('trading-score-chart'));
        return chart?.scales?.r?._pointLabelItems?.length === 5;
      });
      const outside = await page.evaluate(() => {
        const chart = /** @type {any} */ (window).__qmCharts.chartOn(document.getElementById('trading-score-chart'));
        return chart.scales.r._pointLabelItems.map((box, i) => [chart.data.labels[i], box.left, chart.width - box.right, box.top, chart.height - box.bottom])
          .filter(([, ...room]) => room.some((r) => r < 1)).map(([label, ...room]) => `${label}: ${room.map((r) => r.toFixed(1)).join(' ')}`);
      });
      await page.locator('#trading-score-chart').screenshot({ path: `${SHOTS}score-radar-125-${where.split(' ')[1]}.png` });
      assert.deepEqual(outside, [], `${where}: labels with less than a pixel of room (left, right, top, bottom)`);
      await page.close();
    }
  });
});
