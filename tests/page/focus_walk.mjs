// The keyboard walker: on a screen (a page, or a dialog over it) it presses each visible control from the
// keyboard, one at a time from the screen as it opens, and reads where the focus stands once the page
// has settled. The focus must stand on a visible control or heading inside the topmost open dialog, or
// on the page when no dialog is open, and never on the body.
import assert from 'node:assert/strict';

import { createAccount, invoke } from './commands.mjs';
import { launchBrowser, openAppPage, readUntil, startServer } from './support.mjs';

// Controls the walker does not press, by what tells them: they leave the app, save a file, or destroy
// data that no undo brings back. Each entry is [why, test of a control's description].
export const NOT_PRESSED = [
  ['leaves the app', (c) => c.href && !c.href.startsWith('#')],
  ['leaves the app', (c) => /^(app-quit|update-install|update-download|open-link|workspace-docs)$/.test(c.action)],
  ['saves a file', (c) => /export|download|backup-save|backup-create|share-save|share-copy|card-save|card-copy/.test(c.action)],
  ['saves a file', (c) => /^(Export|Download|Save image|Save PNG|Copy image)\b/.test(c.text) || c.action === 'tsh-save'],
  ['destroys data', (c) => /delete|wipe-data|reset-all|erase|restore-run|backup-restore-confirm/.test(c.action) && !/confirm-delete|layout-delete/.test(c.action)],
  ['destroys data', (c) => /^(Delete|Erase|Reset everything|Delete all)\b/.test(c.text)],
  ['picks a file from the system', (c) => c.type === 'file'],
];

/** Why a control is not pressed, or null. @param {any} control */
export function notPressed(control) {
  const hit = NOT_PRESSED.find(([, test]) => test(control));
  return hit ? hit[0] : null;
}

/**
 * Runs in the page: the visible controls of the screen (the topmost open dialog, else the page's main
 * part), each described, with a key that finds it again; with `mark`, marks the control of that key as
 * the walker's target instead and answers whether it is there. `within` names the part of the page to
 * walk instead of the main part when no dialog is open (the sidebar and the top bar).
 * @param {[string | null, string | null]} args
 */
function screenControls([mark, within]) {
  for (const old of document.querySelectorAll('[data-walk-target]')) old.removeAttribute('data-walk-target');
  const CONTROLS = 'button, a[href], input:not([type="hidden"]), select, textarea, summary, [tabindex]:not([tabindex="-1"])';
  const dialogs = [...document.querySelectorAll('dialog[open]')];
  const scopes = dialogs.length ? [dialogs[dialogs.length - 1]] : [...document.querySelectorAll(within || 'main')];
  const seen = new Map();
  const out = [];
  for (const el of scopes.flatMap((scope) => [...scope.querySelectorAll(CONTROLS)])) {
    if (!(el instanceof HTMLElement) || el.matches(':disabled') || el.closest('[inert]')) continue;
    if (!el.checkVisibility({ visibilityProperty: true, opacityProperty: true })) continue;
    const box = el.getBoundingClientRect();
    if (box.width < 2 || box.height < 2) continue;
    const text = (el.getAttribute('aria-label') || el.textContent || el.getAttribute('placeholder') || '').replace(/\s+/g, ' ').trim().slice(0, 60);
    const action = el.getAttribute('data-action') || el.getAttribute('data-on-change') || el.getAttribute('data-on-input') || '';
    const type = el instanceof HTMLInputElement ? el.type : el.localName;
    const name = `${el.localName}|${action}|${type}|${text}`;
    const n = seen.get(name) || 0;
    seen.set(name, n + 1);
    const key = `${name}#${n}`;
    if (mark === key) {
      el.setAttribute('data-walk-target', '');
      return true;
    }
    out.push({ key, text, action, type, tag: el.localName, href: el.getAttribute('href') || '' });
  }
  return mark === null ? out : false;
}

