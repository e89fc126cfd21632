// The first-start questions in Chromium over the real binary: a first start opens them on the welcome
// and a journal with trades never does; each Continue saves through the account commands; a restart
// resumes on the saved screen without sending anything twice; the rules screen only removes rules the
// account holds; outside text stays text; Skip setup and Revisit setup, which keeps the dashboard unless
// the layout answer changes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke } from './commands.mjs';
import { commandsSentSince, launchContext, shootThemes as shoot, startServer, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

const HOSTILE = '<img src=x onerror=window.__pwned=1>';

// A page on the server; every command the page sends is recorded as [name, args].
async function openPage(server, context, { width = 1100, height = 800 } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const sent = [];
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)/.exec(r.url());
    if (m) sent.push([m[1], JSON.parse(r.postData() || '{}')]);
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [ob, prefs, themes] = await Promise.all([import('/pages/onboarding/onboarding.js'), import('/core/prefs.js'), import('/frame/themes.js')]);
    window.qm = { ob: ob.ob, start: ob.startOnboarding, prefs: prefs.prefs, applyTheme: themes.applyTheme };
  });
  return { page, errors, sent };
}

const names = (sent, name) => sent.filter(([n]) => n === name);
const screen = (page) => page.getAttribute('#onboarding .ob-body', 'data-screen');
const status = (page) => page.textContent('#onboarding .ob-status');
const settingsOf = async (server) => invoke(server, 'get_user_settings');

async function onScreen(page, id) {
  await page.waitForSelector(`#onboarding[open] .ob-body[data-screen="${id}"]`);
}

async function next(page, id) {
  await page.click('#onboarding .ob-next');
  if (id) await onScreen(page, id);
}

