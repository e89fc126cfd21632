// The Trades page: the trades of the selected account as a gallery of cards or a sortable table, with
// the search, the filters, the sorts, grouping by day, the summary of the listed trades and the
// duplicate review. The page is drawn in regions: a redraw replaces only the regions whose markup
// changed, and in the list only the cards or rows that changed (or adds the ones "Show more" brought),
// so that a keystroke, a filter or a selection does not lay out again what stayed the same.

import { html, attrs, join } from '../../core/html.js';
import { defineActions } from '../../core/actions.js';
import { defineEntry, definePage, openEntry, runHooks } from '../../core/registry.js';
import { drawRegions, invalidateRegion } from '../../core/regions.js';
import { focusControl } from '../../core/focus.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { accountDisplayName, snapshot, state } from '../../core/state.js';
import { showError } from '../../core/dialogs.js';
import { invoke } from '../../core/transport.js';
import { fmtCount } from '../../core/format.js';
import {
  TRADES_PAGE_LENGTH, TRADES_VIEW_DEFAULTS, TRADE_FILTER_KEYS, TRADE_LIST_COLUMNS, TRADE_NAMED_SORTS, duplicateGroups, moreFilterCount,
  nextColumnSort, optNumber, tradesFiltering,
} from './view.js';
import {
  listedTrades, setTradesView, singleAccount, tradeListCounts, tradeRows, tradeViewById, tradesPage, tradesView,
} from './model.js';
import { dupeNoticeHtml, selectAllHtml, selectHtml, summaryHtml, tradesBodyParts } from './markup.js';
import { columnsMenuHtml, moreMenuHtml, viewsMenuHtml } from './menus.js';
import { exportMenuHtml } from './export.js';
import { bulkBarHtml, selectTrades } from './bulk.js';
import { redrawTrades, useTradesDrawer } from './redraw.js';
import { fillThumbs, loadScreenshots, screenshotsLoaded } from '../../shared/screenshots.js';
import { currencyNoticeHtml } from '../../frame/notices.js';
import { switchTab } from '../../frame/frame.js';

export { TRADES_VIEW_DEFAULTS, tradesPage, tradesView };
export { breakevenBadge } from './markup.js';

const PAGE_SELECTOR = 'main.qm-page[data-page="trades"]';

/** @returns {HTMLElement | null} */
function tradesMain() {
  return document.querySelector(PAGE_SELECTOR);
}

/** @type {Array<[string, any]>} */
let lastRegions = [];

