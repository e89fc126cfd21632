// The P&L cards: Total P&L (chart with its summary, or the hero figure) and the Today, This week and
// This month cards, each a chart or, with its chart turned off, a hero figure with its record. A P&L
// card can hold the other P&L figures (a stack, kept with the key stat stacks): it then shows each
// member in turn under its name and its trades and days, each with its own chart.

import { MoneySum, amountOf, fmtCount, pnlTone } from '../core/format.js';
import { html } from '../core/html.js';
import { prefs } from '../core/prefs.js';
import { addHook, defineWidget } from '../core/registry.js';
import { cancelCount, countTo, finalTextOf, isCounting } from '../pages/dashboard/count-up.js';
import { reducedMotion } from '../core/motion.js';
import { money, viewPnl, workspaceSnapshot } from '../core/state.js';
import { totalEquityAvailable, totalShowsEquity } from '../pages/dashboard/filters.js';
import { showTotalPerformance } from '../pages/dashboard/widget-settings.js';
import { mountWidgetChart } from './charts.js';
import { chartDetailHtml, mountChartDetail } from '../dialogs/widget-detail.js';
import { widgetTitle } from '../pages/dashboard/catalog.js';
import { editState } from '../pages/dashboard/widget-frame.js';
import { separateButton, stackFraming, stacks } from './key-stats.js';
import { pnlStackMeta, profitFactorText, stackGroup, statRaw } from './key-stats-model.js';
import { figureHtml, moneyForms } from '../shared/fit-figure.js';

/** @param {Date} d */
function dayKey(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** The dashboard's today at local noon: the reply's trading date, which its figures count from, else the calendar date. */
export function heroToday() {
  const reply = workspaceSnapshot();
  const today = reply && reply.filter ? reply.filter.today : null;
  if (typeof today === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(today)) {
    const [y, m, d] = today.split('-').map(Number);
    return new Date(y, m - 1, d, 12);
  }
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth(), now.getDate(), 12);
}

/** Whether a P&L card shows its figure only: its chart turned off in the layout, or in its own settings. @param {any} ctx */
function chartHidden(ctx) {
  const hidden = prefs.chartHidden && typeof prefs.chartHidden === 'object' ? prefs.chartHidden : {};
  return Boolean(ctx && ((ctx.id && hidden[ctx.id] === true) || (ctx.settings && ctx.settings.chartHidden)));
}

/**
 * The trades, wins and losses of the days on or after a day.
 * @param {any} reply @param {string} from
 */
export function recordSince(reply, from) {
  const days = (reply && reply.dailyTrades) || {};
  let trades = 0;
  let wins = 0;
  let losses = 0;
  for (const [day, rows] of Object.entries(days)) {
    if (day < from || !Array.isArray(rows)) continue;
    for (const row of rows) {
      trades += 1;
      if (row && row.outcome === 'win') wins += 1;
      else if (row && row.outcome === 'loss') losses += 1;
    }
  }
  return { trades, wins, losses };
}

/**
 * The change part of a hero: the P&L since a day, as a share of the equity before it when a starting
 * balance gives one, else as an amount.
 * @param {any} reply @param {string} from
 */
export function heroChange(reply, from) {
  const sum = new MoneySum();
  for (const [day, pnl] of Object.entries((reply && reply.calendarTrades) || {})) {
    if (day >= from && typeof pnl === 'number' && Number.isFinite(pnl)) sum.add(pnl);
  }
  const change = sum.value();
  const hasBase = totalEquityAvailable();
  const base = hasBase
    ? new MoneySum().add(Number(reply.balance.equityStart)).add(Number(reply.statsRaw && reply.statsRaw.total) || 0).add(-change).value()
    : null;
  const amount = base !== null && base > 0 ? `${Math.abs((change / base) * 100).toFixed(1)}%` : money(Math.abs(change));
  return { change, base, amount };
}

/**
 * A card's P&L or equity figure: its full text where it fits the card's width, else its short form
 * ("+$1.04M"), whole in its title; the count-up starts from the text shown.
 * @param {string} className @param {string} text @param {number} amount
 */
function pnlFigureHtml(className, text, amount) {
  return figureHtml(className, moneyForms(text, Number.isFinite(amount) ? amount : 0), { attributes: { 'data-final': text } });
}