describe('first start', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer({ firstStart: true });
    // The window of a small screen at 125 %.
    browser = await launchContext({ width: 800, height: 600, scale: 1.25 });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('opens on the welcome, Escape leaves it open, and the answers are saved as each Continue goes', async () => {
    const { page, errors, sent } = await openPage(server, browser.context, { width: 800, height: 600 });
    await onScreen(page, 'begin');
    assert.equal(await page.textContent('#ob-title'), 'Welcome to quillmark');
    await shoot(page, 'onboarding-begin');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(100);
    assert.equal(await page.isVisible('#onboarding[open]'), true, 'Escape does not leave the questions');
    await page.click('[data-action="ob-new"]');
    await onScreen(page, 'name');
    assert.match(await page.getAttribute('.ob-progress', 'aria-label'), /^Setup progress: step 1 of 9, About you$/);
    await shoot(page, 'onboarding-name');
    await page.fill('#ob-name', '  Ada   Lovelace ');
    await next(page, 'markets');
    assert.equal(await page.textContent('#ob-title'), 'What do you trade, Ada?');
    await page.click('[data-action="ob-market"][data-value="futures"]');
    await page.click('[data-action="ob-market"][data-value="crypto"]');
    await shoot(page, 'onboarding-markets');
    await next(page, 'accountName');
    await page.fill('#ob-account-name', HOSTILE.slice(0, 32));
    await shoot(page, 'onboarding-account-name');
    await next(page, 'accountType');
    assert.equal(await page.textContent('#ob-title'), `What kind of account is ${HOSTILE.slice(0, 32)}?`);
    await shoot(page, 'onboarding-account-type');
    // A pick moves on by itself.
    await page.click('[data-action="ob-type"][data-value="prop"]');
    await onScreen(page, 'balance');
    await page.click('[data-action="ob-size"][data-value="50000"]');
    await shoot(page, 'onboarding-balance');
    // Enter twice while the first save runs sends one create_account.
    await page.focus('#ob-balance');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await onScreen(page, 'timezone');
    assert.equal(names(sent, 'create_account').length, 1);
    assert.deepEqual(names(sent, 'create_account')[0][1], { name: HOSTILE.slice(0, 32), startingBalance: 50000 });
    const accountId = JSON.parse(JSON.stringify((await settingsOf(server)).onboarding)).accountId;
    assert.ok(accountId, 'the account id is kept in the profile');
    assert.equal(names(sent, 'save_account_rule_settings').at(-1)[1].stage, 'challenge');
    const readsAfterCreate = names(sent, 'dashboard').length;
    await shoot(page, 'onboarding-timezone');
    await page.selectOption('#ob-zone', 'America/Chicago');
    await next(page, 'rules');
    // Back and Continue on the time-zone screen do not convert the times again.
    await page.click('#onboarding .ob-back');
    await onScreen(page, 'timezone');
    assert.match(await page.textContent('.ob-zone-line'), /^Exports are read as Chicago\./);
    await next(page, 'rules');
    assert.equal(names(sent, 'reinterpret_account_times').length, 1);
    const limits = await page.$$eval('#onboarding .rule-card', (cards) => cards.map((c) => [c.dataset.ruleKind, c.querySelector('[data-rule-enabled]').checked, c.querySelector('[data-field="limit"]').value]));
    assert.deepEqual(limits, [['dailyLossLimit', true, '1000'], ['maxDrawdown', true, '2000'], ['profitTarget', true, '3000'], ['maxTradesPerDay', false, '3'], ['lossStreak', false, '2']]);
    await shoot(page, 'onboarding-rules');
    await next(page, 'breakeven');
    assert.equal(names(sent, 'save_account_rule').length, 3);
    await page.click('[data-action="ob-breakeven"][data-value="yes"]');
    await page.fill('#ob-range', '15');
    await shoot(page, 'onboarding-breakeven');
    await next(page, 'layout');
    assert.deepEqual(names(sent, 'save_breakeven_rule').at(-1)[1].rule, { mode: 'dollar', amount: 15, r: 0.1 });
    assert.equal(await page.getAttribute('[data-action="ob-layout"][data-value="rules"]', 'aria-pressed'), 'true', 'a prop account starts on the rules layout');
    await shoot(page, 'onboarding-layout');
    assert.equal(names(sent, 'dashboard').length, readsAfterCreate, 'stepping through the questions reads no reply');
    const dashboardsBefore = names(sent, 'dashboard').length;
    // With motion the summary plays its lines; it stays longer here, to be looked at in both themes.
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await page.evaluate(() => { qm.ob.loadingMs = 9000; });
    await page.click('#onboarding .ob-next');
    await page.waitForSelector('.ob-summary');
    // Setup is done: the summary offers no button, Skip setup least of all.
    assert.deepEqual(await page.$$eval('#onboarding button', (list) => list.map((b) => b.textContent)), []);
    // The shot waits for every line to have risen in.
    await page.waitForFunction(() => [...document.querySelectorAll('.ob-summary-lines li')].every((li) => li.getAnimations().every((a) => a.playState === 'finished')));
    await shoot(page, 'onboarding-summary');
    const lines = await page.$$eval('.ob-summary-lines li', (list) => list.map((li) => li.querySelector('.ob-summary-value').textContent));
    assert.equal(lines[0], `${HOSTILE.slice(0, 32)} · 3 rules`);
    // The start was set on the account, and the summary says so.
    assert.match(lines[1], /^Starts at \d\d:\d\d for /);
    assert.equal(lines[1].endsWith(` for ${HOSTILE.slice(0, 32)}`), true);
    assert.equal(lines[2], 'Every day');
    assert.equal(lines[3], 'Within ±$15 of $0');
    assert.equal(lines[4], 'Rules & Insights');
    await page.waitForFunction(() => !document.querySelector('#onboarding[open]'), null, { timeout: 15000 });
    const stored = (await settingsOf(server));
    assert.equal(stored.displayName, 'Ada Lovelace');
    assert.equal(stored.dailyGoalsWeekends, true);
    assert.equal(stored.onboarding.status, 'done');
    assert.equal(stored.onboarding.step, null);
    assert.ok(names(sent, 'dashboard').length > dashboardsBefore, 'the replies are read again when the dialog closes');
    assert.equal(await page.evaluate(() => qm.prefs.layout), 'rules', 'the answer is laid out on the dashboard');
    // Laying out the answer is not a layout switch of the trader's: the checklist records nothing and
    // Total P&L keeps its mode.
    assert.equal(stored.gettingStarted?.dashboard?.layout, undefined);
    assert.equal(names(sent, 'save_user_setting').some(([, a]) => a.key === 'equityMode'), false);
    // This start began as a first one: the trader is welcomed, and welcomed back from the next start on.
    assert.equal(await page.textContent('.top-greeting .greeting-title'), 'Welcome, Ada Lovelace');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the next start welcomes back, and the dashboard guide waits for the layout switch the trader makes', async () => {
    const { page, errors } = await openPage(server, browser.context, { width: 800, height: 600 });
    await page.waitForSelector('.top-greeting');
    assert.equal(await page.textContent('.top-greeting .greeting-title'), 'Welcome back, Ada Lovelace');
    await page.evaluate(async () => {
      window.qm.tour = await import('/tour/engine.js');
      (await import('/pages/getting-started/page.js')).gsStart('make-it-yours');
    });
    const title = () => page.evaluate(() => (qm.tour.tourState.active ? document.querySelector('#tour-title')?.textContent || '' : 'ended'));
    for (let i = 0; i < 12 && (await title()) !== 'Switch layouts'; i += 1) {
      const now = await title();
      if (now === 'Dashboard') await page.click('.qm-sidebar [data-tab="overview"]');
      else if (now === 'Customize') await page.click('.page-heading .heading-customize');
      else await page.click('.tour-next');
      await page.waitForFunction((before) => (qm.tour.tourState.active ? document.querySelector('#tour-title')?.textContent || '' : 'ended') !== before, now);
    }
    assert.equal(await title(), 'Switch layouts');
    assert.equal((await settingsOf(server)).gettingStarted?.dashboard?.layout, undefined);
    await page.evaluate(() => qm.tour.endTour());
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('resume and rules', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser({ firstStart: true })));
  after(() => stopServerAndBrowser(server, browser));

  test('a restart resumes on the saved screen with the answers filled in and makes no second account', async () => {
    let { page, sent } = await openPage(server, browser.context);
    await onScreen(page, 'begin');
    await page.click('[data-action="ob-new"]');
    await onScreen(page, 'name');
    await next(page, 'markets');
    await next(page, 'accountName');
    await page.fill('#ob-account-name', 'Apex 50K');
    await next(page, 'accountType');
    await page.click('[data-action="ob-type"][data-value="personal"]');
    await onScreen(page, 'balance');
    await page.close();
    ({ page, sent } = await openPage(server, browser.context));
    await onScreen(page, 'balance');
    assert.equal(await page.textContent('#ob-title'), 'What did Apex 50K start with?');
    await page.fill('#ob-balance', '2500');
    await next(page, 'timezone');
    await page.close();
    // The account exists now; a restart on the time-zone screen creates none.
    ({ page, sent } = await openPage(server, browser.context));
    await onScreen(page, 'timezone');
    await next(page, 'rules');
    assert.equal(names(sent, 'create_account').length, 0);
    // A personal account offers the five rules unticked.
    assert.equal(await page.$$eval('#onboarding [data-rule-enabled]:checked', (l) => l.length), 0);
    await page.check('.rule-card[data-rule-kind="maxTradesPerDay"] [data-rule-enabled]');
    await page.fill('.rule-card[data-rule-kind="maxTradesPerDay"] [data-field="limit"]', '0');
    await page.click('#onboarding .ob-next');
    await page.waitForFunction(() => document.querySelector('#onboarding .ob-status').textContent !== '');
    assert.equal(await status(page), 'Enter a value above zero for Max trades per day, or untick it.');
    await page.fill('.rule-card[data-rule-kind="maxTradesPerDay"] [data-field="limit"]', '4');
    await next(page, 'breakeven');
    const accountId = (await settingsOf(server)).onboarding.accountId;
    // The account is deleted and made again under the same name: unticking the rule still goes on.
    await invoke(server, 'delete_account', { accountId }).catch(() => {});
    await page.close();
    ({ page, sent } = await openPage(server, browser.context));
    await onScreen(page, 'breakeven');
    await page.click('#onboarding .ob-back');
    await onScreen(page, 'rules');
    await page.uncheck('.rule-card[data-rule-kind="maxTradesPerDay"] [data-rule-enabled]');
    await next(page, 'breakeven');
    assert.equal(names(sent, 'save_account_rule').filter(([, a]) => a.rule === null).length, 0, 'no removal for a rule the account does not hold');
    // Back and Continue again with nothing changed sends no rule.
    await page.click('#onboarding .ob-back');
    await onScreen(page, 'rules');
    const before = names(sent, 'save_account_rule').length;
    await next(page, 'breakeven');
    assert.equal(names(sent, 'save_account_rule').length, before);
    await page.close();
  });
});

