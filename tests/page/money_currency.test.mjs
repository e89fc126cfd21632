// Money in the view's currency, in Chromium over the real binary: a euro account reads in euros, dollar
// and euro accounts in view together read no symbol, and Risk & reward's averages keep their colours.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { createAccount, invoke } from './commands.mjs';
import { openWithDashboard, readUntil, shootThemes, startServerAndBrowser, stopServerAndBrowser, usePreset } from './support.mjs';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const layout = { version: 2, layout: null, rows: [], widgets: [], sizes: {}, heights: {}, heightPx: {}, sidebarWidgets: [] };

// Every money text follows the view's currency: a euro account reads in euros on the Total P&L hero, the
// Today card, the calendar and the day overview's head; with dollar and euro accounts in view together
// the same texts carry no symbol, since nothing is converted. A trade read alone shows its account's
// currency whatever the view mixes.
describe('money in the currency of the view', () => {
  let server;
  let browser;
  let euros;
  let dollars;
  const today = dayKey(new Date());
  const dashboard = (account) => ({ ...layout, account, rows: [['totalMini', 'daily'], ['calendar', 'risk']], widgets: ['totalMini', 'daily', 'calendar', 'risk'], sidebarWidgets: ['risk'] });

  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    euros = await createAccount(server, 'Euro desk');
    dollars = await createAccount(server, 'Dollar desk');
    await invoke(server, 'save_account_currency', { accountId: euros, currency: 'EUR' });
    const add = (account, time, exit) => invoke(server, 'add_manual_trade', { trade: { date: today, time, account, symbol: 'ES', side: 'Long', qty: 1, multiplier: 50, entry: 6000, exit } });
    await add(euros, '09:30', 5970);
    await add(euros, '10:30', 6011.25);
    await add(dollars, '11:00', 6001);
  });
  after(() => stopServerAndBrowser(server, browser));

  test('a euro account reads euros, and dollars with euros read no symbol, on the hero, Today, the calendar and the day overview', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    const read = () => page.evaluate((day) => {
      const card = (id) => document.querySelector(`.dashboard-grid > [data-widget="${id}"]`);
      const figure = (id) => card(id)?.querySelector('.chart-total, .pnl-hero-figure')?.dataset.final ?? '';
      const cell = card('calendar')?.querySelector(`.cal-cell[data-day="${day}"]`);
      return {
        hero: figure('totalMini'), today: figure('daily'),
        calendar: cell?.querySelector('.cal-pnl')?.getAttribute('title') || cell?.querySelector('.cal-pnl')?.textContent || '',
        month: card('calendar')?.querySelector('.cal-month-pnl')?.textContent ?? '',
        notice: (() => {
          const note = document.querySelector('.page-heading .currency-notice');
          return note ? { icon: note.querySelectorAll('svg').length, text: note.textContent.trim() } : null;
        })(),
      };
    }, today);
    const cases = [
      { account: euros, shot: 'money-euro-account', want: { hero: '-€937.50', today: '-€937.50', line: /^-€937\.50 · 2 trades/ } },
      { account: 'all', shot: 'money-mixed-accounts', want: { hero: '-887.50', today: '-887.50', line: /^-887\.50 · 3 trades/ } },
    ];
    for (const c of cases) {
      await openWithDashboard(page, server, dashboard(c.account));
      const shown = await readUntil(read, (r) => r.hero !== '' && r.today !== '' && r.calendar !== '');
      await shootThemes(page, c.shot);
      assert.equal(shown.hero, c.want.hero, `${c.shot}: Total P&L`);
      assert.equal(shown.today, c.want.today, `${c.shot}: Today`);
      assert.match(shown.calendar, /^-\D?\d/, `${c.shot}: calendar day`);
      assert.equal(/\$/.test(shown.calendar + shown.month), false, `${c.shot}: no dollar on the calendar`);
      assert.equal(shown.calendar.includes('€'), c.account === euros, `${c.shot}: the calendar's symbol`);
      // The notice of mixed currencies draws its information sign as a shape: no font has a glyph for one.
      assert.deepEqual(shown.notice, c.account === euros ? null : { icon: 1, text: "Accounts use different currencies; totals aren't converted." }, `${c.shot}: the notice`);
      await page.click(`.dashboard-grid [data-widget="calendar"] .cal-cell[data-day="${today}"]`);
      const line = page.locator('dialog.day-overview[open] .do-line');
      await line.waitFor();
      assert.match(await line.textContent(), c.want.line, `${c.shot}: the day overview's head`);
      await page.keyboard.press('Escape');
      await page.locator('dialog.day-overview[open]').waitFor({ state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('every page that adds up amounts says when its accounts mix currencies, and only then', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    for (const account of [euros, 'all']) {
      await openWithDashboard(page, server, dashboard(account));
      await page.waitForSelector('.qm-sidebar');
      for (const tab of ['overview', 'journal', 'trades', 'strategies', 'mistakes']) {
        await page.click(`.qm-sidebar [data-tab="${tab}"]`);
        await page.waitForFunction((t) => document.documentElement.dataset.tab === t && document.querySelector('#app > main')?.childElementCount, tab);
        // A recap adds up every account whatever the header's account (its card and the notes timeline
        // carry a note of their own): only the page's own note is read here.
        const notice = await page.evaluate(() => [...document.querySelectorAll('#app .currency-notice')]
          .filter((el) => !el.closest('.rcp-text, .nt-list')).map((el) => el.textContent || ''));
        assert.deepEqual(notice.map((t) => t.trim()), account === euros ? [] : ["Accounts use different currencies; totals aren't converted."], `${tab}, ${account === euros ? 'the euro account' : 'all accounts'}`);
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("Risk & reward's average win and loss read in the win and loss colours, on the dashboard and in the sidebar, in both themes", async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    const places = [
      ['the dashboard', dashboard(euros), '.dashboard-grid [data-widget="risk"] .risk-avgs'],
      ['the sidebar', { ...dashboard(euros), rows: [['totalMini']], widgets: ['totalMini'] }, '.activity-rail .risk-avgs'],
    ];
    for (const [where, stored, box] of places) {
      await openWithDashboard(page, server, stored);
      await page.waitForSelector(`${box} .risk-amount`);
      for (const preset of ['midnight', 'daylight']) {
        await usePreset(page, preset);
        // The figures are fitted to their box once it has its width: read them once the fitting is done.
        const shown = await readUntil(() => page.evaluate((selector) => {
          const paint = (name) => {
            const probe = document.createElement('span');
            probe.style.color = `var(${name})`;
            document.body.append(probe);
            const color = getComputedStyle(probe).color;
            probe.remove();
            return color;
          };
          const amounts = [...document.querySelector(selector).querySelectorAll('.risk-amount')];
          return { green: paint('--green'), red: paint('--red'), amounts: amounts.map((a) => [a.textContent, getComputedStyle(a).color, getComputedStyle(a).fontSize]) };
        }, box), (read) => read.amounts.length === 2 && read.amounts[0][0] === '+€562.50' && read.amounts[1][0] === '-€1,500.00', { timeout: 10000 });
        const [win, loss] = shown.amounts;
        assert.deepEqual([win[0], win[1]], ['+€562.50', shown.green], `${where}, ${preset}: average win`);
        assert.deepEqual([loss[0], loss[1]], ['-€1,500.00', shown.red], `${where}, ${preset}: average loss`);
        assert.notEqual(win[2], '11px', `${where}, ${preset}: the amount is not set as a label`);
      }
      await usePreset(page, 'midnight');
      await page.screenshot({ path: `build/page-shots/risk-averages-${where.split(' ')[1]}.png` });
    }
    await page.close();
  });
});

// Small money texts: the activity sidebar's Strategies list names the amounts' own symbol on its toggle
// (none where currencies mix) and counts "1 trade"; an amount is never broken inside, there or in Time &
// session's callouts beside the sidebar.
describe('small money texts', () => {
  let server;
  let browser;
  const ids = {};
  before(async () => {
    ({ server, browser } = await startServerAndBrowser());
    for (const [key, name, currency] of [['eur', 'Euro desk', 'EUR'], ['gbp', 'Pound desk', 'GBP'], ['usd', 'Dollar desk', null]]) {
      ids[key] = await createAccount(server, name);
      if (currency) await invoke(server, 'save_account_currency', { accountId: ids[key], currency });
    }
    const add = (account, date, time, entry, exit, extra = {}) => invoke(server, 'add_manual_trade', { trade: { date, time, account, symbol: 'ES', side: 'Long', qty: 1, entry, exit, ...extra } });
    await add(ids.eur, '2024-03-04', '09:30', 100, 632.75, { setup: 'Breakout' });
    await add(ids.usd, '2024-03-04', '10:30', 100, 110, { setup: 'Breakout' });
    for (const [i, time] of ['09:35', '10:05', '11:40', '13:15', '14:50', '15:30'].entries()) {
      await add(ids.gbp, `2024-03-0${4 + (i % 3)}`, time, 5000, i % 2 ? 4990 : 5030, { multiplier: 50 });
    }
  });
  after(() => stopServerAndBrowser(server, browser));

  test('the toggle, the count and whole amounts, on each account', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.setViewportSize({ width: 1400, height: 900 });
    const read = () => page.evaluate(() => {
      const whole = (el) => el.getClientRects().length === 1 && el.scrollWidth <= el.clientWidth + 1;
      const rail = document.querySelector('.activity-rail .rail-strategies');
      const callouts = [...document.querySelectorAll('.dashboard-grid [data-widget="timeSession"] .ts-callout small .amount')];
      return {
        toggle: rail?.querySelector('.rail-toggle')?.textContent ?? '',
        count: rail?.querySelector('.rail-strategy small')?.textContent ?? '',
        amount: rail?.querySelector('.rail-strategy-line b')?.textContent ?? '',
        railWhole: [...(rail?.querySelectorAll('.rail-strategy-line b') ?? [])].every((b) => b.getClientRects().length === 1 && b.offsetHeight < 24),
        callouts: callouts.map((a) => a.textContent),
        calloutsWhole: callouts.every(whole),
      };
    });
    const stored = (account) => ({ ...layout, account, rows: [['timeSession', 'calendar']], widgets: ['timeSession', 'calendar'], sidebarWidgets: ['strategies'], strategyView: 'minimal' });
    const cases = [
      // [account, toggle, first count, first amount]
      ['eur', '€ P&L ⇄', /^1 trade · /, '+€532.75'],
      ['all', 'P&L ⇄', null, null],
      ['gbp', '£ P&L ⇄', null, null],
    ];
    for (const [key, toggle, count, amount] of cases) {
      await openWithDashboard(page, server, stored(key === 'all' ? 'all' : ids[key]));
      const shown = await readUntil(read, (r) => r.toggle !== '');
      await shootThemes(page, `small-money-${key}`);
      assert.equal(shown.toggle, toggle, `${key}: the toggle`);
      if (count) assert.match(shown.count, count, `${key}: the count`);
      if (amount) assert.equal(shown.amount, amount, `${key}: the amount`);
      assert.ok(shown.railWhole, `${key}: the list's amounts stand on one line`);
      if (key === 'gbp') {
        const callouts = await readUntil(read, (r) => r.callouts.length > 0);
        assert.ok(callouts.callouts.every((t) => /^[+-]£\d/.test(t)), `${key}: ${callouts.callouts.join(' | ')}`);
        assert.ok(callouts.calloutsWhole, `${key}: each callout amount stands whole on one line`);
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});
