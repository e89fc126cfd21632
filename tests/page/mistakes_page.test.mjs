// The Mistakes tab and the Cost of mistakes widget in Chromium over the real binary, on journalled
// trades imported with Plan Followed and Mistakes columns plus a custom mistake with a hostile label:
// the table's order, the tracked list and its refusals (typed text kept), the trades behind a slice,
// the chart settings, the dashboard filter followed, and outside text kept as text.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, markUnlocksSeen } from './commands.mjs';
import { CHROMIUM_ARGS, openWithDashboard, recordPage, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

/** A date a number of days before today, as the import reads it. @param {number} n */
function daysAgo(n) {
  const d = new Date();
  d.setDate(d.getDate() - n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')} 10:00`;
}

function tradesCsv(rows) {
  const head = 'Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L,Setup,Plan Followed,Mistakes';
  return [head, ...rows.map((r) => [r.at, r.at, r.symbol || 'ES', 'Long', 1, 100, 100, r.pnl, r.setup || '', r.plan ?? 'yes', r.mistakes || ''].join(','))].join('\n');
}

async function launch() {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1.25, reducedMotion: 'reduce' });
  // Every level already celebrated: the XP an unlock brings shows no level-up card over the page.
  await context.addInitScript(() => { if (localStorage.getItem('quillmark.levelSeen') === null) localStorage.setItem('quillmark.levelSeen', '1000'); });
  return { browser, context };
}

async function openMistakes(server, context) {
  await markUnlocksSeen(server);
  const page = await context.newPage();
  const { errors, sent } = recordPage(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [prefs, frame, state, themes, mc] = await Promise.all([import('/core/prefs.js'), import('/frame/frame.js'), import('/core/state.js'),
      import('/frame/themes.js'), import('/widgets/mistake-cost.js')]);
    window.qm = { prefs: prefs.prefs, switchTab: frame.switchTab, render: state.render, snapshot: state.snapshot, applyTheme: themes.applyTheme, ...mc };
    qm.switchTab('mistakes');
  });
  await page.waitForSelector('main[data-page="mistakes"] .mp-head');
  return { page, errors, sent };
}

