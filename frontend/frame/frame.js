// The page frame: the sidebar with the main navigation, the top bar, the page body between them, page
// switching, the account switch, the snapshot refresh and the first draw. The frame draws the page on
// show through the registry; a tab whose page is not defined gets the frame around an empty page body.

import { defineActions } from '../core/actions.js';
import { destroyChartsIn } from '../core/charts.js';
import { closeDialog, errorText, showError } from '../core/dialogs.js';
import { focusControl, focusPageHeading } from '../core/focus.js';
import { classes, html, raw } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { addHook, openEntry, pageDefinition, runHooks, runHooksInTurn, runReadsThenWrites } from '../core/registry.js';
import {
  accountDisplayName, applyRowsPart, heldRowsVersion, heldViewRowsVersion, render, rowsIntake, rowsLoadFailed, setRenderer,
  reviewTradesOf, setSummarySnapshot, snapshot, state, yieldToPage,
} from '../core/state.js';
import { showToast } from '../core/toast.js';
import { invoke, invokeLines, linesSent, pageTrace, tracing } from '../core/transport.js';
import { watchScrollCue } from '../shared/scroll-cue.js';
import { closeDrawer } from './drawer.js';

// ---- navigation ----

const NAV_GROUPS = [
  { label: null, tabs: [['overview', 'Dashboard'], ['journal', 'Journal'], ['trades', 'Trades']] },
  { label: 'Analyze', tabs: [['strategies', 'Strategies'], ['mistakes', 'Mistakes']] },
  { label: 'Progress', tabs: [['achievements', 'Achievements'], ['showcase', 'Showcase']] },
];

/** @type {Record<string, string>} */
const ICON_PATHS = {
  overview: 'M3 3h7v7H3z M14 3h7v7h-7z M3 14h7v7H3z M14 14h7v7h-7z',
  journal: 'M5 3h14v18H5z M8 8h8 M8 12h8 M8 16h5',
  strategies: 'M4 18l6-6 4 3 6-11 M15 4h5v5',
  mistakes: 'M12 3l9.5 17h-19z M12 10v4 M12 17h.01',
  trades: 'M4 6h16v12H4z M4 10h16 M9 14h.01 M12 14h6',
  feedback: 'M4 5h16v11H9l-5 4z M8 9h8 M8 12h5',
  achievements: 'M8 4h8v5a4 4 0 0 1-8 0z M8 6H5a3 3 0 0 0 3 4 M16 6h3a3 3 0 0 1-3 4 M12 13v4 M8 20h8 M10 17h4',
  showcase: 'M4 4h16v16H4z M12 8l1.2 2.5 2.8.4-2 2 .5 2.8L12 14.4l-2.5 1.3.5-2.8-2-2 2.8-.4z',
};

/** @param {string} name */
function qmIcon(name) {
  const text = ICON_PATHS[name] || ICON_PATHS.overview;
  const paths = text.split(' M').map((part, i) => html`<path d="${i ? 'M' + part : part}"/>`);
  return html`<svg class="qm-icon" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${paths}</svg>`;
}

const ACCOUNT_ICON = raw('<svg class="qm-icon" viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor"' +
  ' stroke-width="1.6" aria-hidden="true"><rect x="3" y="5" width="18" height="15" rx="3"/>' +
  '<path d="M7 5V3h10v2"/><path d="M3 10h18"/><path d="M15 14h3"/></svg>');

