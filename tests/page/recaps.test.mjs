// The recap surfaces in Chromium over the real binary: the recap dialog's form with drafts kept over
// every close and dropped by a save, refusals and failures in their places, the undo alert and its
// relock, the Recaps column of the Today panel dated by the trading date, the Notes timeline (groups,
// period buttons, search, "Show more", reload after a save), hostile text on every surface, and the
// pictures under build/page-shots/.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { relockDay } from '../../frontend/pages/recaps/model.js';
import { weekKeyOfDay } from '../../frontend/pages/goals/model.js';
import { createAccount, invoke } from './commands.mjs';
import { CHROMIUM_ARGS, launchBrowser, readUntil, startServer } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=window.__pwned=1>';
// Symbols and account names hold at most 32 characters.
const HOSTILE_SHORT = '<img src=x onerror=alert(1)>';
const LONG = `${HOSTILE} Waited for the opening range to settle before the second entry`.repeat(3);
const PREFS_KEY = 'quillmark.dashboard.v1';

function localKey(d = new Date()) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

function shiftKey(key, days) {
  const [y, m, d] = key.split('-').map(Number);
  return localKey(new Date(y, m - 1, d + days, 12));
}

/**
 * A trading-day start under which today's trading date is not the device's date: from 12:00 on, a start
 * at or before now moves the trading date to tomorrow; before 12:00 a start after now keeps yesterday.
 */
function differingStart(now = new Date()) {
  return now.getHours() >= 12 ? '12:00' : '11:59';
}

/**
 * Opens the page; `ipc` lists the commands it sent. With `formOnly` every `read_recap` reply comes without
 * a story, which is when the one-page form shows instead of the guided recap.
 */
async function openPage(server, browser, { prefs = { version: 2 }, width = 1280, height = 900, formOnly = false, clock = false } = {}) {
  const page = await browser.context.newPage();
  if (clock) await page.clock.install();
  if (formOnly) {
    await page.route('**/ipc/read_recap', async (route) => {
      const response = await route.fetch();
      if (response.status() !== 200) return route.fulfill({ response });
      return route.fulfill({ response, json: { ...(await response.json()), story: null } });
    });
  }
  await page.setViewportSize({ width, height });
  const errors = [];
  const ipc = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (path.startsWith('/ipc/')) ipc.push({ name: path.slice(5), args: JSON.parse(request.postData() || '{}') });
  });
  await page.addInitScript(([key, value]) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem(key, value);
      sessionStorage.setItem('seeded', '1');
    }
  }, [PREFS_KEY, JSON.stringify(prefs)]);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    window.qmRecaps = await import('/pages/recaps/editor.js');
    window.qmFlow = await import('/pages/recaps/flow.js');
  });
  return { page, errors, ipc, sent: (name) => ipc.filter((r) => r.name === name) };
}

async function showJournalTab(page) {
  await page.click('[data-tab="journal"]');
  await page.mouse.move(900, 700);
  await page.waitForSelector('.today-panel .tp-recaps');
}

const dialog = (page) => page.locator('dialog.recap-dialog[open]');
const field = (page, name) => page.locator(`dialog.recap-dialog[open] textarea[data-field="${name}"]`);

async function openForm(page, period, key) {
  await page.evaluate(([p, k]) => window.qmRecaps.openRecap(p, k), [period, key]);
  await page.waitForSelector('dialog.recap-dialog[open] .rc-save');
}

async function clearRecaps(server) {
  for (;;) {
    const list = await invoke(server, 'list_recaps', { query: { limit: 200 } });
    if (!list.rows.length) return;
    for (const r of list.rows) await invoke(server, 'delete_recap', { period: r.period, periodKey: r.periodKey });
  }
}

async function saveRecap(server, recap) {
  return invoke(server, 'save_recap', { recap: { rating: null, wentWell: '', improve: '', focus: '', notes: '', ...recap } });
}

/** Answers a command with a refusal. */
async function refuse(page, name, text) {
  await page.route(`**/ipc/${name}`, (route) => route.fulfill({ status: 400, contentType: 'text/plain; charset=utf-8', body: text }));
}