describe('answers refused', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser({ firstStart: true })));
  after(() => stopServerAndBrowser(server, browser));

  test('each refusal shows its message and sends nothing', async () => {
    const { page, sent } = await openPage(server, browser.context);
    await onScreen(page, 'begin');
    await page.click('[data-action="ob-new"]');
    const cases = [
      ['name', async () => page.evaluate(() => { document.querySelector('#ob-name').removeAttribute('maxlength'); document.querySelector('#ob-name').value = 'x'.repeat(41); }), 'Use up to 40 characters for your name.'],
      ['accountName', async () => page.fill('#ob-account-name', '   '), 'Give the account a name of up to 32 characters.'],
      // Typed whole, so that a 33rd character is refused rather than dropped.
      ['accountName', async () => page.fill('#ob-account-name', ` ${'x'.repeat(33)} `), 'Give the account a name of up to 32 characters.'],
      ['accountType', async () => {}, 'Choose Prop firm or Personal.'],
      ['balance', async () => page.fill('#ob-balance', '-5'), 'Enter a starting balance above zero.'],
      ['balance', async () => page.fill('#ob-balance', '0'), 'Enter a starting balance above zero.'],
      ['breakeven', async () => {}, 'Choose Yes or No.'],
      ['breakeven', async () => { await page.click('[data-action="ob-breakeven"][data-value="yes"]'); await page.fill('#ob-range', '-1'); }, 'Enter a range of 0 or more, for example 15.'],
    ];
    for (const [id, fill, message] of cases) {
      await page.evaluate((s) => qm.start({ step: s, revisit: false }), id);
      await onScreen(page, id);
      await fill();
      const count = sent.length;
      await page.click('#onboarding .ob-next');
      await page.waitForFunction(() => document.querySelector('#onboarding .ob-status').textContent !== '');
      assert.equal(await status(page), message, id);
      assert.equal(await screen(page), id);
      assert.deepEqual(commandsSentSince(sent, count), [], `${id} sends nothing`);
    }
    await shoot(page, 'onboarding-refused');
    // A refused command: its text in the status line, the screen and the answers kept. The questions
    // are closed and opened again in one moment first: the late close event leaves them answering.
    await page.evaluate(() => {
      /** @type {HTMLDialogElement} */ (document.getElementById('onboarding')).close();
      qm.start({ step: 'markets', revisit: false });
    });
    await onScreen(page, 'markets');
    await page.click('[data-action="ob-market"][data-value="forex"]');
    await page.route('**/ipc/save_user_setting', (route) => route.fulfill({ status: 500, body: 'The database is locked' }));
    await page.click('#onboarding .ob-next');
    await page.waitForFunction(() => document.querySelector('#onboarding .ob-status').textContent !== '');
    assert.equal(await status(page), 'The database is locked');
    assert.equal(await screen(page), 'markets');
    assert.equal(await page.getAttribute('[data-action="ob-market"][data-value="forex"]', 'aria-pressed'), 'true');
    assert.equal(await page.isEnabled('#onboarding .ob-next'), true);
    // A progress write that fails (Skip) is ignored: the next question opens.
    await page.click('#onboarding .ob-skip');
    await onScreen(page, 'accountName');
    await page.unroute('**/ipc/save_user_setting');
    await page.close();
  });

  test('an amount that reads as no number comes back as typed after Back', async () => {
    const { page } = await openPage(server, browser.context);
    const cases = [
      ['balance', async () => page.fill('#ob-balance', '12k5'), '#ob-balance'],
      ['breakeven', async () => { await page.click('[data-action="ob-breakeven"][data-value="yes"]'); await page.fill('#ob-range', 'about 5'); }, '#ob-range'],
    ];
    for (const [id, type, field] of cases) {
      await page.evaluate((s) => qm.start({ step: s, revisit: false }), id);
      await onScreen(page, id);
      await type();
      const typed = await page.inputValue(field);
      await page.click('#onboarding .ob-back');
      await page.waitForFunction((s) => document.querySelector('#onboarding .ob-body')?.getAttribute('data-screen') !== s, id);
      await page.click('#onboarding .ob-skip');
      await onScreen(page, id);
      assert.equal(await page.inputValue(field), typed, id);
    }
    await page.close();
  });

  test('a save still running when Skip setup is pressed moves no screen and keeps the skip', async () => {
    const { page, sent } = await openPage(server, browser.context);
    await page.evaluate(() => qm.start({ step: 'balance', revisit: false }));
    await onScreen(page, 'balance');
    await page.fill('#ob-balance', '1000');
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/ipc/create_account', async (route) => { await held; await route.continue(); });
    await page.click('#onboarding .ob-next');
    await page.waitForFunction(() => qm.ob.saving);
    await page.click('#onboarding .ob-skip-setup');
    await page.waitForFunction(() => !document.querySelector('#onboarding[open]'));
    release();
    await page.waitForFunction(() => qm.ob.dirty === false && !document.querySelector('#onboarding[open]'));
    await page.waitForTimeout(600);
    assert.equal(await page.isVisible('#onboarding[open]'), false);
    const stored = (await settingsOf(server)).onboarding;
    assert.equal(stored.status, 'skipped');
    assert.equal(names(sent, 'create_account').length, 1);
    await page.close();
  });
});

