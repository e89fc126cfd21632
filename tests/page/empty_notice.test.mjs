// A journal without trades: the dashboard's empty notice offers "Add trades". Its plus sign is drawn
// by the page's own glyph (the full-width plus is missing from the interface fonts and showed a box).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

describe('the empty notice', () => {
  let server;
  let browser;
  before(async () => { ({ server, browser } = await startServerAndBrowser()); });
  after(() => stopServerAndBrowser(server, browser));

  test('its Add trades button, like every other, shows no full-width plus outside the drawn glyph', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    const button = page.locator('.filter-panel.is-empty button[data-action="import-open"]');
    await button.waitFor({ timeout: 20000 });
    assert.equal((await button.textContent()).replace('＋', '+'), '+ Add trades');
    const bare = await page.evaluate(() => {
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      const found = [];
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const parent = node.parentElement;
        if (node.textContent.includes('＋') && parent && !parent.classList.contains('qm-plus')) found.push(parent.outerHTML);
      }
      return found;
    });
    assert.deepEqual(bare, []);
    await button.click();
    await page.waitForSelector('dialog.importer-dialog[open]');
    await page.close();
  });
});