/** Draws the page into its <main>, if it is on show. */
function renderTradesPage() {
  const main = tradesMain();
  if (!main) return;
  let view = tradesView();
  if (view.dupes && !tradesPage.dupeGroups.length) {
    setTradesView({ dupes: false });
    view = tradesView();
  }
  const all = tradeRows();
  const listed = listedTrades(view);
  const shown = listed.slice(0, tradesPage.length);
  tradesPage.listed = listed;
  if (tradesPage.selected.size) {
    const listedIds = new Set(listed.map((r) => r.id));
    tradesPage.selected = new Set([...tradesPage.selected].filter((id) => listedIds.has(id)));
  }
  const selected = prefs.account || 'all';
  const single = singleAccount();
  const { unjournalled, withShots } = tradeListCounts(all);
  const moreOpen = Boolean(main.querySelector('.trades-more[open]'));
  const options = snapshot.full && snapshot.full.strategyOptions;
  const strategyList = Array.isArray(options) ? options : options && Array.isArray(options.strategies) ? options.strategies : [];
  const strategies = strategyList.map((/** @type {any} */ s) => (s && typeof s === 'object' ? s.name : s)).filter(Boolean).map(String);
  const named = Object.keys(TRADE_NAMED_SORTS).includes(view.sort);
  const filtering = tradesFiltering(view, tradesPage.search, single);
  const more = moreFilterCount(view, single);
  const rNote = view.view === 'list' && (view.columns.includes('r') || view.columns.includes('rr'));
  const rRows = rNote ? listed.filter((r) => optNumber(r.row.realizedR) !== null).length : 0;
  const rest = listed.length - shown.length;
  // Asked first, so that the strip below is drawn dimmed (or gone, with nothing listed) at once.
  requestTradeSummary(tradesPage.matching);
  /** @type {Array<[string, any]>} */
  const regions = [
    ['head', html`<div class="qm-page-head trades-head"><div><h1 data-focus-key="trades-heading">Trades</h1><p class="trades-counts">${
      `${fmtCount(all.length, 'trade')} in ${accountDisplayName(selected)} · ${unjournalled} not journalled · ${withShots} with screenshots`}</p>${
      currencyNoticeHtml()}</div>${
      unjournalled ? html`<button type="button" class="btn accent-btn" data-trades-control="journal" data-action="trades-journal">${'Journal ' + fmtCount(unjournalled, 'trade')}</button>` : ''}</div>`],
    // The search text is set on the field itself, so that typing does not draw the toolbar again.
    ['toolbar', html`<div class="trades-toolbar">${join([
      html`<input type="search" class="trades-search" data-trades-control="search" data-on-input="trades-control" placeholder="Search symbol, strategy, notes or ticket" aria-label="Search trades">`,
      selectHtml('result', [['all', 'All results'], ['win', 'Wins'], ['loss', 'Losses'], ['breakeven', 'Breakeven'], ['review', 'Needs review']], view.result, 'Result'),
      selectHtml('strategy', [['all', 'All strategies'], ...strategies.map((/** @type {string} */ s) => /** @type {[string, string]} */ ([s, s])), ['__untagged__', 'Untagged']], view.strategy, 'Strategy'),
      selectHtml('journal', [['all', 'All'], ['pending', 'Not journalled'], ['done', 'Journalled']], view.journal, 'Journal'),
      selectHtml('sort', [['newest', 'Newest first'], ['oldest', 'Oldest first'], ['best', 'Largest win'], ['worst', 'Largest loss'], ...(named ? [] : [/** @type {[string, string, boolean]} */ ([view.sort, 'By column', true])])], view.sort, 'Sort', Boolean(view.dupes)),
      html`<label class="trades-check"><input type="checkbox" data-trades-control="shots" data-on-change="trades-control"${attrs({ checked: Boolean(view.shots) })}> With screenshots</label>`,
      moreMenuHtml(view, more, moreOpen, all),
      viewsMenuHtml(), view.view === 'list' ? columnsMenuHtml(view) : '', exportMenuHtml(listed),
      filtering ? html`<button type="button" class="btn" data-trades-control="clear" data-action="trades-clear-filters">Clear filters</button>` : '',
      html`<div class="trades-switch" role="group" aria-label="Layout"><button type="button" class="${view.view === 'gallery' ? 'btn selected' : 'btn'}" aria-pressed="${String(view.view === 'gallery')}" data-trades-control="gallery" data-action="trades-layout" data-layout="gallery">Gallery</button><button type="button" class="${view.view === 'list' ? 'btn selected' : 'btn'}" aria-pressed="${String(view.view === 'list')}" data-trades-control="list" data-action="trades-layout" data-layout="list">List</button></div>`,
    ])}</div>`],
    ['notice', dupeNoticeHtml(view)],
    ['summary', summaryHtml()],
    ['count', html`<div class="trades-count-row"><span>${`Showing ${shown.length} of ${fmtCount(listed.length, 'matching trade')}`}</span>${
      rNote ? html`<span>${`R based on ${rRows} of ${fmtCount(listed.length, 'trade')}`}</span>` : ''}${
      view.view === 'list' && !view.dupes ? html`<label class="trades-check"><input type="checkbox" data-trades-control="group" data-on-change="trades-control"${attrs({ checked: Boolean(view.group) })}> Group by day</label>` : ''}${
      view.view !== 'list' && listed.length ? html`<label class="trades-check">${selectAllHtml(listed)} Select all</label>` : ''}</div>`],
    ['body', tradesBodyParts(view, all, listed, shown)],
    ['more', rest > 0 ? html`<button type="button" class="btn trades-more-rows" data-trades-control="show-more" data-action="trades-show-more">${`Show ${Math.min(TRADES_PAGE_LENGTH, rest)} more`}</button>` : html``],
    ['bulk', bulkBarHtml(listed)],
    ['foot', html`<footer class="trades-foot"><p>Screenshots are stored with your local <b class="qm-word">Quillmark</b> data.</p><p>Filters, views and columns saved on this device</p></footer>`],
  ];
  lastRegions = regions;
  drawRegions(main, regions, { className: 'trades-region' });
  const search = /** @type {HTMLInputElement | null} */ (main.querySelector('.trades-search'));
  if (search && search.value !== tradesPage.search) search.value = tradesPage.search;
  main.querySelector('.trades-gallery')?.classList.toggle('is-selecting', tradesPage.selected.size > 0);
  fillThumbs(main);
  runHooks('pageDrawn', 'trades');
}

useTradesDrawer(renderTradesPage);

