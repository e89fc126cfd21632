// The keyboard walker: on a screen (a page, or a dialog over it) it presses each visible control from the
// keyboard, one at a time from the screen as it opens, and reads where the focus stands once the page
// has settled. The focus must stand on a visible control or heading inside the topmost open dialog, or
// on the page when no dialog is open, and never on the body. Where the focus left the pressed control,
// it presses Enter once more, as a trader going on would: that Enter must do nothing the trader did not
// ask for (close or open a dialog, change the page, send a command that writes). At depth 2 it walks, the
// same way, each new state a press reached (a dialog it opened, a later step, a row removed, an undo
// offered): every control the press brought there is pressed once (rows of one kind at the first and
// the last row), from the state as the first press left the journal as seeded.
import { appendFileSync, cpSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';

import { createAccount, invoke } from './commands.mjs';
import { reachModules } from './modules.mjs';
import { launchBrowser, readUntil, recordPage, startServer } from './support.mjs';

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

/** The reasons not to press a control that no longer hold where every writing command is refused. */
const REFUSED_SAFELY = ['saves a file', 'destroys data'];

/** The reasons not to press a control that no longer hold on a journal the walk may destroy and rebuild. */
const DESTROYED_SAFELY = ['destroys data'];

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
    // Figures in a control's text change as the walk changes the journal: the key leaves them out.
    const name = `${el.localName}|${action}|${type}|${text.replace(/[+\-−]?[$€£]?\d[\d.,:]*%?/g, '#')}`;
    const n = seen.get(name) || 0;
    seen.set(name, n + 1);
    const key = `${name}#${n}`;
    if (mark === key) {
      el.setAttribute('data-walk-target', '');
      return true;
    }
    out.push({ key, text, action, type, tag: el.localName, href: el.getAttribute('href') || '', cls: [...el.classList].filter((c) => !c.startsWith('is-')).join('.') });
  }
  return mark === null ? out : false;
}

/**
 * Runs in the page: what tells the screen's state apart from another, leaving out texts and figures that
 * change as the walk goes: the open dialogs, the page, the headings shown in the topmost dialog (or the
 * walked part of the page) and how many visible controls of each kind it holds.
 * @param {string | null} within
 */
function stateSignature(within) {
  const sign = (/** @type {Element} */ d) => d.id || String(d.className).split(/\s+/)[0] || d.localName;
  const dialogs = [...document.querySelectorAll('dialog[open]')].filter((d) => d.id !== 'unlock-dialog');
  const scopes = dialogs.length ? [dialogs[dialogs.length - 1]] : [...document.querySelectorAll(within || 'main')];
  const shown = (/** @type {Element} */ el) => el instanceof HTMLElement && el.checkVisibility({ visibilityProperty: true, opacityProperty: true })
    && !el.closest('[inert]');
  const plain = (/** @type {string | null} */ t) => (t || '').replace(/\s+/g, ' ').replace(/[+\-−]?[$€£]?\d[\d.,:]*%?/g, '#').trim().slice(0, 60);
  const headings = scopes.flatMap((s) => [...s.querySelectorAll('h1, h2, h3, h4, legend, [role="heading"]')]).filter(shown).map((h) => plain(h.textContent));
  const counts = new Map();
  const CONTROLS = 'button, a[href], input:not([type="hidden"]), select, textarea, summary, [tabindex]:not([tabindex="-1"])';
  for (const el of scopes.flatMap((s) => [...s.querySelectorAll(CONTROLS)])) {
    if (!shown(el) || el.matches(':disabled')) continue;
    // A list that names its kind (point values, commissions) tells its rows from another list's.
    const list = el.closest('[data-kind]')?.getAttribute('data-kind') || '';
    const kind = `${list}|${el.localName}|${el.getAttribute('data-action') || el.getAttribute('data-on-change') || el.getAttribute('data-on-input') || ''}|${el instanceof HTMLInputElement ? el.type : ''}`;
    counts.set(kind, (counts.get(kind) || 0) + 1);
  }
  return JSON.stringify({
    dialogs: dialogs.map(sign), page: document.documentElement.dataset.tab || '', headings,
    controls: [...counts].sort(([a], [b]) => a.localeCompare(b)),
  });
}

/** Runs in the page: where the focus stands, and whether that is a place a keyboard user can go on from. */
export function focusPlace() {
  const active = document.activeElement;
  const dialogs = [...document.querySelectorAll('dialog[open]')];
  // The top of the top layer is the modal shown last, whose backdrop covers the window; a dialog kept in
  // the page and shown again stands earlier in the document than one made since.
  const top = document.elementFromPoint(0, 0)?.closest('dialog[open]') || dialogs[dialogs.length - 1] || null;
  const describe = (el) => (el ? `<${el.localName}${el.id ? '#' + el.id : ''}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''}> ${(el.getAttribute('aria-label') || el.textContent || '').replace(/\s+/g, ' ').trim().slice(0, 40)}` : 'nothing');
  const where = top ? `dialog.${top.className.split(/\s+/)[0]}` : 'page';
  if (!active || active === document.body || active === document.documentElement) return { ok: false, where, focus: 'body' };
  const shown = active instanceof HTMLElement && active.checkVisibility({ visibilityProperty: true }) && !active.closest('[inert]');
  const inside = top ? top.contains(active) : !active.closest('dialog');
  return { ok: Boolean(shown && inside), where, focus: describe(active) };
}

