// The guide engine in Chromium over the real binary: a guide is read step by step with its counter,
// Back, Next, Space and Done; a step whose target throws, vanishes or never comes never traps the page;
// Escape ends a guide at any moment and ending takes away every trace even when the end callback throws;
// an action step offers "Skip this step" only after 10 s; the layer lives inside the topmost open dialog.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { CHROMIUM_ARGS, startServer, stopClock } from './support.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

async function openPage(server, context) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    window.tour = await import('/tour/engine.js');
    window.ended = 0;
    window.clicked = 0;
    // A button of the page, to see whether the page takes clicks.
    const probe = document.createElement('button');
    probe.id = 'probe';
    probe.textContent = 'Probe';
    probe.style.cssText = 'position:fixed;left:300px;top:300px;width:120px;height:40px;z-index:1';
    probe.addEventListener('click', () => { window.clicked += 1; });
    document.body.append(probe);
  });
  return { page, errors };
}

/** Whether any trace of a guide is left on the page. */
function traces(page) {
  return page.evaluate(() => ({
    layer: document.querySelectorAll('#tour-layer').length,
    noScroll: document.documentElement.classList.contains('tour-no-scroll'),
    host: document.querySelectorAll('.tour-host').length,
    active: tour.tourState.active,
  }));
}
const NONE = { layer: 0, noScroll: false, host: 0, active: false };

async function clickProbe(page) {
  const before = await page.evaluate(() => window.clicked);
  await page.mouse.click(360, 320);
  return (await page.evaluate(() => window.clicked)) - before;
}