/** Draws only the summary strip again (its reply came). */
function redrawSummary() {
  const main = tradesMain();
  if (!main || !lastRegions.length) return;
  const regions = lastRegions.map(([name, markup]) => /** @type {[string, any]} */ ([name, name === 'summary' ? summaryHtml() : markup]));
  lastRegions = regions;
  drawRegions(main, regions, { className: 'trades-region' });
  runHooks('pageDrawn', 'trades');
}

// The next rows are added to what is drawn, and the first of them takes the focus, as a whole: the
// trader reads on from there (the search box stands far above, out of the window).
function showMoreTrades() {
  const rows = () => /** @type {HTMLElement[]} */ ([...document.querySelectorAll(`${PAGE_SELECTOR} [data-trade-row]`)]);
  const before = new Set(rows().map((row) => row.dataset.tradeRow));
  tradesPage.length += TRADES_PAGE_LENGTH;
  redrawTrades('show-more');
  const first = rows().find((row) => !before.has(row.dataset.tradeRow));
  if (!first) return;
  first.scrollIntoView({ block: 'nearest' });
  focusControl(first);
}

function clearTradeFilters() {
  /** @type {Record<string, unknown>} */
  const reset = {};
  const defaults = /** @type {Record<string, unknown>} */ (TRADES_VIEW_DEFAULTS);
  for (const k of TRADE_FILTER_KEYS) reset[k] = defaults[k];
  tradesPage.search = '';
  tradesPage.length = TRADES_PAGE_LENGTH;
  setTradesView(reset);
  redrawTrades('search');
}

/** @param {Record<string, unknown>} changes @param {string} [control] */
export function changeTradesView(changes, control) {
  tradesPage.length = TRADES_PAGE_LENGTH;
  setTradesView(changes);
  redrawTrades(control);
}

