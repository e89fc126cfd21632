// Updates and feedback: the silent check and its offer, the update dialog with notes, progress events
// and a failed installation, the About check; the feedback form's checks, failures and thanks view,
// and the links dialog. With no network here, the update and feedback service's answers are given in
// the browser; the events come through the bridge's own emit.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
const HOSTILE = '<img src=x onerror=window.__pwned=1>';
const json = (value) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(value) });
const refuse = (text) => ({ status: 400, contentType: 'text/plain', body: text });

describe('updates and feedback', () => {
  let server;
  let browser;
  let page;
  let checks;

  async function openPage({ update, version } = {}) {
    const p = await browser.context.newPage();
    await p.setViewportSize({ width: 1400, height: 900 });
    checks = [];
    p.on('request', (r) => { if (r.url().endsWith('/ipc/check_update')) checks.push(r); });
    if (update !== undefined) await p.route('**/ipc/check_update', (route) => route.fulfill(update));
    if (version !== undefined) await p.route('**/ipc/app_version', (route) => route.fulfill(version));
    await p.goto(server.url);
    await p.waitForSelector('.qm-sidebar');
    return p;
  }
  const statusOf = (selector) => page.locator(selector).textContent();

  before(async () => {
    server = await startServer({ prepare: (dataFolder) => mkdirSync(join(dataFolder, '..', '..', 'Downloads'), { recursive: true }) });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the silent check offers a version once per run, with its notes as text; Later closes', async () => {
    page = await openPage({ update: json({ version: `2.0.0 ${HOSTILE}`, notes: `First line\n${HOSTILE}\n\nLast line` }) });
    await page.waitForSelector('dialog.update-dialog[open]');
    assert.equal(await page.locator('#update-title').textContent(), `Quillmark 2.0.0 ${HOSTILE} is available`);
    assert.equal(await page.locator('.update-notes').textContent(), `First line\n${HOSTILE}\n\nLast line`);
    assert.match(await page.locator('.update-dialog > p').first().textContent(), /^You have \d+\.\d+\.\d+\.$/);
    await page.screenshot({ path: `${SHOTS}update-dialog-dark.png` });
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('daylight'));
    await page.screenshot({ path: `${SHOTS}update-dialog-light.png` });
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('midnight'));
    await page.click('[data-update-later]');
    await page.evaluate(async () => (await import('/pages/workspace/updates.js')).updater.silentCheck());
    await page.waitForTimeout(200);
    assert.equal(await page.locator('dialog.update-dialog[open]').count(), 0, 'the same version is not offered again');
    await page.unroute('**/ipc/check_update');
    await page.route('**/ipc/check_update', (route) => route.fulfill(json({ version: '2.1.0', notes: null })));
    await page.evaluate(async () => (await import('/pages/workspace/updates.js')).updater.silentCheck());
    await page.waitForSelector('dialog.update-dialog[open]');
    assert.equal(await page.locator('.update-notes').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  test('installing shows progress from the events, refuses Escape, and after a failure hides the bar and frees the buttons', async () => {
    await page.click('[data-update-backup]');
    await page.waitForSelector('[data-backup-status] [data-backup-show]');
    assert.match(await statusOf('[data-backup-status]'), /^Saved the backup to .*Quillmark backup \d{4}-\d{2}-\d{2}( \(\d+\))?\.zip\. Show in folder$/);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/install_update', async (route) => {
      await held;
      await route.fulfill(refuse('The update could not be downloaded: Download request failed with status: 404'));
    });
    await page.click('[data-update-now]');
    await page.waitForFunction(() => document.querySelector('[data-update-status]').textContent === 'Downloading…');
    const emit = (payload) => page.evaluate((p) => window.__QUILLMARK__.emit('update-progress', p), payload);
    const bar = () => page.locator('.update-progress').evaluate((el) => [el.hidden, el.hasAttribute('value') ? el.value : null]);
    const steps = [
      { payload: { downloaded: 100, total: null }, text: 'Downloading…', bar: [false, null] },
      { payload: { downloaded: 100, total: 0 }, text: 'Downloading…', bar: [false, null] },
      { payload: { downloaded: 333, total: 1000 }, text: 'Downloading… 33%', bar: [false, 333] },
      { payload: { downloaded: 1200, total: 1000 }, text: 'Installing… Quillmark will restart.', bar: [false, 1000] },
    ];
    for (const step of steps) {
      await emit(step.payload);
      assert.equal(await statusOf('[data-update-status]'), step.text, JSON.stringify(step.payload));
      assert.deepEqual(await bar(), step.bar, JSON.stringify(step.payload));
    }
    // Every button waits; the one pressed holds the focus meanwhile (aria-disabled rather than disabled).
    assert.equal(await page.locator('dialog.update-dialog button:enabled:not([aria-disabled="true"])').count(), 0);
    await page.screenshot({ path: `${SHOTS}update-installing-dark.png` });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('dialog.update-dialog[open]').count(), 1);
    release();
    await page.waitForFunction(() => document.querySelector('[data-update-status]').textContent.startsWith('The update could not be downloaded'));
    assert.deepEqual((await bar())[0], true);
    assert.equal(await page.locator('dialog.update-dialog button:disabled').count(), 0);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('dialog.update-dialog[open]').count(), 0);
    await page.close();
  });

  test('the About section checks on demand with its own sentences', async () => {
    page = await openPage({ update: refuse('offline') });
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
    assert.match(await statusOf('.about-section p >> nth=0'), /^quillmark version \d+\.\d+\.\d+$/);
    const cases = [
      { answer: refuse('https error'), text: "Couldn't reach the update server. Check your connection and try again.", offered: false },
      { answer: json(null), text: "You're up to date.", offered: false },
      { answer: json({ configured: false }), text: 'This build has no update server. Updates come with a new download.', offered: false },
      { answer: json({ version: '3.0.0', notes: null }), text: '', offered: true },
    ];
    for (const c of cases) {
      await page.unroute('**/ipc/check_update');
      await page.route('**/ipc/check_update', (route) => route.fulfill(c.answer));
      await page.click('[data-check-updates]');
      // The button is held (aria-disabled) while it asks: the answer is read once it is released.
      await page.waitForFunction(() => document.querySelector('[data-check-updates]').getAttribute('aria-disabled') !== 'true');
      assert.equal(await statusOf('[data-about-status]'), c.text);
      assert.equal(await page.locator('dialog.update-dialog[open]').count(), c.offered ? 1 : 0);
    }
    await page.close();
  });

  test('a build with no update server answers the check at start plainly, and the page stays silent', async () => {
    page = await browser.context.newPage();
    const logged = [];
    page.on('console', (m) => { if (m.type() === 'error') logged.push(m.text()); });
    const answered = page.waitForResponse((r) => r.url().endsWith('/ipc/check_update'));
    await page.goto(server.url);
    const reply = await answered;
    assert.deepEqual([reply.status(), await reply.json()], [200, { configured: false }]);
    await page.waitForSelector('.qm-sidebar');
    assert.equal(await page.locator('dialog.update-dialog[open]').count(), 0);
    assert.deepEqual(logged, []);
    await page.close();
  });

  test('without a version there is no About section and no check', async () => {
    page = await openPage({ version: refuse('Open Quillmark in the desktop application.') });
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
    assert.equal(await page.locator('.about-section').count(), 0);
    assert.equal(checks.length, 0);
    await page.close();
  });

  test('the feedback form checks the address and message, keeps the text on failure and thanks after a send', async () => {
    page = await openPage({ update: refuse('offline') });
    await page.click('.feedback-tab');
    await page.waitForSelector('dialog.feedback-form-dialog[open]');
    assert.equal(await page.locator('#feedback-email').evaluate((el) => el === document.activeElement), true);
    assert.equal(await statusOf('.feedback-count'), '0 / 5,000');
    const addresses = [
      ['a@b.c', true], ['x@mail.example.org', true], ['a@b', false], ['a@.bc', false], ['a@bc.', false], ['@b.c', false],
      ['a@@b.c', false], ['a b@c.d', false], ['a@b@c.d', false], ['<a>@b.c', false], ['"a"@b.c', false],
    ];
    await page.fill('#feedback-message', '');
    for (const [address, valid] of addresses) {
      await page.fill('#feedback-email', address);
      await page.click('[data-feedback-send]');
      const text = await statusOf('.feedback-status');
      assert.equal(text, valid ? 'Write a message first.' : 'Enter the email address we can answer you at.', address);
    }
    const long = 'x'.repeat(5000);
    await page.fill('#feedback-message', long);
    assert.equal(await statusOf('.feedback-count'), '5,000 / 5,000');
    assert.equal(await page.locator('#feedback-message').getAttribute('maxlength'), '5000');
    await page.fill('#feedback-email', 'trader@example.com');
    await page.fill('#feedback-message', `It broke ${HOSTILE}`);
    // The real command, with no service to reach.
    await page.click('[data-feedback-send]');
    await page.waitForFunction(() => document.querySelector('.feedback-status').textContent.startsWith("Couldn't reach Quillmark"));
    assert.equal(await page.locator('#feedback-message').inputValue(), `It broke ${HOSTILE}`);
    await page.route('**/ipc/send_feedback', (route) => route.fulfill(refuse(`Too many messages ${HOSTILE}`)));
    await page.click('[data-feedback-send]');
    await page.waitForFunction((t) => document.querySelector('.feedback-status').textContent === t, `Too many messages ${HOSTILE}`);
    assert.equal(await page.locator('.feedback-status.is-error').count(), 1);
    await page.screenshot({ path: `${SHOTS}feedback-form-dark.png` });
    await page.unroute('**/ipc/send_feedback');
    await page.route('**/ipc/send_feedback', (route) => route.fulfill(json(null)));
    await page.click('[data-feedback-send]');
    await page.waitForSelector('dialog.feedback-dialog h2:text("Thanks, it\'s sent")');
    assert.equal(await page.locator('dialog.feedback-dialog b').textContent(), 'trader@example.com');
    await page.screenshot({ path: `${SHOTS}feedback-thanks-dark.png` });
    await page.click('dialog.feedback-dialog .accent-btn');
    await page.click('.feedback-tab');
    assert.equal(await page.locator('#feedback-email').inputValue(), 'trader@example.com');
    assert.equal(await page.locator('#feedback-message').evaluate((el) => el === document.activeElement), true);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  test('the links dialog copies the address and opens links through the application', async () => {
    await page.click('[data-action="feedback-links"]');
    await page.waitForSelector('dialog.feedback-dialog .feedback-address');
    assert.equal(await page.locator('dialog.feedback-dialog').count(), 1);
    await page.screenshot({ path: `${SHOTS}feedback-links-dark.png` });
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('paper'));
    await page.screenshot({ path: `${SHOTS}feedback-links-light.png` });
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('midnight'));
    await page.click('[data-action="feedback-copy"]');
    await page.waitForFunction(() => document.querySelector('[data-action="feedback-copy"]').textContent === 'Copied');
    let popups = 0;
    page.on('popup', () => { popups += 1; });
    const opened = page.waitForRequest((r) => r.url().endsWith('/ipc/open_feedback'));
    await page.click('a[data-open="gmail"]');
    assert.deepEqual(JSON.parse((await opened).postData()), { target: 'gmail' });
    await page.waitForTimeout(200);
    assert.equal(popups, 0);
    await page.close();
  });

  test('without the desktop bridge the feedback button shows plain links', async () => {
    page = await browser.context.newPage();
    // A bridge without commands stands in for a page opened outside the application.
    await page.addInitScript(() => Object.defineProperty(window, '__QUILLMARK__', { value: Object.freeze({}) }));
    await page.goto(server.url);
    await page.evaluate(async () => (await import('/pages/workspace/feedback.js')).sendFeedback());
    await page.waitForSelector('dialog.feedback-dialog .feedback-address');
    assert.equal(await page.locator('dialog.feedback-form-dialog').count(), 0);
    assert.equal(await page.locator('a[data-open="mail"]').getAttribute('href'), 'mailto:support@quillmark.app?subject=Quillmark%20feedback');
    assert.equal(await page.locator('a[data-open="outlook"]').getAttribute('href'), 'https://outlook.live.com/mail/0/deeplink/compose?to=support@quillmark.app&subject=Quillmark%20feedback');
    const asked = [];
    page.on('request', (r) => { if (r.url().includes('/ipc/open_feedback')) asked.push(r); });
    const popup = page.waitForEvent('popup');
    await page.click('a[data-open="outlook"]');
    await popup;
    assert.equal(asked.length, 0, 'the link is followed, not handed to the application');
    await page.close();
  });
});