/** The name of a tab in the top bar's breadcrumb. @param {string} tab */
export function pageName(tab) {
  const page = pageDefinition(tab);
  if (page && page.title) return page.title;
  if (tab === 'overview') return 'Dashboard';
  const text = String(tab || '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function unjournalledCount() {
  const full = snapshot.full;
  const count = Number(full && full.journalStatus && full.journalStatus.unjournalled);
  return Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
}

/**
 * A tab of the main navigation; which tab is current is marked in place (markCurrentTab), so a page
 * switch leaves the sidebar's markup as it was.
 * @param {string} key @param {string} label
 */
function navTabHtml(key, label) {
  let badge = html``;
  if (key === 'journal') {
    const n = unjournalledCount();
    if (n > 0) badge = html`<span class="nav-badge" aria-label="${n} ${n === 1 ? 'trade' : 'trades'} to journal">${n}</span>`;
  }
  return html`<button type="button" class="tab" data-action="frame-switch-tab" data-tab="${key}">${qmIcon(key)}<span class="tab-label">${label}</span>${badge}</button>`;
}

function navHtml() {
  return NAV_GROUPS.map((group) => {
    const tabs = group.tabs.map(([key, label]) => navTabHtml(key, label));
    if (!group.label) return html`<div class="nav-group">${tabs}</div>`;
    const id = 'nav-' + group.label.toLowerCase();
    return html`<div class="nav-group" role="group" aria-labelledby="${id}"><p class="nav-label" id="${id}">${group.label}</p>${tabs}</div>`;
  });
}

function accountButton() {
  const id = prefs.account || 'all';
  const name = id === 'all' ? 'All accounts' : accountDisplayName(id);
  return html`<button type="button" class="account-switch btn" aria-label="${'Switch trading account: ' + name}" data-action="account-show">${ACCOUNT_ICON}<span class="account-name" title="${name}">${name}</span><span class="chevron"></span></button>`;
}

/** The sidebar as it shows whatever page is on show: the current tab and the peek are marked in place. */
function sidebarHtml() {
  return html`<aside class="qm-sidebar"><div class="qm-brand"><img src="logo-mark.png" class="qm-mark" alt="Quillmark"><img src="logo-name.png" class="qm-brand-name" alt=""></div><nav aria-label="Main navigation">${navHtml()}</nav><button type="button" class="tab feedback-tab" title="Send feedback to Quillmark" data-action="feedback-open">${qmIcon('feedback')}<span class="tab-label">Send feedback</span></button><div class="sidebar-bottom"><span class="account-icon">QM</span><div>My workspace<small>Local desktop</small></div></div></aside>`;
}

/** The top bar; the breadcrumb's page name is written in place (markCurrentTab). */
function topbarHtml() {
  return html`<header class="qm-topbar"><div class="qm-breadcrumb">Workspace<span>/</span></div><div class="qm-top-actions">${accountButton()}<button type="button" class="btn" data-action="frame-appearance" aria-label="Appearance">◐ <span class="appearance-label">Appearance</span></button><button type="button" class="btn accent-btn" data-action="import-open"><span class="qm-plus">＋</span> Import trades</button></div></header>`;
}

function reviewHtml() {
  const review = reviewTradesOf(snapshot.full).length;
  return review > 0 ? html`<button type="button" class="btn qm-review-btn" data-action="trades-open-review">${review} trades need review</button>` : html``;
}

/**
 * Marks the page on show in the frame: its tab current, its name in the breadcrumb, and the sidebar's
 * peek as the pointer left it.
 * @param {Element | null} sidebar @param {Element | null} topbar
 */
function markCurrentTab(sidebar, topbar) {
  if (sidebar) {
    sidebar.classList.toggle('is-open', sidebarPointerInside);
    sidebar.classList.toggle('peek-closed', peekClosed);
    for (const tab of sidebar.querySelectorAll('nav .tab[data-tab]')) {
      const current = tab.getAttribute('data-tab') === state.tab;
      tab.classList.toggle('active', current);
      if (current) tab.setAttribute('aria-current', 'page');
      else tab.removeAttribute('aria-current');
    }
  }
  const crumb = topbar && topbar.querySelector('.qm-breadcrumb');
  if (crumb) {
    const name = pageName(state.tab);
    const last = crumb.lastChild;
    if (last && last.nodeType === Node.TEXT_NODE) {
      if (/** @type {Text} */ (last).data !== name) /** @type {Text} */ (last).data = name;
    } else crumb.append(name);
  }
}

/** @param {string} tab @param {import('../core/registry.js').PageDefinition | null} definition */
function mainHtml(tab, definition) {
  if (definition && definition.workspace) return html`<main class="${classes('qm-main', 'qm-workspace', definition.mainClass)}"></main>`;
  return html`<main class="${classes('qm-main', 'qm-page', definition && definition.mainClass)}" data-page="${tab}"></main>`;
}

// ---- drawing ----

/** The page body drawn last, kept while its page stays on show so the page can redraw only its regions. */
let drawnMain = /** @type {HTMLElement | null} */ (null);
let drawnTab = '';
let firstDrawn = false;

/**
 * The frame's own parts as last drawn: each element is kept, with whatever the page's hooks put into it,
 * while the markup it would be drawn from stays the same.
 * @typedef {{ text: string, element: Element | null }} FramePart
 */
const frameParts = {
  sidebar: /** @type {FramePart} */ ({ text: '', element: null }),
  topbar: /** @type {FramePart} */ ({ text: '', element: null }),
  review: /** @type {FramePart} */ ({ text: '', element: null }),
};

/**
 * Puts a frame part in #app before `next`: the element drawn last stays when its markup is unchanged
 * and it is still there; otherwise it is drawn anew in its place.
 * @param {HTMLElement} app @param {FramePart} part @param {import('../core/html.js').SafeHtml} markup @param {Element | null} next
 */
function placeFramePart(app, part, markup, next) {
  const held = part.element && part.element.parentElement === app ? part.element : null;
  if (held && part.text === markup.text) {
    if (held.nextElementSibling !== next) app.insertBefore(held, next);
    return held;
  }
  part.text = markup.text;
  const holder = document.createElement('template');
  holder.innerHTML = markup.text;
  const fresh = holder.content.firstElementChild;
  if (held) held.remove();
  if (fresh) app.insertBefore(fresh, next);
  part.element = fresh;
  return fresh;
}

/**
 * Draws the frame's count of trades needing a P&L check again, where the trades it counts change with no
 * new reply (a deletion waiting for its undo hides its trades, an undo brings them back).
 */
export function redrawReviewButton() {
  const app = document.getElementById('app');
  if (app && drawnMain && drawnMain.parentElement === app) placeFramePart(app, frameParts.review, reviewHtml(), drawnMain);
}

/** Draws the frame and the page on show. @param {string} reason */
function drawFrame(reason) {
  document.documentElement.setAttribute('data-tab', state.tab);
  if (!snapshot.full) return;
  if (!firstDrawn) {
    firstDrawn = true;
    takeFirstReply(snapshot.full);
  }
  const app = document.getElementById('app');
  if (!app) return;
  const definition = pageDefinition(state.tab);
  if (!drawnMain || drawnMain.parentElement !== app || drawnTab !== state.tab) {
    // Another page: a new page body; the sidebar and the top bar stay unless what they show changed.
    if (drawnMain) destroyChartsIn(drawnMain);
    const holder = document.createElement('template');
    holder.innerHTML = mainHtml(state.tab, definition).text;
    const fresh = /** @type {HTMLElement} */ (holder.content.firstElementChild);
    if (drawnMain && drawnMain.parentElement === app) drawnMain.replaceWith(fresh);
    else app.append(fresh);
    drawnMain = fresh;
    drawnTab = state.tab;
  }
  const main = drawnMain;
  const review = placeFramePart(app, frameParts.review, reviewHtml(), main);
  const topbar = placeFramePart(app, frameParts.topbar, topbarHtml(), review || main);
  const sidebar = placeFramePart(app, frameParts.sidebar, sidebarHtml(), topbar);
  const own = new Set([sidebar, topbar, review, main]);
  for (const child of [...app.children]) if (!own.has(child)) child.remove();
  markCurrentTab(sidebar, topbar);
  // A window too short for every tab scrolls them, the edge they run past faded.
  const nav = sidebar?.querySelector('nav');
  if (nav instanceof HTMLElement) watchScrollCue(nav);
  if (definition) definition.draw({ main, reason });
  runHooks('afterRender', state.tab);
  runReadsThenWrites('afterRenderRead', state.tab);
}

setRenderer(drawFrame);

// A render may ask for the focus to go to an element it drew, once.
addHook('afterRender', 'restore-focus', () => {
  if (!state.restoreFocus) return;
  const target = document.querySelector(state.restoreFocus);
  state.restoreFocus = null;
  focusControl(target);
});

/** Shows another page. @param {string} tab */
export function switchTab(tab) {
  const leaving = pageDefinition(state.tab);
  const changed = state.tab !== tab;
  if (leaving && leaving.leave && changed) leaving.leave();
  state.tab = tab;
  render('open');
  // A press that changed the page leaves the focus on the new page's heading; a tab of the sidebar
  // keeps it, and so does a dialog that is open over the page (its closing places the focus).
  const active = document.activeElement;
  if (!changed || document.querySelector('dialog[open]') || state.restoreFocus) return;
  if (active instanceof Element && active.closest('.qm-sidebar nav [data-tab]') && active.isConnected) return;
  if (active instanceof Element && active !== document.body && active.closest('#app > main')) return;
  focusPageHeading();
}

/** Moves the calendars by whole months. @param {number} delta */
export function changeMonth(delta) {
  const current = state.currentDate instanceof Date ? state.currentDate : new Date();
  state.currentDate = new Date(current.getFullYear(), current.getMonth() + Math.trunc(Number(delta) || 0), 1);
  render();
}

export function toggleEquityMode() {
  state.equityMode = state.equityMode === 'equity' ? 'pnl' : 'equity';
  invoke('save_user_setting', { key: 'equityMode', value: state.equityMode }).catch((error) => showError(error));
  render();
}

// ---- the replies ----

// Replies arrive in any order. Full loads (the first reply, a refresh, an account switch) share one
// counter: a reply of an older request, or for an account no longer selected, changes nothing.
let fullLoads = 0;

/** Takes the number of a new full load. */
function beginFullLoad() {
  fullLoads += 1;
  return fullLoads;
}

/**
 * Whether a full load's reply may still be stored: no later full load started and its account is the
 * selected one.
 * @param {number} request @param {string} accountId
 */
function fullLoadCurrent(request, accountId) {
  return request === fullLoads && accountId === (prefs.account || 'all');
}

/** @type {() => Promise<void>} */
let loadView = async () => {};

/**
 * Sets how the filtered view is loaded after each full load (the dashboard's filters, which own the
 * filter, set it).
 * @param {() => Promise<void>} load
 */
export function useViewLoader(load) {
  loadView = load;
}

// The rows part comes in pieces of about this many bytes, one a line of one reply: each is parsed and
// taken in as the reply arrives. A small part comes in one piece. The summary asked before the rows
// names the size too: the native side cuts the rows while it writes the summary.
export const ROWS_PIECE_BYTES = 1 << 18;
// Pieces are taken in one after another until a task has run this long; the page then draws and
// answers the trader before the next. A turn of the page costs about a millisecond even when it has
// nothing to draw, so a turn after every piece (hundreds on a large journal) cost more than the parsing.
const ROWS_TASK_MS = 10;

/**
 * Whose rows a load asks: an account's full reply, or a filtered view of it (`filter` as the `dashboard`
 * command takes it, `view` the summary of that view, which the rows are filed into).
 * @typedef {{ accountId: string, filter?: any, view?: any }} RowsSelection
 */

// Rows parts are asked one after another: two large parts arriving at once would each hold the other
// back and hold twice the memory.
let rowsLane = Promise.resolve();

/**
 * Runs `work` once every rows part asked before it has come (or stopped).
 * @template T @param {() => Promise<T>} work @returns {Promise<T>}
 */
function inRowsLane(work) {
  const run = rowsLane.then(work, work);
  rowsLane = run.then(() => {}, () => {});
  return run;
}

/**
 * Asks the rows part of a selection and takes each of its pieces in as it arrives, then puts the rows
 * held that it did not send under their days a slice at a time; answers the intake, ready to store.
 * Null when the load stopped being wanted. With `start`, the pieces are taken in once it settles.
 * @param {RowsSelection} selection @param {number | null} since @param {() => boolean} wanted
 * @param {Promise<unknown>} [start]
 */
async function rowsInPieces(selection, since, wanted, start) {
  const { accountId, filter, view } = selection;
  const intake = rowsIntake(accountId, view, filter);
  let whole = true;
  let ended = false;
  let taskStart = performance.now();
  await invokeLines('dashboard', { accountId, filter, part: 'rows', since, pieceSize: ROWS_PIECE_BYTES }, async (piece) => {
    if (!wanted()) return false;
    if (ended || !intake.add(piece)) {
      whole = false;
      return false;
    }
    if (piece.next == null) ended = true;
    else if (performance.now() - taskStart >= ROWS_TASK_MS) {
      await yieldToPage();
      taskStart = performance.now();
    }
    return true;
  }, start);
  if (!wanted()) return null;
  // A reply cut short (or holding pieces that do not make one part) never leaves the rows half held.
  if (!whole || !ended) throw new Error('The trades could not be loaded');
  return takeEveryRow(intake, wanted);
}

/**
 * Puts every row of an intake under its day, a slice a task.
 * @param {ReturnType<typeof rowsIntake>} intake @param {() => boolean} wanted
 */
async function takeEveryRow(intake, wanted) {
  while (!intake.taken()) {
    await yieldToPage();
    if (!wanted()) return null;
    intake.take();
  }
  return intake;
}

/**
 * Asks the rows part of a selection, for the rows held or, when that part no longer fits them
 * (another load moved them on), for every row; answers it taken in, ready to store, or null once the
 * load is no longer wanted. With `start`, the rows are asked at once and taken in once it settles.
 * @param {RowsSelection} selection
 * @param {number | null} since
 * @param {() => boolean} wanted
 * @param {Promise<unknown>} [start]
 */
function loadRows(selection, since, wanted, start) {
  return inRowsLane(async () => {
    if (!wanted()) return null;
    const intake = await rowsInPieces(selection, since, wanted, start);
    if (!intake || intake.fits()) return intake;
    return wanted() ? rowsInPieces(selection, null, wanted) : null;
  });
}

/**
 * Files the rows of a filtered view into it, once they have all come; answers whether they were
 * (false when the load stopped being wanted or the view was replaced meanwhile).
 * @param {string} accountId @param {any} filter @param {any} view  the view's summary, on hand in snapshot.view
 * @param {() => boolean} wanted
 */
export async function loadViewRows(accountId, filter, view, wanted) {
  const since = heldViewRowsVersion(accountId, filter);
  const intake = await loadRows({ accountId, filter, view }, since, () => wanted() && snapshot.view === view);
  return Boolean(intake) && wanted() && intake.store();
}

/**
 * Stores the rows a load took in; should another load have stored rows meanwhile, every row is asked
 * again, whole.
 * @param {ReturnType<typeof rowsIntake> | null} intake @param {string} accountId
 */
async function storeRows(intake, accountId) {
  if (!intake || intake.store()) return;
  applyRowsPart(await invoke('dashboard', { accountId, part: 'rows', since: null }), accountId);
}

/**
 * Re-reads the full reply of the selected account in its two parts (the rows part carries only the
 * rows that changed since those the page holds), then the dashboard's filtered view. A reply that a
 * later full load (another refresh or an account switch) overtook is dropped with its view load, and
 * the caller's render draws what is current.
 */
export async function refreshSnapshot() {
  const request = beginFullLoad();
  const accountId = prefs.account || 'all';
  try {
    const since = heldRowsVersion(accountId);
    const summary = await invoke('dashboard', { accountId, part: 'summary', since, pieceSize: ROWS_PIECE_BYTES });
    if (!fullLoadCurrent(request, accountId)) return snapshot.full;
    const rows = await loadRows({ accountId }, since, () => fullLoadCurrent(request, accountId));
    if (!fullLoadCurrent(request, accountId)) return snapshot.full;
    setSummarySnapshot(summary.reply, accountId);
    await storeRows(rows, accountId);
  } catch (error) {
    if (fullLoadCurrent(request, accountId)) rowsLoadFailed();
    throw error;
  }
  await loadView();
  await runHooksInTurn('snapshotRefreshed', snapshot.full);
  return snapshot.full;
}

/**
 * Switches the selected account: asks its reply, stores the choice and redraws; a refused request
 * keeps the previous account and says why. Only the latest full load is drawn.
 * @param {string} id
 */
export async function selectAccount(id) {
  const request = beginFullLoad();
  runHooks('accountChanged', id);
  closeDialog('dialog.accounts-dialog');
  const previous = prefs.account;
  prefs.account = id;
  try {
    const since = heldRowsVersion(id);
    const summary = await invoke('dashboard', { accountId: id, part: 'summary', since, pieceSize: ROWS_PIECE_BYTES });
    if (!fullLoadCurrent(request, id)) return;
    const rows = await loadRows({ accountId: id }, since, () => fullLoadCurrent(request, id));
    if (!fullLoadCurrent(request, id)) return;
    setSummarySnapshot(summary.reply, id);
    await storeRows(rows, id);
    closeDrawer();
    savePrefs();
    await loadView();
    if (fullLoadCurrent(request, id)) render();
  } catch (error) {
    if (!fullLoadCurrent(request, id)) return;
    rowsLoadFailed();
    prefs.account = previous;
    showError(error);
  }
}

/** The reply's latest trade day, at local noon, so the calendar opens on that month. @param {any} reply */
function latestTradeDate(reply) {
  const days = Object.keys((reply && reply.calendarTrades) || {}).sort();
  if (!days.length) return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(days[days.length - 1]);
  if (!match) return null;
  return new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12);
}

