// Recent trades: the newest trades grouped by day, each row opening its trade.

import { defineActions } from '../core/actions.js';
import { formatDate, sumMoney } from '../core/format.js';
import { classes, html } from '../core/html.js';
import { addHook, defineWidget, openEntry } from '../core/registry.js';
import { money, tradeCurrency, workspaceSnapshot } from '../core/state.js';
import { switchTab } from '../frame/frame.js';
import { fmtR } from '../pages/journal/model.js';

/** @param {unknown} date */
export function recentDayLabel(date) {
  const text = String(date ?? '');
  return /^\d{4}-\d{2}-\d{2}$/.test(text) ? formatDate(text, 'weekdayShort') : text;
}

/** @param {unknown} side */
function sideBadge(side) {
  if (side !== 'Long' && side !== 'Short') return '';
  return html`<span class="${'side-badge ' + side.toLowerCase()}">${side}</span>`;
}

/** @param {unknown} outcome */
function toneOf(outcome) {
  return outcome === 'win' ? 'win' : outcome === 'loss' ? 'loss' : 'flat';
}

const BE_BADGE = html`<span class="be-badge">BE</span>`;

/** @param {any} t */
function journalButton(t) {
  const who = t.symbol ? String(t.symbol) : 'this trade';
  return html`<button type="button" class="rt-journal" aria-label="${'Journal ' + who + (t.time ? ' at ' + t.time : '')}" data-action="dw-recent-journal" data-row="${t.rowIndex}">Journal</button>`;
}

/** @param {any} t */
function recentRowHtml(t) {
  const symbol = t.symbol ? String(t.symbol) : 'Unknown';
  const pnlText = t.pnl === null || t.pnl === undefined ? 'Review' : money(t.pnl, { sign: true, currency: tradeCurrency(t) });
  const label = [symbol, t.side, t.time || recentDayLabel(t.date), t.setup, pnlText].filter((part) => part !== null && part !== undefined && part !== '').join(', ');
  // The second line: the time whole, then the setup, which alone gives way (the whole line as its title).
  const subTitle = [t.time, t.setup].filter(Boolean).join(' · ');
  const sub = html`${t.time ? html`<span class="rt-sub-time">${t.time}</span>` : ''}${t.setup ? html`<span class="rt-sub-setup">${t.time ? '· ' : ''}${t.setup}</span>` : ''}`;
  const execution = t.journalled ? html`<span class="exec-dots" aria-label="${'Execution ' + (Number(t.execution) || 0) + ' of 5'}">${'●'.repeat(Math.max(0, Math.min(5, Number(t.execution) || 0)))}</span>` : journalButton(t);
  return html`<li class="${classes('rt-row', 'is-' + toneOf(t.outcome))}" data-row="${t.rowIndex}"><button type="button" class="rt-open" aria-label="${label + '. Open trade'}" data-action="dw-recent-open" data-row="${t.rowIndex}"></button><span class="rt-time">${t.time || ''}</span><span class="rt-main"><b title="${symbol}">${symbol}</b>${sideBadge(t.side)}<span class="rt-sub"><span class="rt-sub-text" title="${subTitle}">${sub}</span>${t.journalled ? '' : journalButton(t)}</span></span><span class="rt-setup" title="${t.setup || ''}">${t.setup || ''}</span><span class="rt-exec">${execution}</span><span class="rt-r">${fmtR(t.realizedR)}</span><span class="${'rt-pnl ' + toneOf(t.outcome)}">${pnlText}${t.outcome === 'breakeven' ? BE_BADGE : ''}</span></li>`;
}

/** @param {any} reply */
export function recentTradesHtml(reply) {
  const rows = Array.isArray(reply && reply.recentTrades) ? reply.recentTrades : [];
  if (!rows.length) {
    if (reply && reply.filter && reply.filter.active) return html`<p class="widget-empty">No trades match the current filters.</p>`;
    return html`<div class="widget-empty"><p>No trades yet</p><button type="button" class="btn" data-action="import-open"><span class="qm-plus" aria-hidden="true">＋</span> Add trades</button></div>`;
  }
  const calendar = (reply && reply.calendarTrades) || {};
  const outcomes = (reply && reply.dayOutcomes) || {};
  /** @type {any[][]} */
  const groups = [];
  for (const row of rows) {
    const last = groups[groups.length - 1];
    if (last && last[0].date === row.date) last.push(row);
    else groups.push([row]);
  }
  const items = groups.map((group) => {
    const date = group[0].date;
    const pnl = typeof calendar[date] === 'number' ? calendar[date]
      : sumMoney(group.map((t) => (typeof t.pnl === 'number' && Number.isFinite(t.pnl) ? t.pnl : 0)));
    const outcome = outcomes[date];
    return html`<li class="rt-day" data-date="${date}"><span>${recentDayLabel(date)}</span><span class="${'rt-day-pnl ' + toneOf(outcome)}">${money(pnl, { sign: true })}${outcome === 'breakeven' ? BE_BADGE : ''}</span></li>${group.map(recentRowHtml)}`;
  });
  return html`<ul class="rt-list">${items}</ul>`;
}

