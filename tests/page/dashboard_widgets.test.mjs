// The dashboard's widgets drawn through their definitions in Chromium over the real binary: each body is
// drawn into a container with the context the grid gives it, then mounted. Outside text stays text,
// charts belong to their container and die with it, and the empty states read as they should.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=__pwned=1>';

async function openPage(server, browser) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1200, height: 900 });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  // The widgets are drawn into a box of their own, on the Journal tab, whose page does not draw them.
  await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('journal'));
  await page.evaluate(async () => {
    const [registry, state, charts, filters, frame, prefs] = await Promise.all([import('/core/registry.js'), import('/core/state.js'),
      import('/core/charts.js'), import('/pages/dashboard/filters.js'), import('/frame/frame.js'), import('/core/prefs.js')]);
    // Draws widgets as the grid does: the body from the definition, then mounted on the drawn element.
    window.drawWidgets = (ids, settings = {}) => {
      let host = document.getElementById('widget-test');
      if (host) { charts.destroyChartsIn(host); host.remove(); }
      host = document.createElement('div');
      host.id = 'widget-test';
      host.style.cssText = 'position:fixed;inset:60px 20px auto 260px;z-index:5;display:grid;grid-template-columns:1fr 1fr;gap:12px;background:var(--bg, #111)';
      document.body.append(host);
      for (const id of ids) {
        const definition = registry.widgetDefinition(id);
        const ctx = { id, snapshot: state.workspaceSnapshot(), size: 'm', height: 1, inSidebar: false, settings: settings[id] || {} };
        const box = document.createElement('section');
        box.className = 'qm-widget';
        box.dataset.widget = id;
        box.style.cssText = 'height:300px;padding:12px;overflow:hidden';
        box.innerHTML = `<h3>${definition.title}</h3><div class="widget-body" style="height:240px"></div>`;
        host.append(box);
        const body = box.querySelector('.widget-body');
        body.innerHTML = String(definition.body(ctx));
        definition.mounted?.(body, ctx);
      }
      return host;
    };
    window.qm = { ...filters, ...frame, prefs: prefs.prefs, snapshot: state.snapshot, liveChartCount: charts.liveChartCount, destroyChartsIn: charts.destroyChartsIn };
  });
  return { page, errors };
}

describe('dashboard widgets', () => {
  let server;
  let browser;
  let account;
  let empty;

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    account = await createAccount(server, 'Main');
    empty = await createAccount(server, 'Empty');
    const today = new Date();
    const key = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const days = [-9, -6, -3, -1, 0].map((n) => key(new Date(today.getFullYear(), today.getMonth(), today.getDate() + n)));
    const exits = [5010, 4990, 4980, 5030, 4995];
    for (let i = 0; i < days.length; i++) {
      await invoke(server, 'add_manual_trade', { trade: { date: days[i], time: '09:3' + i, account, symbol: i === 1 ? HOSTILE : 'ES', side: 'Long', qty: 1, entry: 5000, exit: exits[i], setup: HOSTILE } });
    }
  });
  after(() => stopServerAndBrowser(server, browser));

  test('every widget draws its figures with outside text as text, and its charts die with it', async () => {
    const { page, errors } = await openPage(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), account);
    const ids = ['totalMini', 'daily', 'weekly', 'monthly', 'recent', 'drawdown', 'insight'];
    const drawn = await page.evaluate((list) => {
      // The Default layout shows Total P&L as a figure; here every P&L card draws its chart.
      qm.prefs.chartHidden = {};
      const host = drawWidgets(list);
      return { imgs: host.querySelectorAll('img').length, canvases: host.querySelectorAll('canvas').length, charts: qm.liveChartCount(), text: host.textContent };
    }, ids);
    assert.equal(drawn.imgs, 0);
    assert.equal(drawn.canvases, 5);
    assert.equal(drawn.charts, 5);
    assert.ok(drawn.text.includes(HOSTILE), 'the hostile symbol and setup show as text');
    assert.match(drawn.text, /Current drawdown/);
    await page.screenshot({ path: SHOTS + 'dashboard-widgets-dark.png' });
    // Drawn a hundred times, only the charts on screen stay alive.
    const after100 = await page.evaluate((list) => { for (let i = 0; i < 100; i++) drawWidgets(list); return qm.liveChartCount(); }, ids);
    assert.equal(after100, 5);
    await page.evaluate(async () => { const t = await import('/dialogs/appearance.js'); t.chooseTheme('daylight'); });
    await page.evaluate((list) => drawWidgets(list), ids);
    await page.screenshot({ path: SHOTS + 'dashboard-widgets-light.png' });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('hero forms and recent trades show outside text as text', async () => {
    const { page, errors } = await openPage(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), account);
    const hero = await page.evaluate(() => {
      const host = drawWidgets(['totalMini', 'weekly'], { totalMini: { chartHidden: true }, weekly: { chartHidden: true } });
      return { heroes: host.querySelectorAll('.pnl-hero').length, canvases: host.querySelectorAll('canvas').length, text: host.textContent,
        labels: [...host.querySelectorAll('.rt-open')].map((b) => b.getAttribute('aria-label')) };
    });
    assert.equal(hero.heroes, 2);
    assert.equal(hero.canvases, 0);
    assert.match(hero.text, /in 7 days/);
    const recent = await page.evaluate(() => {
      const host = drawWidgets(['recent']);
      return { imgs: host.querySelectorAll('img').length, labels: [...host.querySelectorAll('.rt-open')].map((b) => b.getAttribute('aria-label')), days: host.querySelectorAll('.rt-day').length };
    });
    assert.equal(recent.imgs, 0);
    assert.equal(recent.days, 5);
    assert.ok(recent.labels.some((label) => label.startsWith(`${HOSTILE.toUpperCase()}, Long, 09:31, ${HOSTILE}, `)), recent.labels.join('\n'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('an account without trades shows the empty states', async () => {
    const { page, errors } = await openPage(server, browser);
    await page.evaluate((id) => qm.selectAccount(id), empty);
    const text = await page.evaluate(() => {
      const host = drawWidgets(['recent', 'drawdown', 'insight']);
      return [...host.querySelectorAll('.widget-empty')].map((e) => e.textContent);
    });
    assert.equal(text[0], 'No trades yet＋ Add trades');
    assert.match(text[1], /Drawdown needs at least two trades/);
    assert.equal(await page.evaluate(() => qm.noTradesYet()), true);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
