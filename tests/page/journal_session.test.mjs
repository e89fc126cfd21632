// The journal session dialog and its trade card in Chromium over the real binary: first answers, what a
// save sends, typed prices, live Execution requests, text kept across closing, the run over days, the
// day-complete moment, skipping, the recap queue and hostile names.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, readUntil, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';

/** A local date some days from today, as the page and the native side count days. */
function dayFromToday(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

async function openPage(server, browser, { width = 1280, height = 860 } = {}) {
  const page = await browser.context.newPage();
  // These tests are about the journal's own recap card, which shows for a recap without a story.
  await page.route('**/ipc/read_recap', async (route) => {
    const response = await route.fetch();
    if (response.status() !== 200) return route.fulfill({ response });
    return route.fulfill({ response, json: { ...(await response.json()), story: null } });
  });
  await page.setViewportSize({ width, height });
  const errors = [];
  const sent = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('request', (r) => {
    const m = /\/ipc\/([a-z_]+)$/.exec(r.url());
    if (m && m[1] !== 'read_trade_screenshot') sent.push([m[1], JSON.parse(r.postData() || '{}', (k, v) => (typeof v === 'string' && v.length > 500 ? v.length : v))]);
  });
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [day, session, state, frame] = await Promise.all([import('/pages/journal/day.js'), import('/pages/journal/session.js'),
      import('/core/state.js'), import('/frame/frame.js')]);
    window.qm = { ...day, ...session, snapshot: state.snapshot, refreshSnapshot: frame.refreshSnapshot };
  });
  return { page, errors, sent };
}

const named = (sent, name) => sent.filter(([n]) => n === name);
const status = (page) => page.locator('#journal-card-dialog .jc-status').textContent();
const chosen = (page, group) => page.locator(`#journal-card-dialog ${group} .jc-chip.is-on`).allTextContents();

async function waitStatus(page, text) {
  await page.waitForFunction((t) => document.querySelector('#journal-card-dialog .jc-status')?.textContent === t, text);
}

