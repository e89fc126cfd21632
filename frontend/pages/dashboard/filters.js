// The dashboard's filtered view of the selected account (snapshot.view), read by the Dashboard and
// Journal pages: the stored filter, the filtered load, the full loads that must not draw a stale
// account, the heading's filter controls and status line, the panels that stand in for the grid, the
// rail note and the Total P&L mode.

import { defineActions } from '../../core/actions.js';
import { showError } from '../../core/dialogs.js';
import { fmtCount } from '../../core/format.js';
import { attrs, classes, html } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { addHook } from '../../core/registry.js';
import {
  accountDisplayName, forgetViewRows, heldViewRowsVersion, render, snapshot, state, workspaceSnapshot, yieldToPage,
} from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { loadViewRows, refreshSnapshot, ROWS_PIECE_BYTES, useViewLoader } from '../../frame/frame.js';
import {
  DEFAULT_UNTAGGED, FILTER_RANGES, STARTING_BALANCE_REFUSED, customWindow, filterArgOf, isFilterActive, noMatchSentence,
  normalizeFilter, startingBalanceOf, strategyActive, strategyFilterName, strategySummaryOf, timeActive,
} from './filter-model.js';

export { FILTER_RANGES, normalizeFilter };

/** Which heading menu is open; kept across renders. */
export const menuState = { range: false, strategy: false };

/** The short names of the ranges, as the heading's range menu shows the current one. */
const RANGE_SHORT = Object.freeze(/** @type {Record<string, string>} */ ({
  all: 'All time', day: 'Today', week: 'This week', month: 'This month', '3m': '3 months', custom: 'Custom',
}));

const CALENDAR_ICON = html`<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18 M8 3v4 M16 3v4"/></svg>`;

/** The filter as stored on the device, repaired. */
export function currentFilter() {
  const f = normalizeFilter(prefs.filter);
  prefs.filter = f;
  return f;
}

export function isWorkspaceTab() {
  return state.tab === 'overview' || state.tab === 'journal' || state.tab === 'mistakes';
}

export function filterActive() {
  return isFilterActive(currentFilter());
}

export function filterArg() {
  return filterArgOf(currentFilter());
}

export function viewPending() {
  return isWorkspaceTab() && filterActive() && !snapshot.view && !state.filterError;
}

function untaggedValue() {
  const options = snapshot.full && snapshot.full.strategyOptions;
  return options && typeof options.untaggedValue === 'string' ? options.untaggedValue : DEFAULT_UNTAGGED;
}

export function strategySummaryText() {
  return strategySummaryOf(currentFilter().strategies, untaggedValue());
}

// ---- loading ----

// Replies arrive in any order. Filtered loads have their own counter (full loads are the frame's): a
// reply of an older request, or for an account no longer selected, changes nothing.
let viewLoads = 0;

/**
 * Loads the filtered view for the current filter as the full reply loads: its summary first, stored
 * as snapshot.view when this settles (so the caller draws it at once), then its rows in pieces, filed
 * into the view once they have all come, with the page drawn again. A view load that a later one or an
 * account switch overtook changes nothing, nor do its later rows; a failed rows load says why and
 * leaves the summary drawn.
 */
export async function loadView() {
  const request = ++viewLoads;
  state.filterError = '';
  if (!filterActive()) {
    snapshot.view = null;
    forgetViewRows();
    return;
  }
  const accountId = prefs.account || 'all';
  const filter = filterArg();
  const current = () => request === viewLoads && accountId === (prefs.account || 'all');
  let summary;
  try {
    // With the view's rows held, only the rows that changed since are asked (and worked out beside the summary).
    const since = heldViewRowsVersion(accountId, filter);
    summary = (await invoke('dashboard', { accountId, filter, part: 'summary', since, pieceSize: ROWS_PIECE_BYTES })).reply;
  } catch (error) {
    if (!current()) return;
    snapshot.view = null;
    state.filterError = error && typeof error === 'object' && 'message' in error ? String(error.message) : String(error);
    return;
  }
  if (!current()) return;
  snapshot.view = summary;
  fileViewRows(accountId, filter, summary, current);
}