/**
 * Counts the page's commands in flight, so a wait can last until every answer has come and been drawn;
 * `changed` tells whether a writing command has been carried out since it was last set false.
 */
export function watchCommands(page) {
  const open = new Set();
  const watch = { changed: false, get pending() { return open.size; } };
  page.on('request', (r) => { if (r.url().includes('/ipc/')) open.add(r); });
  const done = (r) => open.delete(r);
  page.on('requestfinished', done);
  page.on('requestfailed', done);
  page.on('response', (r) => {
    const name = commandOf(r.request());
    if (name && writes(name) && r.ok()) watch.changed = true;
  });
  return watch;
}

/**
 * A fresh page of a browser context on the server's page, its errors collected and its commands watched,
 * once it has settled. `setup(page)` runs before it loads; `reach` makes the page's modules reachable.
 * @param {any} context @param {any} server @param {((page: any) => Promise<unknown>) | undefined} setup
 */
export async function freshPage(context, server, setup, { reach = true } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (setup) await setup(page);
  const commands = watchCommands(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  if (reach) await reachModules(page);
  await settle(page, commands);
  return { page, errors, commands };
}

/** Waits until no command is in flight and the page has drawn twice since. */
export async function settle(page, commands) {
  await readUntil(() => commands.pending, (n) => n === 0, { timeout: 10000, every: 10 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));
  await readUntil(() => commands.pending, (n) => n === 0, { timeout: 10000, every: 10 });
}

/**
 * Where the focus stands once the page is quiet: a focus handed on after an animation frame or a late
 * reply on a busy machine is waited for, and a page still drawing is let finish before the last reading.
 */
async function focusSettled(page, commands) {
  const place = await readUntil(() => page.evaluate(focusPlace), (p) => p.ok, { timeout: 1000, every: 50 });
  if (place.ok) return place;
  await settle(page, commands);
  return readUntil(() => page.evaluate(focusPlace), (p) => p.ok, { timeout: 500, every: 50 });
}

/**
 * Waits until the page stands still: no animation runs but endless ones (an entrance lets its cards and
 * rows rise from transparent, and the walker finds only what shows).
 */
async function still(page) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'
    || a.effect?.getTiming().iterations === Infinity), null, { timeout: 3000, polling: 50 }).catch(() => {});
}

/**
 * Marks the control of a key and focuses it. A screen that draws itself again after a late reply can
 * replace the marked control before the focus reaches it: it is then found and marked again.
 * @param {any} page @param {string} key @param {string | null} within
 */
async function focusTarget(page, key, within) {
  for (let tries = 0; tries < 3; tries += 1) {
    if (!(await page.evaluate(screenControls, [key, within]))) return false;
    const focused = await page.evaluate(() => {
      const target = document.querySelector('[data-walk-target]');
      if (!(target instanceof HTMLElement)) return false;
      target.focus();
      return document.activeElement === target;
    });
    if (focused) return true;
    await still(page);
  }
  return false;
}

/** The key that presses a control of this kind from the keyboard. */
function keyFor(control) {
  if (control.tag === 'select') return 'ArrowDown';
  if (control.type === 'checkbox' || control.type === 'radio') return 'Space';
  if (control.type === 'range') return 'ArrowRight';
  return 'Enter';
}

/**
 * Puts back the modes the page keeps on this computer (filters, views, panels) as they were, and loads
 * the page again with them.
 * @param {any} page @param {string} stored  the entries of its local storage, as JSON
 */
async function resetModes(page, stored) {
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of JSON.parse(entries)) localStorage.setItem(k, v);
  }, stored);
  await page.reload();
  await page.waitForSelector('.qm-sidebar');
}

/** Sends at once what the page holds back for a while (a deletion in its undo window). @param {any} page */
function owedSent(page) {
  return page.evaluate(async () => (await import('/core/transport.js')).sendWhatPageOwes());
}

/** Closes every dialog and popover the last press left open, topmost first. */
export function closeEverything(page) {
  return page.evaluate(() => {
    for (const dialog of [...document.querySelectorAll('dialog[open]')].reverse()) /** @type {HTMLDialogElement} */ (dialog).close();
    for (const popover of document.querySelectorAll(':popover-open')) /** @type {HTMLElement} */ (popover).hidePopover();
    document.getElementById('trade-menu')?.remove();
  });
}

// Commands that only read: a second Enter may send these. Every other command writes (saves, adds,
// deletes, stages, sends), and a second Enter that sends one did something the trader did not ask for.
const READING = new Set([
  'app_version', 'check_update', 'dashboard', 'get_user_settings', 'import_fields', 'import_preview', 'journal_cards',
  'journal_preview', 'journal_session', 'list_recaps', 'list_trade_screenshots', 'trade_risk', 'trade_summary',
]);

// The frame's own bookkeeping, sent by itself after any change of the journal (the experience points, the
// unlocks celebrated): not judged as a press's write.
const BOOKKEEPING = new Set(['sync_xp', 'mark_achievements_seen']);

/** Whether a command writes. @param {string} name */
export function writes(name) {
  return !name.startsWith('read_') && !READING.has(name) && !BOOKKEEPING.has(name);
}

