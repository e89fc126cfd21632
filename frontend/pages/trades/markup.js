// The Trades page's markup: cards, table rows and their headings, day headings, the summary strip, the
// duplicate notice and the empty states. Every value goes in through html``.

import { html, raw, attrs, classes, join } from '../../core/html.js';
import { displayCurrency, money, snapshot, tradeCurrency, tradesCurrency } from '../../core/state.js';
import { fmtCount, formatDate, moneyPrefix, outcomeTone, pnlTone } from '../../core/format.js';
import { tradesPage, tradesOnDay, shotCount, exitLabel, mistakeLabel, conditionLabel } from './model.js';
import { TRADE_LIST_COLUMNS, daySum, durationText, mindsetLabel, optNumber, parseTradeSort, rowsByShownDay, tradeFees } from './view.js';
import { breakevenBadge, pnlMarkup } from '../../shared/trade-row.js';
import { tradeMenuButton } from '../showcase/trade-menu.js';

export { breakevenBadge, pnlMarkup };

/** @typedef {import('./view.js').TradeView} TradeView */
/** @typedef {import('../../core/html.js').SafeHtml} SafeHtml */

export const CAMERA_ICON = raw('<svg class="trade-camera" viewBox="0 0 24 24" aria-hidden="true"><path d="M4 8h3l2-3h6l2 3h3v11H4z"/><circle cx="12" cy="13" r="3.5"/></svg>');

/** @param {TradeView} r */
function pnlHtml(r) {
  return pnlMarkup(r.pnl, r.row.outcome, tradeCurrency(r.row));
}

/** @param {unknown} value @param {number} decimals */
export function tradePrice(value, decimals) {
  const n = optNumber(value);
  if (n === null) return '—';
  const d = Math.min(5, Math.max(2, Number.isInteger(decimals) ? decimals : 2));
  return n.toFixed(d);
}

/** @param {TradeView} r @param {string} key @returns {SafeHtml | string} */
function tradeCell(r, key) {
  const row = r.row;
  const dec = Number(row.priceDecimals);
  switch (key) {
    case 'side': return row.side || '—';
    case 'strategy': return r.setup || 'Untagged';
    case 'account': return r.accountName;
    case 'entry': return tradePrice(row.entry, dec);
    case 'exit': return tradePrice(row.exit, dec);
    case 'qty': return optNumber(row.qty) === null ? '—' : String(optNumber(row.qty));
    case 'stop': return tradePrice(row.initialStop, dec);
    case 'target': return tradePrice(row.target, dec);
    case 'r': {
      const v = optNumber(row.realizedR);
      if (v === null) return '—';
      return html`<span class="${v > 0 ? 'positive' : v < 0 ? 'negative' : ''}">${(v > 0 ? '+' : '') + v.toFixed(2) + 'R'}</span>`;
    }
    case 'rr': return optNumber(row.plannedRR) === null ? '—' : '1 : ' + optNumber(row.plannedRR);
    case 'fees': {
      const fees = tradeFees(row);
      return fees === null ? '—' : moneyPrefix(displayCurrency()) + fees.toFixed(2);
    }
    case 'duration': return durationText(r.duration);
    case 'pnl': return pnlHtml(r);
    case 'journal': return r.journalled ? 'Journalled' : html`<span class="trade-badge pending">Not journalled</span>`;
    case 'mistakes': return r.mistakes.map(mistakeLabel).join(', ');
    case 'mindset': return row.mindset ? mindsetLabel(row.mindset) : '';
    case 'exitReason': return row.exitReason ? exitLabel(row.exitReason) : '';
    case 'context': return r.context.map(conditionLabel).join(', ');
    case 'shots': return String(shotCount(r));
    default: return '';
  }
}

/** @param {TradeView} r */
function dupeBadge(r) {
  const group = tradesPage.dupeOf.get(r.id);
  if (group === undefined) return '';
  const first = tradesPage.dupeGroups[group][0] === r.id;
  return html`<span class="trade-badge dupe">${first ? 'Original' : 'Duplicate'}</span>`;
}

