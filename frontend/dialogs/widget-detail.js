// The widget detail dialog and the P&L explorer. A widget offers a detail view by giving its definition
// a `detail` body (and `detailMounted` for its charts); the dialog puts the widget's explanation above
// it. Total P&L opens the explorer instead: the drawn reply's day results cut over a chosen period as
// cumulative P&L, daily P&L or equity, with key figures and a daily table. One detail dialog is open at
// a time, and its chart dies with it.

import { defineActions } from '../core/actions.js';
import { destroyChartsIn, makeChart } from '../core/charts.js';
import { openDialog } from '../core/dialogs.js';
import { amountOf, fmtWinRate, formatDate, pnlTone } from '../core/format.js';
import { classes, html, setHtml } from '../core/html.js';
import { prefs } from '../core/prefs.js';
import { defineEntry, openEntry, widgetDefinition } from '../core/registry.js';
import { accountDisplayName, displayCurrency, money, state, workspaceSnapshot } from '../core/state.js';
import { widgetTitle } from '../pages/dashboard/catalog.js';
import { editState, widgetContext } from '../pages/dashboard/widget-frame.js';
import { chartSeries, fittedLabels, latestPointPlugin } from '../widgets/charts.js';
import { moneyAxis } from '../widgets/chart-axes.js';
import { bestAndWorst, explorerFigures, freshExplorerView, recordText } from './pnl-explorer-model.js';
import { fitFiguresIn } from '../shared/fit-figure.js';

const DIALOG_ID = 'widget-detail-dialog';

/** @type {Readonly<Record<string, string>>} */
const EXPLANATIONS = Object.freeze({
  daily: 'Today’s cumulative net P&L, in trade order.',
  weekly: 'Cumulative net P&L for the current week.',
  monthly: 'Cumulative net P&L for the current month.',
  risk: 'Average winning trade divided by the absolute average losing trade. This describes realized outcomes, not the risk planned before entry.',
  consistency: 'The share of trading days that closed with positive net P&L, counted over the days that closed green or red: flat days are left out.',
  drawdown: 'Decline from the highest equity (or cumulative P&L) reached so far, measured trade by trade. Recovery is counted when a later trade closes at or above that high.',
  insight: 'One observation about past trades in the current filters, chosen by fixed rules with a minimum sample size.',
  total: 'Net profit, or account equity (starting balance plus net P&L) for the selected accounts and filters.',
  totalMini: 'Net profit (or account equity) for the selected accounts and filters, with its line, in a small card.',
});

/** The sentence under a detail's title: the widget's own explanation, else the house's, else none. @param {string} kind */
export function detailExplanation(kind) {
  const definition = widgetDefinition(kind);
  if (definition && typeof definition.explanation === 'string') return definition.explanation;
  return Object.hasOwn(EXPLANATIONS, kind) ? EXPLANATIONS[kind] : '';
}

/** The points a chart widget's detail draws. @param {string} kind */
export function detailSeries(kind) {
  return chartSeries(kind);
}

/** @param {string} name @param {string} fallback */
function cssVar(name, fallback) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

function themeColours() {
  return { accent: cssVar('--accent', '#9bc9ee'), muted: cssVar('--text-secondary', '#8a8f98'), border: cssVar('--border', '#333') };
}

function openDetailDialog() {
  return /** @type {HTMLDialogElement | null} */ (document.getElementById(DIALOG_ID));
}

/** Closes the open detail dialog or explorer; its chart is destroyed with it. */
export function closeWidgetDetail() {
  const dialog = openDetailDialog();
  if (!dialog) return;
  destroyChartsIn(dialog);
  if (dialog.open) dialog.close();
  else dialog.remove();
}

/**
 * Opens a fresh detail dialog: the selected account above the title, a close button and a body.
 * @param {{ className: string, title: string, closeLabel: string, body: import('../core/html.js').SafeHtml }} parts
 */