/** The first reply drawn sets the Total P&L mode and the calendar's month. @param {any} reply */
function takeFirstReply(reply) {
  const mode = reply && reply.settings ? reply.settings.equityMode : null;
  state.equityMode = mode ? String(mode) : 'pnl';
  const latest = latestTradeDate(reply);
  if (latest) state.currentDate = latest;
}

// How long the first rows wait for the first frame to be painted before they are taken in anyway.
const FIRST_PAINT_WAIT_MS = 150;

/** Starts the boot's `dashboard` request as the first full load. */
export function startFirstLoad() {
  return { request: beginFullLoad(), reply: invoke('dashboard', { part: 'summary', pieceSize: ROWS_PIECE_BYTES }) };
}

// The tick of `watchPauses`.
const PAUSE_TICK_MS = 10;

/**
 * Watches how long the page goes without running a timer, which is how long its longest task held it
 * (traced while the rows come, where no other measure of the page's tasks is on hand in the window).
 * Answers the function that stops the watch and answers the longest pause in milliseconds.
 * @returns {() => number}
 */
function watchPauses() {
  let last = performance.now();
  let longest = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last - PAUSE_TICK_MS);
    last = now;
  }, PAUSE_TICK_MS);
  return () => {
    clearInterval(timer);
    return Math.max(longest, performance.now() - last - PAUSE_TICK_MS);
  };
}

