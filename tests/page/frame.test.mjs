// The page frame in Chromium over the real binary: boot and the render chain, navigation, the
// sidebar, the account switch, device preferences, the page helpers and outside text in markup.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke, watchDashboard } from './commands.mjs';
import { launchBrowser, readUntil, startServer, startServerAndBrowser, stopServerAndBrowser } from './support.mjs';

export const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });

// Counts each time the page root is redrawn, and collects page errors.
async function openPage(server, browser, { storedPrefs, before: prepare, waitUntil = 'load' } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const asked = watchDashboard(page);
  await page.addInitScript((stored) => {
    if (stored !== undefined) {
      if (stored === null) localStorage.removeItem('quillmark.dashboard.v1');
      else localStorage.setItem('quillmark.dashboard.v1', stored);
    }
    // Every render of a page with its reply marks the tab on show on the root element, and draws into
    // #app (a render that changes nothing of the frame may leave #app's own children as they were).
    window.__renders = 0;
    new MutationObserver((records) => {
      // A render before the first reply draws nothing.
      if (document.querySelector('#app > .qm-main')) window.__renders += records.filter((r) => r.target === document.documentElement).length;
    }).observe(document, { attributes: true, attributeFilter: ['data-tab'], subtree: true });
  }, storedPrefs);
  if (prepare) await prepare(page);
  await page.goto(server.url, { waitUntil });
  return { page, errors, asked };
}

async function drawn(page) {
  await page.waitForSelector('.qm-sidebar');
}

// The sidebar's width once its peek is in the state asked for (`open`: wide on the pointer or the keys)
// and no transition on it runs any more. The width animates after a short delay, which a loaded machine
// can stretch past any fixed wait, so the width is read only once the animation has ended; a peek that
// never takes the state is read as it stands after a minute, for the assertion to show.
async function sidebarWidth(page, open) {
  await page.waitForFunction((o) => {
    const bar = document.querySelector('.qm-sidebar');
    const wide = bar.matches(':hover:not(.peek-closed), .is-open, :root.is-keyboard .qm-sidebar:focus-within');
    return wide === o && bar.getAnimations().length === 0;
  }, open, { timeout: 60000 }).catch(() => {});
  return page.evaluate(() => document.querySelector('.qm-sidebar').getBoundingClientRect().width);
}

// The frame with the rows follows the first frame once the rows part has arrived; a moment more gives a
// third drawing, which none should be, its chance to show.
async function drawnWithRows(page) {
  await drawn(page);
  await page.waitForFunction(() => window.__renders >= 2, null, { timeout: 60000 }).catch(() => {});
  await page.waitForTimeout(150);
}