describe('recap form, column and timeline', () => {
  let server;
  let browser;
  let account;
  let today;
  let earlier;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, 'Main');
    const other = await createAccount(server, HOSTILE_SHORT);
    await invoke(server, 'save_user_setting', { key: 'tradingDayStart', value: differingStart() });
    today = (await invoke(server, 'read_goals_status', {})).today;
    earlier = shiftKey(today, -3);
    // 11:59 stays on its calendar day under either start.
    const add = (t) => invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, time: '11:59', ...t } });
    await add({ date: earlier, symbol: 'ES', entry: 10, exit: 12 });
    await add({ date: today, symbol: HOSTILE_SHORT, entry: 10, exit: 9 });
    await add({ date: today, symbol: 'NQ', entry: 10, exit: 13, account: other });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the trading date, not the device date, names the daily card and the day the form opens', async () => {
    await clearRecaps(server);
    assert.notEqual(today, localKey(), 'the set-up makes the two dates differ');
    const { page, errors } = await openPage(server, browser, { formOnly: true });
    await showJournalTab(page);
    const card = page.locator('.tp-recaps .rcp-card[data-period="daily"]');
    assert.equal(await card.getAttribute('data-key'), today);
    await card.locator('.rcp-write').click();
    await page.waitForSelector('dialog.recap-dialog[open] .rc-save');
    assert.equal(await dialog(page).getAttribute('data-key'), today);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('drafts survive every close and step until Discard, and a save starts the next opening from the stored recap', async () => {
    await clearRecaps(server);
    const { page, errors } = await openPage(server, browser, { formOnly: true });
    await openForm(page, 'daily', today);
    await field(page, 'wentWell').fill('Held my stop');
    await page.click('dialog.recap-dialog .rc-star[data-rating="4"]');

    const closes = [
      ['Escape', () => page.keyboard.press('Escape')],
      ['backdrop', () => page.mouse.click(4, 4)],
      ['Cancel', () => page.click('dialog.recap-dialog .rc-cancel')],
      ['close button', () => page.click('dialog.recap-dialog .rc-close')],
    ];
    for (const [name, close] of closes) {
      await close();
      await dialog(page).waitFor({ state: 'detached' });
      await openForm(page, 'daily', today);
      assert.equal(await field(page, 'wentWell').inputValue(), 'Held my stop', name);
      assert.equal(await page.locator('dialog.recap-dialog .rc-star.is-on').count(), 4, name);
    }

    // ‹ to the earlier trading day and › back keep both days' text.
    await page.click('dialog.recap-dialog .rc-step[aria-label="Previous trading day"]');
    await page.waitForFunction((k) => document.querySelector('dialog.recap-dialog')?.dataset.key === k && document.querySelector('dialog.recap-dialog .rc-save'), earlier);
    await field(page, 'improve').fill('Size down after a loss');
    await page.click('dialog.recap-dialog .rc-step[aria-label="Next trading day"]');
    await page.waitForFunction((k) => document.querySelector('dialog.recap-dialog')?.dataset.key === k && document.querySelector('dialog.recap-dialog .rc-save'), today);
    assert.equal(await field(page, 'wentWell').inputValue(), 'Held my stop');

    await page.click('dialog.recap-dialog .rc-save');
    await dialog(page).waitFor({ state: 'detached' });
    const stored = await invoke(server, 'read_recap', { period: 'daily', periodKey: today });
    assert.equal(stored.recap.wentWell, 'Held my stop');
    assert.equal(stored.recap.rating, 4);

    // The stored recap changes behind the page: the next opening shows it, not an old draft.
    await saveRecap(server, { period: 'daily', periodKey: today, rating: 2, wentWell: 'Written elsewhere' });
    await openForm(page, 'daily', today);
    assert.equal(await field(page, 'wentWell').inputValue(), 'Written elsewhere');
    await page.evaluate((k) => window.qmRecaps.openRecap('daily', k), earlier);
    await page.waitForFunction((k) => document.querySelector('dialog.recap-dialog')?.dataset.key === k && document.querySelector('dialog.recap-dialog .rc-save'), earlier);
    assert.equal(await field(page, 'improve').inputValue(), 'Size down after a loss', 'the unsaved day keeps its draft');
    // Discard is the one way to drop a draft: the form goes back to the stored recap, and stays so.
    const discard = page.locator('dialog.recap-dialog .rc-discard');
    await discard.click();
    assert.equal(await field(page, 'improve').inputValue(), '');
    assert.equal(await discard.isVisible(), false, 'nothing left to discard');
    await field(page, 'notes').fill('x');
    await discard.waitFor({ state: 'visible' });
    await field(page, 'notes').fill('');
    await discard.waitFor({ state: 'hidden' });
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    await page.evaluate((k) => window.qmRecaps.openRecap('daily', k), earlier);
    await page.waitForFunction((k) => document.querySelector('dialog.recap-dialog')?.dataset.key === k && document.querySelector('dialog.recap-dialog .rc-save'), earlier);
    assert.equal(await field(page, 'improve').inputValue(), '', 'a discarded draft does not come back');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a recap opened while the last one is still closing gets a dialog of its own', async () => {
    const { page, errors } = await openPage(server, browser, { formOnly: true });
    await openForm(page, 'weekly', weekKeyOfDay(today));
    // The close event comes a task later: the second recap opens in between.
    await page.evaluate((month) => {
      document.querySelector('dialog.recap-dialog').close();
      window.qmRecaps.openRecap('monthly', month);
    }, today.slice(0, 7));
    await page.waitForSelector('dialog.recap-dialog[open] .rc-save');
    assert.equal(await page.locator('dialog.recap-dialog[open] .rc-eyebrow').textContent(), 'MONTHLY REVIEW');
    assert.equal(await page.locator('dialog.recap-dialog').count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a weekly or monthly form has no rating and saves a null one; its figures read the summary', async () => {
    await clearRecaps(server);
    const { page, errors, sent } = await openPage(server, browser, { formOnly: true });
    for (const [period, key, title] of [['weekly', weekKeyOfDay(today), 'WEEKLY RECAP'], ['monthly', today.slice(0, 7), 'MONTHLY REVIEW']]) {
      await openForm(page, period, key);
      assert.equal(await page.locator('dialog.recap-dialog .rc-eyebrow').textContent(), title);
      assert.equal(await page.locator('dialog.recap-dialog .rc-star').count(), 0);
      const labels = await page.locator('dialog.recap-dialog .rc-figure span').allTextContents();
      assert.deepEqual(labels, ['Net P&L', 'Trades', 'Win rate', 'Best trade', 'Worst trade', 'Most common mistake']);
      await field(page, 'focus').fill(`Focus for ${period}`);
      await page.click('dialog.recap-dialog .rc-save');
      await dialog(page).waitFor({ state: 'detached' });
    }
    assert.deepEqual(sent('save_recap').map((r) => [r.args.recap.period, r.args.recap.rating, 'focusCheck' in r.args.recap]),
      [['weekly', null, false], ['monthly', null, false]]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('refusals stay in the status line with the answers; failures show where they belong', async () => {
    await clearRecaps(server);
    const { page, errors } = await openPage(server, browser, { formOnly: true });
    const refusals = ['Recap fields are limited to 5000 characters', 'Rating must be from 1 to 5', `${HOSTILE} Database is busy`];
    for (const text of refusals) {
      await refuse(page, 'save_recap', text);
      await openForm(page, 'daily', today);
      await field(page, 'notes').fill('Keep me');
      await page.click('dialog.recap-dialog .rc-save');
      await page.waitForFunction((t) => document.querySelector('dialog.recap-dialog .rc-status.is-error')?.textContent === t, text);
      assert.equal(await field(page, 'notes').inputValue(), 'Keep me', text);
      assert.equal(await page.locator('dialog.recap-dialog .rc-save').isEnabled(), true, text);
      await page.unroute('**/ipc/save_recap');
      await page.keyboard.press('Escape');
      await dialog(page).waitFor({ state: 'detached' });
    }
    await refuse(page, 'read_recap', `${HOSTILE} Invalid daily period: x`);
    await page.evaluate(() => window.qmRecaps.openRecap('daily', '2024-01-02'));
    await page.waitForFunction(() => document.querySelector('dialog.recap-dialog .rc-title.is-error')?.textContent.endsWith('Invalid daily period: x'));
    await page.unroute('**/ipc/read_recap');
    await page.keyboard.press('Escape');

    await refuse(page, 'list_recaps', `${HOSTILE} list failed`);
    await showJournalTab(page);
    await page.waitForFunction(() => document.querySelector('.notes-timeline .nt-empty.is-error')?.textContent.endsWith('list failed'));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a reply to an older read is dropped', async () => {
    const { page, errors } = await openPage(server, browser, { formOnly: true });
    let held;
    await page.route('**/ipc/read_recap', async (route) => {
      const body = JSON.parse(route.request().postData() || '{}');
      if (body.periodKey === earlier) {
        held = route;
        return;
      }
      await route.fallback();
    });
    await page.evaluate((k) => {
      window.qmRecaps.openRecap('daily', k);
    }, earlier);
    await page.waitForFunction(() => document.querySelector('dialog.recap-dialog .rc-title')?.textContent === 'Loading…');
    await openForm(page, 'daily', today);
    const late = page.waitForResponse((r) => r.url().endsWith('/ipc/read_recap') && JSON.parse(r.request().postData() || '{}').periodKey === earlier);
    await held.fallback();
    // The older reply has come and the page has had a task and a frame to take it in: it is dropped.
    await late;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    assert.equal(await dialog(page).getAttribute('data-key'), today);
    assert.equal(await page.locator('dialog.recap-dialog .rc-title').textContent(), (await invoke(server, 'read_recap', { period: 'daily', periodKey: today })).label);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('undo asks first, keeps a failure in its alert, relocks this week by the trading date', async () => {
    await clearRecaps(server);
    const week = weekKeyOfDay(today);
    await saveRecap(server, { period: 'weekly', periodKey: week, wentWell: 'Patient entries' });
    const { page, errors } = await openPage(server, browser);
    await showJournalTab(page);
    const card = page.locator(`.tp-recaps .rcp-card.is-written[data-period="weekly"][data-key="${week}"]`);
    await card.waitFor();
    await card.locator('.rcp-undo').click();
    const alert = page.locator('dialog.recap-undo-dialog[open]');
    await alert.waitFor();
    assert.equal(await alert.locator('h2').textContent(), 'Undo this weekly recap?');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Cancel');
    const text = await alert.locator('p').first().textContent();
    const relock = relockDay('weekly', week, today);
    assert.equal(text.includes('It locks again until'), relock !== null, text);
    assert.ok(text.startsWith('Are you sure? Everything you wrote in it is deleted, and the week\'s recap goal is open again.'), text);

    await refuse(page, 'delete_recap', `${HOSTILE} Database is busy`);
    await alert.locator('[data-ok]').click();
    await page.waitForFunction(() => document.querySelector('dialog.recap-undo-dialog .rc-status.is-error')?.textContent.endsWith('Database is busy'));
    assert.equal(await alert.locator('[data-ok]').isEnabled(), true);
    await page.unroute('**/ipc/delete_recap');
    await alert.locator('[data-ok]').click();
    await alert.waitFor({ state: 'detached' });
    const after = await invoke(server, 'read_recap', { period: 'weekly', periodKey: week });
    assert.equal(after.recap.wentWell, '');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the timeline groups by month, filters, searches after a pause, shows more and reloads after a save', async () => {
    await clearRecaps(server);
    for (let i = 1; i <= 33; i += 1) await saveRecap(server, { period: 'daily', periodKey: shiftKey(today, -i - 1), notes: `Day note ${i}` });
    await saveRecap(server, { period: 'weekly', periodKey: weekKeyOfDay(shiftKey(today, -7)), improve: 'Focus on the open' });
    await saveRecap(server, { period: 'monthly', periodKey: shiftKey(today, -40).slice(0, 7), wentWell: `${HOSTILE} fine month` });
    const { page, errors, sent } = await openPage(server, browser, { formOnly: true });
    await showJournalTab(page);
    const rows = page.locator('.notes-timeline .nt-row');
    await page.waitForFunction(() => document.querySelectorAll('.notes-timeline .nt-row').length === 30);
    assert.ok(await page.locator('.notes-timeline .nt-month h3').count() >= 2);
    // While the next page loads "Show more" is disabled, and a second press asks nothing more.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/list_recaps', async (route) => {
      await held;
      await route.continue();
    });
    const asked = sent('list_recaps').length;
    await page.click('.notes-timeline .nt-more');
    await page.waitForFunction(() => document.querySelector('.notes-timeline .nt-more').getAttribute('aria-disabled') === 'true');
    await page.locator('.notes-timeline .nt-more').evaluate((button) => button.click());
    release();
    await page.waitForFunction(() => document.querySelectorAll('.notes-timeline .nt-row').length === 35);
    await page.unroute('**/ipc/list_recaps');
    assert.equal(await page.locator('.notes-timeline .nt-more').count(), 0);
    assert.deepEqual(sent('list_recaps').slice(asked).map((r) => r.args.query.offset), [30]);

    await page.click('.notes-timeline .nt-period[data-period="weekly"]');
    await page.waitForFunction(() => document.querySelectorAll('.notes-timeline .nt-row').length === 1);
    assert.equal(await rows.first().locator('.nt-kind').textContent(), 'Weekly recap');
    await page.click('.notes-timeline .nt-period[data-period="all"]');

    const before = sent('list_recaps').length;
    await page.locator('.notes-timeline .nt-search').pressSequentially('fine', { delay: 30 });
    await page.waitForFunction(() => document.querySelectorAll('.notes-timeline .nt-row').length === 1);
    const searches = sent('list_recaps').slice(before).filter((r) => r.args.query.query !== '');
    assert.deepEqual(searches.map((r) => r.args.query.query), ['fine'], 'one read after the last keystroke');
    assert.ok((await rows.first().locator('.nt-snippet').textContent()).startsWith(HOSTILE));
    await page.fill('.notes-timeline .nt-search', 'nothing like this');
    await page.waitForFunction(() => document.querySelector('.notes-timeline .nt-empty')?.textContent === 'No recaps match.');
    await page.fill('.notes-timeline .nt-search', '');
    await page.waitForFunction(() => document.querySelectorAll('.notes-timeline .nt-row').length === 30);

    // A save in the form reloads the timeline from the start.
    await page.locator('.tp-recaps .rcp-card[data-period="daily"] .rcp-write').click();
    await page.waitForSelector('dialog.recap-dialog[open] .rc-save');
    await field(page, 'notes').fill('Fresh from today');
    await page.click('dialog.recap-dialog .rc-save');
    await page.waitForFunction(() => document.querySelector('.notes-timeline .nt-snippet')?.textContent === 'Fresh from today');
    await page.locator('.notes-timeline .nt-row').first().click();
    await page.waitForSelector('dialog.recap-dialog[open] .rc-save');
    assert.equal(await field(page, 'notes').inputValue(), 'Fresh from today');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('hostile text in the form, the column and the timeline stays text', async () => {
    await clearRecaps(server);
    await saveRecap(server, { period: 'daily', periodKey: today, rating: 3, wentWell: LONG, improve: HOSTILE, focus: HOSTILE, notes: LONG });
    const { page, errors } = await openPage(server, browser, { formOnly: true });
    await showJournalTab(page);
    const card = page.locator('.tp-recaps .rcp-card.is-written[data-period="daily"]');
    await card.waitFor();
    assert.ok((await card.locator('small').textContent()).startsWith(HOSTILE));
    await page.waitForFunction(() => document.querySelector('.notes-timeline .nt-snippet'));
    await openForm(page, 'daily', today);
    assert.equal(await field(page, 'improve').inputValue(), HOSTILE);
    assert.ok(await page.locator('dialog.recap-dialog .rc-sym', { hasText: HOSTILE_SHORT }).count() >= 1, 'the symbol shows as text');
    assert.ok(await page.locator('dialog.recap-dialog .rc-acct', { hasText: HOSTILE_SHORT }).count() >= 1, 'the account name shows as text');
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// Chromium at 125 % scale in an 800 × 600 window.
async function launchScaled() {
  const { chromium } = require('playwright-core');
  const userData = mkdtempSync(join(tmpdir(), 'quillmark-chromium-'));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS,
    viewport: { width: 800, height: 600 }, deviceScaleFactor: 1.25,
  });
  return { context, async close() { await context.close(); rmSync(userData, { recursive: true, force: true }); } };
}

describe('recap pictures', () => {
  let server;
  let browser;
  let today;
  before(async () => {
    server = await startServer();
    browser = await launchScaled();
    const account = await createAccount(server, 'Swing account with a long name');
    const funded = await createAccount(server, 'Funded futures account number 7');
    today = (await invoke(server, 'read_goals_status', {})).today;
    const add = (t) => invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, time: '09:30', ...t } });
    await add({ date: today, symbol: 'ESM4', entry: 5120.25, exit: 5128.5 });
    await add({ date: today, time: '10:05', symbol: LONG.slice(0, 32), side: 'Short', entry: 18010, exit: 18040 });
    await add({ date: today, time: '10:40', symbol: 'NQM4', entry: 18100, exit: 18112, account: funded });
    await saveRecap(server, { period: 'daily', periodKey: shiftKey(today, -1), rating: 4, wentWell: LONG, focus: 'Wait for my A+ setups' });
    await saveRecap(server, { period: 'weekly', periodKey: weekKeyOfDay(shiftKey(today, -7)), improve: LONG });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  for (const preset of ['midnight', 'daylight']) {
    test(`the form, the undo alert, the Recaps column and the timeline fit in ${preset}`, async () => {
      const { page, errors } = await openPage(server, browser, { prefs: { version: 2, preset }, width: 800, height: 600, formOnly: true });
      await page.click('[data-tab="journal"]');
      await page.mouse.move(700, 500);
      await page.waitForSelector('.today-panel .tp-recaps');
      await page.waitForSelector('.notes-timeline .nt-row');
      await page.locator('.today-panel').screenshot({ path: `${SHOTS}recaps-column-${preset}.png` });
      await page.locator('.notes-timeline').scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${SHOTS}recaps-timeline-${preset}.png` });
      await openForm(page, 'daily', today);
      await field(page, 'wentWell').fill(LONG);
      // The trades of two accounts name their account; a name cut by "…" carries it whole as title.
      const names = () => page.$$eval('dialog.recap-dialog .rc-acct', (cells) => cells.map((c) => [c.textContent, c.scrollWidth > c.clientWidth, c.title]));
      const shown = await readUntil(names, (list) => list.every(([, cut, title]) => !cut || title));
      assert.ok(shown.some(([name, cut]) => name === 'Funded futures account number 7' && cut), JSON.stringify(shown));
      assert.deepEqual(shown.filter(([name, cut, title]) => cut && title !== name), []);
      await page.screenshot({ path: `${SHOTS}recaps-form-${preset}.png` });
      assert.equal(await dialog(page).evaluate((el) => el.scrollWidth > el.clientWidth + 1), false, 'the form does not scroll sideways');
      await page.keyboard.press('Escape');
      await openForm(page, 'daily', shiftKey(today, -1));
      await page.click('dialog.recap-dialog .rc-undo');
      await page.waitForSelector('dialog.recap-undo-dialog[open]');
      await page.screenshot({ path: `${SHOTS}recaps-undo-${preset}.png` });
      await page.click('dialog.recap-undo-dialog [data-cancel]');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('guided recap', () => {
  let server;
  let browser;
  let account;
  let today;
  const WEEK_DAYS = ['2024-05-06', '2024-05-07'];
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, 'Main');
    today = (await invoke(server, 'read_goals_status', {})).today;
    const add = (t) => invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, time: '11:59', ...t } });
    await add({ date: today, symbol: 'ES', entry: 10, exit: 12 });
    await add({ date: WEEK_DAYS[0], symbol: HOSTILE_SHORT, entry: 10, exit: 14 });
    await add({ date: WEEK_DAYS[1], symbol: 'NQ', side: 'Short', entry: 20, exit: 21 });
    await add({ date: WEEK_DAYS[1], time: '13:00', symbol: 'CL', entry: 70, exit: 70.5 });
    for (const day of WEEK_DAYS) await saveRecap(server, { period: 'daily', periodKey: day, rating: 3, wentWell: `${HOSTILE}\nPatient`, improve: 'Size down', focus: 'Wait for my A+ setups' });
    await saveRecap(server, { period: 'daily', periodKey: '2024-03-11', focus: `${HOSTILE} wait` });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  const flowState = (page) => page.evaluate(() => {
    const { recapFlow } = window.qmFlow;
    return recapFlow && { steps: recapFlow.steps, i: recapFlow.i, view: recapFlow.view, step: recapFlow.steps[recapFlow.i] };
  });
  async function openFlow(page, period, key, options = {}) {
    await page.evaluate(([p, k, o]) => {
      window.qmRecaps.openRecap(p, k, o);
    }, [period, key, options]);
    await page.waitForSelector('dialog.recap-dialog[open] .rf');
  }
  const stepIs = (page, step) => page.waitForFunction((s) => {
    const { recapFlow } = window.qmFlow;
    return recapFlow && recapFlow.view === 'steps' && recapFlow.steps[recapFlow.i] === s && document.querySelector(`.rf-stage[data-step="${s}"]`);
  }, step);

  test('each recap has the steps its story gives', async () => {
    const { page, errors } = await openPage(server, browser);
    const Q = ['wentWell', 'improve', 'focus', 'goalAsk', 'notes'];
    const cases = [
      { name: 'today with a trade', period: 'daily', key: today, steps: ['net', 'rating', ...Q] },
      { name: 'a day without trades after a focus', period: 'daily', key: '2024-03-12', steps: ['focusCheck', 'rating', ...Q] },
      { name: 'a week with trades and shorter recaps', period: 'weekly', key: '2024-W19', steps: ['net', 'days', 'best', 'card', 'words', ...Q] },
      { name: 'a week without trades or recaps', period: 'weekly', key: '2024-W30', steps: Q },
      { name: 'a month with trades but no weekly recap', period: 'monthly', key: '2024-05', steps: ['net', 'weeks', 'equity', 'best', 'card', ...Q] },
    ];
    for (const c of cases) {
      await openFlow(page, c.period, c.key);
      assert.deepEqual((await flowState(page)).steps, c.steps, c.name);
      await page.keyboard.press('Escape');
      await dialog(page).waitFor({ state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a month starting on a weekend the calendar leaves out has no empty first row; its days show the short P&L', async () => {
    // November 2026 starts on a Sunday; with no weekend trading the calendar has five columns.
    const add = (date, exit) => invoke(server, 'add_manual_trade', { trade: { qty: 100, side: 'Long', account, date, time: '10:00', symbol: 'AAPL', entry: 10, exit } });
    await add('2026-11-02', 25);
    await add('2026-11-04', 9);
    const { page, errors } = await openPage(server, browser);
    await openFlow(page, 'monthly', '2026-11');
    await stepIs(page, 'net');
    const calendar = await page.evaluate(() => {
      const cal = document.querySelector('.rf-cal');
      return {
        cols: cal.style.getPropertyValue('--cols'),
        first: cal.firstElementChild.textContent,
        blanks: cal.querySelectorAll('.is-blank').length,
        traded: [...cal.querySelectorAll('.is-traded')].map((c) => c.textContent),
      };
    });
    assert.deepEqual(calendar, { cols: '5', first: '2+$1.5K', blanks: 0, traded: ['2+$1.5K', '4-$100'] });
    await page.waitForFunction(() => [...document.querySelectorAll('.rf-cal .is-traded')].every((c) => c.getAnimations().every((a) => a.playState === 'finished')));
    for (const preset of ['midnight', 'daylight']) {
      await page.evaluate(async (p) => {
        const [{ prefs }, { applyTheme }] = await Promise.all([import('/core/prefs.js'), import('/frame/themes.js')]);
        prefs.preset = p;
        applyTheme();
      }, preset);
      await page.screenshot({ path: `${SHOTS}recap-flow-month-calendar-${preset}.png` });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a day\'s rows show a long symbol whole; a month reads its cents and ends its equity line on the exact net P&L', async () => {
    // Two imported days of +0.125: each day reads +$0.13, the month +$0.25 (not the +$0.26 of the rounded days).
    const rows = ['2025-09-01 10:00:00', '2025-09-03 10:00:00'].map((at) => [at, at, 'ETHUSDT.P', 'Long', 1, 10, 10, 0.125].join(','));
    const csvText = ['Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Net P&L', ...rows].join('\n');
    const preview = await invoke(server, 'import_preview', { csvText, timezone: 'UTC', skipCommissions: true });
    await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false, accountId: account });
    const { page, errors } = await openPage(server, browser, { width: 1400, height: 900 });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await openFlow(page, 'daily', '2025-09-01');
    await stepIs(page, 'net');
    const symbol = await page.locator('.rf-trade .rf-sym').evaluate((el) => [el.textContent, el.scrollWidth > el.clientWidth, el.title]);
    assert.deepEqual(symbol, ['ETHUSDT.P', false, 'ETHUSDT.P'], 'the symbol is whole, and titled');
    await page.screenshot({ path: `${SHOTS}recap-flow-day-rows.png` });
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    await openFlow(page, 'monthly', '2025-09');
    await stepIs(page, 'net');
    assert.deepEqual(await page.locator('.rf-cal .is-traded').allTextContents(), ['1+$0.13', '3+$0.13']);
    await page.keyboard.press('ArrowRight');
    await stepIs(page, 'weeks');
    await page.keyboard.press('ArrowRight');
    await stepIs(page, 'equity');
    assert.equal(await page.locator('.rf-eq-end').textContent(), '+$0.25');
    assert.deepEqual(await page.locator('.rf-equity .rf-chip').allTextContents(), ['From $0', 'This month +$0.25']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('beats play at their pace, hold and move on; keys and Skip move by hand', async () => {
    // The clock belongs to the browser context: this test has a browser of its own.
    const own = await launchBrowser();
    const { page, errors } = await openPage(server, own, { clock: true });
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await openFlow(page, 'weekly', '2024-W19');
    await stepIs(page, 'net');
    assert.equal(await page.locator('.rf-net .rf-pill').textContent(), 'Net result');
    assert.equal(await page.locator('.rf-net .rf-line').first().textContent(), '1 of 2 trading days finished green');
    // max(2400, 1300 + 90 × 3 + 200 + 700) × 1.6 play, then the 1600 ms hold × 1.6.
    await page.clock.runFor(1.6 * 2470 + 1.6 * 1600 - 200);
    assert.equal((await flowState(page)).step, 'net', 'still holding');
    await page.clock.runFor(400);
    await stepIs(page, 'days');
    assert.equal(await page.locator('.rf-bars-beat .rf-line').last().textContent(), '2 of 2 days recapped');
    await page.keyboard.press('ArrowLeft');
    await stepIs(page, 'net');
    await page.keyboard.press('Space');
    await stepIs(page, 'days');
    await page.click('.rf-stage');
    await stepIs(page, 'best');
    await page.keyboard.press('ArrowRight');
    await stepIs(page, 'card');
    await page.clock.runFor(60000);
    assert.equal((await flowState(page)).step, 'card', 'the card beat waits for the user');
    await page.keyboard.press('ArrowRight');
    await stepIs(page, 'words');
    await page.clock.runFor(60000);
    assert.equal((await flowState(page)).step, 'words', 'the words beat waits for the user');
    const words = page.locator('.rf-words');
    assert.ok((await words.locator('.rf-takeaway').textContent()).includes('under improve on 2 days.'));
    assert.ok((await words.locator('.rf-well').first().textContent()) === HOSTILE, 'the user\'s words stay text');
    await words.locator('.rf-make-focus').click();
    assert.equal(await words.locator('.rf-make-focus').textContent(), '✓ Next week’s focus');
    await page.click('.rf-skip-beats').catch(() => {});
    await stepIs(page, 'wentWell');
    await page.click('.rf-back').catch(() => {});
    assert.equal((await flowState(page)).step, 'wentWell', 'Back from the first question stays');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
    await own.close();
  });

  test('a week of many trades shows the rows that fit its list and counts the rest', async () => {
    for (let i = 0; i < 30; i += 1) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2024-06-18', time: `10:${String(i).padStart(2, '0')}`, symbol: `M${i}`, entry: 10, exit: 11 } });
    }
    // A tall window fits more rows than the list lays out at first.
    for (const height of [900, 2000]) {
      const { page, errors } = await openPage(server, browser, { height });
      await openFlow(page, 'weekly', '2024-W25');
      await stepIs(page, 'net');
      const seen = await page.evaluate(() => {
        const list = document.querySelector('.rf-trades');
        const rows = [...list.querySelectorAll('.rf-trade')];
        // A hidden row takes no room at all: it is not laid out behind the list's cut.
        const shown = rows.filter((r) => r.getClientRects().length > 0);
        const seen = {
          rows: rows.length,
          shown: shown.length,
          inOrder: rows.every((r, i) => r.hidden === (i >= shown.length) && (r.getClientRects().length > 0) === (i < shown.length)),
          fits: shown.every((r) => r.offsetTop + r.offsetHeight <= list.clientHeight + 1),
          more: document.querySelector('.rf-more').hidden ? null : document.querySelector('.rf-more').textContent,
        };
        // The first hidden row would not have fitted.
        const next = rows[shown.length];
        next.hidden = false;
        seen.nextFits = next.offsetTop + next.offsetHeight <= list.clientHeight + 1;
        next.hidden = true;
        return seen;
      });
      assert.equal(seen.rows, 30);
      assert.ok(seen.shown > 0 && seen.shown < 30, `${seen.shown} rows shown at ${height} px`);
      assert.ok(seen.inOrder && seen.fits && !seen.nextFits, `${height} px: ${JSON.stringify(seen)}`);
      assert.equal(seen.more, `+${30 - seen.shown} more trades`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('the flow keeps its drafts over every close; a save shows the finale, then the read-only view', async () => {
    await invoke(server, 'delete_recap', { period: 'daily', periodKey: today });
    const { page, errors } = await openPage(server, browser);
    await openFlow(page, 'daily', today);
    await page.click('.rf-skip-beats');
    await stepIs(page, 'rating');
    await page.keyboard.press('4');
    await stepIs(page, 'wentWell');
    await page.fill('.rf-text', 'Calm open');
    for (const close of [() => page.keyboard.press('Escape'), () => page.mouse.click(3, 3), () => page.click('.rf .rc-close')]) {
      await close();
      await dialog(page).waitFor({ state: 'detached' });
      await openFlow(page, 'daily', today);
      await stepIs(page, 'net');
      await page.click('.rf-skip-beats');
      await stepIs(page, 'rating');
      assert.equal(await page.locator('.rf-star.is-on').count(), 4);
      await page.click('.rf-next');
      await stepIs(page, 'wentWell');
      assert.equal(await page.locator('.rf-text').inputValue(), 'Calm open');
    }
    await page.click('.rf-quick >> nth=0');
    assert.ok((await page.locator('.rf-text').inputValue()).startsWith('Calm open\n'), 'a quick answer adds a line');
    await page.click('.rf-quick >> nth=0');
    assert.equal(await page.locator('.rf-text').inputValue(), 'Calm open', 'a second tap removes it');

    await refuse(page, 'save_recap', 'Recap fields are limited to 5000 characters');
    for (const step of ['improve', 'focus', 'notes']) {
      await page.click('.rf-next');
      await stepIs(page, step);
    }
    await page.click('.rf-save');
    await page.waitForFunction(() => document.querySelector('.rf-status.is-error')?.textContent === 'Recap fields are limited to 5000 characters');
    await page.unroute('**/ipc/save_recap');
    await page.click('.rf-save');
    await page.waitForSelector('.rf-finale .rf-stamp');
    await page.waitForTimeout(600);
    await page.screenshot({ path: `${SHOTS}recap-flow-finale-midnight.png` });
    assert.equal(await page.locator('.rf-stamp').textContent(), 'Closed');
    const stored = await invoke(server, 'read_recap', { period: 'daily', periodKey: today });
    assert.equal(stored.recap.wentWell, 'Calm open');
    assert.equal(stored.recap.rating, 4);
    assert.equal(stored.recap.focusCheck, null);
    await page.click('.rf-done');
    await dialog(page).waitFor({ state: 'detached' });
    await openFlow(page, 'daily', today);
    assert.equal((await flowState(page)).view, 'written');
    assert.equal(await page.locator('.rf .rc-eyebrow').textContent(), 'CLOSE THE DAY', 'the read-only view is one of the flow\'s');
    assert.equal(await page.locator('.rf-answer p').first().textContent(), 'Calm open');
    await page.click('[data-action="rf-edit"]');
    assert.equal((await flowState(page)).view, 'steps');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the goal question: too long, already a goal, added for one day; hostile focus stays text', async () => {
    const goals = (await invoke(server, 'read_goals_status', {})).goals;
    for (const g of goals) if (g.kind === 'custom') await invoke(server, 'delete_personal_goal', { id: g.id });
    await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'No revenge trades', enabled: true, weight: 2, suggestion: null });
    const key = shiftKey(today, -1);
    await invoke(server, 'delete_recap', { period: 'daily', periodKey: key });
    const { page, errors, sent } = await openPage(server, browser);
    await openFlow(page, 'daily', key);
    await stepIs(page, (await flowState(page)).steps[0]);
    const toFocus = async () => {
      while ((await flowState(page)).step !== 'focus') {
        await page.click('.rf-next, .rf-skip-beats');
        await page.waitForTimeout(50);
      }
    };
    await toFocus();
    const cases = [
      { focus: 'x'.repeat(61), click: '[data-answer="every"]', status: 'Goal names can be up to 60 characters. Go back and shorten it, or choose Not now.' },
    ];
    for (const c of cases) {
      await page.fill('.rf-text', c.focus);
      await page.click('.rf-next');
      await stepIs(page, 'goalAsk');
      await page.click(c.click);
      await page.waitForFunction((t) => document.querySelector('.rf-status.is-error')?.textContent === t, c.status);
    }
    await page.click('[data-answer="no"]');
    await stepIs(page, 'notes');
    await page.click('.rf-back');
    await stepIs(page, 'focus');
    await page.fill('.rf-text', ' no REVENGE trades ');
    await page.click('.rf-next');
    await stepIs(page, 'notes');
    assert.equal(await page.locator('.rf-status').textContent(), '“no REVENGE trades” is already one of your daily goals.');
    await page.click('.rf-back');
    await stepIs(page, 'focus');
    const hostileFocus = `${HOSTILE}`;
    await page.fill('.rf-text', hostileFocus);
    await page.click('.rf-next');
    await stepIs(page, 'goalAsk');
    assert.equal(await page.locator('.rf-goal p b').textContent(), `“${hostileFocus}”`);
    await page.screenshot({ path: `${SHOTS}recap-flow-goal-question-midnight.png` });
    const just = page.locator('[data-answer="just"]');
    const first = await just.getAttribute('data-first');
    assert.ok(first >= today, 'never before today');
    await just.click();
    await page.waitForSelector('.rf-goal-added');
    await page.screenshot({ path: `${SHOTS}recap-flow-goal-added-midnight.png` });
    assert.equal(await page.locator('.rf-goal-card b').textContent(), hostileFocus);
    const saved = sent('save_personal_goal').at(-1).args;
    assert.deepEqual([saved.period, saved.label, saved.weight, saved.starts, saved.ends, saved.suggestion], ['daily', hostileFocus, 2, first, first, `recap-daily-${key}`]);
    await page.click('.rf-goal-added .btn');
    await stepIs(page, 'notes');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const preset of ['midnight', 'daylight']) {
    test(`the guided recap's screens in ${preset}`, async () => {
      const { page, errors } = await openPage(server, browser, { prefs: { version: 2, preset }, width: 800, height: 600 });
      await openFlow(page, 'weekly', '2024-W19');
      for (const step of ['net', 'days', 'best', 'card', 'words', 'wentWell']) {
        await stepIs(page, step);
        await page.waitForTimeout(2500);
        await page.screenshot({ path: `${SHOTS}recap-flow-${step}-${preset}.png` });
        if (step !== 'wentWell') await page.keyboard.press('ArrowRight');
      }
      await page.keyboard.press('Escape');
      await openFlow(page, 'monthly', '2024-05');
      await stepIs(page, 'net');
      await page.waitForTimeout(2500);
      await page.screenshot({ path: `${SHOTS}recap-flow-month-${preset}.png` });
      await page.keyboard.press('Escape');
      await openFlow(page, 'daily', WEEK_DAYS[0]);
      await page.screenshot({ path: `${SHOTS}recap-flow-written-${preset}.png` });
      // Lit and unlit stars of the read-only view are told apart: their colours differ in luminance.
      const [lit, unlit] = await page.evaluate(() => {
        const luminance = (el) => {
          const [r, g, b] = getComputedStyle(el).color.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => Number(v) / 255)
            .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const stars = document.querySelector('.rf-written-rating .rf-stars');
        return [luminance(stars), luminance(stars.querySelector('.rf-off'))];
      });
      const ratio = (Math.max(lit, unlit) + 0.05) / (Math.min(lit, unlit) + 0.05);
      assert.ok(ratio >= 1.8, `lit and unlit stars differ by ${ratio.toFixed(2)}`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('the Recaps column by the device clock, and unlocking early', () => {
  let server;
  let browser;
  let today;
  before(async () => {
    server = await startServer();
    // The clock belongs to the browser context: these tests have a browser of their own.
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    today = (await invoke(server, 'read_goals_status', {})).today;
    await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: shiftKey(today, -1), time: '10:00', symbol: 'ES', entry: 10, exit: 12 } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  const firstCard = (page) => page.locator('.tp-recaps .rcp-card').first();

  test('between midnight and 04:00 the daily card is yesterday\'s while it is open; after 04:00 it is today\'s', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const [y, m, d] = today.split('-').map(Number);
    await page.clock.install({ time: new Date(y, m - 1, d, 1, 30) });
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar');
    await showJournalTab(page);
    const weekday = (key) => new Date(`${key}T12:00`).toLocaleDateString('en-GB', { weekday: 'long' });
    assert.equal(await firstCard(page).locator('b').textContent(), `Daily recap · ${weekday(shiftKey(today, -1))}`);
    assert.equal(await firstCard(page).locator('small').textContent(), 'Still open from yesterday. Close the day before you sleep.');
    assert.equal(await firstCard(page).getAttribute('data-key'), shiftKey(today, -1));
    await page.clock.setSystemTime(new Date(y, m - 1, d, 4, 0));
    await page.evaluate(async () => (await import('/core/state.js')).render('refresh'));
    await page.waitForFunction((t) => document.querySelector('.tp-recaps .rcp-card')?.dataset.key === t, today);
    assert.equal(await firstCard(page).locator('b').textContent(), `Daily recap · ${weekday(today)}`);
    await page.clock.resume();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a locked monthly recap unlocks early: the padlock opens, the recap opens, and the card stays unlocked', async (t) => {
    const month = today.slice(0, 7);
    const { openingDay } = await import('../../frontend/pages/recaps/model.js');
    if (today >= openingDay('monthly', month)) {
      t.skip('the month is open already');
      return;
    }
    const { page, errors } = await openPage(server, browser);
    await showJournalTab(page);
    const locked = page.locator(`.tp-recaps .rcp-card.is-locked[data-period="monthly"]`);
    assert.match(await locked.locator('small').textContent(), /^Opens \w{3} \d+ \w{3}|^Opens \w{3}, \w{3} \d+/);
    await locked.focus();
    await locked.locator('.rcp-unlock').click();
    await page.waitForSelector(`dialog.recap-dialog[open][data-period="monthly"][data-key="${month}"]`);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('quillmark.dashboard.v1')).recapUnlocked), { monthly: month });
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    const early = page.locator(`.tp-recaps .rcp-card.is-early[data-period="monthly"]`);
    assert.match(await early.locator('small').textContent(), /^Unlocked early/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