/**
 * @param {string} label @param {string} value @param {number} worth  the figure's value @param {string} tone
 * @param {string} from @param {string} changeLabel
 * @param {{ trades: number | null, wins: number, losses: number }} record
 * @param {import('../core/html.js').SafeHtml | string} [after]  a line under the figure's stats
 */
export function heroHtml(label, value, worth, tone, from, changeLabel, record, after = '') {
  const reply = workspaceSnapshot() || {};
  const { change, base, amount } = heroChange(reply, from);
  const arrow = change < 0 ? '↘' : '↗';
  const changePart = !changeLabel && !(base !== null && base > 0) ? ''
    : html`<span class="pnl-hero-change ${change < 0 ? 'negative' : 'positive'}">${arrow} <b>${change < 0 ? '−' : ''}${amount}</b>${changeLabel ? ' ' + changeLabel : ''}</span>`;
  const count = record.trades !== null ? html`<span class="pnl-hero-count">${fmtCount(record.trades, 'trade')}</span>` : '';
  return html`<div class="chart-summary pnl-hero"><span class="pnl-hero-label">${label}</span>${pnlFigureHtml('pnl-hero-figure ' + tone, value, worth)}<span class="pnl-hero-stats">${changePart}${count}<span class="pnl-hero-record">${record.wins || 0}W / ${record.losses || 0}L</span></span>${after}</div>`;
}

/** @param {string} id */
function chartArea(id) {
  return html`<div class="chart-area"><canvas id="${'widget-chart-' + id}" data-chart="${id}"></canvas></div>`;
}

/**
 * Total P&L's performance row: expectancy (net P&L per trade), profit factor, the average win and loss,
 * and the max drawdown.
 * @param {any} reply
 */
export function performanceRowHtml(reply) {
  const a = reply.analytics || {};
  const trades = Number(a.totalTrades) || 0;
  const total = statRaw(reply.statsRaw && reply.statsRaw.total);
  const pf = trades ? profitFactorText(a) : '—';
  const avgLoss = Math.abs(statRaw(a.avgLoss));
  const depth = Math.abs(statRaw(a.maxDrawdown));
  const item = (/** @type {string} */ label, /** @type {string} */ value, tone = '') => html`<div class="pnl-perf-item"><small>${label}</small><b class="${tone}">${value}</b></div>`;
  return html`<div class="pnl-perf" role="group" aria-label="Performance">${
    item('Expectancy', trades ? money(total / trades, { sign: true }) : '—', trades ? pnlTone(total) : '')}${
    item('Profit factor', pf)}${
    item('Avg win', trades ? money(statRaw(a.avgWin)) : '—')}${
    item('Avg loss', trades ? (avgLoss ? '−' : '') + money(avgLoss) : '—')}${
    item('Max drawdown', depth ? '−' + money(depth) : money(0))}</div>`;
}

/** @param {any} ctx @param {boolean} [stacked]  in a card of several figures: without its caption and performance row */
function totalBody(ctx, stacked = false) {
  const reply = workspaceSnapshot() || {};
  const equity = totalShowsEquity();
  const value = equity ? money(reply.balance && reply.balance.currentEquity) : viewPnl(reply.stats && reply.stats.total);
  const amount = equity ? Number(reply.balance && reply.balance.currentEquity) : amountOf(reply.stats && reply.stats.total);
  const tone = equity ? '' : pnlTone(reply.statsRaw && reply.statsRaw.total);
  if (chartHidden(ctx)) {
    const from = new Date(heroToday());
    from.setDate(from.getDate() - 6);
    const a = reply.analytics || {};
    const hero = heroHtml(equity ? 'Equity' : 'Total P&L', value, amount, tone, dayKey(from), 'in 7 days',
      { trades: a.totalTrades ?? null, wins: Number(a.wins) || 0, losses: Number(a.losses) || 0 },
      !stacked && showTotalPerformance() ? performanceRowHtml(reply) : '');
    return hero;
  }
  const performance = !stacked && showTotalPerformance() ? performanceRowHtml(reply) : '';
  return html`<div class="chart-summary">${pnlFigureHtml('chart-total ' + tone, value, amount)}${performance}</div>${chartArea('totalMini')}`;
}

// ---- stacks of P&L figures ----

