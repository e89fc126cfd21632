// Screenshots of the Trades page as a trader sees it, in a dark and a light theme, at 1280×820, in an
// 800×600 window and at the Larger (125 %) scale, into build/shots/: the gallery and the list with
// hostile and very long names, the list with many columns, the trade detail dialog with screenshots,
// the P&L check, the bulk bar with its toast, More filters, and both empty states.
// Run after a build: node tools/trades_shots.mjs
import { mkdirSync } from 'node:fs';

import { createAccount, invoke } from '../tests/page/commands.mjs';
import { launchBrowser, startServer } from '../tests/page/support.mjs';

const SHOTS = new URL('../build/shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=__pwned=1>';
const THEMES = [['dark', 'midnight'], ['light', 'daylight']];
const SIZES = [['', 1280, 820, 1], ['-800', 800, 600, 1], ['-125', 1280, 820, 1.25], ['-800-125', 800, 600, 1.25]];
const LONG = 'Opening range breakout after the London fix';

const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  // The page's modules, reached as `window.qm`.
  await page.evaluate(async () => {
    const [prefs, toast, frame, themes, appearance, trades, detail, review] = await Promise.all([import('/core/prefs.js'),
      import('/core/toast.js'), import('/frame/frame.js'), import('/frame/themes.js'), import('/dialogs/appearance.js'),
      import('/pages/trades/page.js'), import('/dialogs/trade-detail.js'), import('/dialogs/pnl-check.js')]);
    window.qm = { prefs: prefs.prefs, ...toast, ...frame, ...themes, ...appearance, ...trades, ...detail, ...review };
  });
  let suffix = '';
  const shoot = async (name, { toast = false } = {}) => {
    if (!toast) await page.evaluate(() => qm.hideActionToast());
    await page.screenshot({ path: `${SHOTS}${name}${suffix}.png` });
  };
  const openTrades = async (view = {}) => {
    await page.evaluate((v) => { qm.tradesPage.search = ''; qm.tradesPage.selected = new Set(); qm.prefs.tradesView = v; qm.openTradesPage({}); }, view);
    await page.waitForSelector('main[data-page="trades"] .trades-toolbar, main[data-page="trades"] .trades-empty');
  };

  for (const [mode, theme] of THEMES) {
    await page.evaluate((t) => qm.chooseTheme(t), theme);
    await openTrades();
    await shoot(`trades-empty-${mode}`);
  }

  const funded = await createAccount(server, 'Funded 50K');
  const odd = await createAccount(server, HOSTILE);
  const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account: funded, ...t } })).rowIndex;
  const ids = [];
  const symbols = ['ES', 'NQ', 'CL', 'GC', 'MES', 'EURUSD', 'AAPL', 'YM'];
  for (let i = 0; i < 16; i += 1) {
    const entry = 100 + i * 3;
    ids.push(await add({
      date: `2024-03-${String(4 + Math.floor(i / 3)).padStart(2, '0')}`, time: `${String(9 + (i % 5)).padStart(2, '0')}:${i % 2 ? '45' : '05'}`,
      symbol: symbols[i % symbols.length], side: i % 3 ? 'Long' : 'Short', entry, exit: entry + ((i * 7) % 11) - 4,
      qty: 1 + (i % 4), setup: ['Breakout', 'Pullback', '', 'Opening range'][i % 4], notes: i % 5 ? '' : 'Waited for the retest',
      account: i % 4 === 3 ? odd : funded,
    }));
  }
  ids.push(await add({ date: '2024-03-11', time: '10:30', symbol: HOSTILE, entry: 50, exit: 52, setup: HOSTILE, account: odd }));
  ids.push(await add({ date: '2024-03-11', time: '10:30', symbol: HOSTILE, entry: 50, exit: 52, setup: HOSTILE, account: odd }));
  ids.push(await add({ date: '2024-03-12', time: '11:15', symbol: 'MICROEMINIRUSSELL2000.CME.2024H', entry: 10, exit: 12, setup: LONG }));
  await invoke(server, 'edit_trade', { rowIndex: ids[15], data: { exit: null, netPnl: null } });
  await page.evaluate(async () => { await qm.refreshSnapshot(); });

  // A chart-like screenshot on one trade.
  await openTrades();
  await page.evaluate(async (id) => {
    await qm.openTradeDetail(id);
    const c = document.createElement('canvas');
    c.width = 1600;
    c.height = 900;
    const g = c.getContext('2d');
    g.fillStyle = '#0e1621';
    g.fillRect(0, 0, 1600, 900);
    let price = 450;
    for (let x = 20; x < 1580; x += 26) {
      const next = price + Math.sin(x / 90) * 18 + Math.cos(x / 37) * 9;
      g.fillStyle = next >= price ? '#2fbf71' : '#e5484d';
      g.fillRect(x, Math.min(price, next), 16, Math.max(4, Math.abs(next - price)));
      g.fillRect(x + 7, Math.min(price, next) - 14, 2, Math.abs(next - price) + 28);
      price = next;
    }
    const blob = await new Promise((resolve) => c.toBlob(resolve, 'image/png'));
    await qm.addScreenshots([new File([blob], 'ES breakout.png', { type: 'image/png' }), new File([blob], `${'<b>'}entry.png`, { type: 'image/png' })]);
    document.getElementById('trade-detail-dialog').close();
  }, ids[16]);

  for (const [size, width, height, scale] of SIZES) for (const [mode, theme] of THEMES) {
    suffix = size;
    await page.setViewportSize({ width, height });
    await page.evaluate(([t, z]) => { qm.chooseTheme(t); qm.prefs.scale = z; qm.applyScale(); }, [theme, scale]);
    await openTrades();
    await page.waitForFunction(() => !qm.tradesPage.summaryPending);
    await page.waitForTimeout(300);
    await shoot(`trades-gallery-${mode}`);
    await openTrades({ view: 'list', columns: ['side', 'strategy', 'account', 'journal', 'duration', 'shots'] });
    await page.waitForFunction(() => !qm.tradesPage.summaryPending);
    await shoot(`trades-list-${mode}`);
    await openTrades({ view: 'list', columns: ['side', 'strategy', 'account', 'entry', 'exit', 'qty', 'stop', 'target', 'r', 'fees', 'duration', 'journal', 'mistakes', 'shots'] });
    await page.waitForFunction(() => !qm.tradesPage.summaryPending);
    await shoot(`trades-list-many-${mode}`);
    await openTrades();
    await page.click('[data-trades-control="more-menu"]');
    await shoot(`trades-more-filters-${mode}`);
    await page.keyboard.press('Escape');
    await openTrades({ view: 'list', columns: ['side', 'strategy'] });
    await page.waitForFunction(() => !qm.tradesPage.summaryPending);
    await shoot(`trades-list-${mode}`);
    await openTrades({ view: 'list', group: true });
    await page.waitForFunction(() => !qm.tradesPage.summaryPending);
    await page.evaluate(() => window.scrollTo(0, 420));
    await shoot(`trades-grouped-${mode}`);
    await page.evaluate(() => window.scrollTo(0, 0));

    await openTrades({ search: '' });
    await page.evaluate(() => { qm.tradesPage.search = 'zzz'; qm.redrawTrades('search'); });
    await shoot(`trades-no-match-${mode}`);

    await openTrades();
    const boxes = page.locator('main .trade-card [data-select]');
    await boxes.nth(0).click();
    await boxes.nth(3).click({ modifiers: ['Shift'] });
    await page.evaluate(() => window.scrollTo(0, 300));
    await shoot(`trades-bulk-${mode}`);
    await page.click('.trades-bulk button:has-text("Export")');
    await page.waitForSelector('.trades-toast:not([hidden])');
    await shoot(`trades-bulk-toast-${mode}`, { toast: true });
    await page.click('.trades-bulk button:has-text("Delete")');
    await shoot(`trades-deleted-toast-${mode}`, { toast: true });
    await page.click('.trades-toast-action');
    await page.evaluate(() => window.scrollTo(0, 0));

    await page.evaluate((id) => qm.openTradeDetail(id), ids[16]);
    await page.waitForSelector('#trade-detail-dialog[open] .trade-shot img[src]');
    await shoot(`trade-detail-${mode}`);
    await page.click('.trade-edit');
    await shoot(`trade-detail-edit-${mode}`);
    await page.click('.trade-edit-cancel');
    await page.click('.trade-shot-view >> nth=0');
    await page.waitForSelector('#shot-viewer[open] img[src]');
    await shoot(`trade-screenshot-viewer-${mode}`);
    await page.click('.shot-close');
    await page.click('.trade-detail-close');

    await page.evaluate(() => qm.openPnlReview());
    await page.waitForSelector('#pnl-review-dialog[open]');
    await shoot(`pnl-check-${mode}`);
    await page.click('#pnl-review-dialog .pnl-review-close');
  }
  suffix = '';
  console.log(`shots in ${SHOTS}; injected: ${await page.evaluate(() => window.__pwned)}`);
} finally {
  await browser.close();
  await server.stop();
}