describe('the journal session and its trade card', () => {
  let server;
  let browser;
  let account;
  const ids = {};
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
    await invoke(server, 'save_strategy', { name: 'Breakout', description: '', confluences: ['Trend', 'Volume'], color: '#30d158', originalName: null });
    ids.risk = await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 });
    ids.fomo = await add({ date: '2024-03-04', time: '10:15', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17020 });
    ids.third = await add({ date: '2024-03-04', time: '11:00', symbol: 'CL', entry: 80, exit: 81 });
    ids.next = await add({ date: '2024-03-05', time: '09:45', symbol: 'ES', entry: 5000, exit: 4990 });
    await invoke(server, 'save_trade_journal', { rowIndex: ids.risk, data: { riskFollowed: true } });
    await invoke(server, 'save_trade_journal', { rowIndex: ids.fomo, data: { emotionalState: 'FOMO' } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('Journal now opens the oldest day; first answers come from the stored trade', async () => {
    const { page, errors } = await openPage(server, browser);
    await page.evaluate(() => qm.launchQuiz());
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    // The first two trades carry journal answers already: the card opens on the first that needs them.
    assert.match(await page.locator('.jc-title').textContent(), /^Session · .*4.* · trade 3 of 3$/);
    const cases = [
      { row: ids.risk, plan: ['Yes Y'], mindset: [] },
      { row: ids.fomo, plan: [], mindset: ['⚡Impulsive 3'] },
    ];
    for (const c of cases) {
      await page.click(`.jc-tl-trade[data-row="${c.row}"]`);
      assert.deepEqual(await chosen(page, '.jc-plan'), c.plan, `plan of ${c.row}`);
      assert.deepEqual(await chosen(page, '.jc-mindset'), c.mindset, `mindset of ${c.row}`);
    }
    await page.screenshot({ path: SHOTS + 'journal-card.png' });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#journal-card-dialog[open]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('saving without a plan answer, typed prices and what a save sends', async () => {
    const { page, sent } = await openPage(server, browser);
    await page.evaluate((row) => qm.openJournalCard(row), ids.third);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    await page.click('.jc-save');
    assert.equal(await page.locator('.jc-missing').textContent(), 'Choose Yes, Partly or No to save this trade.');
    assert.equal(named(sent, 'save_trade_journal').length, 0);

    // A price that is not a number shows the hint and asks nothing; the save sends it as typed and the
    // refusal keeps every typed text.
    await page.fill('.jc-note', 'Waited for the retest');
    await page.click('.jc-plan .jc-chip[data-value="yes"]');
    const typed = [
      { stop: '1,5', hint: 'Enter prices as numbers, for example 20212.50', asks: false },
      { stop: 'abc', hint: 'Enter prices as numbers, for example 20212.50', asks: false },
      { stop: '79.5', target: '81', hint: null, asks: true },
    ];
    for (const c of typed) {
      const before = named(sent, 'trade_risk').length;
      await page.fill('[data-price="stop"]', c.stop);
      if (c.target) await page.fill('[data-price="target"]', c.target);
      // The card asks for the risk 150 ms after the last keystroke: a page timer set now runs after it.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
      if (c.asks) await page.waitForFunction(() => /Result/.test(document.querySelector('.jc-risk-line')?.textContent || ''), null, { timeout: 60000 }).catch(() => {});
      const line = await page.locator('.jc-risk-line').textContent();
      if (c.hint) assert.equal(line, c.hint, c.stop);
      else assert.match(line, /Result \+[\d.]+R.*Planned R:R 1 : 2\.0/, c.stop);
      assert.equal(named(sent, 'trade_risk').length > before, c.asks, `${c.stop} asks trade_risk`);
    }
    await page.fill('[data-price="stop"]', 'abc');
    await page.click('.jc-save');
    await waitStatus(page, 'Stop and target must be prices above zero');
    assert.equal(await page.locator('.jc-note').inputValue(), 'Waited for the retest');
    assert.equal(await page.locator('[data-price="stop"]').inputValue(), 'abc');
    assert.equal(named(sent, 'save_trade_journal').at(-1)[1].data.initialStop, 'abc');

    await page.fill('[data-price="stop"]', '20,212.5');
    await page.fill('[data-price="target"]', '');
    await page.click('.jc-mindset .jc-chip[data-value="calm"]');
    await page.click('.jc-save');
    await page.waitForFunction(() => /^Saved\./.test(document.querySelector('#journal-card-dialog .jc-status')?.textContent || ''));
    const data = named(sent, 'save_trade_journal').at(-1)[1].data;
    // The exit reason and market condition fields are off by default: neither is sent.
    assert.deepEqual(data, { setup: '', planFollowed: 'yes', mistakes: [], mindset: 'calm', confluences: [], notes: 'Waited for the retest', initialStop: 20212.5, target: null });
    await page.keyboard.press('Escape');
    await page.close();
  });

  test('the live Execution is asked when its signature changes, not when one mistake is swapped for another', async () => {
    const { page, sent } = await openPage(server, browser);
    await page.evaluate((row) => qm.openJournalCard(row), ids.next);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    await page.waitForFunction(() => /Execution/.test(document.querySelector('.jc-exec')?.textContent || ''));
    const steps = [
      ['partly', 'click', '.jc-plan .jc-chip[data-value="partly"]', true],
      ['a mistake', 'click', '.jc-mistake[data-id="entered-early"]', true],
      ['swapped for another', 'swap', '', false],
      ['yes clears them', 'click', '.jc-plan .jc-chip[data-value="yes"]', true],
      ['a strategy', 'click', '.jc-strategy[data-name="Breakout"]', true],
    ];
    for (const [name, how, selector, asks] of steps) {
      const before = named(sent, 'journal_preview').length;
      if (how === 'swap') {
        await page.click('.jc-mistake[data-id="entered-early"]');
        await page.click('.jc-mistake[data-id="chased-entry"]');
      } else await page.click(selector);
      // A change that asks is waited for; one that does not is given the same moment to show a request.
      if (asks) await readUntil(() => named(sent, 'journal_preview').length, (n) => n > before);
      else await page.waitForTimeout(150);
      assert.equal(named(sent, 'journal_preview').length > before, asks, name);
    }
    const last = named(sent, 'journal_preview').at(-1)[1];
    assert.deepEqual([last.plan, last.mistakes, last.setup], ['yes', [], 'Breakout']);
    await page.click('.jc-plan .jc-chip[data-value="partly"]');
    assert.deepEqual(await page.locator('.jc-mistake.is-on').count(), 0, 'Partly again starts with no mistake');
    await page.keyboard.press('Escape');
    await page.close();
  });

  test('typed text survives closing: the note, the mindset and a recap field come back', async () => {
    const { page } = await openPage(server, browser);
    await page.evaluate((row) => qm.openJournalCard(row), ids.fomo);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    await page.fill('.jc-note', 'Chased the open');
    await page.click('.jc-mindset .jc-chip[data-value="tilted"]');
    // The card and the session share one dialog: each opening waits for the Escape before it to have
    // closed it.
    const closed = () => page.waitForSelector('#journal-card-dialog[open]', { state: 'detached' });
    await page.keyboard.press('Escape');
    await closed();
    await page.evaluate((row) => qm.openJournalCard(row), ids.fomo);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    assert.equal(await page.locator('.jc-note').inputValue(), 'Chased the open');
    assert.deepEqual(await chosen(page, '.jc-mindset'), ['✸Tilted 4']);
    assert.equal(await status(page), 'Picked up where you left off.');
    await page.keyboard.press('Escape');
    await closed();

    await page.evaluate(() => qm.startSession(['day:2024-03-04'], 0, true));
    await page.fill('[data-field="wentWell"]', 'Sized down after the loss');
    await page.keyboard.press('Escape');
    await closed();
    await page.evaluate(() => qm.startSession(['day:2024-03-04'], 0, true));
    assert.equal(await page.locator('[data-field="wentWell"]').inputValue(), 'Sized down after the loss');
    assert.equal(await status(page), 'Picked up where you left off.');
    // The close event comes a task after the closing: an opening made in between still loads its day.
    await page.evaluate(() => {
      /** @type {HTMLDialogElement} */ (document.getElementById('journal-card-dialog')).close();
      qm.startSession(['day:2024-03-04'], 0, true);
    });
    assert.equal(await page.locator('[data-field="wentWell"]').inputValue(), 'Sized down after the loss');
    await page.keyboard.press('Escape');
    await page.close();
  });
});

