// What the Dashboard's grid tests share: opening the Dashboard with a stored layout, reading the grid, and
// real pointer drags across it.
import { mkdirSync } from 'node:fs';

import { watchDashboard } from './commands.mjs';
import { DASHBOARD_KEY, openWithDashboard } from './support.mjs';

export const SHOTS = new URL('../../build/page-shots/', import.meta.url).pathname;
mkdirSync(SHOTS, { recursive: true });
export const HOSTILE = '<img src=x onerror=window.__pwned=1>';

// A Dashboard page; `stored` is put in local storage before the page's first script runs.
export async function openDash(browser, server, { stored, width = 1500, height = 950, reduced = 'reduce', theme } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: reduced });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const asked = watchDashboard(page);
  await openWithDashboard(page, server, stored);
  await page.waitForSelector('.dashboard-grid');
  if (theme) await page.evaluate(async (t) => (await import('/dialogs/appearance.js')).chooseTheme(t), theme);
  return { page, errors, asked };
}

export const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), DASHBOARD_KEY);
export const gridIds = (page) => page.$$eval('.dashboard-grid > .qm-widget', (list) => list.map((e) => e.dataset.widget));
export const railIds = (page) => page.$$eval('.rail-list > .qm-widget', (list) => list.map((e) => e.dataset.widget));
export const rowsOf = (page) => page.$$eval('.dashboard-grid > .qm-widget', (list) => {
  const rows = [];
  for (const e of list) (rows[Number(e.style.getPropertyValue('--widget-row')) - 1] ||= []).push(e.dataset.widget);
  return rows;
});

export async function customize(page) {
  await page.click('[data-action="dash-customize"]');
  await page.waitForSelector('.widget-library');
  await page.waitForFunction(() => !document.documentElement.classList.contains('customize-transition'));
}

// A real pointer drag from the element's centre to a point, in small steps over `ms`.
// `via` is a point (or a list of points) passed on the way (so a widget can leave its own box sideways rather than over an edge).
// The source is scrolled into view first; `to` and `via` may be functions of the page, read after that.
// The way to Today's left edge from This week's handle, along the top edge band of the cards: a P&L
// figure held over the middle of another would stack with it instead of sharing its row.
export async function besideToday(page) {
  const handle = await centreOf(page, '.dashboard-grid [data-widget="weekly"] .drag-handle');
  const top = await centreOf(page, '.dashboard-grid [data-widget="weekly"]', 0.5, 0.02);
  return [{ x: handle.x, y: top.y }, await centreOf(page, '.dashboard-grid [data-widget="daily"]', 0.05, 0.02)];
}

// Just inside the left edge of Today's row: Today's edge band, or This week's own place once the
// preview puts it first (a card never stacks with itself).
export async function todayLeftEdge(page) {
  const daily = await page.locator('.dashboard-grid [data-widget="daily"]').boundingBox();
  const weekly = await page.locator('.dashboard-grid [data-widget="weekly"]').boundingBox();
  const left = weekly && Math.abs(weekly.y - daily.y) < 4 ? Math.min(daily.x, weekly.x) : daily.x;
  return { x: left + 12, y: daily.y + daily.height / 2 };
}

export async function drag(page, fromSelector, target, { ms = 600, release = true, via: passing = null } = {}) {
  await page.locator(fromSelector).first().evaluate((e) => {
    if (e.closest('.widget-library, .activity-rail')) e.scrollIntoView({ block: 'nearest' });
    const r = e.getBoundingClientRect();
    if (!e.closest('.widget-library') && (r.top < 200 || r.bottom > innerHeight * 0.5)) window.scrollBy(0, r.top - innerHeight * 0.3);
  });
  const to = typeof target === 'function' ? await target() : target;
  const via = typeof passing === 'function' ? await passing() : passing;
  const box = await page.locator(fromSelector).first().boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  const steps = Math.max(4, Math.round(ms / 40));
  let [x0, y0] = [box.x + box.width / 2, box.y + box.height / 2];
  for (const point of via ? [via].flat() : []) {
    for (let i = 1; i <= 4; i += 1) {
      await page.mouse.move(x0 + ((point.x - x0) * i) / 4, y0 + ((point.y - y0) * i) / 4);
      await page.waitForTimeout(40);
    }
    [x0, y0] = [point.x, point.y];
  }
  for (let i = 1; i <= steps; i += 1) {
    await page.mouse.move(x0 + ((to.x - x0) * i) / steps, y0 + ((to.y - y0) * i) / steps);
    await page.waitForTimeout(ms / steps);
  }
  await page.waitForTimeout(450);
  await cardsStill(page);
  // Previews move cards while the pointer travels (and, under load, at other moments than planned):
  // like a trader, the drag re-aims at the target where it now stands, once the cards stand still,
  // before letting go.
  let at = to;
  for (let aim = 0; aim < 4 && typeof target === 'function'; aim += 1) {
    const again = await target();
    if (Math.hypot(again.x - at.x, again.y - at.y) < 3) break;
    for (let i = 1; i <= 4; i += 1) {
      await page.mouse.move(at.x + ((again.x - at.x) * i) / 4, at.y + ((again.y - at.y) * i) / 4);
      await page.waitForTimeout(40);
    }
    at = again;
    await page.waitForTimeout(450);
    await cardsStill(page);
  }
  if (release) await page.mouse.up();
}

/** Waits (at most 5 s) until no animation runs on the page but endless ones: a preview's cards have moved. */
export function cardsStill(page) {
  return page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'
    || a.effect?.getTiming().iterations === Infinity), null, { timeout: 5000, polling: 50 }).catch(() => {});
}

export async function centreOf(page, selector, dx = 0.5, dy = 0.5) {
  const b = await page.locator(selector).first().boundingBox();
  return { x: b.x + b.width * dx, y: b.y + b.height * dy };
}
