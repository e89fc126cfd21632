// The page transport in Chromium against the real binary: desktop.invoke, the account fill-in,
// rejections, the message dialogs and the migration-error page.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, startServer } from './support.mjs';

describe('page transport', () => {
  let server;
  let browser;
  let page;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.goto(server.url);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a page script round-trips a command through desktop.invoke', async () => {
    await page.waitForSelector('.qm-sidebar');
    const settings = await page.evaluate(async () => {
      await desktop.invoke('save_user_setting', { key: 'equityMode', value: 'equity' });
      return desktop.invoke('get_user_settings');
    });
    // The returning user's seeded answers aside, the setting saved is all there is.
    const { onboarding, hintsSeen, ...rest } = settings;
    assert.deepEqual(rest, { equityMode: 'equity' });
  });

  test('the bridge runs, and markup put into the served page runs no inline script', async () => {
    const seen = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
      document.body.insertAdjacentHTML('beforeend', '<img src="x" onerror="window.__pwned = 1"><svg onload="window.__pwned = 2"></svg>');
      const script = document.createElement('script');
      script.textContent = 'window.__pwned = 3';
      document.body.appendChild(script);
      for (let i = 0; i < 100 && violations.length < 3; i++) await new Promise((resolve) => setTimeout(resolve, 20));
      return { pwned: window.__pwned, violations, bridge: typeof window.__QUILLMARK__.invoke };
    });
    assert.equal(seen.pwned, undefined);
    assert.equal(seen.bridge, 'function');
    assert.deepEqual(seen.violations.sort(), ['script-src-attr', 'script-src-attr', 'script-src-elem']);
  });

  test('a trade added through the page is read back from the real database', async () => {
    const rows = await page.evaluate(async () => {
      localStorage.removeItem('quillmark.dashboard.v1');
      const added = await desktop.invoke('add_manual_trade', {
        trade: { date: '2024-03-05', time: '09:30', symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5002 },
      });
      const trades = await desktop.invoke('read_trades');
      return { added, trades: trades.map((t) => [t.rowIndex, t.symbol, t.netPnl]) };
    });
    assert.equal(rows.added.rowIndex, 2);
    assert.deepEqual(rows.trades, [[2, 'ES', 2]]);
  });

  test('rejections carry the native text unchanged', async () => {
    const messages = await page.evaluate(async () => {
      const failures = [
        ['nope', {}],
        ['trade_risk', { rowIndex: 12.5 }],
        ['save_user_setting', { key: '', value: 1 }],
      ];
      const out = [];
      for (const [name, args] of failures) {
        try { await desktop.invoke(name, args); out.push('resolved'); } catch (error) { out.push(error instanceof Error ? error.message : 'not an Error'); }
      }
      return out;
    });
    assert.deepEqual(messages, [
      'Command nope not found',
      'invalid args `rowIndex` for command `trade_risk`: invalid type: floating point `12.5`, expected i64',
      'Invalid settings key',
    ]);
  });

  test('the account selector is filled in for the three account commands only', async () => {
    const cases = [
      { stored: null, command: 'dashboard', args: undefined, sent: { accountId: 'all' } },
      { stored: '{"account":"12"}', command: 'dashboard', args: {}, sent: { accountId: '12' } },
      { stored: '{"account":"12"}', command: 'read_trades', args: { accountId: null }, sent: { accountId: null } },
      { stored: '{"account":""}', command: 'pick_insight', args: { exclude: 'a' }, sent: { exclude: 'a', accountId: 'all' } },
      { stored: 'not json', command: 'read_trades', args: {}, sent: { accountId: 'all' } },
      { stored: '{"account":"12"}', command: 'read_journal', args: {}, sent: {} },
    ];
    for (const c of cases) {
      const sent = page.waitForRequest((req) => req.url().endsWith('/ipc/' + c.command));
      const callerArgsAfter = await page.evaluate(async ({ stored, command, args }) => {
        if (stored === null) localStorage.removeItem('quillmark.dashboard.v1');
        else localStorage.setItem('quillmark.dashboard.v1', stored);
        const given = args === undefined ? undefined : { ...args };
        try { await desktop.invoke(command, given); } catch (_) { /* the feature answers later issues */ }
        return given === undefined ? null : given;
      }, c);
      assert.deepEqual(JSON.parse((await sent).postData()), c.sent, `${c.command} ${c.stored}`);
      if (c.args !== undefined) assert.deepEqual(callerArgsAfter, c.args, 'the caller object is unchanged');
    }
  });

  test('message dialogs escape their texts and answer through their buttons', async () => {
    const shown = page.evaluate(() => desktop.dialog({ title: '<b>Title</b>', text: 'First\n\nSecond\nline', ok: '<i>OK</i>', cancel: 'Cancel' }));
    const dialog = page.locator('dialog.app-message-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('#app-message-title').textContent(), '<b>Title</b>');
    assert.equal(await dialog.locator('p').count(), 2);
    assert.equal(await dialog.locator('p').nth(1).innerHTML(), 'Second<br>line');
    assert.equal(await dialog.locator('[data-ok]').textContent(), '<i>OK</i>');
    assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-cancel')), true);
    await dialog.locator('[data-ok]').click();
    assert.equal(await shown, true);
    assert.equal(await dialog.count(), 0);

    const confirmed = page.evaluate(() => desktop.confirm('Delete it?', { danger: true }));
    await dialog.waitFor();
    assert.match(await dialog.locator('[data-ok]').getAttribute('class'), /danger-btn danger-solid/);
    await page.keyboard.press('Escape');
    assert.equal(await confirmed, false);

    await page.evaluate(() => desktop.showError(new Error('Select at least one trade')));
    assert.equal(await dialog.locator('p').textContent(), 'Select at least one trade');
    assert.equal(await dialog.locator('#app-message-title').textContent(), 'Something went wrong');
    await dialog.locator('[data-ok]').click();
  });

  test('escape turns every special character into its entity', async () => {
    const escaped = await page.evaluate(() => [desktop.escape(`<a href="x">'&'</a>`), desktop.escape(null), desktop.escape(undefined), desktop.escape(5)]);
    assert.deepEqual(escaped, ['&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;', '', '', '5']);
  });
});