describe('stored answers of any shape', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser({ firstStart: true })));
  after(() => stopServerAndBrowser(server, browser));

  test('nothing throws: the questions open on the screen the stored step means', async () => {
    const cases = [
      ['junk', 'begin'],
      [{ step: 'costs', accountId: 'gone', markets: 'futures', focus: {}, rules: 7, skippedSteps: 'x', balance: 'lots' }, 'breakeven'],
      [{ step: 'import', accountName: 12, currency: '<b>', zone: 3, breakeven: 'yes' }, 'layout'],
      [{ step: 'balance', accountType: 'prop', balance: 50000 }, 'balance'],
    ];
    await invoke(server, 'save_user_setting', { key: 'displayName', value: 5 });
    await invoke(server, 'save_user_setting', { key: 'hintsSeen', value: 'x' });
    await invoke(server, 'save_user_setting', { key: 'gettingStarted', value: [1] });
    for (const [value, id] of cases) {
      await invoke(server, 'save_user_setting', { key: 'onboarding', value });
      const { page, errors } = await openPage(server, browser.context);
      await onScreen(page, id);
      if (id !== 'begin') {
        await page.click('#onboarding .ob-back');
        await page.waitForFunction((s) => document.querySelector('#onboarding .ob-body').dataset.screen !== s, id);
      }
      assert.deepEqual(errors, [], JSON.stringify(value));
      await page.close();
    }
  });
});