describe('boot and the render chain', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  test('the page loads without errors, asks the dashboard summary then its rows, and draws each once', async () => {
    await invoke(server, 'save_user_setting', { key: 'equityMode', value: 'equity' });
    await invoke(server, 'add_manual_trade', { trade: { date: '2024-03-05', time: '09:30', symbol: 'ES', side: 'Long', qty: 1, entry: 5000, exit: 5002 } });
    const { page, errors, asked } = await openPage(server, browser, { storedPrefs: null });
    await drawnWithRows(page);
    const seen = await page.evaluate(async () => {
      const { state } = await import('/core/state.js');
      return {
      renders: window.__renders,
      mode: state.equityMode,
      month: [state.currentDate.getFullYear(), state.currentDate.getMonth(), state.currentDate.getHours()],
      tab: document.documentElement.getAttribute('data-tab'),
      };
    });
    assert.deepEqual(errors, []);
    assert.deepEqual(asked, [{ accountId: 'all', part: 'summary', pieceSize: 262144 }, { accountId: 'all', part: 'rows', since: null, pieceSize: 262144 }]);
    assert.equal(seen.renders, 2, 'the first frame, then the frame with the rows');
    assert.equal(seen.mode, 'equity');
    assert.deepEqual(seen.month, [2024, 2, 12]);
    assert.equal(seen.tab, 'overview');
    await page.screenshot({ path: SHOTS + 'dashboard-dark.png' });
    await page.close();
  });

  test('a page module that loads late holds the first request back, and the page still draws its first frame once', async () => {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const { page, errors, asked } = await openPage(server, browser, {
      before: (p) => p.route('**/dialogs/appearance.js', async (route) => { await held; return route.continue(); }),
      waitUntil: 'commit',
    });
    await page.waitForTimeout(300);
    assert.deepEqual(asked, []);
    assert.equal(await page.evaluate(() => window.__renders), 0);
    release();
    await drawnWithRows(page);
    assert.equal(await page.evaluate(() => window.__renders), 2);
    assert.deepEqual(asked, [{ accountId: 'all', part: 'summary', pieceSize: 262144 }, { accountId: 'all', part: 'rows', since: null, pieceSize: 262144 }]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a hook that is not listed for its extension point is refused', async () => {
    const { page } = await openPage(server, browser);
    await drawn(page);
    const message = await page.evaluate(async () => {
      const { addHook } = await import('/core/registry.js');
      try { addHook('afterRender', 'trades', () => {}); return 'installed'; } catch (e) { return e.message; }
    });
    assert.equal(message, 'Hook trades is not listed for afterRender');
    await page.close();
  });

  test('a failed first request shows the message dialog and keeps the placeholder', async () => {
    const page = await browser.context.newPage();
    await page.route('**/ipc/dashboard', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    await page.goto(server.url);
    const dialog = page.locator('dialog.app-message-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('#app-message-title').textContent(), 'Something went wrong');
    assert.equal(await dialog.locator('p').textContent(), 'Database is busy');
    assert.equal(await page.locator('#app > .app-placeholder').count(), 1);
    assert.equal(await page.locator('.qm-sidebar').count(), 0);
    await page.close();
  });
});

describe('navigation', () => {
  let server;
  let browser;
  let page;
  let errors;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    ({ page, errors } = await openPage(server, browser));
    await drawn(page);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('each tab draws its page with its tab current', async () => {
    const tabs = [['journal', 'Journal'], ['trades', 'Trades'], ['strategies', 'Strategies'], ['mistakes', 'Mistakes'],
      ['achievements', 'Achievements'], ['showcase', 'Showcase'], ['getting-started', 'Getting started'], ['overview', 'Dashboard']];
    for (const [key, name] of tabs) {
      await page.evaluate(async (k) => (await import('/frame/frame.js')).switchTab(k), key);
      const seen = await page.evaluate(() => ({
        current: [...document.querySelectorAll('.qm-sidebar [aria-current="page"] .tab-label')].map((e) => e.textContent),
        greeting: document.querySelector('.qm-topbar .top-greeting .greeting-title').tagName,
        page: (document.querySelector('.qm-page') || document.querySelector('.qm-workspace')).getAttribute('data-page'),
      }));
      // The getting-started entry's label carries its count and next step after its name.
      assert.deepEqual(seen.current.map((t) => (t.startsWith('Getting started') ? 'Getting started' : t)), [name], key);
      // The breadcrumb names the page as the page names itself.
      assert.equal(await page.evaluate(async (k) => (await import('/frame/frame.js')).pageName(k), key), name, key);
      // The greeting stands in the breadcrumb's place: the Dashboard's level-one heading, elsewhere text.
      assert.equal(seen.greeting, key === 'overview' ? 'H1' : 'DIV', key);
      assert.equal(seen.page, key === 'overview' ? null : key, key);
    }
    // A click on a tab goes through its action.
    await page.locator('.qm-sidebar .tab[data-tab="trades"]').click();
    assert.equal(await page.evaluate(async () => (await import('/core/state.js')).state.tab), 'trades');
    await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('overview'));
    assert.deepEqual(errors, []);
  });

  test('a page switch keeps the sidebar and the top bar, marks the page on show in place, and keeps the focus on the tab pressed', async () => {
    await page.evaluate(() => {
      window.__frame = [document.querySelector('.qm-sidebar'), document.querySelector('.qm-topbar')];
    });
    await page.locator('.qm-sidebar .tab[data-tab="mistakes"]').focus();
    await page.keyboard.press('Enter');
    const seen = await page.evaluate(() => ({
      kept: window.__frame.map((e) => e.isConnected && document.contains(e)),
      current: [...document.querySelectorAll('.qm-sidebar nav [aria-current="page"]')].map((e) => e.dataset.tab),
      active: [...document.querySelectorAll('.qm-sidebar nav .tab.active')].map((e) => e.dataset.tab),
      focused: document.activeElement && document.activeElement.dataset.tab,
      page: document.querySelector('#app > main').getAttribute('data-page'),
    }));
    assert.deepEqual(seen, { kept: [true, true], current: ['mistakes'], active: ['mistakes'], focused: 'mistakes', page: 'mistakes' });
    await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('overview'));
    assert.deepEqual(await page.evaluate(() => window.__frame.map((e) => e.isConnected)), [true, true]);
    assert.deepEqual(errors, []);
  });

  test('the journal badge counts the trades still to journal', async () => {
    const badge = async () => page.evaluate(() => {
      const b = document.querySelector('.qm-sidebar .nav-badge');
      return b ? [b.textContent, b.getAttribute('aria-label')] : null;
    });
    const trade = { date: '2024-05-06', time: '10:00', symbol: 'NQ', side: 'Short', qty: 1, entry: 100, exit: 99 };
    const cases = [[0, null], [1, ['1', '1 trade to journal']], [3, ['3', '3 trades to journal']]];
    let stored = 0;
    for (const [count, expected] of cases) {
      for (; stored < count; stored++) await invoke(server, 'add_manual_trade', { trade });
      await page.evaluate(async () => { await (await import('/frame/frame.js')).refreshSnapshot(); (await import('/core/state.js')).render(); });
      assert.deepEqual(await badge(), expected, `${count} trades`);
    }
  });

  test('the sidebar peeks open on the pointer, survives a re-render and closes at the first move away', async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.mouse.move(600, 400);
    assert.equal(await sidebarWidth(page, false), 72);
    await page.mouse.move(30, 200);
    assert.equal(await sidebarWidth(page, true), 236);
    await page.screenshot({ path: SHOTS + 'sidebar-open.png' });
    await page.evaluate(async () => (await import('/core/state.js')).render());
    assert.equal(await page.evaluate(() => document.querySelector('.qm-sidebar').classList.contains('is-open')), true);
    await page.mouse.move(600, 400);
    assert.equal(await page.evaluate(() => document.querySelector('.qm-sidebar').classList.contains('is-open')), false);
    assert.equal(await sidebarWidth(page, false), 72);
  });

  test('the activity sidebar is 246 px wide up to a 1400 px window, 280 px up to 1700 and 306 above, and the page keeps its room', async () => {
    await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('overview'));
    await page.waitForSelector('.activity-rail');
    const cases = [[1280, 246], [1400, 246], [1401, 280], [1500, 280], [1700, 280], [1701, 306], [1920, 306]];
    for (const [width, rail] of cases) {
      await page.setViewportSize({ width, height: 900 });
      // The page's room for the sidebar follows its width with a short transition: read once it has ended.
      await page.waitForFunction(() => document.querySelector('.qm-workspace.dash-page').getAnimations().length === 0);
      const seen = await page.evaluate(() => {
        const box = document.querySelector('.activity-rail').getBoundingClientRect();
        const work = document.querySelector('.qm-workspace.dash-page');
        return { rail: box.width, right: box.right, room: parseFloat(getComputedStyle(work).paddingRight) };
      });
      assert.deepEqual(seen, { rail, right: width, room: rail + 56 }, `${width} px`);
    }
    // At 1400 × 900 the page body between the icon strip and the sidebar is 1002 px wide.
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.waitForFunction(() => document.querySelector('.qm-workspace.dash-page').getAnimations().length === 0);
    assert.equal(await page.evaluate(() => {
      const work = document.querySelector('.qm-workspace.dash-page');
      const style = getComputedStyle(work);
      return work.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    }), 1002);
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('a tab clicked in the peek closes it, and the peek opens again once the pointer has left', async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.mouse.move(30, 200);
    assert.equal(await sidebarWidth(page, true), 236);
    // Clicked where the narrow sidebar still lies: at the wide tab's centre the pointer would be outside the
    // sidebar once it narrows, which counts as leaving it as soon as the page updates its hover.
    await page.locator('.qm-sidebar .tab[data-tab="trades"]').click({ position: { x: 20, y: 10 } });
    assert.equal(await sidebarWidth(page, false), 72, 'closed under the pointer');
    await page.mouse.move(35, 260);
    assert.equal(await sidebarWidth(page, false), 72, 'still closed while the pointer stays');
    await page.mouse.move(600, 400);
    await page.mouse.move(30, 300);
    assert.equal(await sidebarWidth(page, true), 236, 'opens again');
    await page.mouse.move(600, 400);
    await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('overview'));
  });

  test('the keyboard opens the sidebar and a pointer press lets it close; focus rings follow the keys', async () => {
    const root = () => page.evaluate(() => document.documentElement.className);
    // The press lands on the top bar's empty middle, which does nothing: a point on the dashboard may be a
    // chart that opens its expand view, depending on how far the page has drawn.
    const pressOutside = () => page.locator('.qm-topbar').click({ position: { x: 420, y: 10 } });
    await pressOutside();
    assert.match(await root(), /pointer-mode/);
    await page.locator('.qm-sidebar .tab').first().focus();
    await page.keyboard.press('Tab');
    assert.match(await root(), /is-keyboard/);
    assert.doesNotMatch(await root(), /pointer-mode/);
    assert.equal(await sidebarWidth(page, true), 236);
    await pressOutside();
    assert.doesNotMatch(await root(), /is-keyboard/);
    await page.keyboard.press('ArrowDown');
    assert.doesNotMatch(await root(), /pointer-mode/);
  });

  test('at every width of the icon strip Tab reaches the My workspace gear, and Enter opens it', async () => {
    for (const width of [721, 1280, 1600]) {
      await page.setViewportSize({ width, height: 800 });
      await page.mouse.move(width - 20, 700);
      await page.locator('.qm-sidebar .tab').first().focus();
      let reached = false;
      for (let i = 0; i < 40 && !reached; i += 1) {
        await page.keyboard.press('Tab');
        reached = await page.evaluate(() => document.activeElement?.matches('.qm-sidebar .user-gear') ?? false);
      }
      assert.equal(reached, true, `${width} px`);
      const box = await page.locator('.qm-sidebar .user-gear').boundingBox();
      assert.ok(box && box.width > 0 && box.x + box.width <= 236, `${width} px: the gear shows in the open sidebar`);
      await page.keyboard.press('Enter');
      await page.waitForSelector('dialog.workspace-dialog[open]');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('dialog.workspace-dialog[open]'));
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('on a short window every tab shows whole above the parts below it, and one too short for them all scrolls to the last', async () => {
    const shown = () => page.evaluate(() => {
      const nav = /** @type {HTMLElement} */ (document.querySelector('.qm-sidebar nav'));
      const room = nav.getBoundingClientRect();
      const below = [...document.querySelectorAll('.qm-sidebar > :not(nav):not(.qm-brand)')].map((e) => e.getBoundingClientRect().top).filter((t) => t > room.top);
      return { tabs: [...nav.querySelectorAll('.tab')].map((tab) => tab.getBoundingClientRect()).map((r) => [Math.round(r.top), Math.round(r.bottom)]),
        room: [room.top, room.bottom], firstBelow: Math.min(...below), scrolls: nav.scrollHeight > nav.clientHeight };
    });
    // The sidebar at rest: the test before leaves the keys' focus on the My workspace gear, given back when
    // its dialog closed, and a focus inside the sidebar holds it open.
    await page.evaluate(() => /** @type {HTMLElement | null} */ (document.activeElement)?.blur());
    await sidebarWidth(page, false);
    // 1400×700 at the Larger scale: the tabs fit whole without scrolling.
    await page.setViewportSize({ width: 1120, height: 560 });
    let seen = await shown();
    assert.equal(seen.scrolls, false, JSON.stringify(seen));
    for (const [, bottom] of seen.tabs) assert.ok(bottom <= seen.firstBelow, `a tab ends at ${bottom}, under a part starting at ${seen.firstBelow}`);
    await page.setViewportSize({ width: 1120, height: 440 });
    seen = await shown();
    assert.equal(seen.scrolls, true);
    await page.waitForSelector('.qm-sidebar nav.has-more-below');
    const last = page.locator('.qm-sidebar nav .tab').last();
    await last.scrollIntoViewIfNeeded();
    await page.waitForSelector('.qm-sidebar nav.has-more-above:not(.has-more-below)');
    await page.screenshot({ path: SHOTS + 'sidebar-short-window.png' });
    seen = await shown();
    const [top, bottom] = seen.tabs.at(-1);
    assert.ok(top >= seen.room[0] && bottom <= seen.room[1] + 0.5, 'the last tab scrolls whole into its part');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('the toast shows plain text and a second one restarts the timer', async () => {
    // Checked by the page's own timers, so a loaded machine cannot reorder the check and the hide:
    // 1000 ms after the second toast the first one's timer has passed and the second's has not.
    const seen = await page.evaluate(async () => {
      const { showToast } = await import('/core/toast.js');
      return new Promise((resolve) => {
      showToast('First', 1000);
      setTimeout(() => {
        showToast('<b>Second</b>', 1500);
        const toast = document.getElementById('qm-toast');
        setTimeout(() => resolve({ text: toast.textContent, bold: toast.querySelectorAll('b').length,
          shown: toast.classList.contains('show') }), 1000);
      }, 300);
      });
    });
    assert.deepEqual(seen, { text: '<b>Second</b>', bold: 0, shown: true });
    await page.waitForFunction(() => !document.getElementById('qm-toast').classList.contains('show'), null, { timeout: 60000 });
  });

  test('the month moves across years and the equity mode is stored', async () => {
    const months = await page.evaluate(async () => {
      const { state } = await import('/core/state.js');
      const { changeMonth } = await import('/frame/frame.js');
      const out = [];
      state.currentDate = new Date(2026, 0, 15);
      changeMonth(-1);
      out.push([state.currentDate.getFullYear(), state.currentDate.getMonth(), state.currentDate.getDate()]);
      state.currentDate = new Date(2026, 11, 31);
      changeMonth(1);
      out.push([state.currentDate.getFullYear(), state.currentDate.getMonth(), state.currentDate.getDate()]);
      return out;
    });
    assert.deepEqual(months, [[2025, 11, 1], [2027, 0, 1]]);
    const before = await page.evaluate(async () => (await import('/core/state.js')).state.equityMode);
    const saved = page.waitForResponse((r) => r.url().includes('/ipc/save_user_setting'));
    await page.evaluate(async () => (await import('/frame/frame.js')).toggleEquityMode());
    const flipped = before === 'equity' ? 'pnl' : 'equity';
    assert.equal(await page.evaluate(async () => (await import('/core/state.js')).state.equityMode), flipped);
    await saved;
    assert.equal((await invoke(server, 'get_user_settings')).equityMode, flipped);
  });

  test('the account switch stores the choice, asks for that account and redraws', async () => {
    const id = await createAccount(server, 'Funded 50K');
    await page.evaluate(async () => { await (await import('/frame/frame.js')).refreshSnapshot(); (await import('/core/state.js')).render(); });
    await page.locator('.account-switch').click();
    const dialog = page.locator('dialog.accounts-dialog');
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('.account-choice-name').allTextContents(), ['All accounts', 'Funded 50K']);
    const asked = page.waitForRequest((r) => r.url().endsWith('/ipc/dashboard'));
    await dialog.locator('.account-choice', { hasText: 'Funded 50K' }).click();
    assert.deepEqual(JSON.parse((await asked).postData()), { accountId: id, part: 'summary', since: null, pieceSize: 262144 });
    await page.waitForFunction(() => document.querySelector('.account-switch .account-name').textContent === 'Funded 50K');
    assert.equal(await dialog.count(), 0);
    assert.equal(await page.locator('.account-switch').getAttribute('aria-label'), 'Switch trading account: Funded 50K');
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('quillmark.dashboard.v1')).account), id);
    // The choice outlives the page: the next boot asks for the same account.
    const next = await openPage(server, browser);
    await drawn(next.page);
    assert.deepEqual(next.asked, [{ accountId: id, part: 'summary', pieceSize: 262144 }, { accountId: id, part: 'rows', since: null, pieceSize: 262144 }]);
    await next.page.evaluate(async () => (await import('/frame/frame.js')).selectAccount('all'));
    await next.page.close();
  });

  test('a failed account switch puts the previous account back and says why', async () => {
    await page.route('**/ipc/dashboard', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Database is busy' }));
    const previous = await page.evaluate(async () => (await import('/core/prefs.js')).prefs.account);
    await page.evaluate(async () => (await import('/frame/frame.js')).selectAccount('elsewhere'));
    const dialog = page.locator('dialog.app-message-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('p').textContent(), 'Database is busy');
    assert.equal(await page.evaluate(async () => (await import('/core/prefs.js')).prefs.account), previous);
    await dialog.locator('[data-ok]').click();
    await page.unroute('**/ipc/dashboard');
  });
});