/** The first day each P&L figure counts from: none for the total. @param {string} id */
function figureStart(id) {
  const period = PERIOD_CARDS.find(([card]) => card === id);
  return period ? dayKey(period[2](heroToday())) : '';
}

/** A member's name in its card: "Equity" for the total while it shows equity. @param {string} id */
function pnlStackLabel(id) {
  return id === 'totalMini' && totalShowsEquity() ? 'Equity' : widgetTitle(id);
}

/**
 * A card of several P&L figures: each member under a head with its name, its trades and days and, while
 * customizing, "Separate"; a figure without its chart keeps its own label, so its head holds only the button.
 * @param {string[]} group @param {any} ctx  the host's context
 */
function pnlStackHtml(group, ctx) {
  const editing = editState.editing;
  const reply = workspaceSnapshot() || {};
  const items = group.map((member, i) => {
    const own = i === 0 ? ctx : { id: member };
    const head = chartHidden(own)
      ? (editing ? html`<div class="stat-stack-head is-button-only">${separateButton(member)}</div>` : '')
      : html`<div class="stat-stack-head"><span class="pnl-stack-name">${pnlStackLabel(member)}</span>${metaHtml('pnl-stack-meta', reply.dailyTrades, figureStart(member))}${editing ? separateButton(member) : ''}</div>`;
    return html`<div class="stat-stack-item" data-stat="${member}">${head}${pnlFigureBody(member, own, true)}</div>`;
  });
  return html`<div class="stat-stack pnl-stack">${items}</div>`;
}

/** The members of a P&L card: the id alone, or the id with its stack. @param {string} id */
function pnlGroup(id) {
  return stackGroup(stacks(), id);
}

/** A P&L card's body: its stack of figures when it holds one, in the grid and in the sidebar alike. @param {string} id @param {any} ctx */
function pnlBody(id, ctx) {
  const group = pnlGroup(id);
  return group.length > 1 ? pnlStackHtml(group, ctx) : pnlFigureBody(id, ctx);
}

/**
 * The title line of a lone P&L card with its chart: its trades and days, as a card of several figures
 * shows them for each. None for a figure without its chart, nor for a card of several.
 * @param {string} id @param {any} ctx
 */
function pnlTitleMeta(id, ctx) {
  if (chartHidden(ctx) || pnlGroup(id).length > 1) return html``;
  const reply = workspaceSnapshot() || {};
  return metaHtml('pnl-title-meta', reply.dailyTrades, figureStart(id));
}

// ---- the trades-and-days line, whole where it fits ----

/**
 * The trades-and-days line: the whole text, which a card too narrow for it swaps for its short form,
 * or leaves out where even that does not fit (the shared figure fitting); the whole text stays its
 * title. Never cut.
 * @param {string} className @param {unknown} dailyTrades @param {string} from
 */
function metaHtml(className, dailyTrades, from) {
  const full = pnlStackMeta(dailyTrades, from);
  if (!full) return html`<span class="${className + ' pnl-meta'}"></span>`;
  return figureHtml(className + ' pnl-meta', [full, pnlStackMeta(dailyTrades, from, { short: true })], { drop: true });
}

/** Draws the chart of each figure in a card. @param {HTMLElement} element @param {string} id */
function mountPnlCharts(element, id) {
  for (const member of pnlGroup(id)) mountWidgetChart(element, member, pnlStackLabel(member));
}

defineWidget('totalMini', {
  title: 'Total P&L',
  catalog: { category: 'P&L', description: 'Net profit, or account equity, with its line.' },
  body: (ctx) => pnlBody('totalMini', ctx),
  header: (ctx) => pnlTitleMeta('totalMini', ctx),
  frame: () => stackFraming('totalMini'),
  mounted(element) {
    mountPnlCharts(element, 'totalMini');
  },
  // Its line is the P&L or the equity, whichever the Show choice gives.
  reads: () => totalShowsEquity(),
  // Its detail is the P&L explorer, which the detail dialog opens for it.
  detail: totalBody,
});

/** What each period card's expanded view says under its title. @type {Readonly<Record<string, string>>} */
const PERIOD_EXPLANATIONS = Object.freeze({
  daily: 'Today’s cumulative net P&L, in trade order.',
  weekly: 'Cumulative net P&L for the current week.',
  monthly: 'Cumulative net P&L for the current month.',
});