async function shoot(page, name) {
  for (const [theme, preset] of [['dark', 'midnight'], ['light', 'daylight']]) {
    await page.evaluate((p) => { qm.prefs.preset = p; qm.applyTheme(); }, preset);
    await page.waitForTimeout(200);
    await page.screenshot({ path: join(SHOTS, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => { qm.prefs.preset = 'midnight'; qm.applyTheme(); });
}

const tableRows = (page) => page.locator('.mp-table tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].slice(0, 6).map((c) => c.textContent.trim())));

describe('the Mistakes tab', () => {
  let server;
  let chromium;
  let hostileId;
  before(async () => {
    server = await startServer();
    chromium = await launch();
    await createAccount(server, 'Main');
    const preview = await invoke(server, 'import_preview', { timezone: 'UTC', skipCommissions: true, csvText: tradesCsv([
      { at: daysAgo(40), pnl: -50, plan: 'no', mistakes: 'Chased entry' },
      { at: daysAgo(3), pnl: -120, plan: 'no', mistakes: 'Chased entry;Oversized', setup: 'Breakout' },
      { at: daysAgo(2), pnl: -60, plan: 'no', mistakes: 'Chased entry', symbol: HOSTILE },
      { at: daysAgo(2), pnl: 80, plan: 'partly', mistakes: 'Exited early' },
      { at: daysAgo(1), pnl: 30, plan: 'yes' },
      { at: daysAgo(1), pnl: -40, plan: 'no', mistakes: 'Moved stop' },
    ]) });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
    hostileId = (await invoke(server, 'create_journal_tag', { label: HOSTILE, kind: 'mistake' })).id;
    const trades = await invoke(server, 'read_trades', {});
    const last = (trades.trades || trades).find((t) => Number(t.netPnl) === -40);
    await invoke(server, 'save_trade_journal', { rowIndex: last.rowIndex, data: { planFollowed: 'no', mistakes: ['moved-stop', hostileId] } });
    await invoke(server, 'update_journal_tag', { id: 'held-too-long', archived: true, kind: 'mistake' });
  });
  after(async () => {
    await chromium.browser.close();
    await server.stop();
  });

  test('the table: used rows by cost, the rest by all-time use, the archived line; outside text as text', async () => {
    const { page, errors } = await openMistakes(server, chromium.context);
    assert.equal(await page.locator('.mp-head p').textContent(), 'What your tagged mistakes cost, all time. The period follows the dashboard filters.');
    const rows = await tableRows(page);
    assert.deepEqual(rows.map((r) => r[0].replace(/ Built-in$/, '')).slice(0, 5), ['Chased entry', 'Oversized', 'Moved stop', HOSTILE, 'Exited early']);
    assert.deepEqual(rows[0].slice(1), ['3', '-$170.00', '-$170.00', '—', '3'], 'a shared loss is split between its mistakes; all time: no comparison');
    assert.equal(await page.locator('.mp-table thead th').nth(4).textContent(), 'Trend');
    assert.equal(await page.locator('.mp-archived').textContent(), 'Archived: Held too long');
    await page.locator('.mc-legend-item').first().click();
    await page.waitForSelector('.mc-trades-dialog');
    assert.equal(await page.locator('#mc-trades-title').textContent(), 'Chased entry');
    assert.deepEqual(await page.locator('.mc-trades-dialog tbody tr td:nth-child(2)').allTextContents(), ['ES', 'ES', HOSTILE.toUpperCase()], 'symbols are stored upper-case');
    // The text and the table keep a margin from the dialog's border on every side.
    const insets = await page.evaluate(() => {
      const outer = document.querySelector('.mc-trades-dialog').getBoundingClientRect();
      return Object.fromEntries(['.eyebrow', 'h2', 'p', 'table'].map((s) => {
        const box = document.querySelector(`.mc-trades-dialog ${s}`).getBoundingClientRect();
        return [s, Math.min(box.left - outer.left, outer.right - box.right, box.top - outer.top, outer.bottom - box.bottom)];
      }));
    });
    for (const [part, inset] of Object.entries(insets)) assert.ok(inset >= 16, `${part}: ${inset} px from the border`);
    await shoot(page, 'mistake-trades-dialog');
    await page.locator('.mc-trades-dialog .dialog-close').click();
    await page.locator('.mc-legend-item', { hasText: 'onerror' }).click();
    assert.equal(await page.locator('#mc-trades-title').textContent(), HOSTILE);
    await page.locator('.mc-trades-dialog .dialog-close').click();
    assert.equal(await page.locator('.mp-toggle', { hasText: 'onerror' }).count(), 1);
    await shoot(page, 'mistakes-tab');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('main img, dialog img').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('dates in the trades behind a slice and in a strategy\'s recent trades open the recap of that day', async () => {
    const { page, errors } = await openMistakes(server, chromium.context);
    const day = daysAgo(3).slice(0, 10);
    const cases = [
      { name: 'the trades behind a slice', open: async () => {
        await page.locator('.mc-legend-item', { hasText: 'Oversized' }).click();
        await page.locator('.mc-trades-dialog .mc-day-link').click();
      } },
      { name: 'a strategy\'s recent trades', open: async () => {
        await page.evaluate(() => qm.switchTab('strategies'));
        await page.locator('.sp-day-link').click();
      } },
    ];
    for (const c of cases) {
      await c.open();
      await page.waitForSelector(`dialog.recap-dialog[open][data-key="${day}"]`);
      assert.equal(await page.locator('dialog[open]').count(), 1, `${c.name}: only the recap is open`);
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog.recap-dialog', { state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('an archive in the tag manager redraws the rows behind it; a toggle drawn before a change saves nothing', async () => {
    const { page, errors, sent } = await openMistakes(server, chromium.context);
    await page.locator('.mp-toggle', { hasText: 'Entered early' }).waitFor();
    // A toggle still on screen after the lists changed elsewhere: the page is drawn anew, nothing saved.
    await page.evaluate(() => { qm.snapshot.full = { ...qm.snapshot.full, journalTags: qm.snapshot.full.journalTags.filter((t) => t.id !== 'exited-early') }; });
    const saves = () => sent.filter(([n]) => n === 'save_user_setting').length;
    const before = saves();
    await page.locator('.mp-toggle', { hasText: 'Entered early' }).click();
    await page.waitForFunction(() => /Nothing was saved/.test(document.querySelector('.mp-status').textContent));
    assert.equal(saves(), before);
    await page.locator('[data-action="mp-tag-manager"]').click();
    await page.locator('#tag-manager-dialog [data-tm-row="exited-early"] .tm-archive').click();
    await page.waitForFunction(() => /Exited early/.test(document.querySelector('.mp-archived')?.textContent || ''));
    assert.equal(await page.locator('.mp-toggle', { hasText: 'Exited early' }).count(), 0, 'an archived tag is not offered on the card');
    await page.locator('#tag-manager-dialog [data-tm-row="exited-early"] .tm-restore').click();
    await page.waitForFunction(() => !/Exited early/.test(document.querySelector('.mp-archived')?.textContent || ''));
    await page.locator('#tag-manager-dialog .tm-close').click();
    // The page drawn anew behind the manager: the button that opened it takes the focus back.
    await page.waitForFunction(() => !document.querySelector('#tag-manager-dialog'));
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Rename, merge or archive');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('tracking: toggles save the list and say so; the last one stays; the replies follow at once', async () => {
    const { page, errors, sent } = await openMistakes(server, chromium.context);
    const pressed = () => page.locator('.mp-toggle[aria-pressed="true"]').allTextContents();
    assert.deepEqual(await pressed(), ['✓ Entered early', '✓ Chased entry', '✓ Moved stop', `✓ ${HOSTILE}`], 'nothing saved: three built-in and the custom');
    await page.locator('.mp-toggle', { hasText: 'Oversized' }).click();
    await page.waitForFunction(() => /Tracking “Oversized”\./.test(document.querySelector('.mp-status').textContent));
    // The first saved list earns an achievement; its card comes over the page once the check after the
    // save has run, and hands the focus back when it closes.
    await page.waitForSelector('#unlock-dialog[open]');
    await page.locator('#unlock-dialog .unlock-nice').click();
    await page.waitForSelector('#unlock-dialog', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.tag), 'oversized');
    // A redraw from elsewhere (the rows arriving, a refresh) keeps the focus, the status and typed text.
    await page.evaluate(() => qm.render('rows'));
    assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.tag, document.querySelector('.mp-status').textContent]),
      ['oversized', 'Tracking “Oversized”.']);
    await page.fill('.mp-add-input', 'Half typed');
    await page.evaluate(() => qm.render('refresh'));
    assert.deepEqual(await page.evaluate(() => [document.activeElement.className, document.querySelector('.mp-add-input').value]),
      ['mp-add-input', 'Half typed']);
    await page.fill('.mp-add-input', '');
    await page.locator('.mp-toggle[data-tag="oversized"]').focus();
    const saves = () => sent.filter(([n]) => n === 'save_user_setting').map(([, a]) => a.value);
    assert.deepEqual(saves(), [['entered-early', 'chased-entry', 'moved-stop', 'oversized', hostileId]]);
    assert.deepEqual(await page.evaluate(() => qm.snapshot.full.settings.trackedMistakes), ['entered-early', 'chased-entry', 'moved-stop', 'oversized', hostileId]);
    for (const id of ['entered-early', 'chased-entry', 'moved-stop', 'oversized']) {
      await page.locator(`.mp-toggle[data-tag="${id}"]`).click();
      await page.waitForFunction((tag) => document.querySelector(`.mp-toggle[data-tag="${tag}"]`)?.getAttribute('aria-pressed') === 'false', id);
    }
    const before = saves().length;
    await page.locator(`.mp-toggle[data-tag="${hostileId}"]`).click();
    assert.equal(await page.locator('.mp-status').textContent(), 'Keep at least one mistake to track.');
    assert.equal(saves().length, before, 'nothing sent');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('adding a mistake: refusals keep the typed label with the focus; an added one is tracked', async () => {
    const { page, errors, sent } = await openMistakes(server, chromium.context);
    const input = page.locator('.mp-add-input');
    const cases = [
      { typed: '  held   TOO long ', status: '“held TOO long” is already on the list.', why: 'an archived tag in another case' },
      { typed: 'x'.repeat(33), status: 'Tag names need 1 to 32 characters; this one has 33.', why: 'too long', set: true },
      // Pasted: judged as stored, its spaces trimmed and collapsed, never cut at 32 characters first.
      { typed: `  held${' '.repeat(24)}TOO long  `, status: '“held TOO long” is already on the list.', why: 'a pasted repeat with runs of spaces' },
      { typed: 'Traded straight through my daily loss limit', status: 'Tag names need 1 to 32 characters; this one has 43.', why: 'a pasted label too long' },
    ];
    for (const c of cases) {
      if (c.set) await input.evaluate((el, v) => { el.value = v; }, c.typed);
      else await input.fill(c.typed);
      await input.press('Enter');
      await page.waitForFunction(() => document.querySelector('.mp-status').textContent !== '');
      assert.match(await page.locator('.mp-status').textContent(), new RegExp(c.status.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')), c.why);
      assert.equal(await input.inputValue(), c.typed, `${c.why}: the text stays`);
      assert.equal(await page.evaluate(() => document.activeElement.className), 'mp-add-input', c.why);
      await page.evaluate(() => { document.querySelector('.mp-status').textContent = ''; });
    }
    assert.equal(sent.filter(([n]) => n === 'create_journal_tag').length, 0, 'a refused label sends nothing');
    await input.fill(' Moved  my stop ');
    await input.press('Enter');
    await page.waitForFunction(() => /Added/.test(document.querySelector('.mp-status').textContent));
    assert.equal(await page.locator('.mp-status').textContent(), 'Added “Moved my stop”, tracked on the journal card.');
    assert.equal(await page.locator('.mp-toggle[aria-pressed="true"]', { hasText: 'Moved my stop' }).count(), 1);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'mp-add-input');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the widget: waterfall and lines, insights off, and the dashboard filter followed', async () => {
    const { page, errors, sent } = await openMistakes(server, chromium.context);
    await page.locator('[data-action="mc-settings"]').click();
    await page.locator('input[name="mc-chart"][value="waterfall"]').check();
    await page.waitForSelector('.mc-waterfall');
    assert.deepEqual(await page.locator('.mc-wf-label').allTextContents().then((l) => [l[0], l.at(-1)]), ['Without', 'Actual']);
    await shoot(page, 'mistakes-waterfall');
    await page.locator('[data-on-change="mc-insights"]').uncheck();
    assert.equal(await page.locator('.mc-cards').count(), 0);
    await page.locator('[data-on-change="mc-insights"]').check();
    await page.locator('input[name="mc-chart"][value="lines"]').check();
    await page.waitForSelector('canvas.mc-lines-canvas');
    assert.deepEqual(await page.locator('.mc-card .mc-eyebrow').allTextContents(), ['Fix this first', 'Last 30 days', 'Watch out']);
    // The widget grows with its cards: nothing in it is cut off or scrolls.
    const fit = await page.$eval('.mp-widget', (w) => {
      const body = w.querySelector('.widget-body');
      return { scrolls: body.scrollHeight > body.clientHeight + 1, inside: w.querySelector('.mc-cards').getBoundingClientRect().bottom <= w.getBoundingClientRect().bottom + 1 };
    });
    assert.deepEqual(fit, { scrolls: false, inside: true });
    const calls = sent.filter(([n]) => n === 'dashboard').length;
    await page.evaluate(() => { qm.prefs.filter = { range: 'week', start: '', end: '', strategies: [] }; qm.render('filters'); });
    await page.waitForFunction(() => !/all time/.test(document.querySelector('.mp-head p').textContent));
    // One view load, its summary first (its rows follow in a part of their own).
    const asked = sent.filter(([n]) => n === 'dashboard').slice(calls).filter(([, a]) => a.part !== 'rows').map(([, a]) => a.filter && `${a.filter.range} ${a.part}`);
    assert.deepEqual(asked, ['week summary']);
    assert.notEqual(await page.locator('.mp-table thead th').nth(4).textContent(), 'Trend', 'a week compares with the week before');
    await page.evaluate(() => { qm.prefs.filter = { range: 'all', start: '', end: '', strategies: [] }; qm.render('filters'); });
    assert.deepEqual(errors, []);
    await page.close();
  });

  // Columns narrower than their names set the names on two staggered rows, decided by the chart's own
  // width: as the window changes, and after the page is drawn anew by one of its own actions.
  test('the waterfall staggers its step names while its columns are narrow, and sets them on one row again when wide', async () => {
    const { page, errors } = await openMistakes(server, chromium.context);
    await page.evaluate(() => { qm.prefs.mistakeChart = 'waterfall'; qm.render('prefs'); });
    await page.waitForSelector('main[data-page="mistakes"] .mc-waterfall');
    // Whether the names stand on two rows: some lower than the first one.
    const staggered = () => {
      const tops = [...document.querySelectorAll('main[data-page="mistakes"] .mc-wf-label')].map((l) => Math.round(l.getBoundingClientRect().top));
      return tops.some((top) => top !== tops[0]);
    };
    assert.equal(await page.evaluate(staggered), false, 'wide columns keep their names on one row');
    await page.setViewportSize({ width: 900, height: 900 });
    await page.waitForFunction(staggered);
    const toggle = page.locator('.mp-toggle').first();
    const pressed = await toggle.getAttribute('aria-pressed');
    await toggle.click();
    await page.waitForFunction((was) => document.querySelector('.mp-toggle').getAttribute('aria-pressed') !== was, pressed);
    await page.waitForFunction(staggered);
    await page.locator('.mp-toggle').first().click();
    await page.waitForFunction((was) => document.querySelector('.mp-toggle').getAttribute('aria-pressed') === was, pressed);
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.waitForFunction(() => !document.querySelector('main[data-page="mistakes"] .mc-waterfall[data-narrow]'));
    assert.equal(await page.evaluate(staggered), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The step bars and the ring's slices carry the shared hover card: it shows for the pointer and, on a
  // step (a button), for the keyboard's focus; Enter and Space on a step open what a click opens.
  test('waterfall steps and slices show their hover card; Enter and Space on a step open the trades a click opens', async () => {
    const { page, errors } = await openMistakes(server, chromium.context);
    await page.evaluate(() => { qm.prefs.mistakeChart = 'waterfall'; qm.render('prefs'); });
    const step = page.locator('.mc-wf-bar[data-tag="chased-entry"]');
    await step.waitFor();
    const tip = page.locator('#ts-tip');
    const onSlice = () => page.$eval('.mc-slice[data-tag="chased-entry"]', (slice) => {
      // A point on the slice's arc: the ring's middle is empty.
      const box = slice.ownerSVGElement.getBoundingClientRect();
      for (let turn = 0; turn < 1; turn += 0.01) {
        const x = box.left + box.width / 2 + Math.sin(turn * 2 * Math.PI) * box.width * (15.915 / 42);
        const y = box.top + box.height / 2 - Math.cos(turn * 2 * Math.PI) * box.height * (15.915 / 42);
        if (document.elementFromPoint(x, y) === slice) return { x, y };
      }
      return null;
    });
    const cases = [
      { name: 'pointer on a step', show: () => step.hover(), hide: () => page.mouse.move(1, 1),
        want: 'Chased entry\n-$170 · 3 trades\nclick to see them' },
      { name: 'focus on a step', show: () => step.focus(), hide: () => step.evaluate((el) => el.blur()),
        want: 'Chased entry\n-$170 · 3 trades\nclick to see them' },
      { name: 'pointer on a slice', show: async () => { const at = await onSlice(); await page.mouse.move(at.x, at.y); }, hide: () => page.mouse.move(1, 1),
        want: /^Chased entry\n\d+% of the cost · \$170\n3 trades · click to see them$/ },
    ];
    for (const c of cases) {
      await c.show();
      await tip.waitFor();
      if (typeof c.want === 'string') assert.equal(await tip.innerText(), c.want, c.name);
      else assert.match(await tip.innerText(), c.want, c.name);
      await c.hide();
      await tip.waitFor({ state: 'detached' });
    }
    const opened = async (open) => {
      await open();
      await page.waitForSelector('.mc-trades-dialog[open]');
      assert.equal(await tip.count(), 0, 'the hover card goes with the dialog');
      const shown = { title: await page.locator('#mc-trades-title').textContent(), dates: await page.locator('.mc-trades-dialog tbody td:first-child').allTextContents() };
      await page.keyboard.press('Escape');
      await page.waitForSelector('.mc-trades-dialog', { state: 'detached' });
      return shown;
    };
    const clicked = await opened(() => step.click());
    assert.equal(clicked.title, 'Chased entry');
    assert.equal(clicked.dates.length, 3);
    for (const key of ['Enter', 'Space']) {
      assert.deepEqual(await opened(async () => { await step.focus(); await page.keyboard.press(key); }), clicked, key);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  // At four columns (the widget's least) the card is narrow and its row at the tallest the grid allows:
  // with "Show insights" ticked its cards stand stacked inside it, and where the row cannot hold them all
  // the last ones give way; the chart's legend and the ring with its count and legend always stay.
  test('at four columns with insights on the cards stand stacked inside the card, the last giving way first, and the ring and legends stay', async () => {
    const page = await chromium.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    for (const [width, height] of [[1400, 900], [1920, 1080]]) {
      await page.setViewportSize({ width, height });
      for (const chart of ['lines', 'waterfall']) {
        await openWithDashboard(page, server, { version: 2, layout: null, rows: [['j-mistakes', 'j-mindset']], widgets: ['j-mistakes', 'j-mindset'],
          sizes: { 'j-mistakes': 'span-4', 'j-mindset': 'span-8' }, heights: {}, heightPx: {}, sidebarWidgets: ['recent'], mistakeChart: chart, mistakeInsights: true });
        const where = `${width}×${height}, ${chart}`;
        const card = page.locator('.dashboard-grid > [data-widget="j-mistakes"]');
        await card.locator('.mc-cards').waitFor();
        await page.waitForFunction(() => document.querySelector('.dashboard-grid > [data-widget="j-mistakes"]')?.style.getPropertyValue('--row-height'));
        const read = await card.evaluate((widget) => {
          const outer = widget.getBoundingClientRect();
          return [...widget.querySelectorAll('.mc-card')].map((c) => {
            const box = c.getBoundingClientRect();
            return { eyebrow: c.querySelector('.mc-eyebrow').textContent, shown: box.height > 0 && getComputedStyle(c).visibility !== 'hidden',
              inside: box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5, left: Math.round(box.left) };
          });
        });
        const parts = await card.evaluate((widget) => ['.mc-chart-legend', '.mc-ring svg', '.mc-ring-count', '.mc-legend']
          .map((selector) => [...widget.querySelectorAll(selector)].some((e) => e.getBoundingClientRect().height > 0)));
        assert.deepEqual(read.map((c) => c.eyebrow), ['Fix this first', 'Last 30 days', 'Watch out'], where);
        if (chart === 'lines') assert.deepEqual(parts, [true, true, true, true], `${where}: the chart's legend, the ring, its count and its legend show`);
        else assert.deepEqual(parts.slice(1), [true, true, true], `${where}: the ring, its count and its legend show`);
        const shown = read.filter((c) => c.shown);
        assert.deepEqual(shown.map((c) => c.eyebrow), read.slice(0, shown.length).map((c) => c.eyebrow), `${where}: the last cards give way first`);
        for (const c of shown) assert.equal(c.inside, true, `${where}: "${c.eyebrow}" shows inside the card`);
        assert.equal(new Set(shown.map((c) => c.left)).size <= 1, true, `${where}: the cards stack`);
        if (chart === 'waterfall') {
          // Step names break between words only; a cut one keeps its whole text as title, and the step
          // "Fix this first" names shows whole.
          const names = await card.locator('.mc-wf-label').evaluateAll((labels) => labels.map((label) => {
            const text = label.firstChild;
            const split = [...label.textContent.matchAll(/\S+/g)].filter((m) => {
              const range = document.createRange();
              range.setStart(text, m.index);
              range.setEnd(text, m.index + m[0].length);
              return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size > 1;
            }).map((m) => m[0]);
            return { text: label.textContent, title: label.title, split, costliest: label.parentElement.classList.contains('is-costliest'),
              whole: label.scrollHeight <= label.clientHeight + 1 && label.scrollWidth <= label.clientWidth + 1 };
          }));
          for (const n of names) {
            assert.deepEqual(n.split, [], `${where}: "${n.text}" breaks inside a word`);
            assert.ok(n.whole || n.title.startsWith(n.text), `${where}: "${n.text}" cut without its title`);
          }
          assert.deepEqual(names.filter((n) => n.costliest).map((n) => [n.text, n.whole]), [['Chased entry', true]], where);
          await card.screenshot({ path: join(SHOTS, `mistakes-four-columns-${width}-dark.png`) });
        }
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  // At four to six columns the chart's legend and the ring with its count stand in the card: under the chart
  // where beside it does not fit, the row growing for them. In Customize, where rows do not grow, a part
  // left out is one that would not fit.
  test('at four, five and six columns the chart legend and the ring with its count show', async () => {
    const page = await chromium.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    for (const span of [4, 5, 6]) {
      for (const customizing of [false, true]) {
        await openWithDashboard(page, server, { version: 2, layout: null, rows: [['j-mistakes', 'j-mindset']], widgets: ['j-mistakes', 'j-mindset'],
          sizes: { 'j-mistakes': `span-${span}`, 'j-mindset': `span-${12 - span}` }, heights: {}, heightPx: {}, sidebarWidgets: ['recent'], mistakeChart: 'lines', mistakeInsights: true });
        const where = `span ${span}, ${customizing ? 'Customize' : 'plain'}`;
        const card = page.locator('.dashboard-grid > [data-widget="j-mistakes"]');
        await card.locator('.mc-cards').waitFor();
        if (customizing) {
          await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(true));
          await page.waitForSelector('.edit-dock');
        }
        await page.waitForFunction(() => document.querySelector('.dashboard-grid > [data-widget="j-mistakes"]')?.style.getPropertyValue('--row-height'));
        const read = await card.evaluate((widget) => {
          const outer = widget.getBoundingClientRect();
          const body = widget.querySelector('.widget-body');
          const parts = {};
          for (const [name, selector] of [['legend', '.mc-chart-legend'], ['ring', '.mc-ring'], ['count', '.mc-ring-count']]) {
            const part = widget.querySelector(selector);
            const box = part.getBoundingClientRect();
            const shown = box.height > 0;
            // A part left out that would fit, shown again, leaves the body whole.
            let fits = null;
            const out = part.closest('.is-given-way');
            if (out) {
              out.classList.remove('is-given-way');
              fits = body.scrollHeight - body.clientHeight <= 1;
              out.classList.add('is-given-way');
            }
            parts[name] = { shown, inside: !shown || (box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5), fits };
          }
          return parts;
        });
        for (const [name, part] of Object.entries(read)) {
          if (!customizing) assert.deepEqual([part.shown, part.inside], [true, true], `${where}: the ${name} shows inside the card`);
          else assert.ok(part.shown ? part.inside : part.fits === false, `${where}: the ${name} ${part.shown ? 'shows inside the card' : 'is left out only where it does not fit'}`);
        }
        if (customizing) await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(false));
      }
      await page.locator('.dashboard-grid').screenshot({ path: join(SHOTS, `mistakes-legend-span-${span}.png`) });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('on the dashboard the insights switch resizes the widget\'s row', async () => {
    const page = await chromium.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await openWithDashboard(page, server,
      { version: 2, layout: null, rows: [['j-mistakes'], ['risk']], widgets: ['j-mistakes', 'risk'], sizes: {}, heights: {}, heightPx: { 'j-mistakes': 240 }, sidebarWidgets: [] });
    await page.waitForSelector('.dashboard-grid [data-widget="j-mistakes"] .mc-cards');
    const row = () => page.$eval('.dashboard-grid > [data-widget="j-mistakes"]', (e) => parseFloat(e.style.getPropertyValue('--row-height')));
    const cut = () => page.$eval('.dashboard-grid > [data-widget="j-mistakes"] .widget-body', (b) => b.scrollHeight > b.clientHeight + 1);
    const on = await row();
    assert.ok(on >= 320 && !(await cut()), `with its cards the row is at least 320 and nothing is cut off: ${on}`);
    assert.ok(on < 800, `a full row holds the cards beside the chart: ${on}`);
    const toggle = async () => {
      await page.hover('.dashboard-grid [data-widget="j-mistakes"]');
      if (!(await page.isVisible('#j-mistakes-settings'))) await page.click('.dashboard-grid [data-widget="j-mistakes"] .widget-gear');
      await page.click('#j-mistakes-settings [data-on-change="mc-insights"]');
    };
    await toggle();
    await page.waitForFunction(() => !document.querySelector('.dashboard-grid [data-widget="j-mistakes"] .mc-cards'));
    const off = await row();
    assert.ok(off < on && !(await cut()), `without its cards the row shrinks to what the rest needs: ${off} after ${on}`);
    await toggle();
    await page.waitForSelector('.dashboard-grid [data-widget="j-mistakes"] .mc-cards');
    assert.equal(await row(), on, 'with its cards again the row grows back');
    assert.equal(await cut(), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The waterfall as the Rules & Insights preset and the Journal page place it at 1400×900: seven columns
  // in about 330 pixels, beside a ring. Every step name shows whole on at most two lines (a longer one,
  // cut, keeps its whole text as title), names stay clear of each other and of the bars and amounts, and
  // no amount stands on a bar: the Actual amount of a losing period below its bar.
  test('waterfall step names wrap whole under their columns and every amount keeps off the bars', async () => {
    const page = await chromium.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await openWithDashboard(page, server, { version: 2, layout: null, rows: [['j-mindset', 'j-mistakes']], widgets: ['j-mindset', 'j-mistakes'],
      sizes: { 'j-mindset': 'span-5', 'j-mistakes': 'span-7' }, heights: {}, heightPx: { 'j-mindset': 239, 'j-mistakes': 239 }, sidebarWidgets: ['recent'], mistakeChart: 'waterfall' });
    const read = () => page.$eval('.qm-workspace .dashboard-grid [data-widget="j-mistakes"] .mc-waterfall', (chart) => {
      const box = (e) => e.getBoundingClientRect();
      // Where a text's glyphs stand, whatever the width of the box that holds them.
      const inked = (e) => { const range = document.createRange(); range.selectNodeContents(e); return range.getBoundingClientRect(); };
      const cols = [...chart.querySelectorAll('.mc-wf-col')].map((col) => {
        const label = col.querySelector('.mc-wf-label');
        const lines = Math.round(label.getBoundingClientRect().height / parseFloat(getComputedStyle(label).lineHeight));
        return { kind: [...col.classList].find((c) => c.startsWith('is-')), text: label.textContent, title: label.title, lines,
          whole: label.scrollHeight <= label.clientHeight + 1 && label.scrollWidth <= label.clientWidth + 1,
          label: box(label), bar: box(col.querySelector('.mc-wf-bar')), amount: box(col.querySelector('.mc-wf-amount')), amountText: inked(col.querySelector('.mc-wf-amount')),
          amountShown: col.querySelector('.mc-wf-amount').textContent, amountTitle: col.querySelector('.mc-wf-amount').title };
      });
      return { cols, chart: box(chart) };
    });
    const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    for (const tab of ['overview', 'journal']) {
      if (tab === 'journal') await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('journal'));
      await page.waitForSelector(`:root[data-tab="${tab}"] .qm-workspace .dashboard-grid [data-widget="j-mistakes"] .mc-waterfall`);
      const { cols, chart } = await read();
      const steps = cols.filter((c) => c.kind === 'is-loss' || c.kind === 'is-gain');
      assert.deepEqual(steps.map((c) => c.text).sort(), ['Chased entry', 'Exited early', 'Moved stop', 'Oversized', HOSTILE].sort(), `${tab}: one step per mistake, names as text`);
      for (const c of cols) {
        const where = `${tab}: "${c.text}"`;
        assert.ok(c.lines <= 2, `${where} takes ${c.lines} lines`);
        if (c.text !== HOSTILE) assert.ok(c.whole, `${where} shows whole`);
        else assert.ok(c.whole || c.title === HOSTILE, `${where} cut keeps its whole text as title`);
        for (const other of cols) {
          if (other !== c) assert.ok(!meet(c.label, other.label), `${where} runs into "${other.text}"`);
          if (other !== c) assert.ok(!meet(c.amountText, other.amountText), `${where}: its amount ${c.amountShown} runs into ${other.amountShown}`);
          assert.ok(c.label.top >= Math.max(other.bar.bottom, other.amount.bottom) - 0.5, `${where} stands under every bar and amount`);
          assert.ok(!meet(c.amount, other.bar), `${where}: its amount stands on the bar of "${other.text}"`);
        }
        assert.ok(c.amountText.left >= c.amount.left - 0.5 && c.amountText.right <= c.amount.right + 0.5, `${where}: its amount ${c.amountShown} stays within its column`);
        assert.ok(!c.amountShown.includes('…') && c.amountTitle.startsWith(c.amountShown.slice(0, 2)), `${where}: amount ${c.amountShown} whole, title ${c.amountTitle}`);
        assert.ok(c.amount.top >= chart.top - 0.5 && c.label.bottom <= chart.bottom + 0.5, `${where}: amount and name inside the chart`);
      }
      const actual = cols.find((c) => c.kind === 'is-actual');
      assert.ok(actual.amount.top >= actual.bar.bottom - 0.5, `${tab}: the Actual amount of a losing period stands below its bar`);
    }
    // Beside it the donut's legend: a name too long for it is cut with its whole text as title, and every
    // share shows whole inside the card.
    const legend = await page.$$eval('.qm-workspace .dashboard-grid [data-widget="j-mistakes"] .mc-legend-item', (items) => items.map((item) => {
      const label = item.querySelector('.mc-legend-label');
      const card = item.closest('.qm-widget').getBoundingClientRect();
      return { text: label.textContent, cut: label.scrollWidth > label.clientWidth + 1, title: label.title, inside: item.querySelector('b').getBoundingClientRect().right <= card.right + 0.5 };
    }));
    for (const item of legend) assert.deepEqual([item.inside, !item.cut || item.title === item.text], [true, true], `legend "${item.text}"`);
    assert.equal(await page.evaluate(() => globalThis.__pwned), undefined);
    await page.locator('.qm-workspace .dashboard-grid [data-widget="j-mistakes"]').screenshot({ path: join(SHOTS, 'mistakes-waterfall-journal-1400-dark.png') });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('without journalled trades the journal empty state shows', async () => {
    const fresh = await startServer();
    try {
      const preview = await invoke(fresh, 'import_preview', { timezone: 'UTC', skipCommissions: true, csvText: tradesCsv([{ at: daysAgo(1), pnl: 10, plan: '' }]) });
      await invoke(fresh, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
      const { page, errors } = await openMistakes(fresh, chromium.context);
      await page.setViewportSize({ width: 800, height: 600 });
      assert.match(await page.locator('.mc-empty').textContent(), /^Journal trades with the one-screen card to fill this widget\./);
      assert.equal(await page.locator('.mp-empty').textContent(), 'No mistakes tagged all time.');
      await shoot(page, 'mistakes-empty');
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      await fresh.stop();
    }
  });
});

describe('a mistake that cost eight cents', () => {
  let server;
  let chromium;
  before(async () => {
    server = await startServer();
    chromium = await launch();
    await createAccount(server, 'Main');
    const preview = await invoke(server, 'import_preview', { timezone: 'UTC', skipCommissions: true, csvText: tradesCsv([
      { at: daysAgo(2), pnl: -0.08, plan: 'no', mistakes: 'Chased entry' },
      { at: daysAgo(1), pnl: 10, plan: 'yes' },
    ]) });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(async () => {
    await chromium.browser.close();
    await server.stop();
  });

  test('reads its cents wherever the page writes whole units, never "$0"', async () => {
    const { page, errors } = await openMistakes(server, chromium.context);
    await page.waitForSelector('.mc-card');
    assert.match(await page.locator('.mc-card').first().textContent(), /Cost you \$0\.08 on 1 trade\. Without it, you'd be up \+\$10\./);
    const zeroes = (text) => text.match(/[+\-−]?\$0(?![.,\d])/g) || [];
    assert.deepEqual(zeroes(await page.locator('main[data-page="mistakes"]').innerText()), [], 'the lines view');
    await page.locator('[data-action="mc-settings"]').click();
    await page.locator('input[name="mc-chart"][value="waterfall"]').check();
    await page.waitForSelector('.mc-waterfall');
    await page.keyboard.press('Escape');
    const tips = await page.locator('[data-tip]').evaluateAll((els) => els.map((e) => e.dataset.tip).join('\n'));
    assert.deepEqual(zeroes(await page.locator('main[data-page="mistakes"]').innerText() + tips), [], 'the waterfall, its steps and the donut');
    await shoot(page, 'mistakes-eight-cents');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a EUR account of cents', () => {
  let server;
  let chromium;
  before(async () => {
    server = await startServer();
    chromium = await launch();
    const euros = await createAccount(server, 'Euro cents');
    await invoke(server, 'save_account_currency', { accountId: euros, currency: 'EUR' });
    const preview = await invoke(server, 'import_preview', { timezone: 'UTC', skipCommissions: true, csvText: tradesCsv([
      { at: daysAgo(3), pnl: 0.6, plan: 'yes' },
      { at: daysAgo(2), pnl: -0.3, plan: 'no', mistakes: 'Chased entry' },
      { at: daysAgo(1), pnl: 0.8, plan: 'yes' },
    ]) });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  });
  after(async () => {
    await chromium.browser.close();
    await server.stop();
  });

  test('the lines chart labels each gridline with an amount of its own, on the Mistakes page and the dashboard', async () => {
    const labels = (page, selector) => page.waitForFunction((sel) => {
      const canvas = document.querySelector(sel);
      const chart = canvas && window.Chart && window.Chart.getChart(canvas);
      return chart && chart.scales.y.ticks.length > 1 && chart.scales.y.ticks.map((t) => t.label);
    }, selector).then((handle) => handle.jsonValue());
    const { page, errors } = await openMistakes(server, chromium.context);
    const onPage = await labels(page, 'main[data-page="mistakes"] canvas.mc-lines-canvas');
    assert.equal(new Set(onPage).size, onPage.length, onPage.join(' | '));
    assert.ok(onPage.every((text) => /^-?€\d/.test(text)), onPage.join(' | '));
    await shoot(page, 'mistakes-euro-cents');
    await openWithDashboard(page, server, { version: 2, layout: null, rows: [['j-mistakes']], widgets: ['j-mistakes'], sizes: {}, heights: {}, heightPx: {}, sidebarWidgets: [] });
    const onGrid = await labels(page, '.dashboard-grid [data-widget="j-mistakes"] canvas.mc-lines-canvas');
    assert.equal(new Set(onGrid).size, onGrid.length, onGrid.join(' | '));
    assert.deepEqual(errors, []);
    await page.close();
  });
});