/** Whether two lists of matching rows hold the same trades (the same rows at the same places). @param {any[] | null} a @param {any[] | null} b */
function sameRows(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

// The summary of the matching trades (`rows`, newest first), asked only when they changed for this
// snapshot: a new order of the same trades keeps it. The strip is dimmed at once and the question
// sent once the page is drawn.
/** @param {import('./view.js').TradeView[]} rows */
function requestTradeSummary(rows) {
  if (!rows.length) {
    tradesPage.summary = null;
    tradesPage.summaryRows = null;
    tradesPage.summaryPending = '';
    return;
  }
  const pending = tradesPage.summaryPending;
  if (pending ? sameRows(pending.rows, rows) : tradesPage.summaryFor === snapshot.full && sameRows(tradesPage.summaryRows, rows)) return;
  const ask = { rows, snapshot: snapshot.full };
  tradesPage.summaryPending = ask;
  tradesPage.summaryStale = true;
  const strip = document.querySelector('.trades-summary');
  if (strip && !strip.classList.contains('is-stale')) {
    strip.classList.add('is-stale');
    const main = tradesMain();
    if (main) invalidateRegion(main, 'summary');
  }
  setTimeout(() => sendTradeSummary(ask), 0);
}

/** @param {{ rows: import('./view.js').TradeView[], snapshot: any }} ask */
async function sendTradeSummary(ask) {
  if (tradesPage.summaryPending !== ask) return;
  let reply = null;
  try {
    reply = await invoke('trade_summary', { rowIndices: ask.rows.map((r) => r.id) });
  } catch (_) {
    reply = null;
  }
  if (tradesPage.summaryPending !== ask) return;
  tradesPage.summaryPending = '';
  tradesPage.summaryRows = ask.rows;
  tradesPage.summaryFor = ask.snapshot;
  tradesPage.summary = reply;
  tradesPage.summaryStale = false;
  redrawSummary();
}

async function loadDuplicateGroups() {
  const account = prefs.account || 'all';
  const full = snapshot.full;
  if (tradesPage.dupesFor && tradesPage.dupesFor.snapshot === full && tradesPage.dupesFor.account === account) return;
  const asked = { snapshot: full, account };
  tradesPage.dupesFor = asked;
  let reply = [];
  try {
    reply = await invoke('duplicate_trades', { accountId: account });
  } catch (_) {
    reply = [];
  }
  if (tradesPage.dupesFor !== asked) return;
  const { groups, dupeOf } = duplicateGroups(reply);
  tradesPage.dupeGroups = groups;
  tradesPage.dupesVersion += 1;
  tradesPage.dupeOf = dupeOf;
  if (state.tab === 'trades' && groups.length) redrawTrades();
}

/**
 * Opens the page from elsewhere: the given view keys over the current view, a fresh search and length.
 * @param {Record<string, unknown>} [changes]
 */
export function openTradesPage(changes) {
  tradesPage.search = '';
  tradesPage.length = TRADES_PAGE_LENGTH;
  setTradesView(changes || {});
  switchTab('trades');
}

/** @param {unknown} id */
function openTradeFromPage(id) {
  const r = tradeViewById(id);
  if (r) openEntry('openTradeDetail', r.id);
}

/** A toolbar or count-row control changed. @param {HTMLElement} el @param {Event} event */
function tradesControlChanged(el, event) {
  if (!el.closest(PAGE_SELECTOR)) return;
  const control = el.dataset.tradesControl || '';
  const input = /** @type {HTMLInputElement} */ (el);
  if (control === 'search') {
    if (event.type !== 'input') return;
    tradesPage.search = input.value;
    tradesPage.length = TRADES_PAGE_LENGTH;
    redrawTrades('search');
    return;
  }
  if (control === 'pnlMin' || control === 'pnlMax') {
    if (event.type !== 'input') return;
    changeTradesView({ [control]: input.value }, control);
    return;
  }
  if (event.type !== 'change') return;
  if (control === 'exportJournal') {
    prefs.tradesExportJournal = input.checked;
    savePrefs();
    return;
  }
  if (control.startsWith('column-')) {
    const key = control.slice(7);
    const columns = new Set(tradesView().columns);
    if (input.checked) columns.add(key);
    else columns.delete(key);
    changeTradesView({ columns: TRADE_LIST_COLUMNS.map(([k]) => k).filter((k) => columns.has(k)) }, control);
    return;
  }
  if (input.type === 'checkbox') changeTradesView({ [control]: input.checked }, control);
  else if (el.tagName === 'SELECT') changeTradesView({ [control]: input.value }, control);
}

defineActions({
  'trades-control': tradesControlChanged,
  'trades-sort': (el) => changeTradesView({ sort: nextColumnSort(tradesView().sort, el.dataset.sort || '') }, `sort-${el.dataset.sort}`),
  'trades-open': (el) => {
    const row = /** @type {HTMLElement | null} */ (el.closest('[data-trade-row]'));
    if (row) openTradeFromPage(row.dataset.tradeRow);
  },
  'trades-card-key': (el, event) => {
    const key = /** @type {KeyboardEvent} */ (event).key;
    if ((key !== 'Enter' && key !== ' ') || event.target !== el) return;
    event.preventDefault();
    openTradeFromPage(el.dataset.tradeRow);
  },
  'trades-show-more': () => showMoreTrades(),
  'trades-clear-filters': () => clearTradeFilters(),
  'trades-layout': (el) => changeTradesView({ view: el.dataset.layout }, el.dataset.tradesControl),
  'trades-dupes': (el) => changeTradesView({ dupes: el.dataset.on === 'true' }, el.dataset.tradesControl),
  'trades-select-duplicates': () => selectTrades(tradesPage.dupeGroups.flatMap((g) => g.slice(1))),
  'trades-journal': () => openEntry('launchQuiz'),
});

let listening = false;

// A click outside an open menu closes it; Escape closes it and gives focus back to its heading.
function listenForMenus() {
  if (listening) return;
  listening = true;
  document.addEventListener('click', (event) => {
    const target = /** @type {Node} */ (event.target);
    // A control that its own press took away (a saved view's "×", the menu drawn anew) was inside.
    if (!target.isConnected) return;
    for (const open of document.querySelectorAll('.trades-menu[open]')) if (!open.contains(target)) open.removeAttribute('open');
  });
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    const open = document.querySelector('.trades-menu[open]');
    if (open) {
      open.removeAttribute('open');
      /** @type {HTMLElement | null} */ (open.querySelector('summary'))?.focus();
    }
  });
}


let pageAccount = /** @type {string | null} */ (null);
/** @type {HTMLElement | null} */
let pageMain = null;

definePage('trades', {
  title: 'Trades',
  draw({ main }) {
    if (!snapshot.full) return;
    listenForMenus();
    const account = prefs.account || 'all';
    // The search and the page length last while the page is on show: the frame gives the page a new
    // body each time it is opened, and another account starts them afresh too.
    if (pageAccount !== account || pageMain !== main) {
      pageAccount = account;
      pageMain = main;
      tradesPage.search = '';
      tradesPage.length = TRADES_PAGE_LENGTH;
    }
    renderTradesPage();
    loadDuplicateGroups();
    if (!screenshotsLoaded(account)) {
      loadScreenshots(false).then(() => { if (state.tab === 'trades') redrawTrades(); }).catch((error) => showError(error));
    }
  },
});

defineEntry('openTradesPage', openTradesPage);