/** The command a request to the page's bridge sends, or null. @param {any} request */
function commandOf(request) {
  const m = /\/ipc\/([A-Za-z_]+)$/.exec(new URL(request.url()).pathname);
  return m ? m[1] : null;
}

/** The text a refused command answers with, in the walk that refuses every write. */
export const REFUSAL_TEXT = 'The journal could not be changed just now.';

/**
 * Answers every writing command of the page with a refusal (status 400 and its text); answers the
 * names of the commands refused so far.
 * @param {any} page @returns {Promise<string[]>}
 */
export async function refuseWrites(page) {
  const refused = [];
  await page.route('**/ipc/*', (route) => {
    const name = commandOf(route.request());
    if (!name || !writes(name)) return route.fallback();
    refused.push(name);
    return route.fulfill({ status: 400, contentType: 'text/plain', body: REFUSAL_TEXT });
  });
  return refused;
}

// Where a second Enter may do something, with why the trader expects it there. Each entry is
// [screen (a pattern of the walked screen's name), what the second Enter met, why].
export const SECOND_ENTER_EXPECTED = [
  [/./, (m) => m.inOpenedMessage && m.effects.every((e) => e.startsWith('closes ')),
    'a message the press brought up has the focus on its answer: Enter answers it'],
  [/./, (m) => m.effects.length > 0 && m.effects.every((e) => e.startsWith('opens ') && m.closedByPress.includes(e.slice(6))),
    'the press closed a dialog and gave the focus back to its opener: Enter on the opener opens it again'],
  [/./, (m) => m.pressed.action === 'tm-update' && m.met.action === 'tm-update',
    'Archive turns into Restore in its place, and Restore into Archive: Enter there undoes the first press'],
  [/./, (m) => Boolean(m.reachedBy) && m.met.action === m.reachedBy.action && m.met.text === m.reachedBy.text
    && (/cancel|close|done/.test(m.pressed.action) || /^(Cancel|OK|Close|×)$/.test(m.pressed.text)),
    'one press deeper, a Cancel, a Done or a message\'s OK closed what the press before it opened (a dialog, Customize) and gave the focus back to that press\'s control: Enter there does that press again'],
  [/./, (m) => m.pressed.action === 'trades-detail-edit' && m.met.type === 'text' && m.effects.every((e) => e.startsWith('changes the screen')),
    'Edit trade opens its form on its first field, to type in: Enter there with nothing typed closes the form ("No changes.") and writes nothing'],
  [/^Accounts/, (m) => m.pressed.action === 'account-new-cancel' && m.met.action === 'account-new',
    'Cancel closes the new account\'s form and gives the focus back to "Add account", its opener: Enter there opens it again'],
];

/**
 * Runs in the page: what a second Enter would meet and what the screen holds now. `pressed` is the
 * identity of the control pressed first; answers whether the focus is still on it (or its copy drawn
 * again), a description of the focused control, and the screen's state (the open dialogs, popovers and
 * the page shown).
 * @param {string | null} pressed
 */
function screenState(pressed) {
  const identity = (/** @type {Element} */ el) => {
    // A control that names its identity (a focus key, unique in its place) is the same control when drawn
    // again with other data (a month's arrow that now leads to another month).
    const key = el.getAttribute('data-focus-key');
    if (key) return `${el.localName}|key=${key}|row=${el.closest('[data-focus-row]')?.getAttribute('data-focus-row') || ''}`;
    const data = [...el.attributes].filter((a) => a.name.startsWith('data-') && a.name !== 'data-walk-target' && !/^data-(state|busy|on|active|open|pending)/.test(a.name))
      .map((a) => `${a.name}=${a.value}`).sort().join(' ');
    return `${el.localName}#${el.id}|${el.getAttribute('name') || ''}|${data || (el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 40)}`;
  };
  const active = document.activeElement;
  const sign = (/** @type {Element} */ d) => d.id || String(d.className).split(/\s+/)[0] || d.localName;
  // A celebration comes by itself once the screen is free after an unlock that earlier presses earned:
  // not a press's doing.
  const dialogs = [...document.querySelectorAll('dialog[open]')].filter((d) => d.id !== 'unlock-dialog').map(sign);
  const popovers = [...document.querySelectorAll(':popover-open, #trade-menu')].map(sign);
  const focused = active instanceof HTMLElement && active !== document.body ? {
    text: (active.getAttribute('aria-label') || active.textContent || active.getAttribute('placeholder') || '').replace(/\s+/g, ' ').trim().slice(0, 60),
    action: active.getAttribute('data-action') || active.getAttribute('data-on-change') || active.getAttribute('data-on-input') || '',
    type: active instanceof HTMLInputElement ? active.type : active.localName,
    tag: active.localName,
    href: active.getAttribute('href') || '',
    // A message, or a confirmation whose focus stands on its Cancel: Enter there answers it and does no more.
    message: Boolean(active.closest('.app-message-dialog') || (active.matches('[data-cancel]') && active.closest('dialog'))),
    celebration: Boolean(active.closest('#unlock-dialog')),
    dialog: active.closest('dialog') ? sign(/** @type {Element} */ (active.closest('dialog'))) : null,
  } : null;
  const target = document.querySelector('[data-walk-target]');
  const onPressed = Boolean(active && active !== document.body && (active === target || (pressed && identity(active) === pressed)));
  return {
    onPressed, focused, dialogs, popovers,
    page: `${document.documentElement.dataset.tab || ''}${location.hash}`,
    pressedIdentity: target ? identity(target) : null,
  };
}

