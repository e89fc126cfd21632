// The migration-error page shows the start-up failure's own text: a newer database offers the update
// check, a failed upgrade keeps the support sentence, an unreadable file says what failed.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const NEWER = 'Database is newer than this application. Please update Quillmark.';
const SUPPORT = 'Something went wrong updating your data. Nothing was lost. Please contact support@quillmark.app.';

function database(sql) {
  return (data) => {
    mkdirSync(data, { recursive: true });
    const made = spawnSync('sqlite3', [join(data, 'quillmark.sqlite3'), sql]);
    assert.equal(made.status, 0, String(made.stderr));
  };
}

const CASES = [
  { name: 'a newer database', prepare: database('CREATE TABLE later(x); PRAGMA user_version=24;'), reason: NEWER, update: true },
  { name: 'a failed upgrade', prepare: database('CREATE TABLE older(x); PRAGMA user_version=3;'), reason: null, update: false },
  {
    name: 'an unreadable file',
    prepare: (data) => { mkdirSync(data, { recursive: true }); writeFileSync(join(data, 'quillmark.sqlite3'), 'x'.repeat(4096)); },
    reason: /^Database error: /, update: false,
  },
];

for (const c of CASES) {
  describe(`migration-error page after ${c.name}`, () => {
    let server;
    let browser;
    let page;
    before(async () => {
      server = await startServer({ prepare: c.prepare });
      browser = await launchBrowser();
      page = await browser.context.newPage();
      await page.goto(server.url);
      await page.waitForSelector('#folder');
    });
    after(async () => {
      await browser.close();
      await server.stop();
    });

    test('shows what failed as text, with the support link and the backup button', async () => {
      const seen = await page.evaluate(() => ({
        title: document.querySelector('h1').textContent,
        reason: document.getElementById('reason').hidden ? null : document.getElementById('reason').textContent,
        advice: document.getElementById('advice').textContent,
        update: !document.getElementById('update').hidden,
        folder: document.getElementById('folder').textContent,
      }));
      assert.equal(seen.update, c.update);
      assert.equal(seen.folder, 'Show backup folder');
      assert.equal(seen.title, "We couldn't update your data");
      if (c.reason === null) {
        assert.equal(seen.reason, null);
        assert.equal(seen.advice, SUPPORT);
      } else {
        if (typeof c.reason === 'string') assert.equal(seen.reason, c.reason);
        else assert.match(seen.reason, c.reason);
        assert.equal(seen.advice, 'Nothing was lost. If this keeps happening, please contact support@quillmark.app.');
      }
      if (c.update) await page.screenshot({ path: SHOTS + 'migration-error.png' });
    });

    if (c.update) {
      test('Check for updates shows the answer of the update check in the note', async () => {
        const answers = [
          { status: 200, body: '{"version":"1.0.0","notes":"Faster imports"}', note: 'Quillmark 1.0.0 is available.' },
          { status: 200, body: 'null', note: 'This is the latest version of Quillmark.' },
          { status: 200, body: '{"configured":false}', note: 'This build has no update server. Updates come with a new download.' },
          { status: 400, body: 'The updater is busy', note: 'The updater is busy' },
        ];
        for (const a of answers) {
          await page.route('**/ipc/check_update', (route) => route.fulfill({ status: a.status, body: a.body }));
          await page.locator('#update').click();
          await page.waitForFunction((n) => document.getElementById('note').textContent === n, a.note);
          await page.unroute('**/ipc/check_update');
        }
      });

      test('the failure text is shown as text, never read as markup', async () => {
        const hostile = '<img src=x onerror=window.__pwned=1>';
        const outside = await browser.context.newPage();
        const html = readFileSync(new URL('../../frontend/migration-error.html', import.meta.url), 'utf8').replace('<head>',
          '<head><meta name="quillmark-start-error" content="&lt;img src=x onerror=window.__pwned=1&gt;">' +
          '<script>window.__QUILLMARK__ = { invoke: async () => null };</script>');
        // The page and its script from an origin the test answers itself.
        await outside.route('http://outside.test/**', (route) => (route.request().url().endsWith('/migration-error.js')
          ? route.fulfill({ contentType: 'text/javascript', body: readFileSync(new URL('../../frontend/migration-error.js', import.meta.url), 'utf8') })
          : route.fulfill({ contentType: 'text/html', body: html })));
        await outside.goto('http://outside.test/migration-error.html');
        assert.equal(await outside.locator('#reason').textContent(), hostile);
        assert.equal(await outside.evaluate(() => [window.__pwned, document.querySelectorAll('main img').length].join()), ',2');
        await outside.close();
      });
    }
  });
}
