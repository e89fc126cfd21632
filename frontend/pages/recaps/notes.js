// The Notes timeline of the Journal page: every closed recap, newest first, grouped by month, filtered
// by period and searched as the user types (250 ms after the last keystroke), a page of 30 at a time
// with "Show more". A reply to an older read is dropped; a save or undo marks the list stale and it is
// read again from the start when it shows.

import { defineActions } from '../../core/actions.js';
import { holdDisabled, keepFocus } from '../../core/focus.js';
import { errorText } from '../../core/dialogs.js';
import { formatDate, outcomeTone } from '../../core/format.js';
import { classes, html, setHtml } from '../../core/html.js';
import { figureCurrencyNoteHtml } from '../../frame/notices.js';
import { figureCurrency, money } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { openEntry } from '../../core/registry.js';
import { onRecapsChanged } from './editor.js';
import { PERIOD_INFO, TIMELINE_PAGE, isPeriod, monthGroups, timelineEmptyText } from './model.js';

const SEARCH_DELAY_MS = 250;
const PERIOD_BUTTONS = /** @type {const} */ ([['all', 'All'], ['daily', 'Daily'], ['weekly', 'Weekly'], ['monthly', 'Monthly']]);

export const notesState = {
  /** @type {'all' | 'daily' | 'weekly' | 'monthly'} */
  period: 'all',
  query: '',
  /** @type {any[]} */
  rows: [],
  total: 0,
  hasMore: false,
  loading: false,
  loaded: false,
  stale: false,
  /** @type {string | null} */
  error: null,
  /** the read in flight; replies to older reads are dropped */
  request: 0,
};

/** @type {ReturnType<typeof setTimeout> | null} */
let searchTimer = null;

/** The Notes section: its heading, the controls and the list. Drawing it starts the first read. */
export function notesTimelineHtml() {
  if ((!notesState.loaded || notesState.stale) && !notesState.loading) queueMicrotask(() => loadRecapNotes(true));
  const buttons = PERIOD_BUTTONS.map(([value, label]) => html`<button type="button" class="${classes('nt-period', notesState.period === value && 'is-on')}" aria-pressed="${String(notesState.period === value)}" data-action="nt-period" data-period="${value}">${label}</button>`);
  return html`<section class="notes-timeline" aria-labelledby="notes-title"><header class="nt-head"><h2 id="notes-title">Notes</h2><div class="nt-periods" role="group" aria-label="Recap period">${buttons}</div><input type="search" class="nt-search" placeholder="Search recaps" aria-label="Search recaps" maxlength="200" value="${notesState.query}" data-on-input="nt-search"></header><div class="nt-list">${listHtml()}</div></section>`;
}

/** @param {unknown} rating */
function starsHtml(rating) {
  const n = Number(rating);
  if (!Number.isInteger(n) || n < 1 || n > 5) return '';
  return html`<span class="nt-stars" aria-label="${`Rated ${n} of 5`}">${'★'.repeat(n)}<span class="nt-stars-off">${'★'.repeat(5 - n)}</span></span>`;
}

/** @param {any} row */
function rowHtml(row) {
  const period = isPeriod(row.period) ? row.period : 'daily';
  const trades = Number(row.trades) || 0;
  const pnl = trades > 0 && typeof row.netPnl === 'number'
    ? html`<span class="${'nt-pnl ' + outcomeTone(row.netPnl > 0 ? 'win' : row.netPnl < 0 ? 'loss' : 'breakeven')}">${money(row.netPnl, { sign: true, currency: figureCurrency(row.currency) })}</span>`
    : html`<span class="nt-pnl is-none">No trades</span>`;
  return html`<li><button type="button" class="nt-row" data-action="nt-open" data-period="${period}" data-key="${String(row.periodKey || '')}" data-focus-key="${'nt-row-' + notesState.rows.indexOf(row)}"><span class="nt-row-head"><b class="nt-label">${String(row.label || '')}</b><span class="${classes('nt-kind', period !== 'daily' && 'is-accent')}">${PERIOD_INFO[period].title}</span>${pnl}${starsHtml(row.rating)}</span>${
    row.snippet ? html`<span class="nt-snippet">${String(row.snippet)}</span>` : ''}</button></li>`;
}