function showDetailDialog({ className, title, closeLabel, body }) {
  closeWidgetDetail();
  const dialog = openDialog({
    className,
    labelledBy: 'widget-detail-title',
    content: html`<header class="detail-head"><div><p class="eyebrow">${accountDisplayName(prefs.account || 'all')}</p><h2 id="widget-detail-title">${title}</h2></div><button type="button" class="dialog-close detail-close" aria-label="${closeLabel}" data-action="dw-detail-close">×</button></header><div class="detail-body">${body}</div>`,
    onClose: (closed) => destroyChartsIn(closed),
  });
  dialog.id = DIALOG_ID;
  return dialog;
}

// ---- chart widgets ----

/** @param {any} p */
const pointValue = (p) => (p && typeof p.y === 'number' && Number.isFinite(p.y) ? p.y : null);

/**
 * The detail body of a chart widget: the latest figure, the chart, and its points as a table.
 * @param {string} kind
 */
export function chartDetailHtml(kind) {
  const series = detailSeries(kind);
  const values = series.map(pointValue).filter((v) => v !== null);
  const last = values.length ? values[values.length - 1] : 0;
  const rows = series.map((p) => {
    const y = pointValue(p);
    return html`<tr><td>${String(p.x ?? '')}</td><td class="${y === null ? 'muted' : pnlTone(y)}">${y === null ? '—' : money(y, { sign: true })}</td></tr>`;
  });
  return html`<div class="detail-figure"><span class="${classes('detail-total', pnlTone(last))}">${money(last, { sign: true })}</span></div><div class="chart-area detail-chart"><canvas data-detail-chart="${kind}"></canvas></div><details class="detail-data" open><summary>Chart data · ${series.length} points</summary><div class="detail-table"><table><thead><tr><th>Date / trade</th><th>Cumulative P&amp;L</th></tr></thead><tbody>${rows}</tbody></table></div></details>`;
}

/**
 * Draws a chart widget's detail chart inside the dialog's body.
 * @param {Element} element @param {string} kind
 */
export function mountChartDetail(element, kind) {
  const canvas = element.querySelector(`canvas[data-detail-chart="${CSS.escape(kind)}"]`);
  if (!(canvas instanceof HTMLCanvasElement)) return null;
  const series = detailSeries(kind);
  const { accent, muted, border } = themeColours();
  const types = prefs.types && typeof prefs.types === 'object' ? prefs.types : {};
  const type = types[kind] === 'bar' ? 'bar' : 'line';
  const weekly = kind === 'weekly';
  return makeChart(canvas, {
    type,
    plugins: type === 'line' ? [latestPointPlugin] : [],
    data: {
      labels: series.map((p) => String((weekly ? p.label : p.x) ?? '')),
      datasets: [{ data: series.map(pointValue), borderColor: accent, backgroundColor: accent + '30', borderWidth: 2, pointRadius: 2, fill: true, tension: 0.25 }],
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      plugins: { legend: { display: false } },
      scales: {
        x: { ...(weekly ? {} : fittedLabels(8)), ticks: { color: muted, autoSkip: false, maxRotation: 0 }, grid: { color: border } },
        y: { ...moneyAxis({ currency: displayCurrency(), compact: true }, { color: muted }), grid: { color: border } },
      },
    },
  });
}

// ---- the widget detail ----

/** @param {any} reply */
function riskExtrasHtml(reply) {
  const a = (reply && reply.analytics) || {};
  const cell = (/** @type {string} */ label, /** @type {string} */ value, tone = '') => html`<div><span>${label}</span><b class="${tone}">${value}</b></div>`;
  // The gross amounts come as amount texts ("1,234.50"), the loss as a positive one: a loss is shown as
  // a negative amount.
  const grossProfit = amountOf(a.grossProfit) || 0;
  const grossLoss = Math.abs(amountOf(a.grossLoss)) || 0;
  return html`<div class="detail-figures">${cell('Winning trades', String(Number(a.wins) || 0))}${cell('Gross profit', money(grossProfit, { sign: true }), pnlTone(grossProfit))}${cell('Gross loss', money(-grossLoss, { sign: true }), pnlTone(-grossLoss))}</div>`;
}

/** @param {string} date */
function dayLinkHtml(date) {
  return html`<button type="button" class="link-btn detail-day" data-action="dw-detail-day" data-day="${date}">${date}</button>`;
}