/** What changed between two readings of the screen, in words. */
function effectsBetween(before, after) {
  const effects = [];
  const gone = (a, b) => a.filter((x, i) => a.indexOf(x) === i && a.filter((y) => y === x).length > b.filter((y) => y === x).length);
  for (const d of gone(before.dialogs, after.dialogs)) effects.push(`closes ${d}`);
  for (const d of gone(after.dialogs, before.dialogs)) effects.push(`opens ${d}`);
  for (const p of gone(before.popovers, after.popovers)) effects.push(`closes ${p}`);
  for (const p of gone(after.popovers, before.popovers)) effects.push(`opens ${p}`);
  if (before.page !== after.page) effects.push(`changes the page from "${before.page}" to "${after.page}"`);
  return effects;
}

/**
 * Presses Enter where the focus stands and answers what it did that the trader would see, in words: a
 * dialog or popover opened or closed, the page changed, a command that writes sent; with `scope` (the
 * walked part of the page), also what changed inside the screen (a row removed or added, a later step).
 * @param {any} page @param {any} commands  from watchCommands @param {string | null} [scope]
 * @returns {Promise<string[]>}
 */
export async function enterEffects(page, commands, scope = null) {
  // A step still coming in (a builder's Back) shows only once its entrance ends: the screen is read
  // when it stands still, so the Enter is not blamed for what the entrance brought.
  if (scope) await still(page);
  const before = await page.evaluate(screenState, null);
  const shownBefore = scope ? await page.evaluate(stateSignature, scope) : null;
  const sent = [];
  const listen = (r) => { const c = commandOf(r); if (c && writes(c)) sent.push(c); };
  page.on('request', listen);
  await page.keyboard.press('Enter');
  await settle(page, commands);
  page.off('request', listen);
  const after = await page.evaluate(screenState, null);
  const effects = effectsBetween(before, after);
  for (const c of [...new Set(sent)]) effects.push(`sends ${c}`);
  if (shownBefore && !effects.length) {
    await still(page);
    const changed = screenChange(shownBefore, await page.evaluate(stateSignature, /** @type {string} */ (scope)));
    if (changed) effects.push(changed);
  }
  return effects;
}

/**
 * Presses every control of a screen. `open(page)` brings the screen up as it first shows (it closes what
 * the last press left open first; it answers false where it could not). After each press the focus must
 * stand on a visible control or heading inside the topmost open dialog, or on the page when none is open.
 * Where it is not on the pressed control, Enter is pressed once more: that Enter must not close or open a
 * dialog, change the page or send a command that writes, unless the screen's table says why the trader
 * expects it. With `depth` 2, each new state a press reached (see `deeperState`) is walked the same way
 * once the screen is done, reached by opening the screen and replaying that press; `seen` holds the
 * signatures of the states walked already, so a state reached from two presses or screens is walked once.
 * With `restore`, the journal may be destroyed: controls that destroy data are pressed too, and where a
 * control is gone once the screen is opened again, the journal is rebuilt as it was seeded. Answers the
 * findings, the controls skipped and the count of presses.
 * @param {any} page @param {any} commands  from watchCommands
 * @param {string} name  the screen, for the findings
 * @param {(page: any) => Promise<unknown>} open
 * @param {string | null} [within]  the part of the page walked when no dialog is open (else its main part)
 * @param {{ refused?: boolean, depth?: number, seen?: Set<string>, restore?: (() => Promise<void>) | null,
 *   only?: ((control: any) => boolean) | null, part?: [number, number] }} [options]  `only` picks the controls pressed;
 *   `part` [k, n] walks the k-th of every n states one press deeper, and judges the screen's own presses only for k = 0
 */