// The frame loads the filtered view after every full load.
useViewLoader(loadView);

/**
 * Files the rows of a view whose summary is on show, then draws the widgets that read them again.
 * @param {string} accountId @param {any} filter @param {any} summary @param {() => boolean} current
 */
async function fileViewRows(accountId, filter, summary, current) {
  try {
    if (!(await loadViewRows(accountId, filter, summary, current))) return;
    // The redraw that follows the rows is a task of its own, apart from the last of the rows taken in.
    await yieldToPage();
    if (current()) render('rows');
  } catch (error) {
    if (current() && snapshot.view === summary) showError(error);
  }
}

// A render on a workspace tab that needs a filtered reply starts its load, shows the pending state, and
// renders again when the load ends either way.
// While one load is on its way (`state.viewLoading`) no other starts: only the latest change, or the
// load it started, clears the flag and draws.
let viewChanges = 0;

addHook('afterRender', 'dashboard-view-load', () => {
  if (!isWorkspaceTab() || !snapshot.full || !filterActive() || snapshot.view || state.filterError || state.viewLoading) return;
  const mine = ++viewChanges;
  state.viewLoading = true;
  loadView().finally(() => {
    if (mine !== viewChanges) return;
    state.viewLoading = false;
    render('filters');
  });
});

// ---- filter changes ----

/**
 * Changes the stored filter, saves it, reloads the view and redraws, focusing `focus` afterwards.
 * @param {(f: import('./filter-model.js').ViewFilter) => void} change
 * @param {string | null} focus
 */
export async function applyFilter(change, focus) {
  const f = currentFilter();
  change(f);
  prefs.filter = normalizeFilter(f);
  savePrefs();
  state.restoreFocus = focus;
  snapshot.view = null;
  state.filterError = '';
  const mine = ++viewChanges;
  state.viewLoading = true;
  const loading = loadView();
  render('filters');
  await loading;
  // A later change owns the loading flag and the drawing that follows its own load.
  if (mine !== viewChanges) return;
  state.viewLoading = false;
  // The control the change came from keeps the focus through the drawing of the loaded view.
  if (focus && document.activeElement instanceof Element && document.activeElement.matches(focus)) state.restoreFocus = focus;
  render('filters');
}

/** @param {string} range */
export function setFilterRange(range) {
  return applyFilter((f) => {
    f.range = range;
    if (range === 'custom' && (!f.start || !f.end)) {
      const today = snapshot.full && snapshot.full.filter ? snapshot.full.filter.today : null;
      Object.assign(f, customWindow(today));
    }
  }, `#filter-range-${range}`);
}

/** @param {'start' | 'end'} which @param {string} value */
export function setCustomDate(which, value) {
  return applyFilter((f) => { f[which] = String(value || ''); }, `#filter-${which}`);
}

/** @param {HTMLInputElement} input */
export function toggleStrategyFilter(input) {
  const name = input.value;
  return applyFilter((f) => {
    f.strategies = input.checked ? [...f.strategies, name] : f.strategies.filter((s) => s !== name);
  }, `[data-on-change="dw-filter-strategy"][value="${CSS.escape(name)}"]`);
}

export function clearStrategyFilter() {
  return applyFilter((f) => { f.strategies = []; }, '.filter-strategy-menu > summary');
}

// Clearing takes away the control pressed (its link, or the panel it stood in): the status line, which
// then reads what the view shows, takes the focus. A range control there would open its menu on Enter.
export function clearDashboardFilters() {
  return applyFilter((f) => { f.range = 'all'; f.strategies = []; }, '.filter-status');
}

// ---- the starting balance typed for the selected account ----

/**
 * Saves a typed starting balance for the selected account (nothing for all accounts). The whole text is
 * read: a minus sign, a decimal comma or anything that is not an amount above 0 is refused.
 * @param {string} text
 */