describe('migration-error page', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer({ prepare: (data) => mkdirSync(join(data, 'quillmark.sqlite3', 'blocked'), { recursive: true }) });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('its backup button asks the native side and reports only a failure', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    assert.equal(await page.locator('h1').textContent(), "We couldn't update your data");
    await page.locator('#folder').click();
    // The command creates the backups folder before it asks the desktop to open it.
    for (let i = 0; i < 50 && !existsSync(join(server.dataFolder, 'backups')); i++) await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(join(server.dataFolder, 'backups')));
    const note = await page.locator('#note').textContent();
    assert.ok(note === '' || note === 'The backup folder could not be opened.', note);
    const version = await page.evaluate(() => window.__QUILLMARK__.invoke('app_version', {}));
    assert.equal(version, '0.9.8');
  });

  test('the support link asks open_feedback, and the button clears its note before each attempt', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    // The native side is answered here, so no mail program or file manager is started.
    const feedback = [];
    await page.route('**/ipc/open_feedback', (route) => {
      feedback.push(route.request().postData());
      return route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
    });
    const address = page.url();
    await page.locator('#support').click();
    for (let i = 0; i < 50 && feedback.length === 0; i++) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(feedback.map((body) => JSON.parse(body)), [{ target: 'migration' }]);
    assert.equal(page.url(), address);

    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const answers = [{ status: 400, body: 'The folder could not be opened: no file manager' }, null];
    await page.route('**/ipc/show_backup_folder', async (route) => {
      const answer = answers.shift() || (await held, { status: 200, body: 'null' });
      return route.fulfill({ status: answer.status, body: answer.body });
    });
    await page.locator('#folder').click();
    await page.waitForFunction(() => document.getElementById('note').textContent !== '');
    assert.equal(await page.locator('#note').textContent(), 'The backup folder could not be opened.');
    await page.locator('#folder').click();
    assert.equal(await page.locator('#note').textContent(), '');
    release();
    await page.waitForLoadState('networkidle');
    assert.equal(await page.locator('#note').textContent(), '');
    await page.close();
  });

  test('outside the application the button fails at once and the link stays a mail link', async () => {
    // The page files themselves, with no bridge injected, from an origin the test answers itself.
    const outside = await browser.context.newPage();
    await outside.route('http://outside.test/**', (route) => {
      const name = new URL(route.request().url()).pathname.slice(1);
      if (!/^migration-error\.(html|js)$/.test(name)) return route.fulfill({ status: 404, body: '' });
      const type = name.endsWith('.js') ? 'text/javascript' : 'text/html';
      return route.fulfill({ status: 200, contentType: type, body: readFileSync(new URL(`../../frontend/${name}`, import.meta.url), 'utf8') });
    });
    await outside.goto('http://outside.test/migration-error.html');
    await outside.locator('#folder').click();
    assert.equal(await outside.locator('#note').textContent(), 'The backup folder could not be opened.');
    assert.equal(await outside.locator('#support').getAttribute('href'), 'mailto:support@quillmark.app?subject=Quillmark%20data%20update%20failed');
  });
});