/**
 * Draws the page once the first summary is in, then again once the rows follow; a refused first request
 * keeps the placeholder and says why. A full load begun meanwhile (an account switch, a refresh) wins:
 * the boot's reply is then dropped and the page draws what that load stored, or waits for it.
 * @param {{ request: number, reply: Promise<any> }} firstLoad  the `dashboard` summary request main.js started
 */
export async function startFrame(firstLoad) {
  const accountId = prefs.account || 'all';
  let summary;
  try {
    summary = await firstLoad.reply;
  } catch (error) {
    if (!fullLoadCurrent(firstLoad.request, accountId)) return;
    pageTrace('first render skipped: ' + errorText(error));
    showError(error);
    return;
  }
  if (fullLoadCurrent(firstLoad.request, accountId)) setSummarySnapshot(summary.reply, accountId);
  else pageTrace('first reply dropped: a later load replaced it');
  if (!snapshot.full) return;
  // The rows are asked before the first drawing, so the native side works them out meanwhile; they are
  // taken in once the first frame is painted (or a moment has passed, should no frame come: a hidden
  // window paints none).
  /** @type {() => void} */
  let drawn = () => {};
  // Traced: the longest task of the page while the rows come in, from the first frame painted on.
  /** @type {(() => number) | null} */
  let pauses = null;
  let rowsEnded = false;
  const firstDrawn = new Promise((resolve) => {
    drawn = () => {
      if (!pauses && !rowsEnded && tracing()) pauses = watchPauses();
      resolve(undefined);
    };
  });
  const rowsLoad = fullLoadCurrent(firstLoad.request, accountId)
    ? loadRows({ accountId }, null, () => fullLoadCurrent(firstLoad.request, accountId), firstDrawn)
    : null;
  // Its failure is answered below, once the page is drawn.
  rowsLoad?.catch(() => {});
  // The rows request goes out before the drawing holds the page: one task for it to reach the bridge,
  // then until it has left (not longer than a first paint may take).
  await yieldToPage();
  await Promise.race([linesSent(), new Promise((resolve) => { setTimeout(resolve, FIRST_PAINT_WAIT_MS); })]);
  render('open');
  pageTrace('first render');
  requestAnimationFrame(() => setTimeout(drawn, 0));
  setTimeout(drawn, FIRST_PAINT_WAIT_MS);
  try {
    if (!rowsLoad) return;
    const rows = await rowsLoad;
    if (!fullLoadCurrent(firstLoad.request, accountId)) return;
    await storeRows(rows, accountId);
    // The redraw that follows the rows is a task of its own, apart from the last of the rows taken in.
    await yieldToPage();
    if (!fullLoadCurrent(firstLoad.request, accountId)) return;
    const longest = pauses ? pauses() : 0;
    render('rows');
    pageTrace('rows drawn' + (pauses ? `, longest pause while they came ${Math.round(longest)} ms` : ''));
  } catch (error) {
    if (!fullLoadCurrent(firstLoad.request, accountId)) return;
    rowsLoadFailed();
    showError(error);
  } finally {
    rowsEnded = true;
    if (pauses) pauses();
  }
}