export async function updateStartingBalance(text) {
  const id = prefs.account || 'all';
  if (id === 'all') return;
  const amount = startingBalanceOf(text);
  if (amount === null) throw new Error(STARTING_BALANCE_REFUSED);
  await invoke('save_account_settings', { accountId: id, startingBalance: amount });
  await refreshSnapshot();
  render();
}

// ---- Total P&L mode ----

export function totalEquityAvailable() {
  const reply = workspaceSnapshot();
  return Boolean(reply && reply.balance && reply.balance.equityStart !== null && reply.balance.equityStart !== undefined);
}

export function totalShowsEquity() {
  return state.equityMode === 'equity' && totalEquityAvailable();
}

/** @param {string} mode */
export function setTotalMode(mode) {
  if (mode === 'equity' && !totalEquityAvailable()) return;
  if (mode === state.equityMode) return;
  state.equityMode = mode === 'equity' ? 'equity' : 'pnl';
  invoke('save_user_setting', { key: 'equityMode', value: state.equityMode }).catch((error) => showError(error));
  render();
}

export function equityUnavailableText() {
  const reply = workspaceSnapshot();
  const missing = reply && reply.balance && Array.isArray(reply.balance.missingAccounts) ? reply.balance.missingAccounts : [];
  if (!missing.length) return 'Import trades to see equity';
  return `Set a starting balance for ${missing.map((/** @type {any} */ a) => accountDisplayName(String(a && a.id))).join(', ')} to see equity`;
}

// ---- the heading's controls ----

function rangeMenuHtml() {
  const f = currentFilter();
  const short = RANGE_SHORT[f.range] || RANGE_SHORT.all;
  const buttons = FILTER_RANGES.map(([key, label]) => html`<button type="button" id="${'filter-range-' + key}" class="${classes('filter-range-btn', f.range === key && 'active')}" aria-pressed="${f.range === key ? 'true' : 'false'}" data-action="dw-filter-range" data-range="${key}">${label}</button>`);
  // Each bound of a custom range stops at the other.
  const dates = f.range === 'custom'
    ? html`<div class="filter-dates"><label>From <input type="date" id="filter-start" value="${f.start}"${attrs({ max: f.end || null })} data-on-change="dw-filter-date" data-which="start"></label><label>To <input type="date" id="filter-end" value="${f.end}"${attrs({ min: f.start || null })} data-on-change="dw-filter-date" data-which="end"></label></div>`
    : '';
  return html`<details class="filter-menu filter-range-menu"${menuState.range ? html` open` : ''} data-on-toggle="dw-range-menu" data-menu="range"><summary aria-label="${'Time range: ' + short}">${CALENDAR_ICON}<span class="filter-range-short">${short}</span></summary><div class="filter-menu-panel filter-range-panel" role="group" aria-label="Time range"><div class="filter-ranges">${buttons}</div>${dates}<p class="filter-menu-text">Day, week and month use your local calendar. Weeks run Monday to Sunday.</p></div></details>`;
}