function listHtml() {
  if (notesState.error) return html`<p class="nt-empty is-error">${notesState.error}</p>`;
  if (!notesState.loaded) return html`<p class="nt-empty">Loading recaps…</p>`;
  if (!notesState.rows.length) return html`<p class="nt-empty">${timelineEmptyText(notesState.period, notesState.query)}</p>`;
  const groups = monthGroups(notesState.rows).map((g) => html`<section class="nt-month"><h3>${g.month ? formatDate(g.month, 'monthYear') : ''}</h3><ul>${g.rows.map(rowHtml)}</ul></section>`);
  // While the next page loads "Show more" keeps the focus (aria-disabled); once the last page is in, the
  // first row it brought takes the button's place.
  // A row's net that adds trades of different currencies is written without a symbol: the list says why.
  const mixed = figureCurrencyNoteHtml(...notesState.rows.filter((row) => Number(row.trades) > 0).map((row) => row.currency));
  return html`${mixed}${groups}${notesState.hasMore ? html`<button type="button" class="btn nt-more" data-action="nt-more" data-focus-successor="${'nt-row-' + notesState.rows.length}"${notesState.loading ? html` aria-disabled="true"` : ''}>Show more</button>` : ''}`;
}

function redrawList() {
  for (const list of document.querySelectorAll('.notes-timeline .nt-list')) keepFocus(list, () => setHtml(list, listHtml()));
  for (const button of document.querySelectorAll('.notes-timeline .nt-period')) {
    const on = /** @type {HTMLElement} */ (button).dataset.period === notesState.period;
    button.classList.toggle('is-on', on);
    button.setAttribute('aria-pressed', String(on));
  }
}

function timelineShown() {
  return Boolean(document.querySelector('.notes-timeline'));
}

/**
 * Reads a page of recaps: from the start (`reset`) or after the rows shown.
 * @param {boolean} reset
 */
export async function loadRecapNotes(reset) {
  notesState.request += 1;
  const request = notesState.request;
  notesState.loading = true;
  notesState.stale = false;
  // "Show more" waits for the page asked for: a second press cannot ask for it again.
  redrawMore();
  const offset = reset ? 0 : notesState.rows.length;
  let reply;
  try {
    reply = await invoke('list_recaps', {
      query: { period: notesState.period === 'all' ? null : notesState.period, query: notesState.query, offset, limit: TIMELINE_PAGE },
    });
  } catch (error) {
    if (request !== notesState.request) return;
    notesState.loading = false;
    notesState.error = errorText(error);
    notesState.loaded = true;
    redrawList();
    return;
  }
  if (request !== notesState.request) return;
  const rows = reply && Array.isArray(reply.rows) ? reply.rows : [];
  notesState.rows = reset ? rows : [...notesState.rows, ...rows];
  notesState.total = Number(reply && reply.total) || 0;
  notesState.hasMore = Boolean(reply && reply.hasMore);
  notesState.error = null;
  notesState.loading = false;
  notesState.loaded = true;
  redrawList();
}

function redrawMore() {
  for (const more of document.querySelectorAll('.notes-timeline .nt-more')) holdDisabled(more, true);
}

onRecapsChanged(() => {
  notesState.stale = true;
  if (timelineShown()) loadRecapNotes(true);
});

defineActions({
  'nt-period': (element) => {
    const period = element.dataset.period;
    if (period !== 'all' && !isPeriod(period)) return;
    notesState.period = period;
    loadRecapNotes(true);
  },
  'nt-search': (element) => {
    notesState.query = /** @type {HTMLInputElement} */ (element).value;
    if (searchTimer) clearTimeout(searchTimer);
    searchTimer = setTimeout(() => {
      searchTimer = null;
      loadRecapNotes(true);
    }, SEARCH_DELAY_MS);
  },
  'nt-more': () => {
    if (!notesState.loading && notesState.hasMore) loadRecapNotes(false);
  },
  'nt-open': (element) => openEntry('openRecap', element.dataset.period || '', element.dataset.key || ''),
});