describe('outside text in markup', () => {
  let server;
  let browser;
  let page;
  const HOSTILE = ['<img src=x onerror=__pwned=1>', `'"><svg onload=__pwned=2>`];
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    for (const name of HOSTILE) await createAccount(server, name);
    ({ page } = await openPage(server, browser));
    await drawn(page);
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  const injected = () => page.evaluate(() => ({
    pwned: window.__pwned,
    elements: document.querySelectorAll('#app img:not(.qm-mark):not(.qm-brand-name), #app svg[onload], dialog img, dialog svg[onload], #qm-toast *').length,
  }));

  test('the account button and its label show hostile names as text', async () => {
    for (const [i, name] of HOSTILE.entries()) {
      const id = server.accounts[i].id;
      await page.evaluate(async (account) => (await import('/frame/frame.js')).selectAccount(account), id);
      await page.waitForFunction((n) => document.querySelector('.account-switch .account-name').textContent === n, name);
      assert.equal(await page.locator('.account-switch').getAttribute('aria-label'), 'Switch trading account: ' + name);
      assert.deepEqual(await injected(), { pwned: undefined, elements: 0 }, name);
    }
    // A display name kept on this device takes the account's place.
    await page.evaluate(async (name) => {
      const { prefs } = await import('/core/prefs.js');
      prefs.accountNames = { [prefs.account]: name };
      (await import('/core/state.js')).render();
    }, '<img src=y onerror=__pwned=3>');
    assert.equal(await page.locator('.account-switch .account-name').textContent(), '<img src=y onerror=__pwned=3>');
    await page.screenshot({ path: SHOTS + 'hostile-name.png' });
    assert.deepEqual(await injected(), { pwned: undefined, elements: 0 });
  });

  test('the accounts dialog lists hostile names as text and still switches to them', async () => {
    await page.locator('.account-switch').click();
    const dialog = page.locator('dialog.accounts-dialog');
    await dialog.waitFor();
    const names = await dialog.locator('.account-choice-name').allTextContents();
    // Accounts are listed in the order of their ids, which are made afresh for each run.
    assert.equal(names[0], 'All accounts');
    assert.deepEqual(names.slice(1).sort(), [HOSTILE[0], '<img src=y onerror=__pwned=3>'].sort());
    assert.deepEqual(await injected(), { pwned: undefined, elements: 0 });
    await dialog.locator('.account-choice').nth(names.indexOf(HOSTILE[0])).click();
    await page.waitForFunction((n) => document.querySelector('.account-switch .account-name').textContent === n, HOSTILE[0]);
    assert.equal(await page.evaluate(async () => (await import('/core/prefs.js')).prefs.account), server.accounts[0].id);
  });

  test('the toast and the message dialog show hostile text as text', async () => {
    for (const text of HOSTILE) {
      await page.evaluate(async (t) => (await import('/core/toast.js')).showToast(t), text);
      assert.equal(await page.locator('#qm-toast').textContent(), text);
      await page.evaluate((t) => desktop.showError(new Error(t)), text);
      const dialog = page.locator('dialog.app-message-dialog');
      await dialog.waitFor();
      assert.equal(await dialog.locator('p').textContent(), text);
      assert.deepEqual(await injected(), { pwned: undefined, elements: 0 }, text);
      await dialog.locator('[data-ok]').click();
    }
  });

});

