// The arrangeable Dashboard in Chromium over the real binary, in narrow windows and with drags cancelled:
// a 700-px window's library is a bottom sheet and a 1000-px window's widgets share rows, drags working in
// both; a drag cancelled by Escape keeps Customize at its release, and the library hides the sidebar's
// controls from the keyboard.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { SHOTS, openDash, gridIds, rowsOf, customize, besideToday, todayLeftEdge, drag, centreOf } from './dashboard_grid_kit.mjs';
import { launchBrowser, startServer } from './support.mjs';

describe('the arrangeable Dashboard in narrow windows and cancelled drags', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a drag cancelled by Escape, from the library or of a placed widget, keeps Customize at its release; the library hides the sidebar\'s controls', async () => {
    const { page, errors } = await openDash(browser, server, { width: 1400, height: 900 });
    await customize(page);
    const before = await gridIds(page);
    const fromLibrary = await page.locator('.widget-library .library-item:not(.is-added)').first().getAttribute('data-widget-id');
    for (const from of [`.widget-library [data-widget-id="${fromLibrary}"]`, '.dashboard-grid [data-widget="weekly"] .drag-handle']) {
      await drag(page, from, () => centreOf(page, '.dashboard-grid [data-widget="calendar"]', 0.5, 0.3), { release: false });
      assert.equal(await page.locator('.widget-drag-ghost').count(), 1, `${from}: dragging`);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.widget-drag-ghost').count(), 0, `${from}: Escape ends the drag`);
      await page.mouse.up();
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      assert.equal(await page.locator('main.is-customizing .widget-library').count(), 1, `${from}: the release keeps Customize`);
      assert.deepEqual(await gridIds(page), before, `${from}: nothing moved`);
    }
    // The sidebar under the library keeps its brand; none of its controls takes the focus.
    await page.focus('.widget-library input[aria-label="Search widgets"]');
    const reached = [];
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press('Shift+Tab');
      reached.push(await page.evaluate(() => {
        const e = document.activeElement;
        return e && e.closest('.qm-sidebar') ? (e.textContent.trim() || e.getAttribute('aria-label') || e.className) : null;
      }));
    }
    assert.deepEqual(reached.filter(Boolean), [], 'no hidden sidebar control is reached');
    assert.equal(await page.locator('.qm-sidebar .qm-brand').isVisible(), true);
    // A later click on empty page space still ends Customize: nothing of the cancelled drags stays.
    await page.mouse.click(332, 500);
    await page.waitForFunction(() => !document.querySelector('.widget-library'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const [width, full] of [[700, true], [1000, false]]) {
    test(`a ${width} px window: widgets ${full ? 'full width, the library a bottom sheet' : 'share rows, the sidebar below'}, drags still work`, async () => {
      const { page, errors } = await openDash(browser, server, { width, height: 800 });
      const widths = await page.$$eval('.dashboard-grid > .qm-widget', (l) => l.map((e) => Math.round(e.getBoundingClientRect().width)));
      const gridWidth = await page.$eval('.dashboard-grid', (e) => Math.round(e.getBoundingClientRect().width));
      assert.equal(widths.every((w) => Math.abs(w - gridWidth) <= 1), full);
      const rail = await page.locator('.activity-rail').boundingBox();
      const grid = await page.locator('.dashboard-grid').boundingBox();
      assert.ok(rail.y >= grid.y + grid.height - 1, 'the sidebar flows below the page');
      await customize(page);
      if (full) {
        const sheet = await page.locator('.widget-library').boundingBox();
        assert.ok(sheet.height <= 800 * 0.42 + 1 && sheet.y + sheet.height >= 799, 'a bottom sheet of at most 42 %');
        await page.screenshot({ path: SHOTS + 'dashboard-700px-dark.png' });
        await drag(page, '.dashboard-grid [data-widget="daily"] .drag-handle', () => centreOf(page, '.widget-library .library-groups'));
        assert.ok(!(await gridIds(page)).includes('daily'), 'released over the sheet removes');
      } else {
        await drag(page, '.dashboard-grid [data-widget="weekly"] .drag-handle', () => todayLeftEdge(page),
          { via: () => besideToday(page) });
        assert.deepEqual((await rowsOf(page))[1], ['weekly', 'daily']);
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
