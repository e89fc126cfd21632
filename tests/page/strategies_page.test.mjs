// The Strategies tab and the strategy builder in Chromium over the real binary, on trades imported with
// Setup, Plan Followed, Mistakes and Confluences columns: the list and its groups, the range and
// confluence-filter caches (counted `dashboard` calls), creating, renaming and deleting, typed text
// that must not be lost, stored colours that are not colours, and outside text kept as text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { CHROMIUM_ARGS, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=window.__pwned=1>';
const LONG = 'Opening range breakout with a retest of the overnight high '.repeat(2).trim().slice(0, 80);

// Trades as an import file: the journal answers travel in their own columns.
function tradesCsv(rows) {
  const head = 'Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L,Setup,Plan Followed,Mistakes,Confluences';
  const cell = (v) => (/[",]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);
  return [head, ...rows.map((r) => [r.at, r.at, r.symbol || 'ES', r.side || 'Long', 1, 100, 100, r.pnl, r.setup || '', r.plan || '', r.mistakes || '',
    JSON.stringify(r.confluences || [])].map((v) => cell(String(v))).join(','))].join('\n');
}

async function importTrades(server, rows) {
  const preview = await invoke(server, 'import_preview', { csvText: tradesCsv(rows), timezone: 'UTC', skipCommissions: true });
  await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
}

async function launch() {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1.25, reducedMotion: 'reduce' });
  return { browser, context };
}

// The page on the Strategies tab, with its commands recorded and its modules reachable as window.qm.
async function openStrategies(server, context) {
  const page = await context.newPage();
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.origin !== server.origin) sent.push(['outside', r.url()]);
    const m = /\/ipc\/([a-z_]+)$/.exec(url.pathname);
    if (m) sent.push([m[1], JSON.parse(r.postData() || '{}')]);
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, frame, sp, themes] = await Promise.all([import('/core/prefs.js'), import('/frame/frame.js'), import('/pages/strategies/page.js'),
      import('/frame/themes.js')]);
    window.qm = { prefs: prefs.prefs, savePrefs: prefs.savePrefs, switchTab: frame.switchTab, applyTheme: themes.applyTheme, ...sp };
    qm.prefs.strategyPage = {};
    qm.switchTab('strategies');
  });
  await page.waitForSelector('main[data-page="strategies"] .sp-head');
  return { page, errors, sent };
}

const dashboardCalls = (sent) => sent.filter(([name]) => name === 'dashboard').length;
const listNames = (page) => page.locator('.sp-list .sp-row-name').evaluateAll((els) => els.map((e) => e.firstChild.textContent.trim()));