export async function walkScreen(page, commands, name, open, within = null, { refused = false, depth = 1, seen = new Set(), restore = null, only = null, part = [0, 1], reachedBy = null } = {}) {
  const lost = [];
  const skipped = [];
  let pressed = 0;
  if ((await open(page)) === false) {
    skipped.push(`${name} (the press that reaches it no longer reaches it)`);
    return { lost, skipped, pressed, states: 0 };
  }
  await settle(page, commands);
  await still(page);
  const controls = await page.evaluate(screenControls, [null, within]);
  const base = await page.evaluate(stateSignature, within);
  seen.add(base);
  // The device preferences as the screen first showed: a press that changes a mode for good (a view, a
  // panel hidden) is undone with them when a later control is missing.
  const stored = await page.evaluate(() => JSON.stringify(Object.entries(localStorage)));
  /** @type {Array<{ control: any, signature: string }>} */
  const deeper = [];
  let fresh = true;
  /** The keys of the controls the screen showed once the journal was last rebuilt as seeded. @type {Set<string> | null} */
  let rebuiltKeys = null;
  const report = (control, what) => {
    lost.push(`${name}: ${keyFor(control)} on "${control.text || control.action}" [${control.action}] → ${what}`);
  };
  const reopen = async () => {
    const reached = await open(page);
    await settle(page, commands);
    // A dialog closed on the way (a celebration) gives the focus back once its closing has played: the
    // walker focuses its next control after that, not before.
    await still(page);
    return reached !== false;
  };
  const judged = part[0] === 0;
  const picked = reachedBy ? firstAndLastOfKind(controls.filter((c) => !only || only(c))) : null;
  for (const control of controls) {
    if (only && !only(control)) continue;
    if (picked && !picked.has(control.key)) continue;
    const why = notPressed(control);
    // Where every write is refused, a control that saves a file or destroys data is pressed too: its
    // command is refused, and that refusal's road is walked. On a journal the walk may rebuild, a control
    // that destroys data is pressed too.
    if (why && !(refused && REFUSED_SAFELY.includes(why)) && !(restore && DESTROYED_SAFELY.includes(why))) {
      skipped.push(`${name}: ${control.text || control.action} (${why})`);
      continue;
    }
    if (!fresh) {
      // A deletion the last press left in its undo window is sent now, not when its timer ends during a
      // later press, whose judgement would take its refusal's toast for that press's doing.
      await owedSent(page);
      await settle(page, commands);
      if (!(await reopen()) && restore) {
        await restore();
        await reopen();
      }
    }
    fresh = false;
    if (!(await page.evaluate(screenControls, [control.key, within]))) await still(page);
    if (!(await page.evaluate(screenControls, [control.key, within])) && restore) {
      // A control that the screen did not show on the journal as last rebuilt came from an earlier press
      // (a goal it added, a row it wrote): rebuilding again cannot bring it back.
      const sameModes = await page.evaluate((entries) => JSON.stringify(Object.entries(localStorage)) === entries, stored);
      if (rebuiltKeys && sameModes && !rebuiltKeys.has(control.key)) {
        skipped.push(`${name}: ${control.text || control.action} (brought by an earlier press, gone from the journal as seeded)`);
        continue;
      }
      // An earlier press destroyed what the control stands for: the journal is rebuilt as it was seeded.
      await restore();
      await reopen();
      await still(page);
      if (sameModes) rebuiltKeys = new Set((await page.evaluate(screenControls, [null, within])).map((c) => c.key));
    }
    if (!(await page.evaluate(screenControls, [control.key, within]))) {
      // An earlier press changed what the screen shows for good (a mode, a hidden panel): start it afresh.
      await resetModes(page, stored);
      await reopen();
      await still(page);
      if (!(await page.evaluate(screenControls, [control.key, within]))) {
        skipped.push(`${name}: ${control.text || control.action} (gone once the screen was opened again)`);
        continue;
      }
    }
    if (!(await focusTarget(page, control.key, within))) {
      skipped.push(`${name}: ${control.text || control.action} (drawn anew and gone each time it was found)`);
      continue;
    }
    const start = await page.evaluate(screenState, null);
    const shownBefore = depth > 1 ? await page.evaluate(stateSignature, `${within || 'main'}, ${ACTION_TOASTS}`) : '';
    await page.keyboard.press(keyFor(control));
    await settle(page, commands);
    // What a press starts after an animation (an early unlock opens its recap once the padlock opened)
    // is the press's doing: the focus is read once it has come.
    await still(page);
    await settle(page, commands);
    const place = await focusSettled(page, commands);
    pressed += 1;
    // QUILLMARK_WALK_LOG names a file the walk writes each press to as it goes: where a long walk spends its time.
    if (process.env.QUILLMARK_WALK_LOG) appendFileSync(process.env.QUILLMARK_WALK_LOG, `${new Date().toISOString().slice(11, 19)} ${name}: ${control.text || control.action}\n`);
    if (depth > 1) {
      await still(page);
      const signature = await deeperState(page, start, within);
      // A press of one kind that changed the screen's controls the same way as one before it (a second
      // suggestion added, a second row removed, another trade's detail opened) reached a state of the
      // same kind, whatever its headings name: it is walked once.
      const kind = signature && control.action ? `${control.action} → ${signature.replace(/"headings".*/, '')} ${screenChange(shownBefore, signature, false)}` : null;
      if (signature && !seen.has(signature) && !(kind && seen.has(kind))) {
        seen.add(signature);
        if (kind) seen.add(kind);
        deeper.push({ control, signature });
      }
    }
    if (!judged) continue;
    if (!place.ok) {
      report(control, `${place.where}, focus on ${place.focus}`);
      continue;
    }
    const first = await page.evaluate(screenState, start.pressedIdentity);
    if (first.onPressed || !first.focused || first.focused.celebration) continue;
    const met = first.focused;
    const where = `the second Enter on "${met.text || met.action || met.tag}"${met.dialog ? ` in dialog.${met.dialog}` : ''}`;
    const unsafe = notPressed(met);
    if (unsafe && !(restore && DESTROYED_SAFELY.includes(unsafe))) {
      report(control, `${where} ${unsafe}`);
      continue;
    }
    // One press deeper, the walk also reads what the second Enter changed inside the screen: a row
    // removed or added, a later step, an undo taken.
    const effects = await enterEffects(page, commands, depth > 1 || restore ? `${within || 'main'}, ${ACTION_TOASTS}` : null);
    const seenThere = {
      effects, pressed: control, met, reachedBy,
      inOpenedMessage: met.message && !start.dialogs.includes(met.dialog),
      closedByPress: start.dialogs.filter((d) => !first.dialogs.includes(d)),
    };
    if (effects.length && !SECOND_ENTER_EXPECTED.some(([screen, test]) => screen.test(name) && test(seenThere))) {
      report(control, `${where} ${effects.join(', ')}`);
      continue;
    }
    const after = await focusSettled(page, commands);
    if (!after.ok) report(control, `${where}: ${after.where}, focus on ${after.focus}`);
  }
  await owedSent(page);
  await settle(page, commands);
  let states = 0;
  const keys = new Set(controls.map((c) => c.key));
  for (const [index, { control }] of deeper.entries()) {
    if (index % part[1] !== part[0]) continue;
    // The state is reached as the trader reached it: the screen opened, then the same press.
    const replay = async (/** @type {any} */ p) => {
      // Each control of the state is pressed from the state as the press left the journal as seeded:
      // what an earlier press wrote is taken back first.
      if (restore && commands.changed) await restore();
      const reach = async () => {
        const reached = await open(p);
        await settle(p, commands);
        await still(p);
        return reached !== false && (await p.evaluate(screenControls, [control.key, within]));
      };
      let reached = await reach();
      // A press before changed a mode the page keeps (a filter, a view): the page is opened again with
      // the modes the screen first showed, before the journal is rebuilt.
      if (!reached && (await p.evaluate((entries) => JSON.stringify(Object.entries(localStorage)) !== entries, stored))) {
        await resetModes(p, stored);
        reached = await reach();
      }
      if (!reached && restore) {
        await restore();
        reached = await reach();
      }
      if (!reached || !(await focusTarget(p, control.key, within))) return false;
      await p.keyboard.press(keyFor(control));
      await settle(p, commands);
      await still(p);
      return true;
    };
    const found = await walkScreen(page, commands, `${name} › ${keyFor(control)} on "${control.text || control.action}"`, replay,
      `${within || 'main'}, ${ACTION_TOASTS}`, {
        refused, depth: depth - 1, seen, restore, reachedBy: control,
        // In the state reached, the controls the press brought (a dialog's, a later step's, an undo) and
        // those of its own kind (the rows left of a list it removed from): the others were pressed on the
        // screen itself.
        only: (c) => !keys.has(c.key) || (Boolean(control.action) && c.action === control.action),
      });
    lost.push(...found.lost);
    skipped.push(...found.skipped);
    pressed += found.pressed;
    states += 1 + found.states;
    if (process.env.QUILLMARK_WALK_LOG) appendFileSync(process.env.QUILLMARK_WALK_LOG, `walked ${name} › ${control.text || control.action}: ${found.pressed} presses, ${found.lost.length} findings\n${found.lost.join('\n')}\n`);
  }
  return { lost, skipped, pressed, states };
}