// ---- the sidebar peek, and pointer and keyboard modes ----

let sidebarPointerInside = false;
// Set when a tab is clicked: the sidebar stays narrow under the pointer until the pointer leaves it,
// so the page chosen is not hidden behind the peek.
let peekClosed = false;
const FOCUS_KEYS = new Set(['Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);

function closeSidebarPeek() {
  sidebarPointerInside = false;
  document.querySelectorAll('.qm-sidebar.is-open').forEach((sidebar) => sidebar.classList.remove('is-open'));
}

function reopenablePeek() {
  peekClosed = false;
  document.querySelectorAll('.qm-sidebar.peek-closed').forEach((sidebar) => sidebar.classList.remove('peek-closed'));
}

/** @param {EventTarget | null} target */
function insideSidebar(target) {
  return Boolean(target instanceof Element && target.closest('.qm-sidebar'));
}

document.addEventListener('pointerover', (event) => {
  if (!insideSidebar(event.target) || peekClosed) return;
  sidebarPointerInside = true;
  /** @type {Element} */ (event.target).closest('.qm-sidebar')?.classList.add('is-open');
}, true);
document.addEventListener('pointerout', (event) => {
  const target = /** @type {Element} */ (event.target);
  if (insideSidebar(target) && target.isConnected && !insideSidebar(event.relatedTarget)) {
    closeSidebarPeek();
    reopenablePeek();
  }
}, true);
// A pointer that left right after a re-render never leaves the new sidebar: the first movement
// outside it closes the peek.
document.addEventListener('pointermove', (event) => {
  if ((sidebarPointerInside || peekClosed) && !insideSidebar(event.target)) {
    closeSidebarPeek();
    reopenablePeek();
  }
}, { capture: true, passive: true });
document.addEventListener('keydown', (event) => {
  if (event.key === 'Tab') document.documentElement.classList.add('is-keyboard');
  if (FOCUS_KEYS.has(event.key)) document.documentElement.classList.remove('pointer-mode');
}, true);
document.addEventListener('pointerdown', () => {
  document.documentElement.classList.remove('is-keyboard');
  document.documentElement.classList.add('pointer-mode');
}, true);

defineActions({
  'frame-switch-tab': (element, event) => {
    // A pointer click closes the peek; a key press keeps the keyboard's sidebar open.
    if (event instanceof MouseEvent && event.detail > 0) {
      closeSidebarPeek();
      peekClosed = true;
    }
    switchTab(element.dataset.tab || 'overview');
  },
  'frame-appearance': () => {
    openEntry('showAppearance');
  },
});