/** A row's selection box. @param {TradeView} r */
export function selectBoxHtml(r) {
  const on = tradesPage.selected.has(r.id);
  return html`<input type="checkbox" class="trade-select" data-action="trades-select" data-select="${r.id}" data-trades-control="select-${r.id}"${
    attrs({ checked: on })} aria-label="${`Select ${r.row.symbol || 'Unknown'} ${r.day} ${r.time}`}">`;
}

/** The box that selects every listed trade. @param {TradeView[]} listed */
export function selectAllHtml(listed) {
  const all = listed.length > 0 && listed.every((r) => tradesPage.selected.has(r.id));
  return html`<input type="checkbox" data-action="trades-select" data-select="all" data-trades-control="select-all" data-focus-key="trades-select-all"${attrs({ checked: all })} aria-label="Select all">`;
}

/** @param {TradeView} r */
function tradeCardHtml(r) {
  const row = r.row;
  const count = shotCount(r);
  const symbol = row.symbol || 'Unknown';
  const shots = tradesPage.shots.get(r.id);
  return join([html`<article class="${classes('trade-card', tradesPage.selected.has(r.id) && 'is-selected')}" data-trade-row="${r.id}" data-action="trades-open" data-on-keydown="trades-card-key" tabindex="0" aria-label="${`Open ${symbol} ${r.day}`}">`,
    html`<div class="trade-card-top">${selectBoxHtml(r)}${tradeMenuButton(r.id)}</div>`,
    count && shots ? html`<div class="trade-card-shot"><img alt="" data-shot-id="${shots[0].id}" data-shot-size="thumb"></div>`
      : html`<div class="trade-card-shot">${CAMERA_ICON}<small>No screenshot</small></div>`,
    html`<div class="trade-card-head"><b class="trade-symbol" title="${symbol}">${symbol}</b>`,
    html`<span class="trade-side">${row.side || ''}</span>${pnlHtml(r)}</div>`,
    html`<div class="trade-card-meta">${`${r.day} ${r.time} · ${r.accountName}`}</div>`,
    html`<div class="trade-card-setup" title="${r.setup || 'Untagged'}">${r.setup || 'Untagged'}</div>`,
    html`<div class="trade-card-badges">${dupeBadge(r)}${r.journalled ? '' : html`<span class="trade-badge pending">Not journalled</span>`}`,
    html`${count ? html`<span class="trade-badge" title="${fmtCount(count, 'screenshot')}">${CAMERA_ICON} ${count}</span>` : ''}</div></article>`]);
}

// Cells of names and tag lists, which a narrow column cuts: their whole text is their title.
const TITLED_CELLS = new Set(['strategy', 'account', 'mistakes', 'mindset', 'exitReason', 'context']);

/** @param {TradeView} r @param {string} key */
function tableCellHtml(r, key) {
  const cell = tradeCell(r, key);
  const title = TITLED_CELLS.has(key) && typeof cell === 'string' && cell !== '' ? cell : null;
  return html`<td class="col-${key}"${attrs({ title })}>${cell}</td>`;
}

// The menu button sits with the symbol, so the Net P&L cell keeps its whole width for the amount.
/** @param {TradeView} r @param {string[]} columns */
function tradeTableRowHtml(r, columns) {
  const symbol = r.row.symbol || 'Unknown';
  return join([html`<tr data-trade-row="${r.id}"${attrs({ class: tradesPage.selected.has(r.id) ? 'is-selected' : null })}><td class="col-select">${selectBoxHtml(r)}</td>`,
    html`<td><button type="button" class="link-btn trade-open" data-action="trades-open">${`${r.day} ${r.time}`}</button></td>`,
    html`<td class="col-symbol"><span class="trade-symbol-cell"><b class="trade-symbol" title="${symbol}">${symbol}</b>${dupeBadge(r)}${tradeMenuButton(r.id)}</span></td>`,
    html`${columns.map((k) => tableCellHtml(r, k))}`,
    html`<td class="col-pnl">${pnlHtml(r)}</td></tr>`]);
}