defineWidget('recent', {
  title: 'Recent trades',
  catalog: { category: 'Trades' },
  // The header's link to the Trades page: "View all →", the word "View" left out on a narrow card.
  header: () => html`<button type="button" class="link-btn rt-view-all" aria-label="View all trades" data-action="dw-recent-all"><span class="rt-view-word">View </span>all <span aria-hidden="true">→</span></button>`,
  body: () => recentTradesHtml(workspaceSnapshot()),
});

defineActions({
  'dw-recent-open': (element) => openEntry('openTradeDetail', Number(element.dataset.row)),
  'dw-recent-journal': (element, event) => {
    event.stopPropagation();
    openEntry('openJournalCard', Number(element.dataset.row));
  },
  'dw-recent-all': async (_element, event) => {
    event.stopPropagation();
    switchTab('trades');
  },
});

/** The size each list was fitted at. @type {WeakMap<Element, string>} */
const fittedAt = new WeakMap();

/**
 * Where a list laid out with every item shown is cut: the first item that reaches below the list once
 * a trade row shows; -1 when everything fits or the list is not laid out yet. Reads only.
 * @param {Element} list @param {HTMLElement[]} items
 */
function cutOf(list, items) {
  const height = list.clientHeight;
  if (!height) return -1;
  const bottom = list.getBoundingClientRect().top + height + 1;
  let rowShown = false;
  for (let i = 0; i < items.length; i++) {
    if (rowShown && items[i].getBoundingClientRect().bottom > bottom) return i;
    if (items[i].classList.contains('rt-row')) rowShown = true;
  }
  return -1;
}

/** Hides the items from the cut on, a day header left last too, and lets the rows fill the card. @param {Element} list @param {HTMLElement[]} items @param {number} cut */
function cutList(list, items, cut) {
  if (cut < 0) return;
  for (const item of items.slice(cut)) item.hidden = true;
  const last = items[cut - 1];
  if (last && last.classList.contains('rt-day')) last.hidden = true;
  list.classList.add('is-full');
}

/**
 * Shows as many rows of each Recent trades list as fit its height: once a trade row shows, the first
 * item that reaches below the list starts the cut, and a day header left last is hidden too. A list that
 * was cut takes the class is-full, under which its rows grow to fill the card. A list not laid out yet
 * keeps every item.
 */
export function fitRecentTrades() {
  for (const list of document.querySelectorAll('.rt-list')) {
    // A list kept from the last drawing at the same size stays as it was fitted.
    const size = `${list.clientWidth}x${list.clientHeight}`;
    if (fittedAt.get(list) === size) continue;
    fittedAt.set(list, size);
    const items = /** @type {HTMLElement[]} */ ([...list.children]);
    for (const item of items) item.hidden = false;
    list.classList.remove('is-full');
    cutList(list, items, cutOf(list, items));
  }
}

/**
 * After a drawing: reads where each list drawn anew is cut, with the other hooks' reads, and answers the
 * cuts to write; a list kept at another size is fitted again in full (it must show every item to be
 * measured).
 */
function readRecentFit() {
  /** @type {Array<() => void>} */
  const writes = [];
  for (const list of document.querySelectorAll('.rt-list')) {
    const size = `${list.clientWidth}x${list.clientHeight}`;
    if (fittedAt.get(list) === size) continue;
    const items = /** @type {HTMLElement[]} */ ([...list.children]);
    if (list.classList.contains('is-full') || items.some((item) => item.hidden)) {
      writes.push(fitRecentTrades);
      continue;
    }
    fittedAt.set(list, size);
    const cut = cutOf(list, items);
    writes.push(() => cutList(list, items, cut));
  }
  return writes.length ? () => writes.forEach((write) => write()) : undefined;
}

let fitFrame = 0;

/** Fits the lists again on the next frame. */
function refitSoon() {
  cancelAnimationFrame(fitFrame);
  fitFrame = requestAnimationFrame(() => fitRecentTrades());
}

// A list's card can change size without a drawing (Customize mode's frame, a row's height set): each
// list drawn is watched and fitted again when its size changes.
const listSizes = typeof ResizeObserver === 'function' ? new ResizeObserver(refitSoon) : null;

// Fitted with the drawing's other reads, and again on the next frame, once the layout has settled.
addHook('afterRenderRead', 'recent-fit', () => {
  refitSoon();
  if (listSizes) {
    listSizes.disconnect();
    for (const list of document.querySelectorAll('.rt-list')) listSizes.observe(list);
  }
  return readRecentFit();
});
window.addEventListener('resize', refitSoon);