/**
 * One press deeper, the rows of a kind (controls of one action, or of one class where they have no
 * action: a calendar's days, a list's Remove, the widgets' handles) are pressed at its first and its
 * last row: the rows between behave as these do. Answers the keys kept.
 * @param {any[]} controls
 */
function firstAndLastOfKind(controls) {
  const kinds = new Map();
  for (const c of controls) {
    const kind = c.action ? `${c.tag}|${c.action}|${c.type}` : c.cls ? `${c.tag}|${c.type}|.${c.cls}` : c.key;
    kinds.set(kind, [...(kinds.get(kind) || []), c.key]);
  }
  return new Set([...kinds.values()].flatMap((keys) => [keys[0], keys[keys.length - 1]]));
}

/**
 * What changed between two signatures of the same screen, in words, or '' where nothing did; without
 * `headings`, only what changed in its controls.
 * @param {string} before @param {string} after @param {boolean} [headings]
 */
function screenChange(before, after, headings = true) {
  if (before === after) return '';
  const a = JSON.parse(before);
  const b = JSON.parse(after);
  const words = [];
  const gone = (x, y) => x.filter((h) => !y.includes(h));
  if (headings) {
    for (const h of gone(b.headings, a.headings)) words.push(`shows "${h}"`);
    for (const h of gone(a.headings, b.headings)) words.push(`hides "${h}"`);
  }
  const counts = (x) => new Map(x.controls);
  const was = counts(a);
  const now = counts(b);
  for (const kind of new Set([...was.keys(), ...now.keys()])) {
    const n = (now.get(kind) || 0) - (was.get(kind) || 0);
    if (n) words.push(`${n > 0 ? 'adds' : 'takes away'} ${Math.abs(n)} ${kind.replace(/^\|/, '').replace(/\|+$/, '')}`);
  }
  return words.length ? `changes the screen (${words.join(', ')})` : '';
}

/** The toasts that offer an action (an undo): part of the state a press on a page reached. */
const ACTION_TOASTS = '.trades-toast:popover-open';

/**
 * The signature of the state a press reached, where it is one to walk one press deeper: a state that
 * differs from the screen as it opened (a dialog opened or closed over it, a later step, a row set
 * changed, an undo offered). Not one where the press left for another page or closed every dialog of a
 * walked dialog: those are screens of their own. Answers the signature, or null.
 * @param {any} page @param {any} start  the screen's state before the press @param {string | null} within
 */
async function deeperState(page, start, within) {
  const now = await page.evaluate(screenState, null);
  if (now.page !== start.page && now.dialogs.length === 0) return null;
  if (start.dialogs.length > 0 && now.dialogs.length === 0) return null;
  return page.evaluate(stateSignature, `${within || 'main'}, ${ACTION_TOASTS}`);
}

