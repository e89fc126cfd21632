// The Customize dock in narrow windows, in Chromium over the real binary: every control of the dock and of
// its pinned copy lies inside the window at the narrowest widths the page allows, plain and at 125 %, on
// the Dashboard and the Journal page, with saved layouts of real-sized names.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openWithDashboard, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

async function openDash(browser, server, { stored, width = 1500, height = 950 } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await openWithDashboard(page, server, stored);
  await page.waitForSelector('.dashboard-grid');
  return { page, errors };
}

async function customize(page) {
  await page.click('[data-action="dash-customize"]');
  await page.waitForSelector('.widget-library');
  await page.waitForFunction(() => !document.documentElement.classList.contains('customize-transition'));
}

describe('the Customize dock in narrow windows', () => {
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

  test('every control of the edit dock and of its pinned copy lies inside narrow windows, plain and at 125 %, on the Dashboard and the Journal page', async () => {
    const stored = {
      version: 3,
      widgets: ['daily', 'weekly', 'calendar', 'risk', 'totalMini'],
      savedLayouts: [
        { id: 'layout-long', name: 'Morning session breakout layout with every risk widget', widgets: ['daily'] },
        { id: 'layout-short', name: 'Scalps', widgets: ['weekly'] },
      ],
    };
    // The window's size in device pixels and the desktop scale: the page sees the size divided by it.
    const cases = [[721, 700, 1], [700, 700, 1], [721, 700, 1.25], [700, 700, 1.25]];
    const { page, errors } = await openDash(browser, server, { stored });
    const cdp = await page.context().newCDPSession(page);
    const outside = (selector) => page.evaluate((sel) => {
      const width = document.documentElement.clientWidth;
      return [...document.querySelectorAll(`${sel} button`)].filter((b) => b.getClientRects().length).flatMap((b) => {
        const r = b.getBoundingClientRect();
        return r.left < -0.5 || r.right > width + 0.5 ? [`"${b.textContent}" at ${Math.round(r.left)}–${Math.round(r.right)} in ${width}`] : [];
      });
    }, selector);
    const faults = [];
    for (const [width, height, scale] of cases) {
      await cdp.send('Emulation.setDeviceMetricsOverride', { width: Math.round(width / scale), height: Math.round(height / scale), deviceScaleFactor: scale, mobile: false });
      for (const tab of ['overview', 'journal']) {
        const where = `${width}×${height}${scale === 1 ? '' : ' at 125 %'} on ${tab}`;
        await page.evaluate(async (t) => (await import('/frame/frame.js')).switchTab(t), tab);
        await customize(page);
        assert.equal(await page.evaluate(() => window.innerWidth), Math.round(width / scale), where);
        faults.push(...(await outside('.edit-dock')).map((f) => `${where}: ${f}`));
        // Taken by the browser itself: Playwright's own screenshot would put its viewport back.
        if (width === 721) {
          const { data } = await cdp.send('Page.captureScreenshot');
          writeFileSync(SHOTS + `${tab === 'overview' ? 'dashboard' : 'journal'}-dock-721${scale === 1 ? '' : '-125'}-dark.png`, Buffer.from(data, 'base64'));
        }
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await page.waitForSelector('.edit-dock-pinned.is-visible');
        faults.push(...(await outside('.edit-dock-pinned')).map((f) => `${where}, pinned: ${f}`));
        await page.evaluate(() => {
          window.scrollTo(0, 0);
          document.querySelector('.edit-dock [data-action="dash-done"]').click();
        });
        await page.waitForFunction(() => !document.querySelector('.widget-library') && !document.documentElement.classList.contains('customize-transition'));
      }
    }
    await cdp.send('Emulation.clearDeviceMetricsOverride');
    assert.deepEqual(faults, []);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