/**
 * A day's heading row: the day and its trade count across the table, the sum in the Net P&L column, which
 * stays in view however wide the table is and however far it is scrolled.
 * @param {string} day @param {TradeView[]} rows @param {number} width
 */
function dayHeaderHtml(day, rows, width) {
  const { sum, missing } = daySum(rows);
  const whole = tradesOnDay(day) === rows.length;
  const outcome = snapshot.full && snapshot.full.dayOutcomes ? snapshot.full.dayOutcomes[day] : undefined;
  const tone = whole && outcome ? outcomeTone(outcome) : pnlTone(sum);
  return join([html`<tr class="trade-day-row"><th colspan="${width - 1}" scope="rowgroup"><span class="trade-day-label"><span>${formatDate(day, 'weekdayShortYear')}</span>`,
    html`<small>${fmtCount(rows.length, 'trade') + (missing ? ` · ${missing} without P&L` : '')}</small></span></th>`,
    html`<td class="col-pnl"><span class="trade-day-sum ${tone}">${money(sum, { sign: true, currency: tradesCurrency(rows.map((r) => r.row)) })}</span></td></tr>`]);
}

/**
 * The table as its opening (with the header), one item per row or day heading, and its end.
 * @param {Record<string, any>} view @param {TradeView[]} listed @param {TradeView[]} shown
 * @returns {import('../../core/regions.js').KeyedList}
 */
function tradeTableParts(view, listed, shown) {
  const { key, asc } = parseTradeSort(view.sort);
  const header = (/** @type {string} */ k, /** @type {string} */ label) => {
    const active = !view.dupes && key === k;
    return join([html`<th scope="col" class="col-${k}" aria-sort="${active ? (asc ? 'ascending' : 'descending') : 'none'}"><button type="button" class="trade-sort" data-action="trades-sort" data-sort="${k}"`,
      html` data-trades-control="sort-${k}"${attrs({ disabled: Boolean(view.dupes) })}>${label}${active ? (asc ? ' ▲' : ' ▼') : ''}</button></th>`]);
  };
  const columns = view.columns;
  /** @type {Array<[string, SafeHtml]>} */
  const items = [];
  if (view.group && !view.dupes) {
    const byDay = rowsByShownDay(listed, shown);
    let lastDay = null;
    for (const r of shown) {
      if (r.day !== lastDay) {
        items.push([`day:${r.day}`, dayHeaderHtml(r.day, byDay.get(r.day) || [], columns.length + 4)]);
        lastDay = r.day;
      }
      items.push([String(r.id), tradeTableRowHtml(r, columns)]);
    }
  } else {
    for (const r of shown) items.push([String(r.id), tradeTableRowHtml(r, columns)]);
  }
  const labels = new Map(TRADE_LIST_COLUMNS);
  return {
    head: join([html`<div class="trades-table-wrap"><table class="trades-table" style="${`--trade-columns: ${columns.length}`}"><thead><tr><th scope="col" class="col-select">${selectAllHtml(listed)}</th>`,
      header('date', 'Date'), header('symbol', 'Symbol'), columns.map((k) => header(k, labels.get(k) || k)),
      header('pnl', 'Net P&L'), html`</tr></thead><tbody>`]),
    items,
    tail: html`</tbody></table></div>`,
    box: '.trades-table > tbody',
  };
}

/**
 * The list region: the empty states, the table, or the gallery of cards.
 * @param {Record<string, any>} view @param {TradeView[]} all @param {TradeView[]} listed @param {TradeView[]} shown
 * @returns {import('../../core/regions.js').KeyedList}
 */
export function tradesBodyParts(view, all, listed, shown) {
  if (!all.length) {
    return { head: html`<div class="trades-empty"><h2>No trades yet</h2><p>Import trades to see them here with their journal status and screenshots.</p></div>`, items: [], tail: html``, box: '.trades-empty' };
  }
  if (!listed.length) {
    return {
      head: join([html`<div class="trades-empty"><h2>No trades match</h2><p>Change the search or filters to see more trades.</p>`,
        html`<button type="button" class="btn" data-trades-control="clear-empty" data-action="trades-clear-filters">Clear filters</button></div>`]),
      items: [], tail: html``, box: '.trades-empty',
    };
  }
  if (view.view === 'list') return tradeTableParts(view, listed, shown);
  return { head: html`<div class="trades-gallery">`, items: shown.map((r) => [String(r.id), tradeCardHtml(r)]), tail: html`</div>`, box: '.trades-gallery' };
}

