// Themes, accents, profit-and-loss colours, fonts and scale: applied to the document, saved on the
// device, and found again after the application restarts on the same port and browser profile.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const VARS = ['--accent', '--accent-ink', '--bg', '--bg-card', '--bg-elevated', '--bg-card-hover', '--border', '--border-bright',
  '--solid-tint', '--green', '--red'];

describe('appearance', () => {
  let server;
  let browser;
  let page;
  const requests = [];

  async function open() {
    const p = await browser.context.newPage();
    p.on('request', (r) => requests.push(r.url()));
    await p.goto(server.url);
    await p.waitForSelector('.qm-sidebar');
    return p;
  }

  const look = () => page.evaluate((names) => {
    const root = document.documentElement;
    const out = { mode: root.getAttribute('data-theme') };
    for (const name of names) out[name] = root.style.getPropertyValue(name).trim();
    return out;
  }, VARS);

  before(async () => {
    server = await startServer({ keep: true });
    browser = await launchBrowser();
    page = await open();
  });
  after(async () => {
    await browser.close();
    await server.stop();
    rmSync(server.root, { recursive: true, force: true });
  });

  test('each theme sets its palette; plain themes keep their cards, the others tint them with their own accent', async () => {
    const cases = [
      { theme: 'midnight', mode: 'dark', '--accent': '#9bc9ee', '--accent-ink': '#101c2b', '--bg': '#030507', '--bg-card': '#090d12', '--bg-elevated': '#12171e', '--bg-card-hover': '#111820', '--solid-tint': '#090d12' },
      { theme: 'daylight', mode: 'light', '--accent': '#397caf', '--accent-ink': '#ffffff', '--bg': '#f0f4f8', '--bg-card': '#ffffff', '--bg-elevated': '#e7edf5', '--bg-card-hover': '#eef3f9', '--solid-tint': '#ffffff' },
      { theme: 'obsidian', mode: 'dark', '--accent': '#c5cbd4', '--accent-ink': '#141619', '--bg': '#050505', '--bg-card': '#303132', '--bg-elevated': '#303132', '--bg-card-hover': '#2d2e2f', '--solid-tint': '#c5cbd4' },
      { theme: 'sage', mode: 'light', '--accent': '#2d7d5a', '--accent-ink': '#ffffff', '--bg': '#f1f5f2', '--bg-card': '#c4d9cd', '--bg-elevated': '#c4d9cd', '--bg-card-hover': '#caded3', '--solid-tint': '#2d7d5a' },
    ];
    for (const { theme, ...expected } of cases) {
      await page.evaluate(async (key) => (await import('/dialogs/appearance.js')).chooseTheme(key), theme);
      const seen = await look();
      for (const [name, value] of Object.entries(expected)) assert.equal(seen[name], value, `${theme} ${name}`);
      assert.equal(seen['--green'], '', `${theme}: the theme's own profit colour stays in the style sheet`);
      assert.equal(await page.evaluate(async () => (await import('/core/prefs.js')).prefs.theme), expected.mode, theme);
    }
    // A chosen accent never changes the tint.
    await page.evaluate(async () => { const a = await import('/dialogs/appearance.js'); a.chooseTheme('obsidian'); a.chooseAccent('green'); });
    assert.equal((await look())['--bg-card'], '#303132');
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseAccent('theme'));
  });

  test('Gold follows the mode; a custom accent typed in capitals is kept in lower case with a readable ink', async () => {
    await page.evaluate(async () => { const a = await import('/dialogs/appearance.js'); a.chooseTheme('midnight'); a.chooseAccent('gold'); });
    assert.deepEqual(await look().then((l) => [l['--accent'], l['--accent-ink']]), ['#e6c66e', '#10161f']);
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseTheme('daylight'));
    assert.deepEqual(await look().then((l) => [l['--accent'], l['--accent-ink']]), ['#8a6a12', '#ffffff']);

    await page.evaluate(async () => { const a = await import('/dialogs/appearance.js'); a.chooseTheme('midnight'); a.showAppearance(); });
    await page.locator('.accent-swatch[aria-label="Custom accent"]').click();
    const hex = page.locator('#picker-hex');
    await hex.fill('ABCDEF');
    await hex.press('Enter');
    await hex.blur();
    assert.equal(await page.evaluate(async () => { const prefs = (await import('/core/prefs.js')).prefs; return [prefs.accent, prefs.accentCustom].join(); }), 'custom,#abcdef');
    assert.deepEqual(await look().then((l) => [l['--accent'], l['--accent-ink']]), ['#abcdef', '#10161f']);
    assert.match(await page.locator('.picker-check').textContent(), /^✓ Readable on your theme \(\d+\.\d:1\)$/);
    for (const [color, ink] of [['#ffffff', '#10161f'], ['#000000', '#ffffff']]) {
      await page.evaluate(async (c) => (await import('/dialogs/appearance.js')).setPickedColor(c, true), color);
      assert.equal((await look())['--accent-ink'], ink, color);
    }
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).setPickedColor('#000000', true));
    assert.match(await page.locator('.picker-check').textContent(), /^⚠ Low contrast on your theme \(1\.\d:1\): hard to read$/);
    await page.locator('.accent-swatch[aria-label="Auto accent"]').click();
    assert.equal(await page.evaluate(async () => (await import('/core/prefs.js')).prefs.accent), null);
    await page.screenshot({ path: SHOTS + 'appearance-dialog.png' });
    await page.keyboard.press('Escape');
  });

  test('a profit-and-loss pair sets both colours with their soft and border shades; a close pair is warned about', async () => {
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).choosePnlPreset('classic'));
    const seen = await page.evaluate(() => ['--green', '--red', '--green-soft', '--red-border'].map((n) => document.documentElement.style.getPropertyValue(n)));
    assert.deepEqual(seen, ['#4ade80', '#f87171', '#4ade800c', '#f8717130']);
    await page.evaluate(async () => { const a = await import('/dialogs/appearance.js'); a.showAppearance(); a.openColorPicker('pos'); a.setPickedColor('#4ade80', false); a.openColorPicker('neg'); a.setPickedColor('#46d97c', true); });
    assert.match(await page.locator('.picker-check').textContent(), /⚠ Positive and negative look too alike$/);
    await page.keyboard.press('Escape');
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).choosePnlPreset('tealcoral'));
  });

  test('each font comes from the page\'s own files, with no outside request', async () => {
    const fonts = { outfit: 'Outfit', plex: 'IBM Plex Sans', atkinson: 'Atkinson Hyperlegible', serif: 'Source Serif 4', inter: 'Inter', mono: 'JetBrains Mono' };
    for (const [key, family] of Object.entries(fonts)) {
      const loaded = await page.evaluate(async ([k, f]) => {
        (await import('/dialogs/appearance.js')).chooseFont(k);
        const faces = await document.fonts.load(`700 16px "${f}"`);
        return [document.documentElement.getAttribute('data-font'), faces.length, faces.every((face) => face.status === 'loaded')];
      }, [key, family]);
      assert.deepEqual(loaded, [key, 1, true], key);
    }
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseFont('nope'));
    assert.equal(await page.evaluate(async () => (await import('/core/prefs.js')).prefs.font), 'mono');
    const outside = requests.filter((url) => !url.startsWith(server.origin));
    assert.deepEqual(outside, []);
    assert.ok(requests.some((url) => url.includes('/vendor/inter/files/inter-latin-700-normal.woff2')));
  });

  test('each scale zooms the page by CSS over the loopback transport', async () => {
    assert.equal(await page.evaluate(() => typeof window.__QUILLMARK__.setZoom), 'undefined');
    for (const [scale, zoom] of [[0.9, '0.9'], [1.25, '1.25'], [1, ''], [1.1, '1.1']]) {
      await page.evaluate(async (s) => (await import('/dialogs/appearance.js')).chooseScale(s), scale);
      assert.equal(await page.evaluate(() => document.documentElement.style.zoom), zoom, String(scale));
    }
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseScale(1.5));
    assert.equal(await page.evaluate(async () => (await import('/core/prefs.js')).prefs.scale), 1.1);
  });

  test('the choices are kept after the application restarts on the same port and profile', async () => {
    await page.evaluate(async () => { const a = await import('/dialogs/appearance.js'); a.chooseTheme('sage'); a.chooseAccent('violet'); });
    await page.screenshot({ path: SHOTS + 'dashboard-light.png' });
    const { root, port } = server;
    await page.close();
    await server.stop();
    server = await startServer({ root, port, keep: true });
    page = await open();
    const kept = await page.evaluate(async () => { const prefs = (await import('/core/prefs.js')).prefs; return {
      preset: prefs.preset, accent: prefs.accent, pnl: prefs.pnlPreset, font: prefs.font, scale: prefs.scale,
      zoom: document.documentElement.style.zoom, mode: document.documentElement.getAttribute('data-theme'),
      accentVar: document.documentElement.style.getPropertyValue('--accent'),
    }; });
    assert.deepEqual(kept, { preset: 'sage', accent: 'violet', pnl: 'tealcoral', font: 'mono', scale: 1.1, zoom: '1.1', mode: 'light', accentVar: '#6d55b8' });
  });
});