describe('the markets and the trading day', () => {
  let browser;
  before(async () => { browser = await launchContext({ width: 1100, height: 800 }); });
  after(() => browser.close());

  // Futures (and crypto) picked, then the rest skipped: with the markets answered, or with the markets
  // question skipped too, when the pick is no answer.
  const cases = [
    ['answered', 'ob-next', (start) => start, 'Every day', true],
    ['skipped', 'ob-skip', () => '00:00', 'Monday to Friday', undefined],
  ];
  for (const [how, button, expected, week, weekends] of cases) {
    test(`the summary says the trading day the account was given, the markets ${how}`, async () => {
      const s2 = await startServer({ firstStart: true });
      try {
        const { page, errors } = await openPage(s2, browser.context);
        // The summary stays on screen while it is read.
        await page.evaluate(() => { qm.ob.loadingMs = 60000; });
        await page.emulateMedia({ reducedMotion: 'no-preference' });
        await onScreen(page, 'begin');
        await page.click('[data-action="ob-new"]');
        await onScreen(page, 'name');
        await page.click('#onboarding .ob-skip');
        await onScreen(page, 'markets');
        await page.click('[data-action="ob-market"][data-value="futures"]');
        await page.click('[data-action="ob-market"][data-value="crypto"]');
        const futuresStart = await page.evaluate(async () => (await import('/pages/onboarding/model.js')).marketDayStart(['futures']));
        assert.notEqual(futuresStart, '00:00', 'the futures start differs from midnight in this time zone');
        await page.click(`#onboarding .${button}`);
        for (const id of ['accountName', 'accountType', 'balance', 'timezone', 'rules', 'breakeven', 'layout']) {
          await onScreen(page, id);
          await page.click('#onboarding .ob-skip');
        }
        await page.waitForSelector('.ob-summary');
        const lines = Object.fromEntries(await page.$$eval('.ob-summary-lines li', (list) => list.map((li) => [li.querySelector('.ob-summary-label').textContent, li.querySelector('.ob-summary-value').textContent])));
        const stored = await settingsOf(s2);
        const account = await invoke(s2, 'read_account_rules', { accountId: stored.onboarding.accountId });
        const start = expected(futuresStart);
        assert.deepEqual([lines['Trading day'], account.settings.tradingDayStart, stored.onboarding.dayStart], [`Starts at ${start} for My account`, start, start]);
        assert.deepEqual([lines['Trading week'], stored.dailyGoalsWeekends], [week, weekends]);
        assert.deepEqual(errors, []);
        await page.close();
      } finally {
        await s2.stop();
      }
    });
  }
});