describe('a run over days: save and next, the day-complete moment, skipping', () => {
  let server;
  let browser;
  const ids = {};
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
    ids.a1 = await add({ date: '2024-04-02', time: '09:30', symbol: 'ES', entry: 5000, exit: 5004 });
    ids.a2 = await add({ date: '2024-04-02', time: '10:30', symbol: 'ES', entry: 5000, exit: 4998 });
    ids.b1 = await add({ date: '2024-04-03', time: '09:30', symbol: 'NQ', entry: 100, exit: 101 });
    ids.c1 = await add({ date: '2024-04-04', time: '09:30', symbol: 'CL', entry: 80, exit: 79 });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('saving a day through hands over to its moment, and Next day opens the next day', async () => {
    const { page, errors, sent } = await openPage(server, browser);
    await page.evaluate(() => qm.launchQuiz());
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    assert.equal(await page.locator('.jc-progress-label').textContent(), 'Day 1 of 3 · 0/4 trades');
    await page.keyboard.press('y');
    await page.keyboard.press('1');
    assert.equal(await page.locator('.jc-save').textContent(), 'Save & next');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /trade 2 of 2/.test(document.querySelector('.jc-title')?.textContent || ''));
    assert.match(await status(page), /^Saved\. Execution 5 of 5\.$/);
    assert.equal(await page.locator('.jc-same').count(), 1, 'Same as last trade once a trade was saved');
    await page.keyboard.press('n');
    await page.click('.jc-save');
    await page.waitForSelector('.jd-moment');
    assert.equal(await page.locator('.jd-title').textContent(), 'Tuesday journalled');
    assert.match(await page.locator('.jd-meta').textContent(), /^2 trades · /);
    await page.screenshot({ path: SHOTS + 'journal-day-complete.png' });
    await page.click('.jd-next');
    await page.waitForFunction(() => /trade 1 of 1/.test(document.querySelector('.jc-title')?.textContent || ''));
    assert.equal(await page.locator('.jc-tl-trade.is-current .jc-sym').textContent(), 'NQ');
    assert.equal(named(sent, 'save_trade_journal').length, 2);

    // Skipping the only trade of a day without a save opens the oldest other day; the skipped day is
    // not offered again, and with nothing left the dialog closes.
    await page.click('.jc-skip');
    await page.waitForFunction(() => document.querySelector('.jc-tl-trade.is-current .jc-sym')?.textContent === 'CL');
    await page.click('.jc-skip');
    await page.waitForFunction(() => !document.querySelector('#journal-card-dialog[open]'));
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the recap queue and hostile names', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, HOSTILE);
    await invoke(server, 'save_strategy', { name: HOSTILE, description: '', confluences: [HOSTILE], color: '#30d158', originalName: null });
    for (const days of [-1, -2, -3]) {
      const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: dayFromToday(days), time: '09:30', symbol: HOSTILE, entry: 10, exit: 11, setup: HOSTILE } });
      await invoke(server, 'save_trade_journal', { rowIndex, data: { planFollowed: 'yes', mindset: 'calm', notes: HOSTILE } });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('with every trade journalled, the queue asks for three recent recaps in date order', async () => {
    const { page, sent, errors } = await openPage(server, browser);
    await page.evaluate(() => qm.launchQuiz());
    await page.waitForSelector('#journal-card-dialog[open] .jd-recap');
    assert.equal(await page.locator('.jd-eyebrow').textContent(), 'DAILY RECAP · 1 OF 3');
    await page.screenshot({ path: SHOTS + 'journal-recap.png' });
    await page.click('.jd-skip');
    assert.equal(await page.locator('.jd-eyebrow').textContent(), 'DAILY RECAP · 2 OF 3');
    await page.fill('[data-field="wentWell"]', 'x'.repeat(5000));
    await page.click('.jd-star[data-rating="4"]');
    await page.click('.jd-save');
    await waitStatus(page, 'Saved. Next.');
    assert.equal(await page.locator('.jd-eyebrow').textContent(), 'DAILY RECAP · 3 OF 3');
    assert.equal(await page.locator('.jd-save').textContent(), 'Save recap');
    const saved = named(sent, 'save_recap').at(-1)[1].recap;
    assert.deepEqual([saved.period, saved.periodKey, saved.rating], ['daily', dayFromToday(-2), 4]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.keyboard.press('Escape');

    // The card of a trade with hostile symbol, strategy, confluence and account name shows them as text.
    await page.evaluate(() => qm.openJournalCard(Object.values(qm.snapshot.full.dailyTrades).flat()[0].rowIndex));
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    assert.equal(await page.locator('.jc-symbol').textContent(), HOSTILE.toUpperCase(), 'symbols are stored in capitals');
    assert.match(await page.locator('.jc-when').textContent(), /<img src=x onerror=__pwned=1>$/);
    assert.equal(await page.locator('.jc-confluence').first().textContent(), HOSTILE);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('nothing to journal and no recent recap missing: the all-caught-up toast and no dialog', async () => {
    const { page } = await openPage(server, browser);
    await page.evaluate(() => {
      qm.snapshot.full = { ...qm.snapshot.full, journalStatus: { unjournalled: 0, dailyRecaps: { recentMissing: [], missingDates: [] } }, dailyTrades: {} };
      qm.launchQuiz();
    });
    await page.waitForFunction(() => document.getElementById('qm-toast')?.textContent === 'All caught up: every trade is journalled and every recent day has a recap.');
    assert.equal(await page.locator('#journal-card-dialog[open]').count(), 0);
    await page.close();
  });
});

describe('the tag manager opened mid-session', () => {
  let server;
  let browser;
  const ids = {};
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
    ids.first = await add({ date: '2024-06-03', time: '09:30', symbol: 'ES', entry: 5000, exit: 4990 });
    ids.second = await add({ date: '2024-06-03', time: '10:30', symbol: 'ES', entry: 5000, exit: 5004 });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a tag saved on a trade moments ago shows its trade and is offered for archiving, not removal', async () => {
    const { page, errors } = await openPage(server, browser);
    await page.evaluate((row) => qm.openJournalCard(row), ids.first);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    await page.click('.jc-plan .jc-chip[data-value="no"]');
    await page.click('.jc-mistake[data-id="entered-early"]');
    await page.click('.jc-save');
    await page.waitForFunction(() => /trade 2 of 2/.test(document.querySelector('.jc-title')?.textContent || ''));
    await page.click('.jc-plan .jc-chip[data-value="no"]');
    await page.click('.jc-manage[data-kind="mistake"]');
    const row = page.locator('#tag-manager-dialog [data-tm-row="entered-early"]');
    await page.waitForFunction(() => document.querySelector('#tag-manager-dialog [data-tm-row="entered-early"] .tm-count')?.textContent === '1 trade');
    assert.equal(await row.locator('.tm-remove').count(), 0, 'a used built-in tag cannot be removed');
    assert.equal(await row.locator('.tm-archive').count(), 1);
    assert.equal(await page.locator('#tag-manager-dialog [data-tm-row="chased-entry"] .tm-remove').count(), 1, 'an unused one can');
    assert.deepEqual(errors, []);
    await page.close();
  });

  // A line may break after a hyphen before "£": a pound account's six-figure losses, beside the "now"
  // badge, a breakeven badge and Execution dots, read whole on one line in the timeline and on the card.
  test('a pound account\'s six-figure amounts never break after their sign in the timeline, at 1400 and 700 px', async () => {
    const pounds = await createAccount(server, 'Sterling');
    await invoke(server, 'save_account_currency', { accountId: pounds, currency: 'GBP' });
    const add = async (time, symbol, entry, exit) => (await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-11', time, account: pounds, symbol, side: 'Long', qty: 1, entry, exit } })).rowIndex;
    const first = await add('09:30', 'FTSE', 100000, 1234.57);
    await add('10:00', 'BARC', 100, 100);
    const journalled = await add('10:30', 'SHELL_LONG_SYMBOL', 200000, 1234.57);
    await invoke(server, 'save_trade_journal', { rowIndex: journalled, data: { planFollowed: 'yes', mindset: 'calm' } });
    const { page, errors } = await openPage(server, browser);
    // At 700 px a picker stands for the timeline: the card's own amount is read there.
    for (const [width, height, shown] of [[1400, 900, ['-£98,765.43', '-£198,765.43']], [700, 900, ['-£98,765.43']]]) {
      await page.setViewportSize({ width, height });
      await page.evaluate((row) => qm.openJournalCard(row), first);
      await page.waitForSelector('#journal-card-dialog[open] .jc-card');
      const seen = await page.evaluate(() => {
        const dialog = document.querySelector('#journal-card-dialog');
        // The lines an element's text stands on: its text boxes whose tops lie a line apart.
        const lines = (el) => {
          const tops = [];
          const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const range = document.createRange();
            range.selectNodeContents(node);
            for (const r of range.getClientRects()) if (r.width > 0 && !tops.some((top) => Math.abs(top - r.top) < r.height / 2)) tops.push(r.top);
          }
          return tops.length;
        };
        const amounts = [...dialog.querySelectorAll('.jc-pnl, .jc-day-pnl')].filter((el) => el.checkVisibility() && /£/.test(el.textContent));
        const box = dialog.querySelector('.jc-timeline')?.getBoundingClientRect();
        return {
          texts: amounts.map((el) => el.textContent),
          broken: amounts.filter((el) => lines(el) > 1).map((el) => el.textContent),
          outside: box && box.width ? amounts.filter((el) => el.closest('.jc-timeline') && el.getBoundingClientRect().right > box.right + 0.5).map((el) => el.textContent) : [],
        };
      });
      assert.ok(shown.every((text) => seen.texts.includes(text)), `${width} px: ${seen.texts.join(', ')}`);
      assert.deepEqual([seen.broken, seen.outside], [[], []], `${width} px`);
      await page.screenshot({ path: SHOTS + `journal-timeline-pounds-${width}.png` });
      await page.keyboard.press('Escape');
      await page.waitForSelector('#journal-card-dialog[open]', { state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a cancelled new-strategy form opens empty; a strategy made on the card keeps one of conditions that differ only in case', async () => {
    const { page, sent, errors } = await openPage(server, browser);
    await page.evaluate((row) => qm.openJournalCard(row), ids.second);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    const fields = () => page.locator('.jc-new-strategy input').evaluateAll((inputs) => inputs.map((i) => i.value));
    for (const cancel of [() => page.click('[data-action="jc-strategy-cancel"]'), () => page.keyboard.press('Escape')]) {
      await page.click('[data-action="jc-strategy-new"]');
      assert.deepEqual(await fields(), ['', ''], 'the form opens empty');
      await page.fill('[data-jc-key="strategy-name"]', 'Abandoned idea');
      await page.fill('[data-jc-key="strategy-confluences"]', 'Gap, Volume');
      await cancel();
      await page.waitForSelector('.jc-new-strategy', { state: 'detached' });
    }
    assert.equal(await page.locator('#journal-card-dialog[open]').count(), 1, 'Escape in the form closes only the form');
    await page.click('[data-action="jc-strategy-new"]');
    assert.deepEqual(await fields(), ['', ''], 'a cancelled form keeps nothing');
    assert.equal(named(sent, 'save_strategy').length, 0);
    await page.fill('[data-jc-key="strategy-name"]', 'Opening drive');
    await page.fill('[data-jc-key="strategy-confluences"]', 'Trend, trend ,Volume,, TREND');
    await page.click('[data-action="jc-strategy-save"]');
    await waitStatus(page, 'Strategy “Opening drive” saved and selected.');
    assert.deepEqual(named(sent, 'save_strategy').at(-1)[1].confluences, ['Trend', 'Volume']);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('today in the session: the goal chip and the goals celebration', () => {
  let server;
  let browser;
  let row;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    ({ rowIndex: row } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: dayFromToday(0), time: '09:30', symbol: 'ES', entry: 10, exit: 11 } }));
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('the chip follows the journal goal; the moment celebrates the day\'s goals once, compactly', async () => {
    const { page, errors } = await openPage(server, browser);
    // Today's goals as the goals page reads them: one journal goal, done once the trade is saved.
    let saved = false;
    page.on('request', (r) => { if (r.url().endsWith('/ipc/save_trade_journal')) saved = true; });
    await page.route('**/ipc/read_goals_status', async (route) => {
      const response = await route.fetch();
      const json = await response.json();
      const goal = { id: 'g-journal', kind: 'journal', label: 'Journal today\'s trades', state: saved ? 'done' : 'notDone' };
      return route.fulfill({ response, json: { ...json, day: { ...json.day, goals: [goal], points: saved ? 1 : 0, pointsTotal: 1 } } });
    });
    await page.evaluate((r) => qm.openJournalCard(r), row);
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    await page.waitForSelector('.jc-goal');
    const cases = [{ enabled: false, chips: 0 }, { enabled: true, chips: 1 }];
    for (const c of cases) {
      await page.evaluate(async (enabled) => {
        const [{ goalsState }, { jc }] = await Promise.all([import('/pages/goals/state.js'), import('/pages/journal/session-state.js')]);
        goalsState.status = { ...(goalsState.status || {}), goals: [{ id: 'g-journal', kind: 'journal', enabled }] };
        jc.windowStale = true;
        qm.renderCard();
      }, c.enabled);
      assert.equal(await page.locator('.jc-goal').count(), c.chips, `journal goal ${c.enabled ? 'on' : 'off'}`);
    }
    await page.click('.jc-plan .jc-chip[data-value="yes"]');
    await page.click('.jc-save');
    await page.waitForSelector('.jd-moment');
    assert.equal(await page.locator('.jd-celebrate .gc-title').textContent(), 'Perfect day');
    assert.equal(await page.locator('.jd-celebrate .gc-line').textContent(), 'The daily goal is done', 'compact: no points');
    assert.deepEqual(await page.locator('.jd-goals li').allTextContents(), ['✓ Journal today\'s trades']);
    const claimed = await page.evaluate(async () => (await import('/core/prefs.js')).prefs.goalsCelebrated);
    assert.equal(claimed.daily, dayFromToday(0), 'claimed: no second celebration today');
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
    await page.screenshot({ path: SHOTS + 'journal-day-celebration.png' });
    // Drawn again (the status line changes), the moment keeps its one decision.
    await page.evaluate(() => qm.renderCard('again'));
    assert.equal(await page.locator('.jd-celebrate').count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