/** Runs in the page: where the focus stands, and whether that is a place a keyboard user can go on from. */
export function focusPlace() {
  const active = document.activeElement;
  const dialogs = [...document.querySelectorAll('dialog[open]')];
  const top = dialogs[dialogs.length - 1] || null;
  const describe = (el) => (el ? `<${el.localName}${el.id ? '#' + el.id : ''}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''}> ${(el.getAttribute('aria-label') || el.textContent || '').replace(/\s+/g, ' ').trim().slice(0, 40)}` : 'nothing');
  const where = top ? `dialog.${top.className.split(/\s+/)[0]}` : 'page';
  if (!active || active === document.body || active === document.documentElement) return { ok: false, where, focus: 'body' };
  const shown = active instanceof HTMLElement && active.checkVisibility({ visibilityProperty: true }) && !active.closest('[inert]');
  const inside = top ? top.contains(active) : !active.closest('dialog');
  return { ok: Boolean(shown && inside), where, focus: describe(active) };
}

/** Counts the page's commands in flight, so a wait can last until every answer has come and been drawn. */
export function watchCommands(page) {
  const open = new Set();
  page.on('request', (r) => { if (r.url().includes('/ipc/')) open.add(r); });
  const done = (r) => open.delete(r);
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  return { get pending() { return open.size; } };
}

/** Waits until no command is in flight and the page has drawn twice since. */
export async function settle(page, commands) {
  await readUntil(() => commands.pending, (n) => n === 0, { timeout: 10000, every: 10 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));
  await readUntil(() => commands.pending, (n) => n === 0, { timeout: 10000, every: 10 });
}

/** The key that presses a control of this kind from the keyboard. */
function keyFor(control) {
  if (control.tag === 'select') return 'ArrowDown';
  if (control.type === 'checkbox' || control.type === 'radio') return 'Space';
  if (control.type === 'range') return 'ArrowRight';
  return 'Enter';
}

/** Closes every dialog and popover the last press left open, topmost first. */
export function closeEverything(page) {
  return page.evaluate(() => {
    for (const dialog of [...document.querySelectorAll('dialog[open]')].reverse()) /** @type {HTMLDialogElement} */ (dialog).close();
    for (const popover of document.querySelectorAll(':popover-open')) /** @type {HTMLElement} */ (popover).hidePopover();
    document.getElementById('trade-menu')?.remove();
  });
}

/**
 * Presses every control of a screen. `open(page)` brings the screen up as it first shows (it closes what
 * the last press left open first); answers the presses that lost the focus, the controls skipped and
 * the count of presses.
 * @param {any} page @param {any} commands  from watchCommands
 * @param {string} name  the screen, for the findings
 * @param {(page: any) => Promise<unknown>} open
 * @param {string | null} [within]  the part of the page walked when no dialog is open (else its main part)
 */
export async function walkScreen(page, commands, name, open, within = null) {
  await open(page);
  await settle(page, commands);
  const controls = await page.evaluate(screenControls, [null, within]);
  const lost = [];
  const skipped = [];
  let pressed = 0;
  let fresh = true;
  for (const control of controls) {
    const why = notPressed(control);
    if (why) {
      skipped.push(`${name}: ${control.text || control.action} (${why})`);
      continue;
    }
    if (!fresh) {
      await open(page);
      await settle(page, commands);
    }
    fresh = false;
    if (!(await page.evaluate(screenControls, [control.key, within]))) {
      // An earlier press changed what the screen shows for good (a mode, a hidden panel): start it afresh.
      await page.reload();
      await page.waitForSelector('.qm-sidebar');
      await open(page);
      await settle(page, commands);
      if (!(await page.evaluate(screenControls, [control.key, within]))) {
        skipped.push(`${name}: ${control.text || control.action} (gone once the screen was opened again)`);
        continue;
      }
    }
    await page.focus('[data-walk-target]');
    await page.keyboard.press(keyFor(control));
    await settle(page, commands);
    const place = await readUntil(() => page.evaluate(focusPlace), (p) => p.ok, { timeout: 400, every: 50 });
    pressed += 1;
    if (!place.ok) lost.push(`${name}: ${keyFor(control)} on "${control.text || control.action}" [${control.action}] → ${place.where}, focus on ${place.focus}`);
  }
  return { lost, skipped, pressed };
}