describe('skipped questions', () => {
  let browser;
  before(async () => { browser = await launchContext({ width: 1100, height: 800 }); });
  after(() => browser.close());

  test('what a skipped screen showed picked or typed is neither named by the summary nor applied', async () => {
    const s2 = await startServer({ firstStart: true });
    try {
      const { page, errors } = await openPage(s2, browser.context);
      await page.evaluate(() => { qm.ob.loadingMs = 60000; });
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await onScreen(page, 'begin');
      await page.click('[data-action="ob-new"]');
      await onScreen(page, 'name');
      await page.fill('#ob-name', 'Ada');
      await page.click('#onboarding .ob-skip');
      await onScreen(page, 'markets');
      assert.equal(await page.textContent('#ob-title'), 'What do you trade?', 'a skipped name is not used');
      await page.click('#onboarding .ob-skip');
      await onScreen(page, 'accountName');
      // Typed, kept over Back and the markets skipped again, then skipped.
      await page.fill('#ob-account-name', 'Apex 50K');
      await page.click('#onboarding .ob-back');
      await onScreen(page, 'markets');
      await page.click('#onboarding .ob-skip');
      await onScreen(page, 'accountName');
      assert.equal(await page.inputValue('#ob-account-name'), 'Apex 50K');
      await page.click('#onboarding .ob-skip');
      await onScreen(page, 'accountType');
      assert.equal(await page.textContent('#ob-title'), 'What kind of account is your account?');
      // A prop account is answered: it suggests the rules layout on the layout screen.
      await page.click('[data-action="ob-type"][data-value="prop"]');
      for (const id of ['balance', 'timezone', 'rules', 'breakeven', 'layout']) {
        await onScreen(page, id);
        if (id === 'layout') {
          assert.equal(await page.getAttribute('[data-action="ob-layout"][data-value="rules"]', 'aria-pressed'), 'true');
          assert.equal(await page.textContent('#ob-title'), 'Which dashboard do you want to start with?');
        }
        await page.click('#onboarding .ob-skip');
      }
      await page.waitForSelector('.ob-summary');
      const lines = Object.fromEntries(await page.$$eval('.ob-summary-lines li', (list) => list.map((li) => [li.querySelector('.ob-summary-label').textContent, li.querySelector('.ob-summary-value').textContent])));
      assert.equal(await page.textContent('.ob-summary .ob-lead'), 'Almost there.');
      assert.equal(lines.Account, 'My account');
      // The dashboard named is the one laid out, and no layout answer was stored.
      await page.waitForFunction(() => !qm.ob.layoutDue);
      const shown = await page.evaluate(async () => {
        const { LAYOUT_PRESETS } = await import('/pages/dashboard/catalog.js');
        return LAYOUT_PRESETS[qm.prefs.layout]?.name;
      });
      assert.deepEqual([lines.Dashboard, shown], ['Default', 'Default']);
      const stored = await settingsOf(s2);
      assert.deepEqual([stored.onboarding.focus, stored.onboarding.accountType, stored.displayName], [undefined, 'prop', undefined]);
      const accounts = await page.evaluate(async () => {
        const { accountDisplayName, knownAccounts } = await import('/core/state.js');
        return knownAccounts().map((a) => accountDisplayName(a.id));
      });
      assert.deepEqual(accounts, ['My account']);
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      await s2.stop();
    }
  });
});