describe('device preferences', () => {
  let server;
  let browser;
  before(async () => ({ server, browser } = await startServerAndBrowser()));
  after(() => stopServerAndBrowser(server, browser));

  const DEFAULT_WIDGETS = ['totalMini', 'daily', 'weekly', 'calendar', 'tradeWinRate', 'consistency', 'drawdown'];
  // A fresh device starts on the whole Default layout (its widths and stacked cards included).
  const FRESH = {
    fresh: true, version: 2, preset: 'midnight', theme: 'dark', accent: null, account: 'all', font: 'outfit', scale: 1,
    pnlPreset: 'theme', widgets: DEFAULT_WIDGETS, sizes: { daily: 'span-6', weekly: 'span-6', calendar: 'span-7', tradeWinRate: 'span-5' },
    stacks: { tradeWinRate: ['avgRR', 'profitFactor'] },
  };
  const STORED = { ...FRESH, fresh: false, sizes: { calendar: 'two-thirds' }, stacks: {} };
  const cases = [
    { name: 'nothing stored', stored: null, prefs: FRESH },
    { name: 'not JSON', stored: '{"version":', prefs: FRESH },
    { name: 'null', stored: 'null', prefs: FRESH },
    { name: 'a list', stored: '[1,2]', prefs: FRESH },
    {
      name: 'wrong types and retired values',
      stored: JSON.stringify({ version: 2, widgets: 'x', account: 5, preset: 'ocean', accent: 'ice', font: 'comic', scale: 1.5, sizes: [], stacks: 'no', pnlPreset: 'neon' }),
      prefs: { ...STORED, sizes: {} },
    },
    {
      name: 'the rose theme, a custom accent without a colour, a custom pair without colours',
      stored: JSON.stringify({ version: 2, preset: 'rose', accent: 'custom', pnlPreset: 'custom', pnlCustom: { pos: '#12', neg: null } }),
      prefs: { ...STORED, preset: 'amethyst', sizes: {} },
    },
    {
      name: 'retired and unknown widgets, and a sidebar widget that is in the grid',
      stored: JSON.stringify({
        version: 2, widgets: ['total', 'cumulative', 'daily', 'nope', 'daily'], sizes: { total: 'half', totalMini: 'full', cumulative: 'third' },
        sidebarWidgets: ['daily', 'recent', 'j-notes'], stacks: { tradeWinRate: ['avgRR'] }, tradesView: { sort: 'oldest' }, theme: 'light',
        account: 'acc-1', font: 'mono', scale: 1.25, accent: 'gold',
      }),
      prefs: {
        // A stack whose card is not on the page goes with it.
        ...FRESH, fresh: false, widgets: ['totalMini', 'daily'], sizes: { totalMini: 'full' }, sidebarWidgets: ['recent'],
        stacks: {}, tradesView: { sort: 'oldest' }, account: 'acc-1', font: 'mono', scale: 1.25, accent: 'gold',
      },
    },
    {
      name: 'no version: the first format',
      stored: JSON.stringify({ preset: 'ember', sizes: { daily: 'half' }, customKey: [1] }),
      prefs: { ...STORED, sizes: { daily: 'half', calendar: 'two-thirds' }, customKey: [1] },
    },
  ];

  test('stored preferences load with their defaults and migrations and never throw', async () => {
    for (const c of cases) {
      const { page, errors } = await openPage(server, browser, { storedPrefs: c.stored });
      await page.waitForFunction(() => document.querySelector('dialog.app-message-dialog') || document.querySelector('.qm-sidebar'));
      const loaded = await page.evaluate(async (keys) => {
        const { prefs } = await import('/core/prefs.js');
        const out = { fresh: (await import('/main.js')).freshPrefs };
        for (const key of keys) if (key !== 'fresh') out[key] = prefs[key];
        return out;
      }, Object.keys(c.prefs));
      assert.deepEqual(loaded, c.prefs, c.name);
      assert.deepEqual(errors, [], c.name);
      await page.close();
    }
  });

  test('the migrated preferences are stored once the scripts have loaded, keys of later owners untouched', async () => {
    const { page } = await openPage(server, browser, { storedPrefs: JSON.stringify({ version: 2, tradesView: { sort: 'oldest' }, goalsCelebrated: { x: 1 } }) });
    await drawn(page);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('quillmark.dashboard.v1')));
    assert.deepEqual(stored.tradesView, { sort: 'oldest' });
    assert.deepEqual(stored.goalsCelebrated, { x: 1 });
    assert.equal(stored.preset, 'midnight');
    await page.close();
  });

  test('a refused write says so and the page keeps working', async () => {
    const { page } = await openPage(server, browser);
    await drawn(page);
    await page.evaluate(async () => {
      const { prefs, savePrefs } = await import('/core/prefs.js');
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
      prefs.layout = 'rules';
      savePrefs();
    });
    const dialog = page.locator('dialog.app-message-dialog');
    await dialog.waitFor();
    // A second refused write while the message is open says nothing new: the one message stays on top.
    await page.evaluate(async () => (await import('/core/prefs.js')).savePrefs());
    assert.equal(await dialog.count(), 1);
    assert.equal(await dialog.locator('p').textContent(), 'Your browser could not save dashboard preferences.');
    await dialog.locator('[data-ok]').click();
    await page.waitForFunction(() => !document.querySelector('dialog[open]'));
    await page.evaluate(async () => (await import('/frame/frame.js')).switchTab('trades'));
    await page.waitForFunction(() => document.documentElement.getAttribute('data-tab') === 'trades');
    const kept = await page.evaluate(async () => [(await import('/core/prefs.js')).prefs.layout, (await import('/core/state.js')).state.tab]);
    assert.equal(kept.join(), 'rules,trades');
    await page.close();
  });
});