async function shoot(page, name) {
  for (const [theme, preset] of [['dark', 'midnight'], ['light', 'daylight']]) {
    await page.evaluate((p) => { qm.prefs.preset = p; qm.applyTheme(); }, preset);
    await page.waitForTimeout(150);
    await page.screenshot({ path: join(SHOTS, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => { qm.prefs.preset = 'midnight'; qm.applyTheme(); });
}

describe('the Strategies tab', () => {
  let server;
  let chromium;
  before(async () => {
    server = await startServer({ keep: true });
    chromium = await launch();
    await createAccount(server, 'Funded 50K');
    await invoke(server, 'save_strategy', { name: 'Breakout', description: 'Kept as it is', confluences: ['Level', 'Volume'], color: '#0a84ff',
      originalName: null, examples: [] });
    await invoke(server, 'save_strategy', { name: HOSTILE, description: '', confluences: [HOSTILE], color: '#ff453a', originalName: null, examples: [] });
    await invoke(server, 'save_strategy', { name: 'Idle', description: '', confluences: [], color: '', originalName: null, examples: [] });
    await importTrades(server, [
      { at: '2024-03-04 09:30', pnl: 200, setup: 'Breakout', plan: 'yes', confluences: ['Level', 'Volume'] },
      { at: '2024-03-05 10:30', pnl: -100, setup: 'Breakout', plan: 'no', mistakes: 'Chased entry', confluences: ['Level'] },
      { at: '2024-03-06 10:30', pnl: 150, setup: 'Breakout', plan: 'yes', confluences: ['Level', 'Volume'] },
      { at: '2024-03-07 11:30', pnl: -80, setup: 'Fade', symbol: 'NQ', side: 'Short', plan: 'partly' },
      { at: '2024-03-08 11:30', pnl: -40, setup: 'Fade', symbol: 'NQ' },
      { at: '2024-03-08 12:30', pnl: 30, setup: HOSTILE, symbol: HOSTILE, plan: 'yes', confluences: [HOSTILE] },
      { at: '2024-03-11 09:00', pnl: -20 },
    ]);
  });
  after(async () => {
    await chromium.browser.close();
    server.keep = false;
    await server.stop();
  });

  test('groups, sorts and the selection with its fallbacks', async () => {
    const { page, errors } = await openStrategies(server, chromium.context);
    const cases = [
      { sort: 'net', want: ['Breakout', HOSTILE, 'Idle', 'Fade', 'Untagged'] },
      { sort: 'trades', want: ['Breakout', HOSTILE, 'Idle', 'Fade', 'Untagged'] },
      { sort: 'recent', want: [HOSTILE, 'Breakout', 'Idle', 'Fade', 'Untagged'], why: 'a strategy without trades comes last' },
      { sort: 'name', want: [HOSTILE, 'Breakout', 'Idle', 'Fade', 'Untagged'] },
      { sort: 'bogus', want: ['Breakout', HOSTILE, 'Idle', 'Fade', 'Untagged'], why: 'an unknown sort falls back to net' },
    ];
    for (const c of cases) {
      await page.evaluate((sort) => { qm.prefs.strategyPage.sort = sort; qm.renderStrategiesPage(); }, c.sort);
      assert.deepEqual(await listNames(page), c.want, `${c.sort} ${c.why || ''}`);
    }
    assert.deepEqual(await page.locator('.sp-group-title').allTextContents(), ['Strategies', 'Tags without a strategy']);
    assert.equal(await page.locator('.sp-row', { hasText: 'Fade' }).locator('.sp-pill').textContent(), 'Not defined');
    assert.match(await page.locator('.sp-tagged').textContent(), /^86% of 7 trades tagged with a strategy$/);
    // A selection naming a deleted strategy falls back to the first defined row.
    await page.evaluate(() => { qm.prefs.strategyPage.selected = 'Gone'; qm.prefs.strategyPage.compare = 'x'; qm.renderStrategiesPage(); });
    assert.equal(await page.locator('#sp-detail-title').textContent(), 'Breakout');
    assert.equal(await page.evaluate(() => qm.prefs.strategyPage.selected), 'Breakout');
    assert.deepEqual(await page.evaluate(() => qm.prefs.strategyPage.compare), []);
    await page.locator('.sp-row', { hasText: 'Fade' }).click();
    assert.match(await page.locator('.sp-notice').textContent(), /^“Fade” is on 2 trades but isn't a defined strategy\./);
    await page.locator('.sp-row', { hasText: 'Untagged' }).click();
    assert.match(await page.locator('.sp-notice').textContent(), /^1 trade in this range have no strategy\./);
    await page.locator('.sp-row', { hasText: 'Idle' }).click();
    assert.match(await page.locator('.sp-no-trades').textContent(), /^No trades tagged Idle yet\./);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the detail, its chips and the range: each new key loads once, going back costs nothing', async () => {
    const { page, errors, sent } = await openStrategies(server, chromium.context);
    await page.locator('.sp-row', { hasText: 'Breakout' }).click();
    assert.deepEqual(await page.locator('.sp-figure b').allTextContents(), ['+$250', '67%', '3.50', '+$83']);
    assert.match(await page.locator('.sp-small').textContent(), /Small sample: 3 trades/);
    await shoot(page, 'strategies-detail');
    // The P&L line steps through its points with the arrow keys, showing each one's tooltip.
    await page.locator('.sp-chart-pnl canvas').focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await page.evaluate(() => Chart.getChart(document.querySelector('.sp-chart-pnl canvas')).tooltip.getActiveElements().map((e) => e.index)), [1]);
    const before = dashboardCalls(sent);
    await page.locator('.sp-chip', { hasText: 'Volume' }).click();
    await page.locator('.sp-chip', { hasText: 'Level' }).click();
    await page.waitForSelector('.sp-legend-item.is-filter');
    const filterCalls = sent.filter(([name, args]) => name === 'dashboard' && args.filter && args.filter.confluenceView);
    assert.deepEqual(filterCalls.map(([, a]) => a.filter.confluenceView), [
      { strategy: 'Breakout', confluences: ['Volume'] }, { strategy: 'Breakout', confluences: ['Level', 'Volume'] }]);
    assert.match(await page.locator('.sp-legend-item.is-filter').textContent(), /^Only Level \+ Volume · 2 trades · \+\$350$/);
    // From the keyboard the pressed chip keeps the focus, also through the drawing once its filter is in.
    const filterLine = (text) => page.waitForFunction((t) => document.querySelector('.sp-legend-item.is-filter')?.textContent.startsWith(t), text);
    await page.locator('.sp-chip', { hasText: 'Volume' }).focus();
    for (const [key, line] of [['Enter', 'Only Level ·'], ['Space', 'Only Level + Volume ·']]) {
      await page.keyboard.press(key);
      await filterLine(line);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.name), 'Volume', `${key}: after the filter's drawing`);
    }
    // Another row shows unfiltered; coming back shows the filter again without a new call.
    await page.locator('.sp-row', { hasText: 'Fade' }).click();
    await page.locator('.sp-row', { hasText: 'Breakout' }).click();
    await page.waitForSelector('.sp-legend-item.is-filter');
    assert.equal(dashboardCalls(sent), before + 4);
    // A picked confluence the entry model no longer lists does not filter.
    await page.evaluate(() => { qm.prefs.strategyPage.confluence = { key: 'Breakout', names: ['Gone'] }; qm.renderStrategiesPage(); });
    assert.equal(await page.locator('.sp-legend-item.is-filter').count(), 0);
    await page.evaluate(() => { qm.prefs.strategyPage.confluence = null; qm.renderStrategiesPage(); });

    const ranges = dashboardCalls(sent);
    await page.locator('.sp-ranges [data-range="3m"]').click();
    await page.waitForFunction(() => !document.querySelector('.sp-layout.is-updating') && document.querySelector('.sp-ranges [data-range="3m"].selected'));
    await page.locator('.sp-ranges [data-range="all"]').click();
    await page.locator('.sp-ranges [data-range="3m"]').click();
    await page.waitForFunction(() => document.querySelector('.sp-ranges [data-range="3m"][aria-pressed="true"]') && !document.querySelector('.sp-loading'));
    const rangeCalls = sent.slice(0).filter(([n, a]) => n === 'dashboard' && a.filter && !a.filter.confluenceView);
    assert.equal(dashboardCalls(sent) - ranges, 1, 'one load for 3 months, none for going back and forth');
    assert.deepEqual(rangeCalls.at(-1)[1].filter, { range: '3m', start: null, end: null, strategies: [] });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.range), '3m');
    // A click that leaves the focus where it was, as some web views do: the pressed button has it
    // while the figures load and again once they are drawn.
    await page.evaluate(() => { document.activeElement.blur(); document.querySelector('.sp-ranges [data-range="month"]').click(); });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.range), 'month', 'at once');
    await page.waitForFunction(() => !document.querySelector('.sp-layout.is-updating') && document.querySelector('.sp-ranges [data-range="month"].selected'));
    assert.equal(await page.evaluate(() => document.activeElement.dataset.range), 'month', 'after the load');
    await page.locator('.sp-ranges [data-range="all"]').click();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a refused range load and a refused filter say why; Show all time recovers', async () => {
    const { page, errors } = await openStrategies(server, chromium.context);
    await page.route('**/ipc/dashboard', (route) => {
      const args = JSON.parse(route.request().postData() || '{}');
      if (args.filter && (args.filter.range === 'week' || args.filter.confluenceView)) return route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' });
      return route.continue();
    });
    await page.locator('.sp-row', { hasText: 'Breakout' }).click();
    await page.locator('.sp-chip', { hasText: 'Level' }).click();
    await page.waitForSelector('.sp-chart-status.is-error');
    assert.equal(await page.locator('.sp-chart-status').textContent(), 'The filter could not be applied: Database is busy');
    assert.deepEqual(await page.locator('.sp-figure b').allTextContents(), ['+$250', '67%', '3.50', '+$83'], 'the rest shows the whole row');
    await page.evaluate(() => { qm.prefs.strategyPage.confluence = null; qm.renderStrategiesPage(); });
    await page.locator('.sp-ranges [data-range="week"]').click();
    await page.waitForSelector('.sp-error');
    assert.equal(await page.locator('.sp-error p').textContent(), 'This range could not be loaded: Database is busy');
    assert.equal(await page.evaluate(() => qm.prefs.strategyPage.range), 'week', 'the range stays until changed');
    await page.locator('.sp-error button', { hasText: 'Show all time' }).click();
    assert.equal(await page.locator('#sp-detail-title').textContent(), 'Breakout');
    // A tag without a strategy opens the builder with its name filled in.
    await page.locator('.sp-row', { hasText: 'Fade' }).click();
    await page.locator('[data-action="sp-define"]').click();
    assert.equal(await page.locator('.sb-name').inputValue(), 'Fade');
    assert.equal(await page.locator('.sb-eyebrow').textContent(), 'NEW STRATEGY');
    await page.locator('.sb-close').click();
    await page.unroute('**/ipc/dashboard');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the compare view ticks rows and highlights the best of each figure', async () => {
    const { page, errors } = await openStrategies(server, chromium.context);
    await page.locator('[data-action="sp-compare-toggle"]').click();
    assert.equal(await page.locator('[data-action="sp-compare-toggle"]').textContent(), 'Done');
    assert.match(await page.locator('.sp-compare-status').textContent(), /^Choose up to 4 strategies to compare · 2 chosen$/);
    // It starts from the selected row and the most traded other one.
    assert.deepEqual(await page.locator('.sp-compare-table thead th').allTextContents(), ['', 'Breakout', 'Fade']);
    await page.locator('.sp-row', { hasText: HOSTILE }).locator('input').check();
    assert.deepEqual(await page.locator('.sp-compare-table thead th').allTextContents(), ['', 'Breakout', 'Fade', HOSTILE]);
    const best = await page.locator('.sp-compare-table tbody tr').evaluateAll((rows) => rows.map((r) =>
      [r.cells[0].textContent, [...r.cells].slice(1).map((c) => c.classList.contains('is-best'))]));
    const byLabel = Object.fromEntries(best);
    assert.deepEqual(byLabel['Profit factor'], [false, false, true], 'no losses wins the profit factor');
    assert.deepEqual(byLabel['Average loss'], [false, true, false], 'the smallest loss is the best');
    assert.deepEqual(byLabel.Trades, [false, false, false]);
    assert.equal(await page.locator('.sp-row', { hasText: 'Idle' }).locator('input').isDisabled(), true);
    await shoot(page, 'strategies-compare');
    await page.locator('[data-action="sp-compare-toggle"]').click();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a new strategy: Enter moves on, a dragged condition, typed text kept, and a name clash the page misses is refused', async () => {
    const { page, errors, sent } = await openStrategies(server, chromium.context);
    await page.locator('[data-action="sp-new"]').first().click();
    await page.waitForSelector('dialog.sb-dialog .sb-name');
    await shoot(page, 'builder-name');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.sb-error').textContent(), 'Give the strategy a name to continue.');
    await page.locator('.sb-name').fill('  breakout ');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.sb-error').textContent(), 'A strategy called “Breakout” already exists.');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'sb-name');
    await page.locator('.sb-name').fill('Reversal');
    await page.locator('.sb-swatch').nth(2).focus();
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.locator('.sb-swatch[aria-checked="true"]').getAttribute('data-color'), '#8e8e93', 'the arrows wrap');
    await page.locator('.sb-name').press('Enter');
    assert.equal(await page.locator('.sb-suggestions .sb-chip').first().textContent(), '＋ Liquidity sweep');
    assert.equal(await page.locator('.sb-suggestions .sb-chip', { hasText: 'Liquidity sweep' }).count(), 1);
    const input = page.locator('.sb-condition-input');
    for (const text of ['Sweep of the high', 'Divergence', ' divergence ', '']) {
      await input.fill(text);
      if (text) await input.press('Enter');
    }
    assert.deepEqual(await page.locator('.sb-cond-text').allTextContents(), ['Sweep of the high', 'Divergence']);
    await page.locator('.sb-condition').nth(1).dragTo(page.locator('.sb-condition').nth(0));
    assert.deepEqual(await page.locator('.sb-cond-text').allTextContents(), ['Divergence', 'Sweep of the high']);
    await shoot(page, 'builder-model');
    // Typed but not added: "Add strategy" adds it first.
    await input.fill('  Change of structure  ');
    await page.locator('[data-sb="save"]').click();
    await page.waitForSelector('.sb-finale');
    await shoot(page, 'builder-finale');
    const saved = sent.filter(([n]) => n === 'save_strategy').map(([, a]) => a);
    assert.deepEqual(saved, [{ name: 'Reversal', description: '', confluences: ['Divergence', 'Sweep of the high', 'Change of structure'], color: '#8e8e93',
      originalName: null, examples: [] }]);
    await page.locator('[data-sb="done"]').click();
    assert.equal(await page.locator('#sp-detail-title').textContent(), 'Reversal');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Reversal');

    // A name the page's trim keeps apart (U+0085) but the native lookup reads as Breakout: refused, builder open.
    await page.locator('[data-action="sp-new"]').first().click();
    await page.locator('.sb-name').fill('Breakout\u0085');
    await page.locator('.sb-name').press('Enter');
    await page.locator('[data-sb="save"]').click();
    await page.waitForSelector('.app-message-dialog');
    assert.match(await page.locator('.app-message-dialog p').textContent(), /^A strategy called "Breakout" already exists$/);
    await page.locator('.app-message-dialog [data-ok]').click();
    assert.equal(await page.locator('dialog.sb-dialog').count(), 1);
    assert.equal(await page.locator('[data-sb="save"]').isDisabled(), false);
    const stored = await invoke(server, 'read_strategies');
    assert.equal(stored.find((s) => s.name === 'Breakout').description, 'Kept as it is');

    // Closed with changes: restored on the next opening; Start over empties it.
    await page.locator('.sb-close').click();
    await page.locator('[data-action="sp-new"]').first().click();
    assert.match(await page.locator('.sb-restored').textContent(), /^Picked up where you left off\./);
    assert.equal(await page.locator('[data-sb="save"]').textContent(), 'Add without conditions');
    await page.locator('[data-sb="over"]').click();
    assert.equal(await page.locator('.sb-name').inputValue(), '');
    await page.locator('.sb-close').click();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('typed conditions survive Next, Review and a step dot', async () => {
    const { page, errors, sent } = await openStrategies(server, chromium.context);
    const cases = [
      { how: 'review button', act: () => page.locator('[data-sb="next"]').click() },
      { how: 'step dot', act: () => page.locator('.sb-dot[data-step="name"]').click() },
      { how: 'Ctrl+Enter', act: () => page.locator('.sb-condition-input').press('Control+Enter') },
    ];
    for (const [i, c] of cases.entries()) {
      await page.evaluate(() => qm.openStrategyModal('Idle'));
      await page.locator('[data-sb="goto"][data-step="model"]').click();
      await page.locator('.sb-condition-input').fill(`Typed ${i}`);
      await c.act();
      if (!(await page.locator('.sb-review').count())) await page.locator('.sb-dot[data-step="review"]').click();
      assert.match(await page.locator('.sb-review').textContent(), new RegExp(`Typed ${i}`), c.how);
      await page.locator('[data-sb="save"]').click();
      await page.waitForFunction(() => !document.querySelector('dialog.sb-dialog'));
    }
    const saves = sent.filter(([n]) => n === 'save_strategy').map(([, a]) => a.confluences);
    assert.deepEqual(saves, [['Typed 0'], ['Typed 0', 'Typed 1'], ['Typed 0', 'Typed 1', 'Typed 2']]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a rename retags the trades; a delete moves the row under Tags without a strategy', async () => {
    const { page, errors, sent } = await openStrategies(server, chromium.context);
    await page.locator('.sp-row', { hasText: 'Breakout' }).click();
    await page.locator('[data-action="sp-edit"]').click();
    await page.locator('[data-sb="goto"][data-step="name"]').click();
    await page.locator('.sb-name').fill('Breakout v2');
    assert.equal(await page.locator('.sb-hint').textContent(), 'Renaming updates the tag on 3 trades');
    assert.equal(await page.locator('#sb-title').textContent(), 'Breakout v2');
    await page.locator('.sb-name').press('Enter');
    await page.locator('[data-sb="save"]').click();
    await page.waitForFunction(() => !document.querySelector('dialog.sb-dialog'));
    const save = sent.filter(([n]) => n === 'save_strategy').at(-1)[1];
    assert.deepEqual(save, { name: 'Breakout v2', description: 'Kept as it is', confluences: ['Level', 'Volume'], color: '#0a84ff', originalName: 'Breakout', examples: [] });
    const trades = await invoke(server, 'read_trades', {});
    assert.equal((trades.trades || trades).filter((t) => t.setup === 'Breakout v2').length, 3);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Breakout v2');

    const changed = page.evaluate(() => new Promise((resolve) => document.addEventListener('qm-strategies-changed', () => resolve(true), { once: true })));
    await page.locator('.sp-menu summary').click();
    await page.locator('[data-action="sp-delete"]').click();
    assert.match(await page.locator('.sp-delete-dialog p').textContent(), /Its 3 trades keep the “Breakout v2” tag/);
    assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-cancel')), true);
    await shoot(page, 'strategies-delete');
    await page.locator('.sp-delete-dialog [data-ok]').click();
    assert.equal(await changed, true);
    await page.waitForFunction(() => !document.querySelector('.sp-delete-dialog'));
    const tags = await page.locator('.sp-group', { hasText: 'Tags without a strategy' }).locator('.sp-row-name').allTextContents();
    assert.ok(tags.some((t) => t.startsWith('Breakout v2')), tags.join());
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('outside text stays text on every surface', async () => {
    const { page, errors } = await openStrategies(server, chromium.context);
    await page.evaluate((name) => { qm.prefs.strategyPage.selected = name; qm.renderStrategiesPage(); }, HOSTILE);
    assert.equal(await page.locator('#sp-detail-title').textContent(), HOSTILE);
    assert.equal(await page.locator('.sp-chip').first().textContent(), HOSTILE + ' 100%');
    // Found again by its name after the filter's drawing, however the name reads.
    await page.locator('.sp-chip').first().focus();
    await page.keyboard.press('Enter');
    await page.waitForSelector('.sp-legend-item.is-filter');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.name), HOSTILE);
    await page.keyboard.press('Enter');
    await page.locator('[data-action="sp-compare-toggle"]').click();
    await page.locator('[data-action="sp-compare-toggle"]').click();
    await page.locator('[data-action="sp-edit"]').click();
    assert.equal(await page.locator('#sb-title').textContent(), HOSTILE);
    await page.locator('[data-sb="goto"][data-step="model"]').click();
    await page.locator('.sb-close').click();
    await page.locator('.sp-menu summary').click();
    await page.locator('[data-action="sp-delete"]').click();
    assert.match(await page.locator('#sp-delete-title').textContent(), /^Delete “<img/);
    await page.locator('.sp-delete-dialog [data-cancel]').click();
    await page.evaluate((name) => {
      qm.prefs.strategyPage.comparing = true;
      qm.prefs.strategyPage.compare = [name, 'Reversal', 'Fade'];
      qm.renderStrategiesPage();
    }, HOSTILE);
    await page.evaluate(() => { qm.prefs.strategyPage.comparing = false; qm.renderStrategiesPage(); });
    const state = await page.evaluate(() => ({ pwned: window.__pwned, imgs: document.querySelectorAll('main img:not(.qm-mark):not(.qm-brand-name), dialog img').length }));
    assert.deepEqual(state, { pwned: undefined, imgs: 0 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a stored colour that is not a colour draws the accent, sends nothing and is replaced when edited', async () => {
    await server.stop();
    const hostileColor = '"><img src=x onerror=window.__pwned=1>;background:url(http://127.0.0.2/x)';
    execFileSync('sqlite3', [join(server.dataFolder, 'quillmark.sqlite3'), `UPDATE strategies SET color='${hostileColor.replace(/'/g, "''")}' WHERE name='Reversal'`]);
    server = await startServer({ root: server.root, port: server.port, keep: true });
    const { page, errors, sent } = await openStrategies(server, chromium.context);
    await page.evaluate(() => { qm.prefs.strategyPage.selected = 'Reversal'; qm.renderStrategiesPage(); });
    await page.waitForTimeout(200);
    const swatch = await page.locator('.sp-row', { hasText: 'Reversal' }).locator('.sp-swatch').evaluate((el) => {
      const probe = document.createElement('span');
      probe.style.background = 'var(--accent)';
      document.body.append(probe);
      const accent = getComputedStyle(probe).backgroundColor;
      probe.remove();
      return { color: getComputedStyle(el).backgroundColor, own: el.style.getPropertyValue('--sw'), accent };
    });
    assert.equal(swatch.color, swatch.accent, 'the accent swatch');
    assert.equal(swatch.own, '');
    assert.deepEqual(sent.filter(([n]) => n === 'outside'), []);
    await page.locator('[data-action="sp-edit"]').click();
    await page.locator('[data-sb="save"]').click();
    await page.waitForFunction(() => !document.querySelector('dialog.sb-dialog'));
    const save = sent.filter(([n]) => n === 'save_strategy').at(-1)[1];
    assert.match(save.color, /^#[0-9a-f]{6}$/);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('with only untagged trades the first-run panel shows', async () => {
    const fresh = await startServer();
    try {
      await importTrades(fresh, [{ at: '2024-03-04 09:30', pnl: 10 }]);
      const { page, errors } = await openStrategies(fresh, chromium.context);
      await page.setViewportSize({ width: 800, height: 600 });
      assert.equal(await page.locator('.sp-first-run h2').textContent(), 'Define the setups you trade');
      await shoot(page, 'strategies-first-run');
      await page.locator('.sp-first-run [data-action="sp-new"]').click();
      assert.equal(await page.locator('.sb-eyebrow').textContent(), 'NEW STRATEGY');
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      await fresh.stop();
    }
  });
});

describe('right-to-left marks in names', () => {
  test('a name holding a right-to-left override reverses only itself, never the figures beside it', async () => {
    const server = await startServer();
    const chromium = await launch();
    try {
      const name = '\u202E+1,000 loss';
      await invoke(server, 'save_strategy', { name, description: '', confluences: [name], color: '#0a84ff', originalName: null, examples: [] });
      await importTrades(server, [{ at: '2024-03-04 09:30', pnl: 200, setup: name, plan: 'yes', confluences: [name] }]);
      const { page, errors } = await openStrategies(server, chromium.context);
      await page.evaluate((selected) => { qm.prefs.strategyPage.selected = selected; qm.renderStrategiesPage(); }, name);
      const figure = page.locator('.sp-chip small', { hasText: '100%' });
      await figure.waitFor();
      // Where each character of "100%" is drawn, left to right on the screen.
      const lefts = await figure.evaluate((small) => {
        const text = /** @type {Text} */ (small.firstChild);
        return [...text.data].map((_, i) => {
          const range = document.createRange();
          range.setStart(text, i);
          range.setEnd(text, i + 1);
          return range.getBoundingClientRect().left;
        });
      });
      assert.equal(await figure.textContent(), '100%');
      assert.deepEqual(lefts, [...lefts].sort((a, b) => a - b), `"100%" is drawn in its own order: ${lefts}`);
      assert.deepEqual(errors, []);
      await shoot(page, 'strategies-right-to-left-name');
      await page.close();
    } finally {
      await chromium.browser.close();
      await server.stop();
    }
  });
});

describe('the focus through the drawings a load makes', () => {
  let server;
  let chromium;
  before(async () => {
    server = await startServer();
    chromium = await launch();
    await invoke(server, 'save_strategy', { name: 'Breakout', description: '', confluences: ['Level', 'Volume'], color: '#0a84ff', originalName: null, examples: [] });
    // Trades of today, so every range holds them and a picked chip loads its filter in each range.
    const now = new Date();
    const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
    const csvText = tradesCsv([
      { at: `${today} 09:30`, pnl: 200, setup: 'Breakout', plan: 'yes', confluences: ['Level'] },
      { at: `${today} 10:30`, pnl: -50, setup: 'Breakout', plan: 'no', confluences: ['Level', 'Volume'] },
      { at: '2024-03-04 09:30', pnl: 80, setup: 'Breakout', plan: 'yes', confluences: ['Level'] },
    ]);
    const preview = await invoke(server, 'import_preview', { csvText, timezone: Intl.DateTimeFormat().resolvedOptions().timeZone, skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(async () => {
    await chromium.browser.close();
    await server.stop();
  });

  // Runs `act` and waits for the drawing once the filter's figures are in: a filtered legend drawn after
  // `act` began (the drawing before it, with the filter still loading, has none) and nothing dimmed.
  async function untilFiltered(page, act) {
    await page.evaluate(() => { const legend = document.querySelector('.sp-legend-item.is-filter'); if (legend) legend.dataset.earlier = '1'; });
    await act();
    await page.waitForFunction(() => {
      const legend = document.querySelector('.sp-legend-item.is-filter');
      return legend && !legend.dataset.earlier && !document.querySelector('.sp-layout.is-updating');
    });
  }

  const focused = (page) => page.evaluate(() => {
    const el = document.activeElement;
    return el === document.body ? 'the page body' : el.dataset.range || el.dataset.name || el.getAttribute('aria-label') || el.textContent.trim();
  });
  const filterRanges = (sent) => sent.filter(([n, a]) => n === 'dashboard' && a.filter && a.filter.confluenceView).map(([, a]) => a.filter.range);

  test('a range pressed with a chip picked keeps the focus through its own drawing and the filter\'s', async () => {
    const { page, errors, sent } = await openStrategies(server, chromium.context);
    await untilFiltered(page, () => page.locator('.sp-chip', { hasText: 'Level' }).click());
    // Each range from the keyboard: the ones not held load, then draw, then load the filter and draw
    // again; "All time" draws at once and then loads the filter.
    for (const range of ['month', '3m', 'week', 'all']) {
      const before = filterRanges(sent).length;
      await page.locator(`.sp-ranges [data-range="${range}"]`).focus();
      await untilFiltered(page, () => page.keyboard.press('Enter'));
      assert.deepEqual(filterRanges(sent).slice(before), [range], `${range}: one filter load, for the new range`);
      assert.match(await page.locator('.sp-legend-item.is-filter').textContent(), /^Only Level · /);
      assert.equal(await focused(page), range, `${range}: after both drawings`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a control focused while a load is out keeps the focus when its figures are drawn', async () => {
    const { page, errors } = await openStrategies(server, chromium.context);
    await untilFiltered(page, () => page.locator('.sp-chip', { hasText: 'Level' }).click());
    // The next dashboard reply waits until the control has the focus.
    async function heldWhile(press, control) {
      let release;
      const gate = new Promise((resolve) => { release = resolve; });
      let arrived;
      const asked = new Promise((resolve) => { arrived = resolve; });
      await page.route('**/ipc/dashboard', async (route) => { arrived(); await gate; await route.continue(); }, { times: 1 });
      await untilFiltered(page, async () => {
        await press();
        await asked;
        await page.locator(control).focus();
        release();
      });
    }
    const controls = [
      ['.sp-sort select', 'Sort strategies'],
      ['[data-action="sp-compare-toggle"]', 'Compare'],
      ['.sp-tab[data-breakdown="weekdays"]', 'Weekday'],
      ['.sp-menu > summary', 'More actions'],
    ];
    let range = 'all';
    for (const [control, name] of controls) {
      // A range load, then the filter's load it starts.
      range = range === 'month' ? '3m' : 'month';
      await page.locator(`.sp-ranges [data-range="${range}"]`).focus();
      await heldWhile(() => page.keyboard.press('Enter'), control);
      assert.equal(await focused(page), name, `${name} through a range load`);
      // A filter load alone: "Volume" picked, then dropped again.
      for (const line of [/^Only Level \+ Volume · /, /^Only Level · /]) {
        await page.locator('.sp-chip', { hasText: 'Volume' }).focus();
        await heldWhile(() => page.keyboard.press('Enter'), control);
        assert.match(await page.locator('.sp-legend-item.is-filter').textContent(), line);
        assert.equal(await focused(page), name, `${name} through a filter load`);
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// Names of a prop trader's journal, in the list at 1400×900 and 1920×1080 and in the compare view, where
// the rows are the tick boxes: each name shows whole on at most two lines or carries its whole text as
// title, and the "Not defined" pill of a tag stands whole beside (or under) the name, inside its row.
describe('the Strategies list with long names', () => {
  const LONG_NAMES = ['Opening range breakout with volume confirmation', 'Mean reversion to prior day value area'];
  const LONG_TAG = 'Gap fill fade on overnight inventory';
  let server;
  let chromium;
  before(async () => {
    server = await startServer();
    chromium = await launch();
    await createAccount(server, 'Prop 150K');
    for (const name of LONG_NAMES) {
      await invoke(server, 'save_strategy', { name, description: '', confluences: [], color: '', originalName: null, examples: [] });
    }
    await importTrades(server, [
      { at: '2024-03-04 09:30', pnl: 124880.15, setup: LONG_NAMES[0] },
      { at: '2024-03-05 10:30', pnl: -103422.67, setup: LONG_NAMES[0] },
      { at: '2024-03-06 10:30', pnl: 63120, setup: LONG_NAMES[1] },
      { at: '2024-03-07 11:30', pnl: -24517.83, setup: LONG_TAG },
      { at: '2024-03-08 11:30', pnl: 12630.4, setup: LONG_TAG },
      { at: '2024-03-08 12:30', pnl: -842.1, setup: 'Fade' },
    ]);
  });
  after(async () => {
    await chromium.browser.close();
    await server.stop();
  });

  test('names wrap or carry their title; the pill keeps its room beside the name', async () => {
    const { page, errors } = await openStrategies(server, chromium.context);
    const read = () => page.locator('.sp-list .sp-row').evaluateAll((rows) => rows.map((row) => {
      const name = row.querySelector('.sp-row-name');
      const pill = row.querySelector('.sp-pill');
      const box = (e) => e.getBoundingClientRect();
      const list = box(row.closest('.sp-list'));
      const lines = Math.round(box(name).height / parseFloat(getComputedStyle(name).lineHeight));
      return { text: name.textContent, title: name.title, lines, whole: name.scrollHeight <= name.clientHeight + 1 && name.scrollWidth <= name.clientWidth + 1,
        pill: pill && { text: pill.textContent, clear: box(pill).left >= box(name).right - 0.5 || box(pill).top >= box(name).bottom - 0.5, inRow: box(pill).right <= box(row).right + 0.5 && box(pill).left >= box(row).left - 0.5,
          whole: pill.scrollWidth <= pill.clientWidth + 1 },
        inList: box(row).right <= list.right + 0.5 && box(row.querySelector('.sp-row-side')).right <= list.right + 0.5 };
    }));
    for (const [width, height] of [[1400, 900], [1920, 1080]]) {
      await page.setViewportSize({ width, height });
      for (const view of ['list', 'compare']) {
        await page.evaluate((comparing) => { qm.prefs.strategyPage.comparing = comparing; qm.renderStrategiesPage(); }, view === 'compare');
        await page.locator(view === 'compare' ? '.sp-list .sp-row input' : '.sp-list button.sp-row').first().waitFor();
        const rows = await read();
        const where = `${width}×${height}, ${view}`;
        assert.deepEqual(rows.map((r) => r.text).sort(), [...LONG_NAMES, LONG_TAG, 'Fade'].sort(), where);
        for (const r of rows) {
          assert.ok(r.lines <= 2, `${where}: "${r.text}" takes ${r.lines} lines`);
          assert.ok(r.whole || r.title === r.text, `${where}: "${r.text}" is cut without its title`);
          assert.ok(r.inList, `${where}: "${r.text}" runs past the list`);
        }
        for (const text of [LONG_TAG, 'Fade']) {
          const { pill } = rows.find((r) => r.text === text);
          assert.deepEqual(pill, { text: 'Not defined', clear: true, inRow: true, whole: true }, `${where}: the pill of "${text}"`);
        }
        assert.equal(rows.find((r) => r.text === LONG_NAMES[0]).pill, null, `${where}: a defined strategy has no pill`);
        if (width === 1400) await shoot(page, `strategies-long-names-${view}`);
      }
    }
    await page.evaluate(() => { qm.prefs.strategyPage.comparing = false; qm.renderStrategiesPage(); });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a strategy that lost eight cents', () => {
  let server;
  let chromium;
  before(async () => {
    server = await startServer();
    chromium = await launch();
    await createAccount(server, 'Main');
    await invoke(server, 'save_strategy', { name: 'Scalp', description: '', confluences: [], color: '', originalName: null, examples: [] });
    await importTrades(server, [{ at: '2024-03-04 09:30', pnl: -0.08, setup: 'Scalp' }]);
  });
  after(async () => {
    await chromium.browser.close();
    await server.stop();
  });

  test('reads its cents in the list and the detail, never "$0"', async () => {
    const { page, errors } = await openStrategies(server, chromium.context);
    await page.locator('.sp-list .sp-row').first().waitFor();
    const row = await page.locator('.sp-list .sp-row').first().innerText();
    assert.match(row, /-\$0\.08/);
    const text = await page.locator('main[data-page="strategies"]').innerText();
    assert.deepEqual(text.match(/[+\-−]?\$0(?![.,\d])/g) || [], []);
    await shoot(page, 'strategies-eight-cents');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
