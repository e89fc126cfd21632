// Keyboard paths through the pages, in Chromium over the real binary: after each press the focus stands
// on the control named (found by what it is, not by an action name it shares), never on the page body.
// Each row is a screen, the keys pressed on it, and where the focus must be then.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { weekKeyOfDay } from '../../frontend/pages/goals/model.js';
import { createAccount, invoke } from './commands.mjs';
import { daysToWednesday, launchBrowser, openWithDashboard, shiftPageClock, startServer } from './support.mjs';

const dayKey = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const shiftKey = (key, days) => {
  const d = new Date(`${key}T12:00:00`);
  d.setDate(d.getDate() + days);
  return dayKey(d);
};

const DEFAULT_GRID = {
  version: 2, layout: 'default', rows: [['daily', 'weekly'], ['calendar', 'tradeWinRate']], widgets: ['daily', 'weekly', 'calendar', 'tradeWinRate'],
  sizes: { daily: 'span-6', weekly: 'span-6', calendar: 'span-7', tradeWinRate: 'span-5' }, heights: {}, heightPx: {}, sidebarWidgets: [],
  stacks: { tradeWinRate: ['avgRR', 'profitFactor'] },
};

/** What has the focus, as a trader hears it: its tag and accessible name, or the page body. */
function focusedName(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body || e === document.documentElement) return 'the page body';
    const name = e.getAttribute('aria-label') || e.textContent.trim().replace(/\s+/g, ' ').slice(0, 60);
    return `${e.localName} "${name}"`;
  });
}

/** Waits for the focus to stand on `where` (a selector) and says where it stands when it does not. */
async function focusIsOn(page, where, name) {
  const on = await page.waitForFunction((w) => document.activeElement?.matches(w), where, { timeout: 5000 }).then(() => true, () => false);
  assert.ok(on, `the focus should be on ${name}, not on ${await focusedName(page)}`);
}

/** Focuses a control and presses keys on it. */
async function press(page, selector, ...keys) {
  await page.locator(selector).first().focus();
  for (const key of keys) await page.keyboard.press(key);
}

const customizing = (page) => page.waitForSelector('.qm-workspace.is-customizing .edit-dock');

async function enterCustomize(page) {
  await press(page, '.heading-customize', 'Enter');
  await customizing(page);
}