/** A local date some days before today, as the journal writes dates. @param {number} days */
export function daysAgo(days) {
  const d = new Date();
  d.setDate(d.getDate() - days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// The window sizes the walker walks at: the narrow sidebar, and a wide desktop.
export const SIZES = {
  narrow: { width: 1400, height: 900 },
  wide: { width: 1920, height: 1080 },
};

// A one-pixel picture, for the screenshots of a trade.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

/**
 * Adds to the journal a list of two rows or more wherever the page shows one, so each list's removals can
 * be walked: two point values and two commissions and two trading windows on the dollar account, two
 * screenshots on its first trade, two goals, two mistakes, two strategies, and the daily recaps of
 * yesterday and today.
 * @param {any} server @param {string} account @param {number} trade
 */
async function addRows(server, account, trade) {
  await invoke(server, 'save_account_costs', { accountId: account, costs: { commissionPerContract: null, commissionPerRoot: { ES: 2.1, NQ: 2.5 }, pointValues: { FDAX: 25, FDXM: 5 } } });
  await invoke(server, 'save_account_rule', { accountId: account, kind: 'tradingHours', applyAllHistory: false,
    rule: { kind: 'tradingHours', limit: 1, unit: 'amount', severity: 'hard', mode: '', buffer: 0, windows: [{ start: '09:30', end: '11:30' }, { start: '13:30', end: '15:00' }] } });
  for (const caption of ['Entry', 'Exit']) await invoke(server, 'add_trade_screenshot', { rowIndex: trade, image: PNG, thumb: PNG, width: 1, height: 1, caption });
  for (const label of ['Pre-market plan', 'Stop after two losses']) await invoke(server, 'save_personal_goal', { id: null, period: 'daily', label, enabled: true, weight: 2, suggestion: null });
  for (const label of ['Late to the open', 'Sized up after a loss']) await invoke(server, 'create_journal_tag', { kind: 'mistake', label });
  await invoke(server, 'save_strategy', { name: 'Breakout', description: '', confluences: ['Trend', 'Volume'], color: '#30d158', originalName: null });
  await invoke(server, 'save_strategy', { name: 'Fade', description: '', confluences: ['Range high'], color: '#0a84ff', originalName: null });
  for (const day of [daysAgo(1), daysAgo(0)]) await invoke(server, 'save_recap', { recap: { period: 'daily', periodKey: day, rating: 4, wentWell: 'Patient entries', improve: '', focus: '', notes: '' } });
}

/**
 * A server with a journal in three currencies (a dollar, a euro and a pound account, each with trades of
 * this week), and the page open on it at a window size, its commands watched; with `refused`, the page's
 * writing commands are all refused. `rows` are the dollar account's trades. With `lists` the journal
 * holds two rows or more in each list (see addRows); with `destroy`, the walk may destroy the journal:
 * `restore()` rebuilds it as it was seeded, and opens the page on it afresh.
 * @param {{ size?: keyof typeof SIZES, refused?: boolean, lists?: boolean, destroy?: boolean }} [options]
 * @returns {Promise<any>}
 */
export async function startWalk({ size = 'narrow', refused = false, lists = false, destroy = false } = {}) {
  let server = await startServer({ keep: destroy });
  const account = await createAccount(server, 'Funded 50K');
  const euros = await createAccount(server, 'Euro desk');
  const pounds = await createAccount(server, 'Pound desk');
  await invoke(server, 'save_account_currency', { accountId: euros, currency: 'EUR' });
  await invoke(server, 'save_account_currency', { accountId: pounds, currency: 'GBP' });
  const add = async (t) => (await invoke(server, 'add_manual_trade', { trade: { qty: 1, side: 'Long', account, ...t } })).rowIndex;
  const rows = [
    await add({ date: daysAgo(1), time: '09:30', symbol: 'ES', entry: 5000, exit: 5004, setup: 'Breakout', notes: 'clean retest' }),
    await add({ date: daysAgo(1), time: '10:15', symbol: 'NQ', side: 'Short', entry: 17000, exit: 17012, setup: 'Fade' }),
    await add({ date: daysAgo(2), time: '14:10', symbol: 'CL', entry: 80, exit: 79.5 }),
  ];
  await add({ account: euros, date: daysAgo(1), time: '11:00', symbol: 'FDAX', entry: 18000, exit: 18025.5, setup: 'Breakout' });
  await add({ account: euros, date: daysAgo(3), time: '09:05', symbol: 'FESX', side: 'Short', entry: 4900, exit: 4911 });
  await add({ account: pounds, date: daysAgo(2), time: '08:30', symbol: 'FTSE', entry: 8100, exit: 8093.5, setup: 'Fade' });
  await add({ account: pounds, date: daysAgo(1), time: '13:45', symbol: 'Z', side: 'Short', entry: 8120, exit: 8101 });
  if (lists) {
    try {
      await addRows(server, account, rows[0]);
    } catch (error) {
      await server.stop();
      if (destroy) rmSync(server.root, { recursive: true, force: true });
      throw error;
    }
  }
  // The journal as seeded, kept aside so a walk that destroys it can put it back.
  const seeded = destroy ? mkdtempSync(join(tmpdir(), 'quillmark-walk-seed-')) : null;
  const restart = async () => {
    const { root, port } = server;
    await server.stop();
    for (const part of ['data', 'config']) {
      rmSync(join(root, part), { recursive: true, force: true });
      if (existsSync(join(/** @type {string} */ (seeded), part))) cpSync(join(/** @type {string} */ (seeded), part), join(root, part), { recursive: true });
    }
    server = await startServer({ root, port, keep: true });
  };
  if (seeded) {
    await server.stop();
    for (const part of ['data', 'config']) if (existsSync(join(server.root, part))) cpSync(join(server.root, part), join(seeded, part), { recursive: true });
    server = await startServer({ root: server.root, port: server.port, keep: true });
  }
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  await page.setViewportSize(SIZES[size]);
  const refusals = refused ? await refuseWrites(page) : [];
  const { errors } = recordPage(page);
  await page.goto(server.url);
  await page.waitForSelector('.qm-sidebar');
  const commands = watchCommands(page);
  return {
    get server() { return server; },
    browser, page, errors, commands, account, accounts: [account, euros, pounds], rows, refusals, refused,
    restore: seeded ? async () => {
      const began = Date.now();
      await restart();
      await page.goto(server.url);
      await page.waitForSelector('.qm-sidebar');
      await settle(page, commands);
      commands.changed = false;
      if (process.env.QUILLMARK_WALK_LOG) appendFileSync(process.env.QUILLMARK_WALK_LOG, `  the journal rebuilt as seeded in ${Date.now() - began} ms\n`);
    } : null,
    async close() {
      await browser.close();
      const { root } = server;
      await server.stop();
      if (seeded) for (const folder of [root, seeded]) rmSync(folder, { recursive: true, force: true });
    },
  };
}

/**
 * Walks screens one after another and asserts that no press left the focus where the trader cannot go
 * on, and no second Enter did something else; lists, as diagnostics, each screen's presses and the
 * controls not pressed.
 * @param {any} t  the test @param {any} walk  from startWalk @param {string} label  the window size or mode
 * @param {Array<[string, (page: any) => Promise<unknown>, (string | null)?]>} screens
 * @param {{ depth?: number, part?: [number, number] }} [options]  with depth 2, each new state a press reached is
 *   walked too (with `part` [k, n], the k-th of every n of them)
 */
export async function walkScreens(t, walk, label, screens, { depth = 1, part = [0, 1] } = {}) {
  const lost = [];
  const seen = new Set();
  for (const [name, open, within] of screens) {
    const began = Date.now();
    const refusedBefore = walk.refusals.length;
    const found = await walkScreen(walk.page, walk.commands, `${name} (${label})`, open, within || null,
      { refused: walk.refused, depth, seen, restore: walk.restore || null, part });
    lost.push(...found.lost);
    const states = depth > 1 ? ` and ${found.states} states one press deeper` : '';
    t.diagnostic(`${name}: ${found.pressed} presses${states} in ${Math.round((Date.now() - began) / 1000)} s; not pressed: ${found.skipped.join('; ') || 'none'}`);
    if (walk.refusals.length > refusedBefore) t.diagnostic(`${name}: refused ${[...new Set(walk.refusals.slice(refusedBefore))].join(', ')}`);
  }
  assert.deepEqual(lost, []);
  assert.deepEqual(walk.errors, []);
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
 * Opens a dialog through its entry point, over the Dashboard, from its heading (the place a trader
 * stands who opened it with a key of the page).
 * @param {string} name @param {unknown[]} args @param {string} [ready]  what shows once it is drawn
 */
export function showEntry(name, args = [], ready = 'dialog[open]') {
  return showBy(async (page) => page.evaluate(async ([n, a]) => {
    // The first heading that takes the focus (a widget's title may not), else the page's heading.
    for (const heading of document.querySelectorAll('#app > main h1, #app > main h2, .qm-topbar h1')) {
      if (!(heading instanceof HTMLElement)) continue;
      if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
      heading.focus();
      if (document.activeElement === heading) break;
    }
    const { openEntry } = await import('/core/registry.js');
    await openEntry(n, ...a);
  }, [name, args]), ready);
}

/**
 * Opens a dialog as a control of the page does: focused, then run.
 * @param {string} selector  the control, on the Dashboard
 * @param {string} [ready]
 */
export function showFrom(selector, ready = 'dialog[open]') {
  return showBy(async (page) => {
    await page.evaluate((s) => {
      const control = /** @type {HTMLElement} */ (document.querySelector(s));
      control.focus();
      control.click();
    }, selector);
  }, ready);
}

/**
 * Opens a dialog by a function of a page module, over the Dashboard, from its heading.
 * @param {string} path  the module @param {string} name  its function or object @param {string} [method]
 * @param {unknown[]} [args] @param {string} [ready]
 */
export function showByModule(path, name, method = '', args = [], ready = 'dialog[open]') {
  return showBy(async (page) => page.evaluate(async ([p, n, m, a]) => {
    // The first heading that takes the focus (a widget's title may not), else the page's heading.
    for (const heading of document.querySelectorAll('#app > main h1, #app > main h2, .qm-topbar h1')) {
      if (!(heading instanceof HTMLElement)) continue;
      if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
      heading.focus();
      if (document.activeElement === heading) break;
    }
    const module = await import(p);
    if (m) await module[n][m](...a);
    else await module[n](...a);
  }, [path, name, method, args]), ready);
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
