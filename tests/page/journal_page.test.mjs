// The tag manager, the Journal tab and the trade detail's journal cells in Chromium over the real
// binary: manager actions with their sentences and refusals that keep typed text, the Journal layout
// from stored preferences, the To journal texts, and hostile labels shown as text.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, startServer } from './support.mjs';

const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

const HOSTILE = '<img src=x onerror=__pwned=1>';
const PREFS_KEY = 'quillmark.dashboard.v1';

async function openPage(server, browser, { prefs, width = 1280, height = 860 } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (prefs !== undefined) {
    await page.addInitScript(([key, value]) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem(key, value);
        sessionStorage.setItem('seeded', '1');
      }
    }, [PREFS_KEY, JSON.stringify(prefs)]);
  }
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  await page.evaluate(async () => {
    const [tm, session, prefs] = await Promise.all([import('/pages/journal/tag-manager.js'), import('/pages/journal/session.js'), import('/core/prefs.js')]);
    window.qm = { ...tm, ...session, prefs: prefs.prefs };
  });
  return { page, errors };
}

// Clicks the Journal tab and moves the pointer off the navigation, whose peek would cover the page.
async function showJournalTab(page) {
  await page.click('[data-tab="journal"]');
  await page.mouse.move(900, 600);
  await page.waitForSelector('.journal-grid');
}