/** @param {any} reply */
function consistencyExtrasHtml(reply) {
  const days = Object.entries((reply && reply.calendarTrades) || {});
  const rows = days.map(([date, pnl]) => html`<tr><td>${dayLinkHtml(date)}</td><td class="${pnlTone(pnl)}">${money(pnl, { sign: true })}</td></tr>`);
  return html`<div class="detail-table"><table><thead><tr><th>Trading day</th><th>Net P&amp;L</th></tr></thead><tbody>${rows}</tbody></table></div>`;
}

/**
 * Opens the detail of a widget kind: nothing while the dashboard is being customised or when the kind
 * offers no detail; Total P&L opens the P&L explorer.
 * @param {string} kind
 */
export function openWidgetDetail(kind) {
  if (editState.editing) return null;
  if (kind === 'totalMini' || kind === 'total') return openPnlExplorer();
  const definition = widgetDefinition(kind);
  // A widget whose detail is a dialog of its own (the score pop-ups) opens it.
  if (definition && definition.openDetail) return definition.openDetail();
  if (!definition || !definition.detail) return null;
  const ctx = { ...widgetContext(kind), inDetail: true };
  const reply = workspaceSnapshot();
  const explanation = detailExplanation(kind);
  const extras = kind === 'risk' ? riskExtrasHtml(reply) : kind === 'consistency' ? consistencyExtrasHtml(reply) : '';
  const dialog = showDetailDialog({
    className: 'widget-detail-dialog',
    title: widgetTitle(kind) || definition.title,
    closeLabel: 'Close widget details',
    body: html`${explanation ? html`<p class="detail-explanation">${explanation}</p>` : ''}<div class="${'expanded-widget-content widget-' + kind}">${definition.detail(ctx)}</div>${extras}`,
  });
  dialog.dataset.widget = kind;
  const content = dialog.querySelector('.expanded-widget-content');
  if (definition.detailMounted && content instanceof HTMLElement) definition.detailMounted(content, ctx);
  if (content) fitFiguresIn(content);
  return dialog;
}

// ---- the P&L explorer ----

/** The explorer's settings, fresh at each opening. */
export let pnlView = freshExplorerView('pnl');

const PERIODS = [['all', 'All time'], ['month', 'This month'], ['week', 'This week'], ['custom', 'Custom']];
const METRICS = [['cumulative', 'Cumulative P&L'], ['daily', 'Daily P&L'], ['equity', 'Account equity']];
const HINTS = {
  equity: 'Equity includes the starting balance and earlier trading results.',
  daily: 'Each point shows that day’s net result.',
  cumulative: 'Cumulative P&L starts at zero for the selected period.',
};
const NO_BALANCE = 'Account equity needs a starting balance for every included account. Open the account switcher and select the settings button beside an account to add one.';

function todayKey() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** The explorer figures of the drawn reply for the current settings. */
export function pnlExplorerData() {
  return explorerFigures(workspaceSnapshot(), pnlView, todayKey());
}

function explorerControlsHtml() {
  const periods = PERIODS.map(([key, label]) => html`<button type="button" class="detail-choice" data-action="dw-pnl-set" data-field="period" data-value="${key}" aria-pressed="${String(pnlView.period === key)}">${label}</button>`);
  const metrics = METRICS.map(([key, label]) => html`<option value="${key}"${pnlView.mode === key ? html` selected` : ''}>${label}</option>`);
  const styles = [['line', 'Performance line chart', '╱'], ['bar', 'Performance bar chart', '▮']].map(([key, label, icon]) => html`<button type="button" class="detail-choice" data-action="dw-pnl-set" data-field="type" data-value="${key}" aria-label="${label}" title="${label}" aria-pressed="${String(pnlView.type === key)}">${icon}</button>`);
  return html`<div class="pnl-controls"><div class="detail-group" role="group" aria-label="Performance period">${periods}</div><select class="pnl-metric" aria-label="Performance chart metric" data-on-change="dw-pnl-metric">${metrics}</select><div class="detail-group" role="group" aria-label="Performance chart style">${styles}</div></div><div class="pnl-custom"${pnlView.period === 'custom' ? '' : html` hidden`}><label>From <input type="date" aria-label="Performance start date" data-field="from" value="${pnlView.from}" data-on-change="dw-pnl-date"></label><label>To <input type="date" aria-label="Performance end date" data-field="to" value="${pnlView.to}" data-on-change="dw-pnl-date"></label></div><div class="pnl-results" aria-live="polite"></div>`;
}