describe('the guide engine', () => {
  let server;
  let browser;
  let context;
  before(async () => {
    server = await startServer();
    const { chromium } = require('playwright-core');
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
    context = await browser.newContext({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1.25 });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a guide read through: counter, Back, Next, Space, Skip chapter and Done; its end runs once', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(() => {
      tour.runGuide([
        { name: 'First <b>chapter</b>', steps: [
          { intro: true, title: 'Hello <img src=x onerror=window.__pwned=1>', text: 'An intro card.' },
          { target: '#probe', title: 'The probe', text: 'A button of the page.' },
          { target: '.qm-sidebar nav .tab[data-tab="trades"]', title: 'Trades', text: 'The Trades entry.' },
        ] },
        { name: 'Second', steps: [{ target: '#probe', title: 'Last', text: 'The last step.' }] },
      ], () => { window.ended += 1; });
    });
    await page.waitForSelector('.tour-layer.is-centred .tour-tip');
    assert.equal(await page.locator('.tour-count').textContent(), 'First <b>chapter</b> · 1/3');
    assert.equal(await page.locator('#tour-title').textContent(), 'Hello <img src=x onerror=window.__pwned=1>');
    assert.equal(await page.locator('.tour-tip img').count(), 0, 'titles are shown as text');
    assert.deepEqual(await page.locator('.tour-actions button:visible').allTextContents(), ['End guide', 'Skip chapter', 'Next']);
    assert.equal(await page.locator('.tour-next').getAttribute('title'), 'Or press Space');
    await shoot(page, 'tour-intro');
    assert.equal(await clickProbe(page), 0, 'a read step blocks the page');
    assert.equal((await traces(page)).noScroll, true);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    await page.waitForSelector('.tour-layer:not(.is-centred) .tour-spot:not([hidden])');
    assert.equal(await page.locator('#tour-title').textContent(), 'The probe');
    assert.deepEqual(await page.locator('.tour-nav button').allTextContents(), ['Back', 'Next']);
    // The spotlight glides and then slides onto the probe: its box is read once it has come to rest.
    await page.waitForFunction(() => !document.querySelector('.tour-layer.is-gliding') && document.querySelector('.tour-spot').getAnimations().length === 0);
    await shoot(page, 'tour-spotlight');
    const spot = await page.locator('.tour-spot').boundingBox();
    assert.ok(Math.abs(spot.x - 294) < 2 && Math.abs(spot.width - 132) < 2, `the spotlight is 6 px around the probe: ${JSON.stringify(spot)}`);
    await page.click('.tour-next');
    await page.waitForFunction(() => document.querySelector('#tour-title').textContent === 'Trades');
    await page.click('.tour-back');
    await page.waitForFunction(() => document.querySelector('#tour-title').textContent === 'The probe');
    await page.click('[data-tour="chapter"]');
    await page.waitForFunction(() => document.querySelector('#tour-title').textContent === 'Last');
    assert.equal(await page.locator('.tour-count').textContent(), 'Second', 'a chapter of one step shows no 1/1');
    assert.deepEqual(await page.locator('.tour-nav button').allTextContents(), ['Done']);
    await page.click('.tour-next');
    await page.waitForFunction(() => !document.querySelector('#tour-layer'));
    assert.deepEqual(await traces(page), NONE);
    assert.equal(await page.evaluate(() => window.ended), 1);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await clickProbe(page), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a target that throws, one removed while shown, and a wait that never ends leave the page usable', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(() => {
      tour.runGuide({ name: 'Traps', steps: [
        { target: () => { throw new Error('no such element'); }, title: 'Throws' },
        { target: '#gone', title: 'Goes away', before: () => {
          if (!document.querySelector('#gone')) document.body.insertAdjacentHTML('beforeend', '<div id="gone" style="position:fixed;left:20px;top:500px;width:50px;height:50px"></div>');
        } },
        { target: '#never', title: 'Never comes', waitFor: () => true },
      ] }, () => { window.ended += 1; throw new Error('the end callback fails'); });
    });
    await page.waitForFunction(() => document.querySelector('#tour-title')?.textContent === 'Goes away');
    assert.equal(await page.locator('.tour-count').textContent(), 'Traps · 2/3', 'the throwing step was skipped');
    await page.evaluate(() => document.querySelector('#gone').remove());
    // The vanished step is skipped; the next one waits without a limit, with its layer hidden.
    await page.waitForFunction(() => document.querySelector('#tour-layer')?.hidden === true);
    assert.equal((await traces(page)).noScroll, false, 'a waiting guide lets the page scroll');
    assert.equal(await clickProbe(page), 1, 'a waiting guide lets the page take clicks');
    await page.keyboard.press('Escape');
    assert.deepEqual(await traces(page), NONE, 'Escape ends a waiting guide and takes every trace away');
    assert.equal(await page.evaluate(() => window.ended), 1);
    assert.equal(await clickProbe(page), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a step whose target is hidden by any means is passed over going forward and back', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(() => {
      const box = (id, css) => `<div id="${id}" style="position:fixed;left:40px;top:420px;width:80px;height:30px;${css}"></div>`;
      document.body.insertAdjacentHTML('beforeend', box('t-visibility', 'visibility:hidden') + box('t-display', 'display:none')
        + box('t-zero', 'width:0;height:0') + '<div id="t-host" style="visibility:hidden">' + box('t-inside', '') + '</div>'
        + '<div style="display:none">' + box('t-under', '') + '</div>');
      const hidden = ['#t-visibility', '#t-display', '#t-zero', '#t-inside', '#t-under'];
      tour.runGuide({ name: 'Hidden', steps: [
        { target: '#probe', title: 'First' },
        ...hidden.map((target) => ({ target, title: `Hidden ${target}` })),
        { target: '#probe', title: 'Last' },
      ] });
    });
    const title = () => page.locator('#tour-title').textContent();
    await page.waitForFunction(() => document.querySelector('#tour-title')?.textContent === 'First');
    await page.click('.tour-next');
    await page.waitForFunction(() => document.querySelector('#tour-title')?.textContent !== 'First');
    assert.equal(await title(), 'Last', 'Next passes over every hidden step');
    await page.click('.tour-back');
    await page.waitForFunction(() => document.querySelector('#tour-title')?.textContent !== 'Last');
    assert.equal(await title(), 'First', 'Back passes over them too');
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a guide whose only target is missing ends cleanly and calls its end', async () => {
    const { page } = await openPage(server, context);
    await page.evaluate(() => tour.runGuide({ name: 'Missing', steps: [{ target: '#nowhere', title: 'Nothing' }] }, () => { window.ended += 1; }));
    await page.waitForFunction(() => window.ended === 1);
    assert.deepEqual(await traces(page), NONE);
    await page.close();
  });

  test('an action step offers "Skip this step" after 10 s, and a done step holds its pause', async () => {
    const { page } = await openPage(server, context);
    await page.clock.install();
    await stopClock(page);
    await page.evaluate(() => {
      window.flag = false;
      tour.runGuide({ name: 'Act', steps: [
        { target: '#probe', title: 'Wait for it', action: () => window.flag, pauseMs: 800 },
        { target: '#probe', title: 'Never done', action: () => false },
        { target: '#probe', title: 'After' },
      ] });
    });
    await page.waitForSelector('#tour-title');
    assert.equal(await page.locator('.tour-layer').getAttribute('class').then((c) => c.includes('is-interactive')), true);
    assert.equal(await clickProbe(page), 1, 'an action step lets the page take clicks');
    await page.evaluate(() => { window.flag = true; });
    await page.clock.runFor(250);
    assert.equal(await page.locator('.tour-layer.is-step-done .tour-done').count(), 1, 'the tick and lifted dimming show');
    await shoot(page, 'tour-done');
    await page.clock.runFor(500);
    assert.equal(await page.locator('#tour-title').textContent(), '✓Wait for it', 'held for its pause');
    await page.clock.runFor(500);
    assert.equal(await page.locator('#tour-title').textContent(), 'Never done');
    assert.equal(await page.locator('[data-tour="skip-step"]').isVisible(), false);
    await page.clock.runFor(9500);
    assert.equal(await page.locator('[data-tour="skip-step"]').isVisible(), false, 'not before 10 s');
    await page.clock.runFor(750);
    assert.equal(await page.locator('[data-tour="skip-step"]').isVisible(), true);
    await page.click('[data-tour="skip-step"]');
    assert.equal(await page.locator('#tour-title').textContent(), 'After');
    await page.evaluate(() => tour.endTour());
    assert.deepEqual(await traces(page), NONE);
    await page.clock.resume();
    await page.close();
  });

  test('the layer lives in the topmost open dialog and moves back when it closes; a note lets clicks through', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(() => {
      const dialog = document.createElement('dialog');
      dialog.id = 'test-dialog';
      dialog.innerHTML = '<p id="in-dialog" style="width:200px;height:40px">Inside</p>';
      document.body.append(dialog);
      dialog.showModal();
      tour.runGuide({ name: 'Host', steps: [
        { target: '#in-dialog', title: 'In the dialog' },
        { target: '#probe', title: 'Try the probe', tryIt: true },
        { note: true, title: 'A note', text: 'Work on.', action: () => window.clicked > 0 },
        { intro: true, title: 'End' },
      ] }, () => { window.ended += 1; });
    });
    await page.waitForSelector('#test-dialog #tour-layer');
    assert.equal(await page.locator('#test-dialog.tour-host').count(), 1);
    await page.evaluate(() => document.querySelector('#test-dialog').close());
    // Its element went with the dialog: the next tick skips the step and the layer moves back.
    await page.waitForFunction(() => document.querySelector('#tour-layer')?.parentElement === document.body);
    await page.waitForFunction(() => document.querySelector('#tour-title')?.textContent === 'Try the probe');
    assert.equal(await page.locator('.tour-host').count(), 0);
    assert.equal(await page.locator('.tour-next').getAttribute('title'), null, 'a try-it step has no Space hint');
    await page.click('.tour-next');
    await page.waitForSelector('.tour-layer.is-note');
    assert.equal(await page.locator('.tour-tip').getAttribute('role'), 'status');
    assert.equal(await page.locator('.tour-actions').count(), 0, 'a note has no buttons');
    await shoot(page, 'tour-note');
    assert.equal((await traces(page)).noScroll, false);
    await page.mouse.click(360, 320);
    await page.waitForSelector('.tour-layer.is-centred');
    await page.keyboard.press('Escape');
    assert.deepEqual(await traces(page), NONE);
    assert.equal(await page.evaluate(() => window.ended), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a corner card and a note in a dialog that fills the window leave its close button in view', async () => {
    const { page, errors } = await openPage(server, context);
    await page.evaluate(() => {
      const dialog = document.createElement('dialog');
      dialog.id = 'full-dialog';
      dialog.style.cssText = 'width:100vw;height:100vh;max-width:none;max-height:none;margin:0;padding:0';
      dialog.innerHTML = '<button type="button" aria-label="Close journal" style="position:absolute;top:12px;right:12px;width:32px;height:32px">×</button><div id="whole" style="width:100%;height:100%"></div>';
      document.body.append(dialog);
      dialog.showModal();
      tour.runGuide({ name: 'Corner', steps: [
        { target: '#whole', corner: true, title: 'The whole card', text: 'A card pinned to the corner.' },
        { note: true, title: 'A note', text: 'Work on.', action: () => false },
      ] });
    });
    const clear = () => page.evaluate(() => {
      const close = document.querySelector('#full-dialog [aria-label="Close journal"]').getBoundingClientRect();
      const tip = document.querySelector('#full-dialog .tour-tip').getBoundingClientRect();
      return tip.top >= close.bottom || tip.right <= close.left;
    });
    for (const kind of ['is-corner', 'is-note']) {
      await page.waitForSelector(`#full-dialog .tour-layer.${kind} .tour-tip:not([hidden])`);
      assert.equal(await clear(), true, kind);
      if (kind === 'is-corner') await page.click('.tour-next');
    }
    // The close button takes its click with the note shown.
    await page.click('#full-dialog [aria-label="Close journal"]', { trial: true });
    await page.keyboard.press('Escape');
    await page.evaluate(() => document.querySelector('#full-dialog').remove());
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Back passes over action steps; Space types in a try-it field and moves on elsewhere once ready; Tab stays in the tooltip', async () => {
    const { page } = await openPage(server, context);
    await page.evaluate(() => {
      document.body.insertAdjacentHTML('beforeend', '<input id="field" style="position:fixed;left:40px;top:200px;width:200px">');
      window.flag = false;
      tour.runGuide({ name: 'Keys', steps: [
        { target: '#probe', title: 'Read' },
        { target: '#probe', title: 'Act', action: () => window.flag },
        { target: '#field', title: 'Try', tryIt: true, ready: () => document.querySelector('#field').value.includes(' ') },
        { intro: true, title: 'End' },
      ] });
    });
    await page.waitForSelector('.tour-next');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.tour-tip') !== null), true, 'Tab cycles through the tooltip buttons');
    await page.click('.tour-next');
    await page.waitForFunction(() => document.querySelector('#tour-title').textContent === 'Act');
    await page.evaluate(() => { window.flag = true; });
    await page.waitForFunction(() => document.querySelector('#tour-title')?.textContent === 'Try');
    assert.equal(await page.locator('.tour-next').isDisabled(), true);
    assert.equal(await page.locator('.tour-next').getAttribute('title'), 'Do this first, then click Next');
    await page.click('#field');
    await page.keyboard.type('a b');
    assert.equal(await page.inputValue('#field'), 'a b', 'Space types in the field');
    assert.equal(await page.locator('#tour-title').textContent(), 'Try');
    await page.waitForSelector('.tour-next:not([disabled])');
    await page.click('.tour-back');
    assert.equal(await page.locator('#tour-title').textContent(), 'Read', 'Back passes over the action step');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('#tour-title').textContent === 'Try', null, { timeout: 60000 });
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('#tour-title').textContent === 'End');
    await page.keyboard.press('Escape');
    assert.deepEqual(await traces(page), NONE);
    await page.close();
  });

  test('a guide started while another runs ends the first', async () => {
    const { page } = await openPage(server, context);
    await page.evaluate(() => {
      tour.runGuide({ name: 'One', steps: [{ intro: true, title: 'One' }] }, () => { window.ended += 1; });
      tour.runGuide({ name: 'Two', steps: [{ intro: true, title: 'Two' }] }, () => { window.ended += 10; });
    });
    assert.equal(await page.evaluate(() => window.ended), 1);
    assert.equal(await page.locator('#tour-layer').count(), 1);
    assert.equal(await page.locator('#tour-title').textContent(), 'Two');
    for (let i = 0; i < 100; i += 1) await page.evaluate(() => tour.runGuide({ name: 'Again', steps: [{ intro: true, title: 'Again' }] }));
    assert.equal(await page.locator('#tour-layer').count(), 1, 'one layer after many guides');
    await page.keyboard.press('Escape');
    assert.deepEqual(await traces(page), NONE);
    await page.close();
  });
});

async function shoot(page, name) {
  const shots = await page.evaluate(async () => {
    const [{ prefs }, { applyTheme }] = await Promise.all([import('/core/prefs.js'), import('/frame/themes.js')]);
    window.__theme = (preset) => { prefs.preset = preset; applyTheme(); };
    return true;
  });
  if (!shots) return;
  for (const [theme, preset] of [['dark', 'midnight'], ['light', 'daylight']]) {
    await page.evaluate((p) => window.__theme(p), preset);
    await page.screenshot({ path: join(SHOTS, `${name}-${theme}.png`) });
  }
  await page.evaluate(() => window.__theme('midnight'));
}