describe('the tag manager', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 10, exit: 11 } });
    const used = await invoke(server, 'create_journal_tag', { kind: 'mistake', label: 'Used tag' });
    await invoke(server, 'save_trade_journal', { rowIndex, data: { planFollowed: 'no', mistakes: [used.id || 'used-tag', 'chased-entry'] } });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('every action says its sentence; refusals keep the typed text and the focus', async () => {
    const { page, errors } = await openPage(server, browser);
    await page.evaluate(() => qm.showTagManager('', 'mistake'));
    await page.waitForSelector('#tag-manager-dialog[open]');
    assert.equal(await page.locator('#tag-manager-title').textContent(), 'Mistake tags');

    await page.fill('.tm-new-input', 'Entered early');
    await page.click('.tm-add');
    await page.waitForFunction(() => document.querySelector('#tag-manager-dialog .tm-status')?.textContent === 'That name matches a built-in tag');
    assert.equal(await page.locator('.tm-new-input').inputValue(), 'Entered early', 'the refused label stays typed');

    await page.fill('.tm-new-input', HOSTILE);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#tag-manager-dialog .tm-status')?.textContent === 'Tag added.');
    assert.equal(await page.locator('.tm-new-input').inputValue(), '', 'an added label leaves the input');
    const hostileRow = page.locator('.tm-row', { has: page.locator(`input[value="${HOSTILE}"]`) });
    assert.equal(await hostileRow.locator('.tm-count').textContent(), '0 trades');
    assert.equal(await hostileRow.locator('.tm-delete').count(), 1, 'an unused custom tag can be deleted');

    const usedRow = page.locator('.tm-row', { has: page.locator('input[value="Used tag"]') });
    assert.equal(await usedRow.locator('.tm-count').textContent(), '1 trade');
    const offered = await usedRow.locator('.tm-merge-target option').allTextContents();
    assert.ok(!offered.includes('Used tag') && offered.includes('Chased entry') && offered.includes(HOSTILE), 'merge offers the others by label');

    // A rename typed on one row survives a refusal on another.
    await hostileRow.locator('.tm-label').fill('Half typed');
    const cases = [
      { act: () => usedRow.locator('.tm-merge').click(), status: 'Choose a tag to merge into.' },
      { act: async () => { await usedRow.locator('.tm-label').fill('Moved stop'); await usedRow.locator('.tm-rename').click(); }, status: 'That name matches a built-in tag' },
      { act: async () => { await usedRow.locator('.tm-label').fill('used TAG'); await usedRow.locator('.tm-rename').click(); }, status: 'Tag renamed. Past trades keep it.' },
      { act: () => page.locator('.tm-row', { has: page.locator('input[value="used TAG"]') }).locator('.tm-archive').click(), status: 'Tag archived. Its history stays in your statistics.' },
      { act: () => page.locator('.tm-row', { has: page.locator('input[value="used TAG"]') }).locator('.tm-restore').click(), status: 'Tag restored.' },
      { act: () => page.locator('.tm-row', { has: page.locator('.tm-name', { hasText: 'Outside session' }) }).locator('.tm-remove').click(), status: 'Tag removed.' },
    ];
    for (const c of cases) {
      await c.act();
      await page.waitForFunction((t) => document.querySelector('#tag-manager-dialog .tm-status')?.textContent === t, c.status);
      assert.equal(await page.locator('.tm-row .tm-label').evaluateAll((inputs, h) => inputs.some((i) => i.value === 'Half typed'), HOSTILE), true, `${c.status}: the other row's text stays`);
    }
    assert.equal(await page.locator('.tm-name', { hasText: 'Outside session' }).count(), 0, 'a removed built-in tag leaves the manager');
    await page.screenshot({ path: SHOTS + 'journal-tag-manager.png' });
    await page.click('.tm-close');
    await page.evaluate(() => qm.showTagManager('', 'exit'));
    await page.click('.tm-close');
    await page.evaluate(() => qm.showTagManager());
    assert.equal(await page.locator('#tag-manager-title').textContent(), 'Exit reasons', 'opened without a kind: the kind shown last');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('with the lists taller than the window a refusal is read in the dialog\'s view, and the refused field does not look saved', async () => {
    // Four more custom mistake tags make the manager scroll at 1400 × 900, and more so in a 700-pixel window.
    for (const label of ['Skipped the checklist', 'Sized up after a win', 'Moved the target', 'Traded the open']) {
      await invoke(server, 'create_journal_tag', { kind: 'mistake', label });
    }
    const { page, errors } = await openPage(server, browser, { width: 1400, height: 900 });
    await page.evaluate(() => qm.showTagManager('', 'mistake'));
    await page.waitForFunction(() => document.querySelector('#tag-manager-dialog .tm-merge-target'));
    assert.ok(await page.locator('#tag-manager-dialog .tm-row .tm-label').count() >= 4);
    // Where the status line shows: inside the dialog's box and the window, and not under anything.
    const statusInView = () => page.evaluate(() => {
      const dialog = document.querySelector('#tag-manager-dialog');
      const line = dialog.querySelector('.tm-status');
      const s = line.getBoundingClientRect();
      const d = dialog.getBoundingClientRect();
      const top = document.elementFromPoint(s.left + 12, s.top + s.height / 2);
      return s.height > 0 && s.top >= d.top && s.bottom <= d.bottom + 0.5 && s.bottom <= innerHeight && Boolean(top && line.contains(top));
    });
    const usedRow = page.locator('#tag-manager-dialog .tm-row', { has: page.locator('.tm-merge-target') }).first();
    const cases = [
      ['a refused rename', 900, '.tm-label', async () => { await usedRow.locator('.tm-label').fill('Moved stop'); await usedRow.locator('.tm-rename').click(); },
        'That name matches a built-in tag', 'Moved stop'],
      ['a merge without a target', 900, '.tm-merge-target', () => usedRow.locator('.tm-merge').click(), 'Choose a tag to merge into.', ''],
      ['a refused rename in a 700-pixel window', 700, '.tm-label', async () => { await usedRow.locator('.tm-label').fill('Entered early'); await usedRow.locator('.tm-rename').click(); },
        'That name matches a built-in tag', 'Entered early'],
    ];
    for (const [name, height, field, act, sentence, typed] of cases) {
      await page.setViewportSize({ width: 1400, height });
      await page.evaluate(() => { document.querySelector('#tag-manager-dialog').scrollTop = 0; });
      assert.equal(await page.evaluate(() => { const d = document.querySelector('#tag-manager-dialog'); return d.scrollHeight > d.clientHeight; }), true, `${name}: the lists scroll`);
      await act();
      await page.waitForFunction((t) => document.querySelector('#tag-manager-dialog .tm-status')?.textContent === t, sentence);
      assert.equal(await statusInView(), true, `${name}: the sentence is in view`);
      const input = usedRow.locator(field);
      assert.deepEqual([await input.inputValue(), await input.getAttribute('aria-invalid'), await input.getAttribute('title')], [typed, 'true', sentence],
        `${name}: the typed text stays, marked as refused`);
      if (height === 900 && field === '.tm-label') await page.screenshot({ path: SHOTS + 'journal-tag-manager-refused.png' });
    }
    // The merge list asked for a choice only until the next action; a refused label keeps its mark until edited.
    assert.equal(await usedRow.locator('.tm-merge-target').getAttribute('aria-invalid'), null);
    await page.locator('#tag-manager-dialog .tm-row', { has: page.locator('input[value="Sized up after a win"]') }).locator('.tm-archive').click();
    await page.waitForFunction(() => document.querySelector('#tag-manager-dialog .tm-status')?.textContent.startsWith('Tag archived.'));
    assert.deepEqual([await usedRow.locator('.tm-label').inputValue(), await usedRow.locator('.tm-label').getAttribute('aria-invalid')], ['Entered early', 'true']);
    await usedRow.locator('.tm-label').fill('Entered early again');
    assert.equal(await usedRow.locator('.tm-label').getAttribute('aria-invalid'), null);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the Journal tab and the trade detail journal cells', () => {
  let server;
  let browser;
  const ids = {};
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
    ids.done = await add({ date: '2024-03-04', time: '09:30', symbol: 'ES', entry: 10, exit: 11 });
    ids.open = await add({ date: '2024-03-05', time: '09:30', symbol: 'NQ', entry: 10, exit: 9 });
    const tag = await invoke(server, 'create_journal_tag', { kind: 'context', label: HOSTILE });
    await invoke(server, 'save_trade_journal', {
      rowIndex: ids.done,
      data: { planFollowed: 'partly', mistakes: ['chased-entry'], mindset: 'calm', context: [tag.id], exitThesis: HOSTILE, initialStop: 9.5, notes: HOSTILE },
    });
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('stored Journal layouts are normalised around the locked pair', async () => {
    const cases = [
      { name: 'version 1 gives the default', journal: { version: 1, rows: [['insight']] }, rows: [['j-todo'], ['j-today'], ['j-discipline', 'commitment'], ['insight', 'j-mistakes'], ['j-mindset']] },
      { name: 'insight beside To journal', journal: { version: 2, rows: [['j-todo', 'insight'], ['j-today']] }, rows: [['j-todo'], ['j-today'], ['insight']] },
      { name: 'retired and dashboard-only ids', journal: { version: 2, rows: [['j-coverage', 'j-daynotes'], ['j-mindset']] }, rows: [['j-todo'], ['j-today'], ['j-mindset']] },
    ];
    for (const c of cases) {
      const { page, errors } = await openPage(server, browser, { prefs: { version: 2, widgets: ['totalMini'], layouts: { journal: c.journal } } });
      await showJournalTab(page);
      const drawn = await page.evaluate(() => qm.prefs.rows);
      assert.deepEqual(drawn, c.rows, c.name);
      const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), PREFS_KEY);
      assert.deepEqual(stored.layouts.journal.rows, c.rows, `${c.name}: stored`);
      assert.deepEqual(stored.widgets, ['totalMini'], `${c.name}: the dashboard's keys stay at the top`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('the Journal page customizes its one layout, and a Dashboard widget on its rows never shows twice', async () => {
    const dashboard = { version: 2, widgets: ['totalMini', 'calendar', 'recent'], rows: [['totalMini', 'calendar'], ['recent']], sidebarWidgets: [] };
    const { page, errors } = await openPage(server, browser, { prefs: dashboard });
    await showJournalTab(page);
    await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(true));
    await page.waitForSelector('.edit-dock');
    assert.deepEqual(await page.evaluate(() => ({
      choices: document.querySelectorAll('.edit-dock .layout-choice, .edit-dock-pinned .layout-choice').length,
      save: document.querySelectorAll('[data-action="dash-layouts-dialog"]').length,
      dock: document.querySelector('.edit-dock')?.getAttribute('aria-label'),
      pinned: document.querySelector('.edit-dock-pinned')?.getAttribute('aria-label'),
      wipe: [...document.querySelectorAll('[data-action="dash-wipe"]')].map((b) => b.textContent),
    })), { choices: 0, save: 0, dock: 'Customize Journal page', pinned: 'Customize Journal page controls', wipe: ['Wipe layout', 'Wipe'] });
    const rows = await page.evaluate(() => qm.prefs.rows);
    assert.equal(await page.evaluate(async () => (await import('/pages/dashboard/layouts.js')).chooseLayout('rules')), false, 'no preset on the Journal page');
    assert.deepEqual(await page.evaluate(() => qm.prefs.rows), rows);
    // Dashboard widgets that reach the Journal rows: only one the sidebar may hold and the Dashboard grid
    // does not goes to the shared sidebar; the others just leave.
    const settled = await page.evaluate(async () => {
      const layouts = await import('/pages/journal/layouts.js');
      qm.prefs.rows = [['j-todo'], ['j-today'], ['calendar', 'recent', 'drawdown', 'insight']];
      const moved = layouts.settleJournalRows();
      return { moved, rows: qm.prefs.rows, side: qm.prefs.sidebarWidgets };
    });
    assert.deepEqual(settled, { moved: true, rows: [['j-todo'], ['j-today'], ['insight']], side: ['drawdown'] });
    await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(false));
    await page.click('[data-tab="overview"]');
    await page.waitForSelector('.dashboard-grid [data-widget="calendar"]');
    const counts = await page.evaluate(() => Object.fromEntries(['calendar', 'recent', 'drawdown', 'totalMini']
      .map((id) => [id, document.querySelectorAll(`.qm-workspace [data-widget="${id}"]`).length])));
    assert.deepEqual(counts, { calendar: 1, recent: 1, drawdown: 1, totalMini: 1 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a widget added from the library on the Journal page stands under the locked blocks', async () => {
    const { page, errors } = await openPage(server, browser, { prefs: { version: 2, widgets: ['totalMini'], sidebarWidgets: [] } });
    await showJournalTab(page);
    await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(true));
    await page.click('.widget-library [data-widget-id="symbols"]');
    await page.waitForSelector('.journal-grid [data-widget="symbols"]');
    const rows = await page.evaluate(() => qm.prefs.rows);
    assert.deepEqual(rows.slice(0, 3), [['j-todo'], ['j-today'], ['symbols']]);
    const tops = await page.evaluate(() => Object.fromEntries(['j-todo', 'j-today', 'symbols']
      .map((id) => [id, document.querySelector(`.journal-grid [data-widget="${id}"]`).getBoundingClientRect().top])));
    assert.ok(tops['j-todo'] < tops['j-today'] && tops['j-today'] < tops.symbols, `drawn in that order: ${JSON.stringify(tops)}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('in Customize a press that drags no widget never ends it: a fixed block let go over the library or a block, a sweep of the search', async () => {
    const { page, errors } = await openPage(server, browser, { prefs: { version: 2, widgets: ['totalMini'], sidebarWidgets: [] } });
    await showJournalTab(page);
    await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(true));
    await page.waitForSelector('.widget-library');
    // The blocks glide to their Customize places first: presses are aimed once they rest.
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
    const centre = async (selector) => {
      const box = await page.locator(selector).first().boundingBox();
      return [box.x + box.width / 2, box.y + box.height / 2];
    };
    const sweep = async (from, to) => {
      await page.mouse.move(...from);
      await page.mouse.down();
      await page.mouse.move(from[0] + 10, from[1] + 10, { steps: 3 });
      await page.mouse.move(...to, { steps: 8 });
      await page.mouse.up();
    };
    const todo = '.journal-grid [data-widget="j-todo"] .jt-title';
    const cases = [
      ['To journal let go over the library', todo, '.widget-library [data-library-item] button'],
      ['To journal let go over Today', todo, '.journal-grid [data-widget="j-today"] .jt-title'],
      ['a sweep of the search let go over To journal', '.widget-library input[type="search"], .widget-library input', todo],
    ];
    for (const [name, from, to] of cases) {
      await sweep(await centre(from), await centre(to));
      assert.ok(await page.$('.widget-library'), `${name}: Customize goes on`);
      assert.equal(await page.evaluate(() => String(document.getSelection())), '', `${name}: no page text is selected`);
      assert.equal(await page.locator('#widget-preview:not([hidden])').count(), 0, `${name}: no library preview stays`);
    }
    // Narrow beside the library, the fixed blocks keep to what the grid's region shows: the Today card's
    // streak figure stands whole in view.
    await page.setViewportSize({ width: 721, height: 900 });
    await page.waitForSelector('.widget-library');
    const streak = await page.evaluate(() => {
      const box = (el) => el.getBoundingClientRect();
      const shown = box(document.querySelector('.qm-workspace > [data-region="grid"]'));
      const figure = document.querySelector('.tp-streak');
      return { inView: box(figure).left >= shown.left - 1 && box(figure).right <= shown.right + 1, whole: figure.scrollWidth <= figure.clientWidth + 1 };
    });
    assert.deepEqual(streak, { inView: true, whole: true });
    await page.screenshot({ path: SHOTS + 'journal-customize-721.png' });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the handle arrows never move a widget past the locked blocks: such a move changes nothing', async () => {
    // Each layout gets its presses in turn; a refused press keeps the rows (drawn and stored), the focus
    // and an Undo with nothing to take back; a press beside the blocks still swaps.
    const layouts = [
      { name: 'the default layout', rows: null, presses: [{ id: 'j-discipline', key: 'ArrowLeft' }] },
      { name: 'a widget above the blocks', rows: [['insight'], ['j-todo'], ['j-today'], ['j-discipline', 'commitment']], presses: [
        { id: 'insight', key: 'ArrowRight' },
        { id: 'commitment', key: 'ArrowLeft', after: [['insight'], ['j-todo'], ['j-today'], ['commitment', 'j-discipline']] },
      ] },
    ];
    for (const layout of layouts) {
      const journal = layout.rows ? { version: 2, rows: layout.rows } : undefined;
      const { page, errors } = await openPage(server, browser, { prefs: { version: 2, widgets: ['totalMini'], sidebarWidgets: [], layouts: { journal } } });
      await showJournalTab(page);
      await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(true));
      await page.waitForSelector('.edit-dock .layout-undo');
      for (const press of layout.presses) {
        const rows = await page.evaluate(() => qm.prefs.rows);
        const handle = `.journal-grid [data-widget="${press.id}"] .drag-handle`;
        await page.focus(handle);
        await page.keyboard.press(press.key);
        if (press.after) await page.waitForSelector('.edit-dock .layout-undo:not([disabled])');
        await page.waitForFunction((sel) => document.activeElement === document.querySelector(sel), handle);
        const seen = await page.evaluate(() => ({
          rows: qm.prefs.rows,
          stored: JSON.parse(localStorage.getItem('quillmark.dashboard.v1')).layouts.journal.rows,
          undo: !document.querySelector('.edit-dock .layout-undo').disabled,
        }));
        const want = press.after || rows;
        assert.deepEqual(seen, { rows: want, stored: want, undo: Boolean(press.after) }, `${layout.name}: ${press.key} on ${press.id}`);
      }
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('To journal says what is left, with Journal now opening the session', async () => {
    const { page } = await openPage(server, browser);
    await showJournalTab(page);
    assert.equal(await page.locator('.jt-title').first().textContent(), '1 trade to journal');
    assert.match(await page.locator('.jt-line').first().textContent(), /^1 trading day, since .*2024$/);
    assert.equal(await page.locator('.jt-figure b').textContent(), '50%');
    assert.equal(await page.locator('.jt-figure small').textContent(), '1 of 2 trades in this view');
    assert.equal(await page.locator('.locked-widget .widget-top').count(), 0, 'locked blocks have no title bar');
    await page.screenshot({ path: SHOTS + 'journal-tab.png', fullPage: true });
    const edit = page.locator('.jt-block .journal-fields-edit');
    assert.equal(await edit.getAttribute('title'), 'Choose what you journal for every trade');
    await edit.click();
    await page.waitForSelector('dialog.journal-fields-dialog[open]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('dialog.journal-fields-dialog', { state: 'detached' });
    await page.click('.jt-now');
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    assert.equal(await page.locator('.jc-tl-trade.is-current .jc-sym').textContent(), 'NQ');
    await page.keyboard.press('Escape');
    await page.close();
  });

  test('a filter that holds none of the account\'s trades still shows To journal and the Today panel', async () => {
    const { page, errors } = await openPage(server, browser);
    await showJournalTab(page);
    await page.evaluate(async () => {
      const { render } = await import('/core/state.js');
      qm.prefs.filter = { range: 'week', start: '', end: '', strategies: [] };
      render('filters');
    });
    await page.waitForSelector('.filter-panel.is-nomatch');
    assert.deepEqual(await page.locator('.journal-grid > [data-widget]').evaluateAll((items) => items.map((i) => i.getAttribute('data-widget'))), ['j-todo', 'j-today']);
    assert.equal(await page.locator('.widget-j-todo .jt-title').textContent(), '1 trade to journal', 'account-wide, whatever the filter');
    await page.screenshot({ path: SHOTS + 'journal-tab-nomatch.png', fullPage: true });
    await page.click('.filter-panel [data-action="dw-filter-show-all"]');
    await page.waitForSelector('.filter-panel', { state: 'detached' });
    assert.ok(await page.locator('.journal-grid > [data-widget]').count() > 2, 'all time: the whole grid again');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a card field turned off leads to its settings, and the reminder\'s Edit opens What you journal', async () => {
    const fields = { note: true, screenshot: true, confluences: true, risk: true, exitReason: false, context: false };
    await invoke(server, 'save_user_setting', { key: 'journalCardFields', value: { ...fields, confluences: false } });
    try {
      const { page, errors } = await openPage(server, browser, { prefs: { version: 2, layouts: { journal: { version: 2, rows: [['j-todo'], ['j-today'], ['j-confluence']] } } } });
      await showJournalTab(page);
      const off = page.locator('.widget-j-confluence .jw-empty');
      assert.match(await off.locator('p').textContent(), /is turned off in Journal card fields\.$/);
      await off.locator('button', { hasText: 'Journal card fields' }).click();
      await page.waitForSelector('dialog.workspace-dialog[open]');
      assert.equal(await page.evaluate(() => Boolean(document.activeElement && document.activeElement.closest('#journal-card-fields'))), true);
      await page.keyboard.press('Escape');
      await page.click('[data-tab="overview"]');
      const edit = page.locator('.attention-item.is-journal .journal-fields-edit');
      await page.locator('.attention-item.is-journal').screenshot({ path: SHOTS + 'journal-notice.png' });
      assert.equal(await edit.getAttribute('title'), 'Choose what you journal for every trade');
      await edit.click();
      await page.waitForSelector('dialog.journal-fields-dialog[open]');
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      await invoke(server, 'save_user_setting', { key: 'journalCardFields', value: fields });
    }
  });

  test('the trade detail shows the journal cells as text and Edit journal opens the card', async () => {
    const { page, errors } = await openPage(server, browser);
    await page.evaluate(async (id) => (await import('/dialogs/trade-detail.js')).openTradeDetail(id), ids.done);
    await page.waitForSelector('#trade-detail-dialog[open]');
    const facts = Object.fromEntries(await page.locator('.trade-fact').evaluateAll((cells) => cells.map((c) => [c.querySelector('span').textContent, c.querySelector('b').textContent])));
    assert.deepEqual([facts['Plan followed'], facts.Mindset, facts['Market condition'], facts.Stop, facts.Target], ['Partly · Chased entry', 'Calm', HOSTILE, '9.50', '—']);
    assert.equal(await page.locator('.trade-earlier-notes dd').allTextContents().then((t) => t.join('|')), HOSTILE);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.click('.trade-journal');
    await page.waitForSelector('#journal-card-dialog[open] .jc-card');
    assert.equal(await page.locator('.jc-note').inputValue(), HOSTILE);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the recap reminder setting', () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const account = await createAccount(server, 'Main');
    const day = (n) => {
      const d = new Date();
      d.setDate(d.getDate() - n);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };
    for (const n of [1, 5]) {
      const { rowIndex } = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: day(n), time: '09:30', symbol: 'ES', entry: 10, exit: 11 } });
      await invoke(server, 'save_trade_journal', { rowIndex, data: { planFollowed: 'yes' } });
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('a new span for missed recaps shows on To journal at once, behind the Goals dialog and after it', async () => {
    const { page, errors } = await openPage(server, browser);
    await showJournalTab(page);
    const block = async () => [await page.locator('.jt-title').first().textContent(), await page.locator('.jt-line').first().textContent()];
    assert.deepEqual(await block(), ['2 daily recaps to journal', 'Recent trading days without a recap (last 7 days)']);
    await page.evaluate(async () => (await import('/pages/goals/dialog.js')).openGoalsDialog('daily'));
    await page.locator('select.gd-reminder').selectOption('3');
    await page.waitForFunction(() => /last 3 days/.test(document.querySelector('.jt-line')?.textContent || ''));
    assert.deepEqual(await block(), ['1 daily recap to journal', 'Recent trading days without a recap (last 3 days)']);
    await page.keyboard.press('Escape');
    await page.locator('select.gd-reminder').waitFor({ state: 'detached' });
    assert.deepEqual(await block(), ['1 daily recap to journal', 'Recent trading days without a recap (last 3 days)']);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