describe('page helpers', () => {
  let server;
  let browser;
  let page;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    ({ page } = await openPage(server, browser));
    await page.waitForSelector('.qm-sidebar');
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  test('money, tone and escaping helpers take any input', async () => {
    const INPUTS = [null, '', 0, NaN, '-1,250.00', 'abc', 0.004, -0.004, 5];
    const expected = {
      formatMoney: ['$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$0.00', '$5.00'],
      fmtPnl: ['$0.00', '$0.00', '$0.00', '$0.00', '-$1,250.00', '$0.00', '$0.00', '$0.00', '+$5.00'],
      pnlTone: ['', '', '', '', 'negative', '', '', '', 'positive'],
      pnlSign: ['', '', '', '', '-', '', '', '', '+'],
      raw: [0, 0, 0, null, -1250, null, 0.004, -0.004, 5],
      // Zero is text like any other number: a count of 0 shows as 0, not as nothing.
      escapeHtml: ['', '', '0', 'NaN', '-1,250.00', 'abc', '0.004', '-0.004', '5'],
      fmtWinRate: ['—', '—', '0.0%', '—', '—', '—', '0.0%', '-0.0%', '5.0%'],
      outcomeTone: ['', '', '', '', '', '', '', '', ''],
    };
    const got = await page.evaluate(async ({ inputs, names }) => {
      const helpers = { ...(await import('/core/format.js')), ...(await import('/core/html.js')) };
      helpers.raw = helpers.amountOf;
      const { formatMoney, fmtPnl } = helpers;
      helpers.formatMoney = (v) => formatMoney(v, { currency: 'USD' });
      helpers.fmtPnl = (v) => fmtPnl(v, 'USD');
      const out = {};
      for (const name of names) {
        out[name] = inputs.map((v) => {
          const r = helpers[name](v === 'NaN' ? NaN : v);
          return typeof r === 'number' && Number.isNaN(r) ? null : r;
        });
      }
      return out;
    }, { inputs: INPUTS.map((v) => (Number.isNaN(v) ? 'NaN' : v)), names: Object.keys(expected) });
    for (const name of Object.keys(expected)) assert.deepEqual(got[name], expected[name], name);
  });

  test('dates format in English in either day order and leave non-dates alone', async () => {
    const cases = [
      ['2026-08-24', 'long', '24 August 2026', 'August 24, 2026'],
      ['2026-08', 'long', '1 August 2026', 'August 1, 2026'],
      ['2026-08-24', 'weekdayShort', 'Mon 24 Aug', 'Mon, Aug 24'],
      ['2026-08-24 09:30', 'short', '24 Aug', 'Aug 24'],
      ['2026-08-24', 'nope', '24 August 2026', 'August 24, 2026'],
      [null, 'long', '', ''],
      ['', 'long', '', ''],
      ['not a date', 'long', 'not a date', 'not a date'],
      ['2024-02-30', 'long', '2024-02-30', '2024-02-30'],
    ];
    for (const [language, column] of [['fr-FR', 2], ['fr-CA', 3], ['zh-Hant-TW', 2], ['en_US', 3]]) {
      const got = await page.evaluate(async ({ lang, inputs }) => {
        const { dateLocale, formatDate } = await import('/core/format.js');
        Object.defineProperty(navigator, 'languages', { value: [lang], configurable: true });
        return [dateLocale(), inputs.map(([v, style]) => formatDate(v, style))];
      }, { lang: language, inputs: cases.map((c) => [c[0], c[1]]) });
      assert.equal(got[0], column === 3 ? 'en-US' : 'en-GB', language);
      assert.deepEqual(got[1], cases.map((c) => c[column]), language);
    }
  });

  test('counts, display names and money texts', async () => {
    const got = await page.evaluate(async () => {
      const { fmtCount, moneyPrefix, formatMoney, localizeMoneyText, tradeDayKey } = await import('/core/format.js');
      const { accountDisplayName } = await import('/core/state.js');
      return [
      fmtCount(1, 'trade'), fmtCount(0, 'trade'), fmtCount(3, 'trading day'),
      accountDisplayName('all'), accountDisplayName('acc-9'), accountDisplayName(''),
      moneyPrefix('CHF'), moneyPrefix('USD'), formatMoney(1234.5, { currency: null }), formatMoney(-1234.56, { currency: 'EUR' }),
      localizeMoneyText('You lost -$1,250 on Friday', 'USD'),
      tradeDayKey({ day: '2024-01-02', date: '2024-01-01 23:00' }), tradeDayKey({ date: '2024-01-01 23:00' }), tradeDayKey(null),
      ];
    });
    assert.deepEqual(got, ['1 trade', '0 trades', '3 trading days', 'All accounts', 'acc-9', 'Unassigned',
      'CHF ', '$', '1,234.50', '-€1,234.56', 'You lost -$1,250 on Friday', '2024-01-02', '2024-01-01', '']);
  });
});

