// The toolbar's menus: More filters (drawn as it opens), the saved views and the optional columns.
// Each is a <details class="trades-menu">; opening one closes the others, a click outside or Escape
// closes them.

import { appendHtml, html, attrs, classes, join } from '../../core/html.js';
import { defineActions } from '../../core/actions.js';
import { removeRow } from '../../core/focus.js';
import { invalidateRegion } from '../../core/regions.js';
import { setStatusLine } from '../../core/dialogs.js';
import { actionToast } from '../../core/toast.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { accountDisplayName, fullList } from '../../core/state.js';
import { conditionLabel, filterChoices, mistakeLabel, singleAccount, tradeRows, tradesPage, tradesView } from './model.js';
import { selectHtml } from './markup.js';
import { TRADES_PAGE_LENGTH, TRADES_VIEW_DEFAULTS, TRADE_LIST_COLUMNS, TRADE_MINDSETS, TRADE_WEEKDAYS, labelledChoices, viewKeys } from './view.js';
import { closeTradeMenus, redrawIfTrades, redrawTrades, renderTradesPage } from './redraw.js';

const VIEW_NAME_LIMIT = 40;

/**
 * The More filters panel.
 * @param {Record<string, any>} view @param {import('./view.js').TradeView[]} all
 */
export function moreFiltersHtml(view, all) {
  const single = singleAccount();
  const { accounts, days, hours, tags, contexts } = filterChoices(all);
  const two = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return html`<div class="trades-more-grid">${join([
    html`<label>Side${selectHtml('side', [['all', 'Long and short'], ['Long', 'Long'], ['Short', 'Short']], view.side, 'Side')}</label>`,
    !single && accounts.length > 1
      ? html`<label>Account${selectHtml('account', [['all', 'All accounts'], ...accounts.map((/** @type {string} */ a) => /** @type {[string, string]} */ ([a, accountDisplayName(a)]))], view.account, 'Account')}</label>` : '',
    html`<label>Day of week${selectHtml('dow', [['all', 'Any day'], ...days.map((/** @type {number} */ d) => /** @type {[number, string]} */ ([d, TRADE_WEEKDAYS[d]]))], view.dow, 'Day of week')}</label>`,
    html`<label>Time of day${selectHtml('hour', [['all', 'Any time'], ...hours.map((/** @type {number} */ h) => /** @type {[number, string]} */ ([h, `${two(h)}:00–${two(h)}:59`]))], view.hour, 'Time of day')}</label>`,
    html`<label>Mistake${selectHtml('tag', [['all', 'Any'], ...labelledChoices(tags, mistakeLabel)], view.tag, 'Mistake')}</label>`,
    html`<label>Mindset${selectHtml('mindset', [['all', 'Any'], ...TRADE_MINDSETS], view.mindset, 'Mindset')}</label>`,
    html`<label>Exit reason${selectHtml('exitReason', [['all', 'Any'], ...fullList('exitReasons').filter((e) => e && e.id).map((e) => /** @type {[string, string]} */ ([e.id, e.label || e.id]))], view.exitReason, 'Exit reason')}</label>`,
    html`<label>Market condition${selectHtml('context', [['all', 'Any'], ...labelledChoices(contexts, conditionLabel)], view.context, 'Market condition')}</label>`,
    html`<label>Net P&amp;L from<input type="text" inputmode="decimal" placeholder="Any" data-trades-control="pnlMin" data-on-input="trades-control" value="${view.pnlMin}"></label>`,
    html`<label>Net P&amp;L to<input type="text" inputmode="decimal" placeholder="Any" data-trades-control="pnlMax" data-on-input="trades-control" value="${view.pnlMax}"></label>`,
  ])}</div>`;
}

/** The toolbar's More filters menu; its panel is drawn only while it is open. @param {Record<string, any>} view @param {number} count @param {boolean} open @param {import('./view.js').TradeView[]} all */
export function moreMenuHtml(view, count, open, all) {
  return html`<details class="trades-menu trades-more" data-on-toggle="trades-menu-toggle"><summary data-trades-control="more-menu" data-action="trades-more-open">More filters${count ? ` (${count})` : ''}</summary>${open ? moreFiltersHtml(view, all) : ''}</details>`;
}

/** The saved views of this device. @returns {Array<{ name: string, view: Record<string, any> }>} */
export function savedViews() {
  return Array.isArray(prefs.tradesSaved) ? prefs.tradesSaved.filter((v) => v && typeof v.name === 'string' && v.view && typeof v.view === 'object') : [];
}

/** @param {{ view: Record<string, any> }} saved */
function isCurrentView(saved) {
  if (tradesPage.search.trim() !== '') return false;
  const merged = viewKeys({ ...TRADES_VIEW_DEFAULTS, ...saved.view });
  return JSON.stringify(merged) === JSON.stringify(viewKeys(tradesView()));
}

