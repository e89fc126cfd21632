// The recap guide run through a whole recap of today, in Chromium over the real binary: once "Close the
// day" ends with the recap saved, the focus is on the Recaps card's daily button that now edits the recap
// (it took the place of "Write recap", which opened it), not on the page body.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchContext, startServer } from './support.mjs';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

describe('the recap guide', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    const account = await createAccount(server, 'Main');
    for (const [date, exit] of [['2026-01-15', 4998], [dayKey(new Date()), 5010]]) {
      await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date, time: '09:30', symbol: 'ES', entry: 5000, exit } });
    }
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'done', setup: 'done' } });
    await invoke(server, 'save_user_setting', { key: 'gettingStarted', value: { welcomed: '2026-01-15T10:00:00.000Z' } });
    ({ browser, context } = await launchContext({ width: 1280, height: 900 }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('"Close the day" gives the focus to the Recaps card\'s daily button once the recap is saved and closed', async () => {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await page.waitForSelector('.qm-sidebar .gs-tab');
    await page.evaluate(async () => {
      const [gs, tour] = await Promise.all([import('/pages/getting-started/page.js'), import('/tour/engine.js')]);
      window.qm = { gs, tour };
    });
    const step = (title) => page.waitForFunction((t) => document.querySelector('#tour-title')?.textContent.replace(/^✓/, '') === t, title);
    await page.evaluate(() => qm.gs.gsStart('day-one'));
    await step('Journal');
    await page.click('.qm-sidebar [data-tab="journal"]');
    await step('Recaps');
    await page.click('.tour-next');
    await step('Write recap');
    const spot = await page.locator('.tour-spot').boundingBox();
    await page.mouse.click(spot.x + spot.width / 2, spot.y + spot.height / 2);
    await step('Close the day');
    // Through the recap as a trader in a hurry goes: skip the replay and the questions, then Done. Each
    // step's button is pressed once the step is drawn with it (a step may still be on its way in).
    const NEXT = '[data-action="rf-finale-done"], .rf-done, [data-action="rf-skip-beats"], [data-action="rf-skip-question"], [data-action="rf-next"]:not([disabled])';
    for (let i = 0; i < 30; i += 1) {
      const ready = await page.waitForFunction((s) => {
        const dialog = document.querySelector('#recap-dialog[open]');
        return !dialog ? 'closed' : dialog.querySelector(s) ? 'ready' : false;
      }, NEXT, { timeout: 60000 });
      if (await ready.jsonValue() === 'closed') break;
      const before = await page.evaluate((s) => {
        const dialog = document.querySelector('#recap-dialog[open]');
        const next = dialog.querySelector(s);
        const text = dialog.textContent;
        next.focus();
        next.click();
        return text;
      }, NEXT);
      await page.waitForFunction((text) => document.querySelector('#recap-dialog[open]')?.textContent !== text, before, { timeout: 60000 });
    }
    await page.waitForFunction(() => !qm.tour.tourState.active, null, { timeout: 60000 });
    const focused = () => page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120));
    const wanted = '.rcp-card[data-period="daily"] .rcp-edit';
    const on = await page.waitForFunction((w) => document.activeElement?.matches(w), wanted, { timeout: 30000 }).then(() => 'the Edit button', focused);
    assert.equal(on, 'the Edit button');
    await page.screenshot({ path: new URL('../../build/page-shots/recap-guide-closed.png', import.meta.url).pathname });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