describe('the frame in a small window and at a large scale', () => {
  let server;
  let browser;
  let page;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    ({ page } = await openPage(server, browser));
    await drawn(page);
    await page.setViewportSize({ width: 800, height: 600 });
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a tall dialog fits the window at each scale, its body scrolls and its head and actions stay in view', async () => {
    for (const scale of [1, 1.25]) {
      await page.evaluate(async (s) => {
        const appearance = await import('/dialogs/appearance.js');
        appearance.chooseScale(s);
        appearance.showAppearance();
      }, scale);
      const box = () => page.evaluate(() => {
        const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
        const dialog = document.querySelector('dialog.qm-dialog');
        return { dialog: rect('dialog.qm-dialog'), head: rect('dialog.qm-dialog .appearance-head'), actions: rect('dialog.qm-dialog .dialog-actions'),
          scrolls: dialog.scrollHeight > dialog.clientHeight, height: window.innerHeight, width: window.innerWidth };
      });
      for (const scrolled of [false, true]) {
        if (scrolled) await page.evaluate(() => { const d = document.querySelector('dialog.qm-dialog'); d.scrollTop = d.scrollHeight; });
        const seen = await box();
        const where = `${scale} ${scrolled ? 'scrolled' : 'top'}`;
        assert.ok(seen.dialog.top >= 0 && seen.dialog.bottom <= seen.height && seen.dialog.right <= seen.width, where);
        assert.ok(seen.scrolls, where);
        assert.ok(seen.head.top >= seen.dialog.top && seen.head.bottom <= seen.dialog.bottom, `${where}: head`);
        assert.ok(seen.actions.top >= seen.dialog.top && seen.actions.bottom <= seen.dialog.bottom + 1, `${where}: actions`);
      }
      await page.screenshot({ path: SHOTS + `appearance-${scale * 100}-800x600.png` });
      await page.keyboard.press('Escape');
    }
    await page.evaluate(async () => (await import('/dialogs/appearance.js')).chooseScale(1));
  });

  test('disabled buttons look and point disabled, and keep their look under the pointer', async () => {
    const look = await page.evaluate(() => {
      const holder = document.createElement('div');
      holder.innerHTML = '<button class="btn" disabled>A</button><button class="btn accent-btn" disabled>B</button><button class="btn">C</button>';
      document.getElementById('app').appendChild(holder);
      const out = [...holder.children].map((b) => ({ opacity: getComputedStyle(b).opacity, cursor: getComputedStyle(b).cursor }));
      holder.id = 'disabled-probe';
      return out;
    });
    assert.deepEqual(look, [{ opacity: '0.5', cursor: 'not-allowed' }, { opacity: '0.5', cursor: 'not-allowed' }, { opacity: '1', cursor: 'pointer' }]);
    const background = () => page.evaluate(() => getComputedStyle(document.querySelector('#disabled-probe .btn')).backgroundColor);
    const before = await background();
    await page.locator('#disabled-probe .btn').first().hover({ force: true });
    assert.equal(await background(), before);
    await page.evaluate(() => document.getElementById('disabled-probe').remove());
  });

  test('"Send feedback" leaves the sidebar in a window at most 720 px wide', async () => {
    for (const [width, shown] of [[1400, true], [721, true], [720, false], [700, false]]) {
      await page.setViewportSize({ width, height: 600 });
      assert.equal(await page.locator('.qm-sidebar .feedback-tab').isVisible(), shown, `${width} px`);
    }
    await page.setViewportSize({ width: 800, height: 600 });
  });

  test('toasts show above a modal dialog in their own place, the action toast above the bulk bar', async () => {
    await page.evaluate(async () => {
      (await import('/dialogs/appearance.js')).showAppearance();
      (await import('/core/toast.js')).showToast('Saved', 5000);
    });
    // Measured once it has slid into place: its transition ends however slowly the frames come.
    await page.waitForFunction(() => {
      const element = document.getElementById('qm-toast');
      return element.classList.contains('show') && element.getAnimations().length === 0;
    });
    const toast = await page.evaluate(() => {
      const element = document.getElementById('qm-toast');
      const rect = element.getBoundingClientRect();
      // Shown after the modal dialog, the open popover is above it (and its backdrop) in the top layer.
      return { open: element.matches(':popover-open'), bottom: Math.round(window.innerHeight - rect.bottom),
        centred: Math.abs(rect.left + rect.width / 2 - window.innerWidth / 2) < 2 };
    });
    assert.deepEqual(toast, { open: true, bottom: 24, centred: true });
    await page.keyboard.press('Escape');
    const placed = await page.evaluate(async () => {
      const bar = document.createElement('div');
      bar.className = 'trades-bulk';
      bar.style.position = 'fixed';
      bar.style.bottom = '12px';
      bar.style.height = '80px';
      document.body.appendChild(bar);
      (await import('/core/toast.js')).actionToast('Deleted 2 trades', 'Undo', () => {});
      const toastBox = document.querySelector('.trades-toast').getBoundingClientRect();
      const barBox = bar.getBoundingClientRect();
      bar.remove();
      (await import('/core/toast.js')).hideActionToast();
      return toastBox.bottom <= barBox.top;
    });
    assert.equal(placed, true);
  });

  test('a menu that would run past the right edge opens from its anchor\'s right side', async () => {
    const boxes = await page.evaluate(async () => {
      const menu = document.createElement('details');
      menu.style.position = 'fixed';
      menu.style.top = '100px';
      menu.style.right = '20px';
      menu.innerHTML = '<summary>More</summary><div style="position:absolute;top:30px;left:0;width:300px;height:40px"></div>';
      document.body.appendChild(menu);
      // The page places the panel from its capturing toggle listener, which runs before the menu's own.
      const toggled = new Promise((resolve) => menu.addEventListener('toggle', resolve, { once: true }));
      menu.open = true;
      await toggled;
      const box = menu.lastElementChild.getBoundingClientRect();
      menu.remove();
      return { right: box.right, left: box.left, width: window.innerWidth };
    });
    assert.ok(boxes.right <= boxes.width && boxes.left >= 0, JSON.stringify(boxes));
  });
});