describe('skip setup and revisit', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser({ firstStart: true })));
  after(() => stopServerAndBrowser(server, browser));

  test('Skip setup closes and records the skip; Restore a backup changes nothing; Revisit setup from My workspace fills the answers and Close leaves', async () => {
    const { page, errors, sent } = await openPage(server, browser.context);
    await onScreen(page, 'begin');
    // Restore a backup hands over to My workspace's backup section and changes nothing.
    await page.click('[data-action="ob-restore"]');
    await page.waitForSelector('dialog.workspace-dialog[open] .backup-section');
    assert.equal(await page.isVisible('#onboarding[open]'), false);
    assert.equal((await settingsOf(server)).onboarding, undefined);
    await page.click('dialog.workspace-dialog [data-action="workspace-close"]');
    await page.evaluate(() => qm.start({}));
    await onScreen(page, 'begin');
    await page.click('[data-action="ob-skip-setup"]');
    await page.waitForFunction(() => !document.querySelector('#onboarding[open]'));
    assert.equal((await settingsOf(server)).onboarding.status, 'skipped');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('is-onboarding')), false);
    await invoke(server, 'save_user_setting', { key: 'displayName', value: HOSTILE });
    await page.reload();
    await page.waitForSelector('.qm-sidebar');
    await page.evaluate(async () => {
      const [ob, prefs, themes] = await Promise.all([import('/pages/onboarding/onboarding.js'), import('/core/prefs.js'), import('/frame/themes.js')]);
      window.qm = { ob: ob.ob, start: ob.startOnboarding, prefs: prefs.prefs, applyTheme: themes.applyTheme };
    });
    await page.waitForTimeout(300);
    assert.equal(await page.isVisible('#onboarding[open]'), false, 'a skipped setup does not open by itself');
    await page.evaluate(async () => (await import('/pages/workspace/workspace.js')).showWorkspaceSettings());
    await page.click('[data-action="workspace-link"][data-key="setup"]');
    await onScreen(page, 'name');
    assert.equal(await page.textContent('#ob-title'), "Let's revisit your setup, <img");
    assert.equal(await page.textContent('#onboarding .ob-skip-setup'), 'Close');
    assert.equal(await page.isVisible('.ob-progress'), false);
    await shoot(page, 'onboarding-revisit');
    await page.click('#onboarding .ob-skip-setup');
    await page.waitForFunction(() => !document.querySelector('#onboarding[open]'));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    assert.equal(names(sent, 'create_account').length, 0);
    await page.close();
  });

  test('Revisit setup keeps a dashboard changed since for the same layout answer and replaces it for another', async () => {
    const { accountId } = await invoke(server, 'create_account', { name: 'Revisited' });
    await invoke(server, 'save_user_setting', { key: 'onboarding', value: { status: 'done', setup: 'done', step: null, accountId, dayStart: '00:00', focus: ['balanced'], at: '2026-01-01T00:00:00.000Z' } });
    const { page, errors } = await openPage(server, browser.context);
    const grid = () => page.evaluate(() => qm.prefs.widgets.slice());
    // Since setup the trader has made the dashboard their own.
    await page.evaluate(async () => (await import('/pages/dashboard/layouts.js')).applyLayout('progress'));
    const changed = await grid();
    const revisit = async (layout) => {
      await page.evaluate(() => qm.start({}));
      await onScreen(page, 'name');
      for (const id of ['markets', 'accountName', 'accountType', 'balance', 'timezone', 'rules', 'breakeven', 'layout']) {
        await page.click('#onboarding .ob-skip');
        await onScreen(page, id);
      }
      if (layout) await page.click(`[data-action="ob-layout"][data-value="${layout}"]`);
      assert.equal(await page.textContent('#onboarding .ob-next'), 'Save');
      await page.click('#onboarding .ob-next');
      await page.waitForFunction(() => !document.querySelector('#onboarding[open]'));
    };
    await revisit(null);
    assert.equal(await page.getAttribute('.qm-sidebar [data-tab="overview"]', 'aria-current'), 'page', 'revisit ends on the dashboard');
    assert.deepEqual(await grid(), changed, 'the same answer keeps the dashboard');
    await revisit('rules');
    const rules = await grid();
    assert.ok(rules.includes('accountRules') && rules.join() !== changed.join(), `another answer lays out its preset: ${rules.join()}`);
    assert.deepEqual((await settingsOf(server)).onboarding.focus, ['rules']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a journal with trades never opens the questions, trades without an account included', async () => {
    for (const named of [true, false]) {
      const s2 = await startServer({ firstStart: true });
      try {
        const account = named ? (await invoke(s2, 'create_account', { name: 'Main' })).accountId : '';
        await invoke(s2, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2026-01-05', time: '09:30', symbol: 'ES', entry: 10, exit: 11 } });
        const { page } = await openPage(s2, browser.context);
        // The first-start test is made on the first draw with a reply.
        await page.waitForFunction(() => qm.ob.checked);
        assert.equal(await page.isVisible('#onboarding[open]'), false, named ? 'in an account' : 'without an account');
        await page.close();
      } finally {
        await s2.stop();
      }
    }
  });
});