describe('the focus after a keyboard press', () => {
  let server;
  let browser;
  let today;
  let week;
  /** Today's trades, journalled once the day's goals are to be done. */
  const journalRows = [];
  before(async () => {
    // This week's and this month's recaps are locked until their last weekday: the app and the page run
    // on a Wednesday, whatever day the test runs.
    const shift = daysToWednesday();
    server = await startServer({ testBuild: true, env: { QUILLMARK_TEST_CLOCK_DAYS: String(shift) } });
    browser = await launchBrowser();
    await shiftPageClock(browser.context, shift);
    const account = await createAccount(server, 'Main');
    today = (await invoke(server, 'read_goals_status', {})).today;
    week = weekKeyOfDay(today);
    for (const [offset, exit] of [[0, 5010], [-1, 4990], [-8, 5020], [-16, 4980], [-30, 5030]]) {
      const added = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: shiftKey(today, offset), time: '10:00', symbol: 'ES', entry: 5000, exit } });
      if (offset === 0) journalRows.push(added.rowIndex);
    }
  });
  after(async () => {
    await browser.close();
    await server.stop();
  });

  /** A fresh page on the Dashboard with `stored` preferences. */
  async function dashboard(stored = DEFAULT_GRID) {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await openWithDashboard(page, server, stored);
    await page.waitForSelector('.qm-workspace .dashboard-grid > .qm-widget, .qm-workspace .filter-panel.is-nomatch');
    return { page, errors };
  }

  async function journal() {
    const opened = await dashboard();
    await opened.page.click('.qm-sidebar [data-tab="journal"]');
    await opened.page.waitForSelector('.today-panel .tp-recaps');
    return opened;
  }

  async function saveRecap(period, periodKey) {
    await invoke(server, 'save_recap', { recap: { period, periodKey, rating: null, wentWell: 'Patient entries', improve: '', focus: '', notes: '' } });
  }

  const PATHS = [
    // The wrong control: the next Enter would do something else.
    {
      name: 'Customize: Enter on a layout preset keeps the focus on that preset',
      open: dashboard,
      keys: async (page) => {
        await enterCustomize(page);
        for (const value of ['progress', 'rules']) {
          await press(page, `.edit-dock .layout-choice[data-value="${value}"]`, 'Enter');
          await page.waitForSelector(`.edit-dock .layout-choice[data-value="${value}"][aria-pressed="true"]`);
          await focusIsOn(page, `.edit-dock .layout-choice[data-value="${value}"]`, `the preset ${value}`);
        }
      },
      focus: ['.edit-dock .layout-choice[data-value="rules"]', '"Rules & Insights"'],
    },
    {
      name: 'Customize: Enter on a saved layout keeps the focus on it',
      open: async () => {
        const opened = await dashboard();
        await opened.page.evaluate(async () => (await import('/pages/dashboard/layouts.js')).saveNamedLayout('Mine'));
        await opened.page.evaluate(async () => (await import('/pages/dashboard/layouts.js')).chooseLayout('progress'));
        return opened;
      },
      keys: async (page) => {
        await enterCustomize(page);
        await press(page, '.edit-dock .layout-saved .layout-choice', 'Enter');
        await page.waitForSelector('.edit-dock .layout-saved .layout-choice[aria-pressed="true"]');
      },
      focus: ['.edit-dock .layout-saved .layout-choice', 'the saved layout "Mine"'],
    },
    {
      name: 'Customize library: Enter on "+ Add" keeps the focus on that item, now added',
      open: dashboard,
      keys: async (page) => {
        await enterCustomize(page);
        await press(page, '.widget-library .library-item[data-widget-id="drawdown"]', 'Enter');
        await page.waitForSelector('.dashboard-grid > [data-widget="drawdown"]');
        await page.waitForSelector('.widget-library .library-item.is-added[data-widget-id="drawdown"]');
      },
      focus: ['.widget-library .library-item[data-widget-id="drawdown"]', 'the library\'s "Drawdown, added"'],
    },
    {
      name: 'Journal Today panel: Enter on ‹ steps back a week and stays on ‹',
      open: journal,
      keys: async (page) => {
        await press(page, '.tp-week [aria-label="Previous week"]', 'Enter');
        await page.waitForSelector('.tp-week.is-past .goal-none, .tp-week.is-past .goal-list, .tp-week.is-past .tp-month');
      },
      focus: ['.tp-week [aria-label="Previous week"]', '"Previous week"'],
    },
    {
      name: 'Undoing the weekly recap leaves the focus on that card, not on the daily recap\'s Undo',
      open: async () => {
        await saveRecap('daily', today);
        await saveRecap('weekly', week);
        return journal();
      },
      keys: async (page) => {
        await press(page, `.tp-recaps .rcp-card[data-period="weekly"] .rcp-undo`, 'Enter');
        await page.waitForSelector('dialog.recap-undo-dialog[open]');
        await press(page, 'dialog.recap-undo-dialog [data-ok]', 'Enter');
        await page.waitForSelector('.tp-recaps .rcp-card[data-period="weekly"]:not(.is-written)');
      },
      focus: ['.tp-recaps li.rcp-card[data-period="weekly"]', 'the weekly card as a whole, locked again or open'],
    },
    // The page body.
    {
      name: 'Entering Customize puts the focus on "Done editing"',
      open: dashboard,
      keys: enterCustomize,
      focus: ['.edit-dock [data-action="dash-done"]', '"✓ Done editing"'],
    },
    {
      name: '"Done editing" gives the focus to "Customize"',
      open: dashboard,
      keys: async (page) => {
        await enterCustomize(page);
        await press(page, '.edit-dock [data-action="dash-done"]', 'Enter');
        await page.waitForSelector('.qm-workspace:not(.is-customizing)');
      },
      focus: ['.heading-customize', '"⊞ Customize"'],
    },
    {
      name: '"Separate" gives the focus to the separated card\'s move handle',
      open: dashboard,
      keys: async (page) => {
        await enterCustomize(page);
        await press(page, '.stat-stack-item[data-stat="avgRR"] [data-action="stat-separate"]', 'Enter');
        await page.waitForSelector('.dashboard-grid > [data-widget="avgRR"]');
      },
      focus: ['[data-widget="avgRR"] .drag-handle', 'the move handle of Avg R:R'],
    },
    {
      // The status line then says what shows; the time range control's Enter would open its choices.
      name: '"Clear filters" gives the focus to the status line',
      open: () => dashboard({ ...DEFAULT_GRID, filter: { range: 'month', strategies: [] } }),
      keys: async (page) => {
        await press(page, '.filter-clear-link', 'Enter');
        await page.waitForSelector('.filter-range-menu summary[aria-label="Time range: All time"]');
      },
      focus: ['.filter-status', 'the status line'],
    },
    {
      name: '"Show all time" gives the focus to the status line',
      open: () => dashboard({ ...DEFAULT_GRID, filter: { range: 'custom', start: '2001-01-01', end: '2001-01-31', strategies: [] } }),
      keys: async (page) => {
        await press(page, '.filter-panel [data-action="dw-filter-show-all"]', 'Enter');
        await page.waitForSelector('.dashboard-grid > .qm-widget');
      },
      focus: ['.filter-status', 'the status line'],
    },
    {
      name: 'Dismissing the journal notice gives the focus to the page\'s heading, not the first widget\'s settings',
      open: dashboard,
      keys: async (page) => {
        await press(page, '.attention-item.is-journal [data-action="jn-dismiss"]', 'Enter');
        await page.waitForFunction(() => !document.querySelector('.attention-item.is-journal'));
      },
      focus: ['.qm-topbar h1', 'the greeting'],
    },
    ...['bulk-delete', 'bulk-clear'].map((control) => ({
      name: `Trades: the bulk bar's ${control === 'bulk-delete' ? 'Delete' : 'Clear'} gives the focus to "Select all"`,
      open: trades,
      keys: async (page) => {
        await press(page, '.trade-select', ' ');
        await page.waitForSelector('.trades-bulk');
        await press(page, `.trades-bulk [data-trades-control="${control}"]`, 'Enter');
        await page.waitForFunction(() => !document.querySelector('.trades-bulk'));
      },
      focus: ['[data-trades-control="select-all"]', '"Select all"'],
      // The deletion is undone, so it is not made as the page closes, under the cases that follow.
      after: control === 'bulk-delete' ? (page) => page.click('.trades-toast-action') : undefined,
    })),
    {
      name: 'Journal notes: the last "Show more" gives the focus to the first row it brought',
      open: async () => {
        for (let i = 0; i < 32; i += 1) await saveRecap('daily', shiftKey(today, -60 - i));
        const opened = await journal();
        await opened.page.waitForFunction(() => document.querySelectorAll('.notes-timeline .nt-row').length === 30);
        return opened;
      },
      keys: async (page) => {
        await press(page, '.notes-timeline .nt-more', 'Enter');
        await page.waitForFunction(() => !document.querySelector('.notes-timeline .nt-more') && document.querySelectorAll('.notes-timeline .nt-row').length > 30);
      },
      focus: ['.notes-timeline .nt-row[data-focus-key="nt-row-30"]', 'the 31st note'],
    },
    {
      name: 'A weekly recap unlocked early: its "Done" gives the focus to the card\'s Edit',
      open: async () => {
        await invoke(server, 'delete_recap', { period: 'weekly', periodKey: week }).catch(() => {});
        return journal();
      },
      keys: async (page) => {
        await press(page, '.tp-recaps .rcp-card.is-locked[data-period="weekly"]', 'Tab', 'Enter');
        await page.waitForSelector('#recap-dialog[open]');
        // Through the recap as a trader in a hurry goes: skip the replay and the questions, then Done.
        while (await page.locator('#recap-dialog[open]').count()) {
          const text = await page.evaluate(() => {
            const dialog = document.querySelector('#recap-dialog[open]');
            dialog?.querySelector('[data-action="rc-close"].rf-done, [data-action="rf-skip-beats"], [data-action="rf-skip-question"], [data-action="rf-next"]:not([disabled])')?.focus();
            return dialog?.textContent;
          });
          await page.keyboard.press('Enter');
          await page.waitForFunction((before) => document.querySelector('#recap-dialog[open]')?.textContent !== before, text);
        }
      },
      focus: ['.tp-recaps .rcp-card.is-written[data-period="weekly"] .rcp-edit', 'the weekly card\'s "Edit"'],
    },
    {
      name: 'The "Perfect day" card gives the focus back to the goal ticked last',
      open: async () => {
        await invoke(server, 'save_recap', { recap: { period: 'daily', periodKey: today, rating: null, wentWell: 'Calm', improve: '', focus: '', notes: '' } });
        // The bulk Delete case above may have deleted today's first trade: the day gets one of its own.
        const account = server.accounts[0].id;
        const added = await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, date: today, time: '11:00', symbol: 'ES', entry: 5000, exit: 5005 } });
        for (const rowIndex of [...journalRows, added.rowIndex]) {
          await invoke(server, 'save_trade_journal', { rowIndex, data: { planFollowed: 'yes' } }).catch(() => {});
        }
        await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label: 'Size down', enabled: true, weight: 2, suggestion: null });
        return journal();
      },
      keys: async (page) => {
        await press(page, '.tp-today .goal-row.is-custom .goal-check', 'Enter');
        await page.waitForSelector('#unlock-dialog[open] .unlock-nice:focus');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => !document.querySelector('#unlock-dialog'));
      },
      focus: ['.tp-today .goal-row.is-custom .goal-check[aria-pressed="true"]', 'the goal\'s check'],
    },
  ];

  async function trades() {
    const opened = await dashboard();
    await opened.page.click('.qm-sidebar [data-tab="trades"]');
    await opened.page.waitForSelector('.trade-select');
    return opened;
  }

  for (const path of PATHS) {
    test(path.name, async () => {
      const { page, errors } = await path.open();
      await path.keys(page);
      await focusIsOn(page, path.focus[0], path.focus[1]);
      if (path.after) await path.after(page);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