describe('the top bar with a long display name and a long account name', () => {
  const NAME = 'Maximilian Alexander Worthington-Smyth';
  const ACCOUNT = 'Apex Trader Funding Eval 150K 7';
  let server;
  let browser;
  let page;
  let errors;
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    const account = await createAccount(server, ACCOUNT);
    await invoke(server, 'save_user_setting', { key: 'displayName', value: NAME });
    ({ page, errors } = await openPage(server, browser, { storedPrefs: JSON.stringify({ version: 2, account }) }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.waitForSelector('.qm-top-actions .header-xp');
    await page.waitForSelector('.top-greeting');
  });
  after(() => stopServerAndBrowser(server, browser));

  // Every control of the top bar lies whole inside the window and the bar beside the greeting; the
  // greeting and the account name give way first, cut with their whole text as title.
  test('every control stays inside the window, in plain mode and in Customize, down to a 700 px window', async () => {
    const sizes = [
      { name: '1400×900', width: 1400, height: 900 },
      { name: '1400×900 at 125 %', width: 1120, height: 720 },
      { name: '1000×700', width: 1000, height: 700 },
      { name: 'the narrowest beside the library', width: 721, height: 700 },
      { name: '700 px', width: 700, height: 700 },
    ];
    for (const size of sizes) {
      await page.setViewportSize({ width: size.width, height: size.height });
      for (const editing of [false, true]) {
        await page.evaluate(async (on) => (await import('/pages/dashboard/customize.js')).setCustomizing(on), editing);
        await page.waitForFunction((on) => Boolean(document.querySelector('.widget-library')) === on, editing);
        const where = `${size.name}${editing ? ' in Customize' : ''}`;
        // The cut texts are titled in the frame after the drawing.
        const seen = await readUntil(() => page.evaluate(() => {
          const bar = document.querySelector('.qm-topbar');
          const shown = (el) => el.checkVisibility();
          const box = (el) => { const r = el.getBoundingClientRect(); return { left: Math.round(r.left), right: Math.round(r.right) }; };
          const greeting = document.querySelector('.qm-topbar .top-greeting');
          return {
            width: window.innerWidth,
            overflows: bar.scrollWidth > bar.clientWidth,
            controls: [...bar.querySelectorAll('button')].filter(shown).map((b) => ({
              label: b.getAttribute('aria-label') || b.textContent.trim(), ...box(b), whole: b.scrollWidth <= b.clientWidth,
            })),
            greeting: greeting && shown(greeting) ? box(greeting) : null,
            account: document.querySelector('.account-switch .account-name').getAttribute('title'),
            untitled: [...bar.querySelectorAll('*')].filter((el) => shown(el) && getComputedStyle(el).textOverflow === 'ellipsis'
              && el.scrollWidth > el.clientWidth && !(el.closest('[title]')?.title || '').includes(el.textContent.trim())).map((el) => el.className),
          };
        }), (s) => s.untitled.length === 0, { timeout: 5000 });
        assert.equal(seen.controls.length, 4, `${where}: ${JSON.stringify(seen.controls)}`);
        assert.equal(seen.overflows, false, `${where}: the bar runs past its width`);
        for (const c of seen.controls) {
          assert.ok(c.left >= 0 && c.right <= seen.width, `${where}: ${c.label} spans ${c.left}–${c.right} of ${seen.width}`);
          if (!c.label.startsWith('Switch trading account')) assert.ok(c.whole, `${where}: ${c.label} is cut`);
        }
        if (seen.greeting) assert.ok(seen.greeting.right <= Math.min(...seen.controls.map((c) => c.left)), `${where}: the greeting runs under the controls`);
        assert.equal(seen.account, ACCOUNT, where);
        assert.deepEqual(seen.untitled, [], `${where}: cut without their whole text as title`);
      }
    }
    await page.evaluate(async () => (await import('/pages/dashboard/customize.js')).setCustomizing(false));
    assert.deepEqual(errors, []);
  });
});
