// Backdrops: a built-in picture applied and kept; the user's own picture checked, scaled and stored in
// IndexedDB, shown again after a restart and removed; every refusal said in the message dialog; glass
// off where the device asks for reduced transparency.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

describe('backdrops', () => {
  let server;
  let browser;
  let page;

  async function openPage(init) {
    const p = await browser.context.newPage();
    await p.setViewportSize({ width: 1400, height: 900 });
    if (init) await p.addInitScript(init);
    await p.goto(server.url);
    await p.waitForSelector('.qm-sidebar');
    return p;
  }
  const root = (p = page) => p.evaluate(() => {
    const r = document.documentElement;
    return { backdrop: r.getAttribute('data-backdrop'), tone: r.getAttribute('data-backdrop-tone'), image: r.style.getPropertyValue('--backdrop-image'),
      glass: r.hasAttribute('data-glass'), frame: r.hasAttribute('data-frame-glass') };
  });
  const appearance = (p = page) => p.evaluate(async () => (await import('/dialogs/appearance.js')).showAppearance());
  // The message the dialog shows, then closed.
  async function message(p = page) {
    await p.waitForSelector('dialog.app-message-dialog[open]');
    const text = await p.locator('dialog.app-message-dialog[open] p').textContent();
    await p.click('dialog.app-message-dialog[open] [data-ok]');
    await p.waitForFunction(() => !document.querySelector('dialog.app-message-dialog'));
    return text;
  }
  // Stores a picture drawn in the page: width × height of one colour, as the given type.
  const upload = (p, width, height, colour, type = 'image/png') => p.evaluate(async ([w, h, c, t]) => {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = c;
    ctx.fillRect(0, 0, w, h);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, t));
    await (await import('/dialogs/backdrops.js')).uploadBackdropFile(new File([blob], 'mine', { type: t }));
  }, [width, height, colour, type]);
  const stored = (p = page) => p.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('quillmark-backdrop', 1);
    open.onsuccess = () => {
      const get = open.result.transaction('images').objectStore('images').get('custom');
      get.onsuccess = async () => {
        const record = get.result;
        open.result.close();
        if (!record) return resolve(null);
        const bitmap = await createImageBitmap(new Blob([record.data], { type: record.type }));
        resolve({ type: record.type, tone: record.tone, width: bitmap.width, height: bitmap.height });
      };
    };
    open.onerror = () => reject(open.error);
  }));

  before(async () => {
    server = await startServer({ keep: true });
    browser = await launchBrowser();
    page = await openPage();
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a built-in backdrop applies with glass and stays after a restart of the page', async () => {
    assert.deepEqual(await root(), { backdrop: null, tone: null, image: '', glass: false, frame: false });
    await appearance();
    await page.click('[data-backdrop-key="aurora"]');
    assert.deepEqual(await root(), { backdrop: 'aurora', tone: 'dark', image: `url("${new URL('backdrops/aurora.jpg', server.origin).href}")`, glass: true, frame: true });
    assert.equal(await page.locator('[data-backdrop-key="aurora"][aria-pressed="true"]').count(), 1);
    await page.locator('#backdrop-dim').fill('20');
    await page.locator('#backdrop-dim').dispatchEvent('change');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--backdrop-dim')), '20%');
    await page.screenshot({ path: `${SHOTS}backdrop-background-section-dark.png` });
    await page.close();
    page = await openPage();
    assert.equal((await root()).backdrop, 'aurora');
    await page.screenshot({ path: `${SHOTS}backdrop-aurora-glass-dark.png` });
  });

  test('the sliders and the Glass switch keep the keyboard: three arrow presses move three steps', async () => {
    await page.evaluate(async () => {
      const { prefs } = await import('/core/prefs.js');
      Object.assign(prefs, { backdropDim: 20, backdropBlur: 0, glassBlur: 3 });
    });
    await appearance();
    await page.click('[data-backdrop-key="aurora"]');
    const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.className || document.activeElement?.tagName);
    const cases = [
      { id: 'backdrop-dim', key: 'ArrowRight', shown: ['25%', '30%', '35%'] },
      { id: 'backdrop-blur', key: 'ArrowRight', shown: ['1px', '2px', '3px'] },
      { id: 'backdrop-glass', key: 'ArrowLeft', shown: ['2px', '1px', '1px'] },
    ];
    for (const c of cases) {
      await page.focus(`#${c.id}`);
      for (const shown of c.shown) {
        await page.keyboard.press(c.key);
        assert.equal(await focused(), c.id, `${c.id} keeps the focus`);
        assert.equal(await page.locator(`[data-slider-value="${c.id.slice('backdrop-'.length)}"]`).textContent(), shown);
      }
    }
    await page.focus('.glass-switch');
    for (const on of [false, true]) {
      await page.keyboard.press('Space');
      assert.equal(await page.locator('.glass-switch').isChecked(), on);
      assert.equal(await focused(), 'glass-switch', 'the Glass switch keeps the focus');
    }
    await page.keyboard.press('Escape');
    await page.evaluate(async () => {
      const { prefs, savePrefs } = await import('/core/prefs.js');
      for (const key of ['glass', 'backdropBlur', 'glassBlur']) delete prefs[key];
      savePrefs();
      (await import('/dialogs/backdrops.js')).chooseBackdrop('none');
    });
  });

  test('each built-in picture and preview is served', async () => {
    for (const key of ['aurora', 'dusk', 'mist', 'meadow', 'marble-dark', 'marble-light']) {
      const sizes = await page.evaluate(async (k) => {
        const size = async (url) => { const b = await createImageBitmap(await (await fetch(url)).blob()); return [b.width, b.height]; };
        return [await size(`backdrops/${k}.jpg`), await size(`backdrops/${k}-thumb.jpg`)];
      }, key);
      const big = key.startsWith('marble') ? [1672, 941] : [1920, 1080];
      assert.deepEqual(sizes, [big, [240, 135]], key);
    }
  });

  test('the user\'s picture is scaled, stored with its tone, shown after a restart and removed', async () => {
    await upload(page, 4000, 3000, '#f4f4f0');
    assert.deepEqual(await stored(), { type: 'image/jpeg', tone: 'light', width: 2560, height: 1920 });
    const shown = await root();
    assert.equal(shown.backdrop, 'custom');
    assert.equal(shown.tone, 'light');
    assert.match(shown.image, /^url\("blob:/);
    assert.equal(await page.locator('#qm-toast').textContent(), 'Background set');
    await upload(page, 1200, 800, '#101418', 'image/jpeg');
    assert.deepEqual(await stored(), { type: 'image/jpeg', tone: 'dark', width: 1200, height: 800 });
    await page.close();
    page = await openPage();
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--backdrop-image').startsWith('url("blob:'));
    assert.equal((await root()).backdrop, 'custom');
    await appearance();
    await page.screenshot({ path: `${SHOTS}backdrop-custom-dark.png` });
    await page.click('[data-action="backdrop-remove"]');
    await page.waitForFunction(() => !document.documentElement.hasAttribute('data-backdrop'));
    assert.equal(await stored(), null);
    assert.equal(await page.locator('[data-backdrop-key="custom"]').count(), 0);
  });

  test('refusals are said, cancelling says nothing, and the previous background stays', async () => {
    await page.click('[data-backdrop-key="dusk"]');
    const pick = () => page.evaluate(async () => {
      const event = new Event('click', { cancelable: true });
      await (await import('/dialogs/backdrops.js')).pickBackdrop(event);
    });
    // Over the loopback transport the native dialog answers as cancelled.
    await pick();
    await page.waitForTimeout(150);
    assert.equal(await page.locator('dialog.app-message-dialog').count(), 0);
    const cases = [
      { reply: { status: 200, contentType: 'application/octet-stream', body: 'just text, named .png' },
        text: 'That file is not an image Quillmark can use. Try a JPG, PNG, WebP or GIF.' },
      { reply: { status: 400, contentType: 'text/plain', body: 'That image is too large. Try one under 30 MB.' },
        text: 'That image is too large. Try one under 30 MB.' },
      { reply: { status: 200, contentType: 'application/octet-stream', body: Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0]) },
        text: 'That image could not be opened. Try a JPG, PNG or GIF.' },
    ];
    for (const c of cases) {
      await page.route('**/ipc/pick_backdrop_image', (route) => route.fulfill(c.reply));
      await pick();
      assert.equal(await message(), c.text);
      await page.unroute('**/ipc/pick_backdrop_image');
    }
    await page.evaluate(async () => {
      const gif = new File([new Uint8Array(31_457_281)], 'big.gif', { type: 'image/gif' });
      await (await import('/dialogs/backdrops.js')).uploadBackdropFile(gif);
    });
    assert.equal(await message(), 'That GIF is too large. Try one under 30 MB.');
    assert.equal((await root()).backdrop, 'dusk');
  });

  test('without IndexedDB the picture is refused as unsaved', async () => {
    const p = await openPage(() => { Object.defineProperty(window, 'indexedDB', { value: undefined }); });
    await upload(p, 50, 50, '#336699');
    assert.equal(await message(p), 'That image could not be saved (IndexedDB is not available). Try a smaller one.');
    await p.close();
  });

  test('with reduced transparency the picture shows without glass, and the Glass switch is off', async () => {
    const p = await openPage(() => {
      const real = window.matchMedia.bind(window);
      window.matchMedia = (query) => (query.includes('reduced-transparency')
        ? { matches: true, media: query, addEventListener() {}, removeEventListener() {} } : real(query));
    });
    assert.deepEqual(await root(p), { backdrop: 'dusk', tone: 'dark', image: `url("${new URL('backdrops/dusk.jpg', server.origin).href}")`, glass: false, frame: false });
    await appearance(p);
    const glass = p.locator('.glass-switch');
    assert.equal(await glass.isDisabled(), true);
    assert.equal(await glass.isChecked(), false);
    assert.equal(await p.locator('.backdrop-glass small').textContent(), 'Not available: transparency is reduced on this device');
    await p.close();
  });

  test('glass without a backdrop shows the glow in the theme\'s colours and follows the theme', async () => {
    await page.click('[data-backdrop-key="none"]');
    await page.click('.glass-switch');
    const glow = await root();
    assert.equal(glow.backdrop, 'glow');
    assert.match(glow.image, /radial-gradient/);
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('daylight'));
    const light = await root();
    assert.equal(light.tone, 'light');
    assert.notEqual(light.image, glow.image);
    await page.keyboard.press('Escape');
    await page.screenshot({ path: `${SHOTS}backdrop-glow-light.png` });
    for (const key of ['aurora', 'dusk', 'mist', 'meadow', 'marble-dark', 'marble-light']) {
      await page.evaluate(async (k) => (await import('/dialogs/backdrops.js')).chooseBackdrop(k), key);
      await page.screenshot({ path: `${SHOTS}backdrop-${key}-light.png` });
    }
  });
});