/**
 * A select of the toolbar or More filters.
 * @param {string} control @param {Array<[unknown, string, boolean?]>} options @param {unknown} value @param {string} label
 * @param {boolean} [disabled]
 */
export function selectHtml(control, options, value, label, disabled = false) {
  return join([html`<select${attrs({ disabled })} data-trades-control="${control}" data-on-change="trades-control" aria-label="${label}">`,
    html`${options.map(([v, l, off]) => html`<option value="${v}"${attrs({ selected: String(v) === String(value), disabled: Boolean(off) })}>${l}</option>`)}`,
    html`</select>`]);
}

/** The summary strip of the listed trades (hidden while there is none). */
export function summaryHtml() {
  const s = tradesPage.summary;
  if (!s || !Number(s.trades)) return html`<section class="trades-summary" hidden></section>`;
  const amount = (/** @type {any} */ v) => html`<b class="${pnlTone(v)}">${money(Number(v) || 0, { sign: true })}</b>`;
  const rate = s.winRate === null || s.winRate === undefined ? '—' : `${Math.round(Number(s.winRate))}%`;
  const pf = s.profitFactor === null || s.profitFactor === undefined ? '—' : s.profitFactor === '∞' ? '∞' : Number(s.profitFactor).toFixed(2);
  const unresolved = Number(s.unresolved) || 0;
  return join([html`<section class="${classes('trades-summary', tradesPage.summaryStale && 'is-stale')}" aria-label="Summary of the listed trades">`,
    html`<div><span>Net P&amp;L</span>${amount(s.netPnl)}<small>${fmtCount(Number(s.resolved) || 0, 'trade')}</small></div>`,
    html`<div><span>Win rate</span><b>${rate}</b><small>${`${s.wins} W · ${s.losses} L` + (Number(s.breakeven) ? ` · ${s.breakeven} BE` : '')}</small></div>`,
    html`<div><span>Avg win</span>${amount(s.avgWin)}</div><div><span>Avg loss</span>${amount(s.avgLoss)}</div>`,
    html`<div><span>Profit factor</span><b>${pf}</b></div>`,
    html`<div><span>Expectancy</span>${amount(s.expectancy)}<small>per trade</small></div>`,
    unresolved > 0 ? html`<p class="trades-unresolved">${`${fmtCount(unresolved, 'trade')} without a P&L ${unresolved === 1 ? 'is' : 'are'} left out.`} <button type="button" class="link-btn" data-action="trades-open-review">Check P&amp;L</button></p>` : '',
    html`</section>`]);
}

/** The notice of possible duplicates, or of the duplicate review. @param {Record<string, any>} view */
export function dupeNoticeHtml(view) {
  const groups = tradesPage.dupeGroups;
  if (!groups.length) return html``;
  const extra = groups.reduce((n, g) => n + g.length - 1, 0);
  if (view.dupes) {
    return join([html`<div class="trades-notice" role="status">${`Showing ${fmtCount(groups.length, 'group')} of possible duplicates. The oldest copy in each group is marked Original.`} `,
      html`<button type="button" class="link-btn" data-trades-control="dupes-select" data-action="trades-select-duplicates">${`Select ${extra} extra ${extra === 1 ? 'copy' : 'copies'}`}</button> `,
      html`<button type="button" class="link-btn" data-trades-control="dupes-off" data-action="trades-dupes" data-on="false">Show all trades</button></div>`]);
  }
  return join([html`<div class="trades-notice" role="status">${`${fmtCount(extra, 'trade')} ${extra === 1 ? 'looks' : 'look'} imported more than once: same ticket, or same time, symbol, prices and quantity.`} `,
    html`<button type="button" class="link-btn" data-trades-control="dupes-on" data-action="trades-dupes" data-on="true">Review duplicates</button></div>`]);
}