/** A local date some days before today, as the journal writes dates. @param {number} days */
export function daysAgo(days) {
  const d = new Date();
  d.setDate(d.getDate() - days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/**
 * A server with one account and a few trades of this week, and the page open on it, its commands watched.
 * @returns {Promise<any>}
 */
export async function startWalk() {
  const server = await startServer();
  const account = await createAccount(server, 'Funded 50K');
  const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
  const rows = [
    await add({ date: daysAgo(1), time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout', notes: 'clean retest' }),
    await add({ date: daysAgo(1), time: '10:15', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012, setup: 'Fade' }),
    await add({ date: daysAgo(2), time: '14:10', symbol: 'CL', entry: 80, exit: 79.5 }),
  ];
  const browser = await launchBrowser();
  const { page, errors } = await openAppPage(browser.context, server);
  const commands = watchCommands(page);
  return {
    server, browser, page, errors, commands, account, rows,
    async close() {
      await browser.close();
      await server.stop();
    },
  };
}

/** Opens a page of the main navigation, as its tab does. @param {string} tab */
export function showPage(tab) {
  return async (/** @type {any} */ page) => {
    await closeEverything(page);
    await page.evaluate((t) => /** @type {HTMLElement} */ (document.querySelector(`.qm-sidebar [data-tab="${t}"]`)).click(), tab);
    await page.waitForFunction((t) => document.documentElement.dataset.tab === t && document.querySelector('main'), tab);
  };
}

/**
 * Opens a dialog through its entry point, over the Dashboard.
 * @param {string} name @param {unknown[]} args @param {string} [ready]  what shows once it is drawn
 */
export function showEntry(name, args = [], ready = 'dialog[open]') {
  return showBy(async (page) => page.evaluate(async ([n, a]) => {
    const { openEntry } = await import('/core/registry.js');
    await openEntry(n, ...a);
  }, [name, args]), ready);
}

/**
 * Opens a dialog as a control of the page does: by running that control's action on it.
 * @param {string} selector  the control, on the Dashboard
 * @param {string} [ready]
 */
export function showFrom(selector, ready = 'dialog[open]') {
  return showBy(async (page) => {
    await page.evaluate((s) => /** @type {HTMLElement} */ (document.querySelector(s)).click(), selector);
  }, ready);
}

/** @param {(page: any) => Promise<unknown>} opening @param {string} ready */
function showBy(opening, ready) {
  return async (/** @type {any} */ page) => {
    await closeEverything(page);
    await opening(page);
    await page.waitForSelector(ready);
  };
}

/** Focuses a control and presses a key on it, then waits until the page has settled. @param {{ page: any, commands: any }} ctx */
export async function pressOn(ctx, selector, key = 'Enter') {
  await ctx.page.waitForSelector(selector);
  await ctx.page.focus(selector);
  await ctx.page.keyboard.press(key);
  await settle(ctx.page, ctx.commands);
}

/** Waits until the focus stands on a visible control that matches, and says where it stands when not. @param {{ page: any }} ctx */
export async function assertFocusOn(ctx, selector) {
  const read = () => ctx.page.evaluate((s) => {
    const el = document.activeElement;
    const where = !el || el === document.body ? 'the page body' : `<${el.localName} class="${el.className}"> ${(el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 40)}`;
    return { on: Boolean(el && el !== document.body && el.matches(s) && el.checkVisibility()), where };
  }, selector);
  const place = await readUntil(read, (p) => p.on, { timeout: 3000 });
  assert.ok(place.on, `the focus should be on ${selector}, not on ${place.where}`);
}