function strategyMenuHtml() {
  const f = currentFilter();
  const options = (snapshot.full && snapshot.full.strategyOptions) || {};
  const list = Array.isArray(options.strategies) ? options.strategies : [];
  const untagged = untaggedValue();
  const known = new Set(list.map((/** @type {any} */ s) => String(s && s.name)));
  /** @param {string} value @param {unknown} label @param {unknown} count @param {string | null} color */
  const option = (value, label, count, color) => html`<label class="filter-strategy-option"><input type="checkbox" value="${value}"${f.strategies.includes(value) ? html` checked` : ''} data-on-change="dw-filter-strategy">${
    color ? html`<span class="strategy-swatch" style="${'background:' + color}"></span>` : ''}<span class="filter-strategy-name">${label}</span><span class="filter-strategy-count">${fmtCount(Number(count) || 0, 'trade')}</span></label>`;
  const rows = list.map((/** @type {any} */ s) => option(String(s.name), String(s.name), s.trades, typeof s.color === 'string' && /^#[0-9a-f]{3,8}$/i.test(s.color) ? s.color : null));
  rows.push(option(untagged, 'Untagged', options.untagged, null));
  for (const name of f.strategies) {
    if (name !== untagged && !known.has(name)) rows.push(option(name, `${name} (no trades)`, 0, null));
  }
  const badge = f.strategies.length ? html`<span class="filter-badge">${f.strategies.length}</span>` : '';
  const clear = f.strategies.length ? html`<button type="button" class="btn filter-clear-strategies" data-action="dw-filter-clear-strategies">Clear strategies</button>` : '';
  // The button cuts a long choice short; its title holds the whole of it.
  const summary = strategySummaryText();
  return html`<details class="filter-menu filter-strategy-menu strategy-filter"${menuState.strategy ? html` open` : ''} data-on-toggle="dw-strategy-menu" data-menu="strategy"><summary><span class="filter-strategy-label">Strategy</span> <span class="filter-strategy-summary" title="${summary}">${summary}</span>${badge}</summary><div class="filter-menu-panel filter-strategy-panel"><p class="filter-menu-text">Trades matching any selected strategy are shown. Nothing selected shows every trade.</p>${rows}${clear}</div></details>`;
}

/** The status line's text, as plain text (what assistive technology reads). */
export function statusText() {
  if (state.filterError) return state.filterError;
  if (viewPending()) return 'Applying filters…';
  const view = snapshot.view;
  if (view && view.filter) {
    return `Showing ${view.filter.label ?? ''} / ${strategySummaryText()} / ${Number(view.filter.matchedTrades) || 0} of ${fmtCount(Number(view.filter.accountTrades) || 0, 'trade')}`;
  }
  const full = snapshot.full && snapshot.full.filter;
  return `Showing All time / All strategies / ${fmtCount(Number(full && full.accountTrades) || 0, 'trade')}`;
}

/** The status line: what the view shows, or why it shows nothing yet. */
export function filterStatusHtml() {
  const clear = filterActive() ? html` <button type="button" class="link-btn filter-clear-link" data-action="dw-filter-clear">Clear filters</button>` : '';
  let body;
  if (state.filterError) body = html`<span class="filter-error-text">${state.filterError}</span>`;
  else if (viewPending()) body = html`Applying filters…`;
  else if (snapshot.view && snapshot.view.filter) {
    const v = snapshot.view.filter;
    body = html`Showing <b>${v.label ?? ''}</b> <span class="filter-sep">/</span> ${strategySummaryText()} <span class="filter-sep">/</span> ${Number(v.matchedTrades) || 0} of ${fmtCount(Number(v.accountTrades) || 0, 'trade')}`;
  } else {
    const full = snapshot.full && snapshot.full.filter;
    body = html`Showing <b>All time</b> <span class="filter-sep">/</span> All strategies <span class="filter-sep">/</span> ${fmtCount(Number(full && full.accountTrades) || 0, 'trade')}`;
  }
  return html`<p class="${classes('filter-status', state.filterError && 'is-error')}" role="status" aria-live="polite">${body}${clear}</p>`;
}

/**
 * The heading's filter menus: the time range and the strategies.
 * @returns {import('../../core/html.js').SafeHtml}
 */
export function filterControlsHtml() {
  return html`<div class="filter-bar">${rangeMenuHtml()}${strategyMenuHtml()}</div>`;
}

/** True when the account has no trades at all and nothing is pending or failed: the widgets show empty. */
export function noTradesYet() {
  const reply = workspaceSnapshot();
  const f = reply && reply.filter;
  return Boolean(f) && !Number(f.matchedTrades) && !Number(f.accountTrades) && !state.filterError && !viewPending();
}

function selectedAccountName() {
  return accountDisplayName(prefs.account || 'all');
}

/**
 * The panel the Dashboard shows in place of (or above) its grid, or null while the grid shows alone.
 * @returns {import('../../core/html.js').SafeHtml | null}
 */
export function filterPanelHtml() {
  if (state.filterError) {
    return html`<section class="filter-panel is-error" role="alert"><h2>The filter could not be applied</h2><p>${state.filterError}</p><button type="button" class="btn" data-action="dw-filter-clear">Clear filters</button></section>`;
  }
  if (viewPending()) return html`<section class="filter-panel is-pending"><p>Applying filters…</p></section>`;
  const reply = workspaceSnapshot();
  const f = reply && reply.filter;
  if (!f || Number(f.matchedTrades) > 0) return null;
  if (noTradesYet()) {
    return html`<section class="filter-panel is-empty"><h2>No trades yet</h2><p>${selectedAccountName()} has no trades yet. Your widgets fill in as soon as you import some.</p><button type="button" class="btn accent-btn" data-action="import-open"><span class="qm-plus" aria-hidden="true">＋</span> Add trades</button></section>`;
  }
  const filter = currentFilter();
  const sentence = noMatchSentence({
    account: selectedAccountName(), accountTrades: Number(f.accountTrades) || 0, label: String(f.label ?? ''), filter, untagged: untaggedValue(),
  });
  return html`<section class="filter-panel is-nomatch"><h2>No trades match these filters</h2><p>${sentence}</p><div class="filter-panel-actions">${
    timeActive(filter) ? html`<button type="button" class="btn" data-action="dw-filter-show-all">Show all time</button>` : ''}${
    strategyActive(filter) ? html`<button type="button" class="btn" data-action="dw-filter-clear-strategies">Clear strategy filter</button>` : ''}</div></section>`;
}

/** Whether the grid is hidden behind the panel. @param {boolean} customizing */
export function gridHidden(customizing) {
  if (viewPending() || state.filterError) return true;
  return filterPanelHtml() !== null && !customizing && !noTradesYet();
}

/** The note the right rail shows instead of its widgets while a filter is pending or failed, else null. */
export function railNoteText() {
  if (!isWorkspaceTab()) return null;
  if (state.filterError) return 'Filters could not be applied.';
  if (viewPending()) return 'Applying filters…';
  return null;
}

export { strategyFilterName };

defineActions({
  'dw-filter-range': (element) => setFilterRange(element.dataset.range || 'all'),
  'dw-filter-date': (element) => setCustomDate(element.dataset.which === 'end' ? 'end' : 'start', /** @type {HTMLInputElement} */ (element).value),
  'dw-filter-strategy': (element) => toggleStrategyFilter(/** @type {HTMLInputElement} */ (element)),
  'dw-filter-clear-strategies': () => clearStrategyFilter(),
  'dw-filter-clear': () => clearDashboardFilters(),
  'dw-filter-show-all': () => applyFilter((f) => { f.range = 'all'; }, '.filter-status'),
  'dw-strategy-menu': (element) => { menuState.strategy = /** @type {HTMLDetailsElement} */ (element).open; },
  'dw-range-menu': (element) => { menuState.range = /** @type {HTMLDetailsElement} */ (element).open; },
});

/** Closes the open heading menus (all, or all but one). @param {Element | null} [keep] */
function closeMenus(keep = null) {
  for (const menu of /** @type {NodeListOf<HTMLDetailsElement>} */ (document.querySelectorAll('details.filter-menu[open]'))) {
    if (menu === keep) continue;
    menu.open = false;
    menuState[menu.dataset.menu === 'range' ? 'range' : 'strategy'] = false;
  }
}

// A click anywhere outside an open menu closes it; Escape closes the open one and gives its button the focus.
document.addEventListener('click', (event) => {
  const target = event.target;
  if (!(target instanceof Element) || !document.querySelector('details.filter-menu[open]')) return;
  // An element a drawing removed was inside whatever it was drawn in: nothing to judge by.
  if (!target.isConnected) return;
  closeMenus(target.closest('details.filter-menu'));
});
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape' || event.defaultPrevented) return;
  const open = /** @type {HTMLDetailsElement | null} */ (document.querySelector('details.filter-menu[open]'));
  if (!open) return;
  event.preventDefault();
  closeMenus();
  open.querySelector('summary')?.focus();
});