/** Closes any detail, starts the settings afresh and opens the explorer. */
export function openPnlExplorer() {
  if (editState.editing) return null;
  pnlView = freshExplorerView(state.equityMode);
  const dialog = showDetailDialog({ className: 'widget-detail-dialog pnl-explorer', title: 'Performance overview', closeLabel: 'Close performance overview', body: explorerControlsHtml() });
  dialog.dataset.widget = 'totalMini';
  renderPnlExplorer();
  return dialog;
}

/**
 * Sets one explorer setting and draws the results again.
 * @param {'period' | 'mode' | 'type' | 'from' | 'to'} field @param {string} value
 */
export function setPnlView(field, value) {
  const allowed = {
    period: PERIODS.map(([k]) => k), mode: METRICS.map(([k]) => k), type: ['line', 'bar'],
  };
  if (field === 'from' || field === 'to') pnlView[field] = /^\d{4}-\d{2}-\d{2}$/.test(String(value)) ? String(value) : '';
  else if (Object.hasOwn(allowed, field) && allowed[field].includes(value)) /** @type {any} */ (pnlView)[field] = value;
  else return;
  renderPnlExplorer();
}

/** @param {string} label @param {import('../core/html.js').SafeHtml | string} value @param {string} line @param {string} [tone] */
function figureHtml(label, value, line, tone = '') {
  return html`<div class="pnl-figure"><span>${label}</span><b class="${tone}">${value}</b><small>${line}</small></div>`;
}

/** The explorer's results for the current settings; nothing unless the explorer is the open dialog. */
export function renderPnlExplorer() {
  const dialog = openDetailDialog();
  if (!dialog || !dialog.classList.contains('pnl-explorer')) return;
  const results = dialog.querySelector('.pnl-results');
  if (!(results instanceof HTMLElement)) return;
  destroyChartsIn(dialog);
  dialog.querySelectorAll('[data-action="dw-pnl-set"]').forEach((b) => {
    const field = /** @type {'period' | 'type'} */ (b.getAttribute('data-field'));
    b.setAttribute('aria-pressed', String(pnlView[field] === b.getAttribute('data-value')));
  });
  const custom = dialog.querySelector('.pnl-custom');
  if (custom instanceof HTMLElement) custom.hidden = pnlView.period !== 'custom';
  const reply = workspaceSnapshot() || {};
  const equityStart = reply.balance ? reply.balance.equityStart : null;
  if (pnlView.mode === 'equity' && (typeof equityStart !== 'number' || !Number.isFinite(equityStart))) {
    setHtml(results, html`<p class="pnl-note">${NO_BALANCE}</p>`);
    return;
  }
  const f = pnlExplorerData();
  if (f.start > f.finish) {
    setHtml(results, html`<p class="pnl-note">Choose a start date on or before the end date.</p>`);
    return;
  }
  const { best, worst } = bestAndWorst(f.rows);
  const dayFigure = (/** @type {string} */ label, /** @type {any} */ row) => (row
    ? figureHtml(label, money(row.pnl, { sign: true }), formatDate(row.date, 'long'), pnlTone(row.pnl))
    : figureHtml(label, '—', 'No data'));
  const table = f.rows.map((r) => html`<tr><td>${dayLinkHtml(r.date)}</td><td>${r.count}</td><td class="${pnlTone(r.pnl)}">${money(r.pnl, { sign: true })}</td><td class="${pnlTone(r.cumulative)}">${money(r.cumulative, { sign: true })}</td></tr>`);
  const chart = f.rows.length ? html`<div class="chart-area detail-chart"><canvas data-pnl-chart></canvas></div>` : html`<p class="pnl-note">No trades in this period. Choose another date range.</p>`;
  setHtml(results, html`<div class="pnl-headline">${figureHtml('Net P&L · selected period', money(f.total, { sign: true }), `${formatDate(f.start, 'long')} — ${formatDate(f.finish, 'long')}`, pnlTone(f.total))}${figureHtml('Trades', String(f.trades.length), `${f.rows.length} trading days`)}</div><div class="pnl-figures">${figureHtml('Win rate', fmtWinRate(f.winRate), recordText(f))}${figureHtml('Profit factor', typeof f.pf === 'number' ? f.pf.toFixed(2) : f.pf, '')}${figureHtml('Average trade', money(f.average, { sign: true }), '', pnlTone(f.average))}${figureHtml('Daily drawdown', money(-f.drawdown, { sign: true }), '', f.drawdown > 0 ? 'negative' : '')}</div>${chart}<p class="pnl-hint">${HINTS[pnlView.mode]} Select a chart point or a table row to open that day’s journal.</p><div class="pnl-days">${dayFigure('Best day', best)}${dayFigure('Worst day', worst)}</div><details class="detail-data"><summary>Daily breakdown · ${f.rows.length} days</summary><div class="detail-table"><table><thead><tr><th>Trading day</th><th>Trades</th><th>Daily P&amp;L</th><th>Cumulative P&amp;L</th></tr></thead><tbody>${table}</tbody></table></div></details>`);
  const canvas = results.querySelector('canvas[data-pnl-chart]');
  if (canvas instanceof HTMLCanvasElement) drawExplorerChart(canvas, f.rows);
}

