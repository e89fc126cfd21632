// Amounts typed into the first-start questions and the import review, in Chromium over the real binary:
// each is read by the page as typed, so a decimal comma that a browser number field would drop
// ("50000,5" read as 500005) or a space inside the digits ("50000 5") is refused in words before
// anything is sent, with the typing kept and the focus on the field.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { chooseImportFile, reviewImport } from './import_steps.mjs';
import { reachModules } from './modules.mjs';
import { SHOTS, commandsSentSince, recordPage, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const FEES_FILE = 'Time,Symbol,Side,Qty,Price,Fill ID\n2024-07-02 09:30:00,NQ,Buy,1,17000,1\n2024-07-02 09:40:00,NQ,Sell,1,17010,2\n';

async function openPage(server, browser) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  const { errors, sent } = recordPage(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await reachModules(page);
  await page.evaluate(async () => { window.startOnboarding = (await import('/pages/onboarding/onboarding.js')).startOnboarding; });
  return { page, errors, sent };
}

// Opens the first-start questions on one screen.
async function onboardingAt(page, step) {
  await page.evaluate((s) => startOnboarding({ step: s, revisit: false }), step);
  await page.waitForSelector(`#onboarding[open] .ob-body[data-screen="${step}"]`);
}

describe('amounts typed with a decimal comma or a stray space', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('are refused in words in onboarding and the import review: nothing stored, the typing kept, the field focused', async () => {
    const { page, errors, sent } = await openPage(server, browser);
    const settingsBefore = await invoke(server, 'get_user_settings');
    const cases = [
      { name: 'onboarding balance', open: () => onboardingAt(page, 'balance'), field: '#ob-balance', typed: ['50000,5', '50000 5'],
        press: '#onboarding .ob-next', status: '#onboarding .ob-status', want: 'Enter a starting balance above zero.' },
      { name: 'onboarding breakeven range',
        open: async () => { await onboardingAt(page, 'breakeven'); await page.click('[data-action="ob-breakeven"][data-value="yes"]'); },
        field: '#ob-range', typed: ['12,5', '1.5 2'], press: '#onboarding .ob-next', status: '#onboarding .ob-status', want: 'Enter a range of 0 or more, for example 15.' },
      { name: 'import commission of a contract',
        open: async () => {
          await page.evaluate(() => document.querySelector('#onboarding')?.close());
          await page.evaluate(() => openImporter('csv'));
          await chooseImportFile(page, { name: 'fees.csv', mimeType: 'text/csv', buffer: Buffer.from(FEES_FILE) });
          await reviewImport(page);
          await page.click('.import-question button:has-text("Add")');
        },
        field: '.import-rates input[data-root="NQ"]', typed: ['1,50', '5$0'], press: '.import-rates button:has-text("Apply fees")',
        status: '#importer-status .importer-status-text', want: 'Enter a commission of 0 or more, for example 1.50.' },
      { name: 'import default commission', open: async () => {}, clear: ['.import-rates input[data-root="NQ"]'],
        field: '.import-rates input[data-root=""]', typed: ['0,75', '0 75'], press: '.import-rates button:has-text("Apply fees")',
        status: '#importer-status .importer-status-text', want: 'Enter a commission of 0 or more, for example 1.50.' },
    ];
    for (const c of cases) {
      await c.open();
      for (const selector of c.clear || []) await page.fill(selector, '');
      for (const typed of c.typed) {
        // Typed key by key, as a trader types, so that a field that reads the keys its own way shows here.
        const field = page.locator(c.field);
        await field.fill('');
        await field.pressSequentially(typed);
        await page.locator(c.status).evaluate((el) => { el.textContent = ''; });
        const before = sent.length;
        await page.click(c.press);
        await page.waitForFunction((sel) => document.querySelector(sel)?.textContent, c.status, { timeout: 10000 })
          .catch(() => assert.fail(`${c.name}: "${typed}" was taken; the commands sent: ${commandsSentSince(sent, before).join(', ')}`));
        assert.equal((await page.locator(c.status).textContent()).trim(), c.want, `${c.name}: "${typed}"`);
        assert.deepEqual(commandsSentSince(sent, before), [], `${c.name}: "${typed}": nothing sent`);
        assert.equal(await field.inputValue(), typed, `${c.name}: "${typed}": the typing is kept`);
        assert.equal(await field.evaluate((el) => el === document.activeElement), true, `${c.name}: "${typed}": the focus is on the field`);
      }
      await page.screenshot({ path: `${SHOTS}typed-comma-${c.name.replaceAll(' ', '-')}.png` });
    }
    assert.equal(await page.evaluate(() => imp.rates), null, 'no rates are taken');
    assert.deepEqual((await invoke(server, 'dashboard', {})).accounts, [], 'no account is made');
    assert.deepEqual((await invoke(server, 'get_user_settings')).onboarding, settingsBefore.onboarding, 'no answer is stored');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