/** @type {Array<[string, string, (d: Date) => Date]>} */
const PERIOD_CARDS = [
  ['daily', 'Today', (d) => d],
  ['weekly', 'This week', (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate() - ((d.getDay() + 6) % 7), 12)],
  ['monthly', 'This month', (d) => new Date(d.getFullYear(), d.getMonth(), 1, 12)],
];

/**
 * One P&L figure's own content: the total, or a period's figure over its chart or as a hero.
 * @param {string} id @param {any} ctx @param {boolean} [stacked]
 */
function pnlFigureBody(id, ctx, stacked = false) {
  if (id === 'totalMini') return totalBody(ctx, stacked);
  const period = PERIOD_CARDS.find(([card]) => card === id);
  if (!period) return html``;
  const [, title, startOf] = period;
  const reply = workspaceSnapshot() || {};
  const raw = reply.statsRaw ? reply.statsRaw[id] : 0;
  const value = viewPnl(reply.stats && reply.stats[id]);
  if (chartHidden(ctx)) {
    const from = dayKey(startOf(heroToday()));
    return heroHtml(title, value, amountOf(reply.stats && reply.stats[id]), pnlTone(raw), from, '', recordSince(reply, from));
  }
  return html`<div class="chart-summary">${pnlFigureHtml('chart-total ' + pnlTone(raw), value, amountOf(reply.stats && reply.stats[id]))}</div>${chartArea(id)}`;
}

for (const [id, title] of PERIOD_CARDS) {
  defineWidget(id, {
    title,
    catalog: { category: 'P&L' },
    body: (ctx) => pnlBody(id, ctx),
    header: (ctx) => pnlTitleMeta(id, ctx),
    frame: () => stackFraming(id),
    explanation: PERIOD_EXPLANATIONS[id],
    mounted(element) {
      mountPnlCharts(element, id);
    },
    detail: () => chartDetailHtml(id),
    detailMounted: (element) => { mountChartDetail(element, id); },
  });
}

// ---- the counting Total P&L figure ----

/** What the Total P&L figure last showed: its kind (null before the first figure of a visit), value and element. */
const totalCount = { kind: /** @type {string | null} */ (null), value: 0, element: /** @type {HTMLElement | null} */ (null) };
let drawnTab = '';

/**
 * Counts the Total P&L figure of the grid from the value it showed before (0 after a change between P&L
 * and equity) to the drawn value. The first figure of a visit next to its chart is left to the page
 * entrance; an unchanged value, or reduced motion, just shows.
 */
export function countTotalFigure() {
  const card = document.querySelector('.qm-workspace .dashboard-grid > [data-widget="totalMini"]');
  const figure = card && (card.querySelector('.pnl-hero-figure') || card.querySelector('.chart-summary span'));
  const reply = workspaceSnapshot();
  if (!(figure instanceof HTMLElement) || !reply) return;
  const equity = totalShowsEquity();
  const kind = equity ? 'equity' : 'pnl';
  const target = equity ? Number(reply.balance && reply.balance.currentEquity) : amountOf(reply.stats && reply.stats.total);
  const to = Number.isFinite(target) ? target : 0;
  if (figure === totalCount.element && kind === totalCount.kind && to === totalCount.value && isCounting(figure)) return;
  const first = totalCount.kind === null;
  const from = totalCount.kind === kind ? totalCount.value : 0;
  if (totalCount.element) cancelCount(totalCount.element);
  Object.assign(totalCount, { kind, value: to, element: figure });
  // A figure kept from an earlier drawing may be counting up: its final text is the count's.
  const finalText = figure.dataset.final || finalTextOf(figure);
  figure.dataset.final = finalText;
  if (from === to || reducedMotion() || (first && !figure.classList.contains('pnl-hero-figure'))) return;
  // The count writes full texts; once it ends, the figure takes the form its card has room for again.
  countTo(figure, to, { from, format: (v, done) => (done ? finalText : equity ? money(v) : money(v, { sign: true })) });
}

addHook('afterRender', 'total-count-up', (/** @type {string} */ tab) => {
  // Coming back to the Dashboard counts its figure as a first one again.
  if (tab === 'overview' && drawnTab !== 'overview') totalCount.kind = null;
  drawnTab = tab;
  if (tab === 'overview') countTotalFigure();
});