export function viewsMenuHtml() {
  const views = savedViews();
  const list = views.length
    ? html`<ul class="trades-views">${views.map((v, i) => html`<li data-focus-row="${v.name}"><button type="button" class="${classes('btn', 'trades-view-apply', isCurrentView(v) && 'selected')}" data-trades-control="view-apply-${i}" aria-current="${String(isCurrentView(v))}" data-view-index="${i}" data-action="trades-view-apply" title="${v.name}">${v.name}</button><button type="button" class="icon-btn trades-view-delete" data-view-index="${i}" data-action="trades-view-delete" aria-label="${`Delete view ${v.name}`}">×</button></li>`)}</ul>`
    : html`<p class="account-note">Save the current filters, sort and columns to come back to them.</p>`;
  return html`<details class="trades-menu trades-views-menu" data-on-toggle="trades-menu-toggle"><summary data-trades-control="views-menu">Views</summary><div class="trades-menu-panel" data-focus-list="trades-views">${list}<div class="account-line"><input type="text" class="trades-view-name" data-trades-control="view-name" data-on-keydown="trades-view-name-key" maxlength="${VIEW_NAME_LIMIT}" placeholder="Name this view" aria-label="Name this view"><button type="button" class="btn trades-view-save" data-trades-control="view-save" data-action="trades-view-save">Save</button></div><p class="account-status trades-view-status" role="status"></p></div></details>`;
}

/** @param {Record<string, any>} view */
export function columnsMenuHtml(view) {
  return html`<details class="trades-menu trades-columns-menu" data-on-toggle="trades-menu-toggle"><summary data-trades-control="columns-menu">Columns</summary><div class="trades-menu-panel">${
    TRADE_LIST_COLUMNS.filter(([k]) => k !== 'pnl').map(([k, label]) => html`<label class="trades-check"><input type="checkbox" data-trades-control="column-${k}" data-on-change="trades-control"${attrs({ checked: view.columns.includes(k) })}> ${label}</label>`)
  }<p class="account-note">Date, symbol and Net P&amp;L always show.</p></div></details>`;
}

function saveTradesView() {
  const field = /** @type {HTMLInputElement | null} */ (document.querySelector('.trades-view-name'));
  const status = document.querySelector('.trades-view-status');
  if (!field) return;
  const name = field.value.trim().replace(/\s+/g, ' ');
  if (!name) {
    setStatusLine(status, 'Enter a name for this view.', true);
    field.focus();
    return;
  }
  if (Array.from(name).length > VIEW_NAME_LIMIT) {
    setStatusLine(status, `Use a name of up to ${VIEW_NAME_LIMIT} characters.`, true);
    field.focus();
    return;
  }
  const views = savedViews();
  const entry = { name, view: viewKeys(tradesView()) };
  const same = views.findIndex((v) => v.name.toLowerCase() === name.toLowerCase());
  if (same >= 0) views[same] = entry;
  else views.push(entry);
  prefs.tradesSaved = views;
  savePrefs();
  redrawTrades('views-menu');
  actionToast(`Saved view “${name}”.`);
}

/** @param {number} index */
function applyTradesView(index) {
  const saved = savedViews()[index];
  if (!saved) return;
  tradesPage.search = '';
  tradesPage.length = TRADES_PAGE_LENGTH;
  prefs.tradesView = { ...TRADES_VIEW_DEFAULTS, ...viewKeys({ ...TRADES_VIEW_DEFAULTS, ...saved.view }) };
  savePrefs();
  closeTradeMenus();
  renderTradesPage();
  /** @type {HTMLElement | null} */ (document.querySelector('[data-trades-control="views-menu"]'))?.focus();
}

/** @param {number} index */
function deleteTradesView(index) {
  const views = savedViews();
  const [removed] = views.splice(index, 1);
  if (!removed) return;
  prefs.tradesSaved = views;
  savePrefs();
  redrawTrades('views-menu');
  actionToast(`Deleted view “${removed.name}”.`, 'Undo', () => {
    const now = savedViews();
    now.splice(Math.min(index, now.length), 0, removed);
    prefs.tradesSaved = now;
    savePrefs();
    redrawIfTrades();
  });
}

defineActions({
  // The More filters panel is drawn as it opens, so that its choices are worked out only when wanted.
  'trades-more-open': (summary) => {
    const menu = /** @type {HTMLDetailsElement | null} */ (summary.parentElement);
    if (!menu || menu.open || menu.querySelector('.trades-more-grid')) return;
    appendHtml(menu, moreFiltersHtml(tradesView(), tradeRows()));
    const main = menu.closest('main');
    if (main) invalidateRegion(main, 'toolbar');
  },
  // Opening one menu closes the others.
  'trades-menu-toggle': (menu) => {
    const details = /** @type {HTMLDetailsElement} */ (menu);
    if (!details.open) return;
    document.querySelectorAll('.trades-menu[open]').forEach((other) => { if (other !== details) other.removeAttribute('open'); });
  },
  'trades-view-save': () => saveTradesView(),
  'trades-view-apply': (el) => applyTradesView(Number(el.dataset.viewIndex)),
  'trades-view-delete': (el) => removeRow(el.closest('li') || el, () => deleteTradesView(Number(el.dataset.viewIndex))),
  'trades-view-name-key': (_el, event) => {
    if (/** @type {KeyboardEvent} */ (event).key !== 'Enter') return;
    event.preventDefault();
    saveTradesView();
  },
});