/** @param {HTMLCanvasElement} canvas @param {import('./pnl-explorer-model.js').ExplorerRow[]} rows */
function drawExplorerChart(canvas, rows) {
  const { accent, muted, border } = themeColours();
  const values = rows.map((r) => (pnlView.mode === 'equity' ? r.equity : pnlView.mode === 'daily' ? r.pnl : r.cumulative));
  makeChart(canvas, {
    type: pnlView.type,
    plugins: pnlView.type === 'line' ? [latestPointPlugin] : [],
    data: {
      labels: rows.map((r) => r.date),
      datasets: [{ data: values, borderColor: accent, backgroundColor: accent + '40', fill: true, pointRadius: 3, pointHitRadius: 18, borderWidth: 2, tension: 0.25 }],
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      interaction: { mode: 'nearest', axis: 'x', intersect: false },
      plugins: { legend: { display: false } },
      onClick: (/** @type {any} */ _event, /** @type {any[]} */ elements) => {
        const row = elements && elements.length ? rows[elements[0].index] : null;
        // The day opens once the chart has handled its click: opening it closes the explorer, which
        // destroys the chart, and the chart still draws its hover state after this returns.
        if (row) setTimeout(() => openDayFromDetail(row.date), 0);
      },
      scales: {
        x: { ...fittedLabels(8), grid: { display: false }, ticks: { color: muted, autoSkip: false, maxRotation: 0 } },
        y: { grid: { color: border }, ...moneyAxis({ currency: displayCurrency() }, { color: muted }) },
      },
    },
  });
}

/** Closes the detail and opens the day's daily recap. @param {string} date */
function openDayFromDetail(date) {
  closeWidgetDetail();
  openEntry('openDayRecap', date);
}

defineActions({
  'dw-detail-close': () => closeWidgetDetail(),
  'dw-detail-day': (element) => openDayFromDetail(String(element.dataset.day || '')),
  'dw-pnl-set': (element) => setPnlView(/** @type {any} */ (element.dataset.field), String(element.dataset.value || '')),
  'dw-pnl-metric': (element) => setPnlView('mode', /** @type {HTMLSelectElement} */ (element).value),
  'dw-pnl-date': (element) => setPnlView(/** @type {any} */ (element.dataset.field), /** @type {HTMLInputElement} */ (element).value),
});

defineEntry('openWidgetDetail', openWidgetDetail);
defineEntry('closeWidgetDetail', closeWidgetDetail);
