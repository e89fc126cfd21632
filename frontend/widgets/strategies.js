// The strategies widget: a minimal list (P&L, win rate and profit factor per strategy) or a detailed
// card per strategy with its P&L line, three bars and four figures; any strategy can be hidden from it
// on this device. A detailed card opens the strategy's dialog with its figures, its cumulative P&L
// chart and its latest trades.

import { defineActions } from '../core/actions.js';
import { destroyChartsIn, makeChart } from '../core/charts.js';
import { closeDialog, openDialog } from '../core/dialogs.js';
import { fmtCount, fmtPnlRaw, fmtWinRate, formatDate, moneyPrefix, outcomeTone, pnlTone, roundHalfAway } from '../core/format.js';
import { html, raw } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { defineWidget, openEntry } from '../core/registry.js';
import { accountDisplayName, displayCurrency, render, workspaceSnapshot } from '../core/state.js';
import { switchTab } from '../frame/frame.js';
import { SP_UNTAGGED } from '../pages/strategies/model.js';
import { ownPanelFrameHtml, widgetSettingsButton } from '../pages/dashboard/widget-settings.js';
import { redrawWidget } from './redraw-widget.js';
import { figureHtml, moneyForms } from '../shared/fit-figure.js';
import { enableChartKeyboard, realIndex, thinningPlugin } from './charts.js';
import { moneyAxis } from './chart-axes.js';
import {
  allStrategyNames, hiddenStrategyList, overviewPfText, strategyDisplayName, strategyHidden, strategyView, visibleStrategies, withStrategyVisible,
} from './strategies-model.js';

const ALL_HIDDEN = 'All strategies are hidden. Choose which to show in the widget settings.';
const CARD_COUNTS = [2, 3, 4, 6, 8];

/** @param {unknown} v */
const pnl = (v) => fmtPnlRaw(Number(v) || 0, displayCurrency());
/** @param {unknown} v */
const count = (v) => Number(v) || 0;
/** @param {unknown} v */
const orDash = (v) => (v === null || v === undefined || !Number.isFinite(Number(v)) ? '—' : pnl(v));
/**
 * A card's figure: "—" when none, else the amount in the longest form its column has room for, the
 * whole amount in its title.
 * @param {unknown} v
 */
const figure = (v) => {
  const text = orDash(v);
  return text === '—' ? text : figureHtml('sd-amount', moneyForms(text, Number(v)));
};
/** A win rate, or null for a strategy without wins or losses. @param {unknown} v */
const rateOf = (v) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
/** @param {number | null} wr */
const rateText = (wr) => (wr === null ? '—' : `${Math.round(wr)}%`);

// ---- minimal list ----

/** @param {any[]} rows */
function minimalHtml(rows) {
  if (!rows.length) return html`<div class="strat-card"><p class="widget-empty">No tagged strategies yet</p></div>`;
  const prefix = moneyPrefix(displayCurrency());
  const list = rows.map((r) => {
    const n = Number(r.pnl) || 0;
    const amount = `${n < 0 ? '-' : '+'}${prefix}${roundHalfAway(Math.abs(n)).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
    const wr = rateOf(r.wr);
    return html`<div class="strat-row"><div class="strat-line"><span class="strat-name" title="${strategyDisplayName(r.name)}">${strategyDisplayName(r.name)}</span><span class="${n < 0 ? 'loss' : 'profit'}">${amount}</span></div><div class="strat-meta">${count(r.count)} trades · ${rateText(wr)} WR · PF ${overviewPfText(r)}</div><div class="strat-bar"><span style="${`width:${Math.min(100, Math.max(0, wr ?? 0))}%`}"></span></div></div>`;
  });
  return html`<div class="strat-card"><p class="strat-head">Strategies</p>${list}</div>`;
}

// ---- detailed cards ----

/** The small P&L line: drawn for two values or more, its range spanning the values and 0. @param {number[]} values @param {string} tone */
export function sparkline(values, tone) {
  if (values.length < 2) return html``;
  // The line is 120 units wide: more points than that draw nothing more, so a long series is thinned
  // to about one point per unit, keeping its last value.
  if (values.length > 240) {
    const step = values.length / 120;
    values = [...Array.from({ length: 120 }, (_, i) => values[Math.floor(i * step)]), values[values.length - 1]];
  }
  const lo = Math.min(0, ...values);
  const hi = Math.max(0, ...values);
  const span = hi - lo || 1;
  const y = (/** @type {number} */ v) => (32 - ((v - lo) / span) * 32).toFixed(2);
  const points = values.map((v, i) => `${((i / (values.length - 1)) * 120).toFixed(2)},${y(v)}`).join(' ');
  return html`<svg class="${'sd-spark ' + tone}" viewBox="0 0 120 32" preserveAspectRatio="none" aria-hidden="true"><line x1="0" x2="120" y1="${y(0)}" y2="${y(0)}" class="sd-zero"></line><polyline points="${points}" fill="none" vector-effect="non-scaling-stroke"></polyline></svg>`;
}

/**
 * A figure over its bar; with `amount`, a money figure that takes its short form where the card is too
 * narrow for the full one beside the bar.
 * @param {string} label @param {number} ratio @param {string} text @param {boolean} good @param {number} [amount]
 */
export function metricBar(label, ratio, text, good, amount) {
  const fill = Math.max(0, Math.min(1, Number.isFinite(ratio) ? ratio : 0));
  const value = amount === undefined ? text : figureHtml('sd-metric-amount', moneyForms(text, amount));
  // A fitted figure's column is as wide as its full text at most (its own width follows the form shown).
  const room = amount === undefined ? '' : `--metric-room:${Array.from(text).length}ch`;
  return html`<div class="sd-metric" style="${room}"><span>${label}</span><span class="sd-track" role="img" aria-label="${`${label}: ${text}`}"><i class="${good ? 'good' : 'weak'}" style="${`width:${(fill * 100).toFixed(1)}%`}"></i></span><b>${value}</b></div>`;
}

/** @param {any} r */
function pfText(r) {
  if (r.noLosses) return 'No losses';
  return r.profitFactor === null || r.profitFactor === undefined ? '—' : Number(r.profitFactor).toFixed(2);
}

/** @param {any} r */
function recordText(r) {
  return `${count(r.wins)}W / ${count(r.losses)}L${count(r.breakeven) ? ` / ${count(r.breakeven)}BE` : ''}`;
}

/** @param {any} r @param {number} scale */
function cardHtml(r, scale) {
  const name = strategyDisplayName(r.name);
  const net = Number(r.net) || 0;
  const wr = rateOf(r.winRate);
  const pf = r.profitFactor === null || r.profitFactor === undefined ? 0 : Number(r.profitFactor);
  return html`<div class="sd-card" role="button" tabindex="0" aria-label="${`Open ${name} chart and figures`}" data-action="sd-open" data-on-keydown="sd-open-key" data-name="${String(r.name ?? '')}"><div class="sd-top"><span class="sd-swatch" style="${`background:${/^#[0-9a-f]{3,8}$/i.test(String(r.color || '')) ? r.color : 'var(--accent)'}`}"></span><span class="sd-name" title="${name}">${name}</span><span class="${'sd-net ' + (net >= 0 ? 'positive' : 'negative')}">${pnl(net)}</span></div>${sparkline((Array.isArray(r.series) ? r.series : []).map(Number), net >= 0 ? 'up' : 'down')}<div class="sd-metrics">${
    metricBar('Win rate', (wr ?? 0) / 100, rateText(wr), wr !== null && wr >= 50)}${
    metricBar('Profit factor', r.noLosses ? 1 : pf / 3, pfText(r), Boolean(r.noLosses) || pf >= 1)}${
    metricBar('Net P&L', Math.abs(net) / scale, pnl(net), net >= 0, net)}</div><div class="sd-figures"><div><span>Trades</span><b>${count(r.trades)} <small>${recordText(r)}</small></b></div><div><span>Expectancy</span><b class="${pnlTone(r.expectancy)}">${figure(r.expectancy)}</b></div><div><span>Avg win</span><b>${figure(r.avgWin)}</b></div><div><span>Avg loss</span><b>${figure(r.avgLoss)}</b></div></div></div>`;
}

/** @param {any[]} rows @param {any} reply @param {boolean} all  every card (the sidebar) */
export function strategiesDetailedHtml(rows, reply, all = false) {
  if (!rows.length) {
    return html`<p class="widget-empty">${reply && reply.filter && reply.filter.active ? 'No strategy trades match the current filters.' : 'Tag trades with a strategy to compare them here.'}</p>`;
  }
  const scale = Math.max(1, ...rows.map((r) => Math.abs(Number(r.net) || 0)));
  const links = CARD_COUNTS.filter((n) => rows.length > n).map((n) => html`<button type="button" class="${'link-btn sd-all sd-all-' + n}" data-action="sd-all">All ${rows.length} strategies</button>`);
  return html`<div class="${'sd' + (all ? ' is-all' : '')}"><div class="sd-cards">${rows.map((r) => cardHtml(r, scale))}</div><div class="sd-foot"><p>Profit factor bar is full at 3.0. Expectancy is net P&amp;L per trade.</p>${all ? '' : links}</div></div>`;
}

// ---- the sidebar's strategy block ----

/** @param {any[]} rows @param {any} reply */
function strategyMini(rows, reply) {
  const percent = prefs.strategyMode === 'percent';
  const balance = Number(reply && reply.balance && reply.balance.startingBalance);
  const top = Math.max(1, ...rows.map((r) => Math.abs(Number(r.pnl) || 0)));
  const items = rows.map((r) => {
    const n = Number(r.pnl) || 0;
    const result = percent ? (balance > 0 ? `${n >= 0 ? '+' : ''}${((n / balance) * 100).toFixed(2)}%` : '—') : pnl(n);
    return html`<button type="button" class="rail-strategy" data-action="sd-open-page" data-name="${String(r.name ?? '')}"><span class="rail-strategy-line"><span title="${strategyDisplayName(r.name)}">${strategyDisplayName(r.name)}</span><b class="${pnlTone(n)}">${result}</b></span><span class="rail-strategy-bar"><i class="${n < 0 ? 'loss' : ''}" style="${`width:${((Math.abs(n) / top) * 100).toFixed(1)}%`}"></i></span><small>${fmtCount(count(r.count), 'trade')} · ${fmtWinRate(r.wr, 0)} win rate</small></button>`;
  });
  // The amounts' own symbol names the P&L side; a view of mixed currencies has none.
  const amounts = `${moneyPrefix(displayCurrency())} P&L`.trim();
  return html`<div class="rail-strategies"><div class="rail-strategies-head"><p>Strategy performance</p><button type="button" class="rail-toggle" aria-label="Switch strategy performance between P&amp;L and percentage" data-action="sd-mode">${percent ? '% return' : amounts} ⇄</button></div>${rows.length ? items : html`<p class="widget-empty">No strategies tagged yet.</p>`}${percent ? html`<p class="rail-note">Return = strategy P&amp;L ÷ selected account starting balance.</p>` : ''}</div>`;
}

/** @param {{ inSidebar?: boolean, inDetail?: boolean }} where */
export function strategiesHtml(where = {}) {
  const reply = workspaceSnapshot();
  const view = strategyView(prefs.strategyView);
  const shown = visibleStrategies(reply, prefs.hiddenStrategies);
  const had = view === 'detailed' ? (reply && Array.isArray(reply.strategyDetails) ? reply.strategyDetails.length : 0) : (reply && Array.isArray(reply.strategyOverview) ? reply.strategyOverview.length : 0);
  const rows = view === 'detailed' ? shown.details : shown.overview;
  if (had && !rows.length) return html`<p class="widget-empty">${ALL_HIDDEN}</p>`;
  if (view === 'detailed') {
    // The detailed figures come with the trades, after the first frame: until then the view says it is loading.
    const body = reply && reply.strategyDetails == null ? html`<p class="widget-empty sd-loading" role="status">Loading the trades…</p>`
      : strategiesDetailedHtml(rows, reply, Boolean(where.inSidebar));
    return where.inSidebar ? html`<p class="rail-strategies-title">Strategy performance</p>${body}` : body;
  }
  return where.inSidebar ? strategyMini(rows, reply) : minimalHtml(rows);
}

// ---- settings ----

function strategyVisibilityHtml() {
  const names = allStrategyNames(workspaceSnapshot());
  if (!names.length) return html``;
  const any = hiddenStrategyList(prefs.hiddenStrategies).length > 0;
  return html`<div class="settings-section is-group"><p class="settings-label">Show strategies</p>${names.map((name) => html`<label class="settings-choice"><input type="checkbox" data-name="${name}" data-on-change="sd-visible"${strategyHidden(prefs.hiddenStrategies, name) ? '' : html` checked`}> ${name}</label>`)}${any ? html`<button type="button" class="link-btn" data-action="sd-show-all">Show all</button>` : ''}</div>`;
}

function strategiesPanelHtml() {
  const view = strategyView(prefs.strategyView);
  const radios = [['minimal', 'Minimal'], ['detailed', 'Detailed']].map(([value, label]) => html`<label class="${'settings-choice' + (value === view ? ' is-chosen' : '')}"><input type="radio" name="strategies-view" value="${value}" data-on-change="sd-view"${value === view ? html` checked` : ''}><span class="settings-radio" aria-hidden="true"></span>${label}</label>`);
  return html`<p class="settings-title">Strategies</p><div class="settings-section"><p class="settings-label">Show strategies as</p>${radios}<p class="settings-note">Detailed adds win rate, profit factor and P&amp;L bars, a P&amp;L line and averages per strategy.</p></div>${strategyVisibilityHtml()}`;
}

/** The gear and its panel, which ends with the card frame's switch. @param {{ inSidebar?: boolean }} where */
function strategiesSettingsHtml(where) {
  return widgetSettingsButton('strategies', 'Strategies widget settings', html`${strategiesPanelHtml()}${ownPanelFrameHtml('strategies', where)}`);
}

/**
 * Stores one preference of the widget and draws again, the panel staying open with the focus on the
 * changed control.
 * @param {string} key @param {unknown} value @param {string} focus
 */
function setStrategyPref(key, value, focus) {
  prefs[key] = value;
  savePrefs();
  redrawWidget('strategies', { focus, panel: strategiesPanelHtml });
}

// ---- the strategy dialog ----

/** @param {string} name */
export function openStrategyChart(name) {
  const reply = workspaceSnapshot();
  const row = (Array.isArray(reply && reply.strategyDetails) ? reply.strategyDetails : []).find((/** @type {any} */ r) => String(r.name) === name);
  if (!row) return null;
  closeDialog('dialog.strategy-chart-dialog');
  const shown = strategyDisplayName(row.name);
  const net = Number(row.net) || 0;
  const filter = reply.filter && reply.filter.active && reply.filter.label ? ` · ${reply.filter.label}` : '';
  const wr = rateOf(row.winRate);
  const tile = (/** @type {string} */ label, /** @type {unknown} */ value, tone = '', sub = raw('')) => html`<div class="sdc-tile"><span>${label}</span><b class="${tone}">${value}</b>${sub}</div>`;
  const points = Array.isArray(row.points) ? row.points : [];
  const latest = points.slice(-12).reverse().map((/** @type {any} */ p) => html`<tr><td><button type="button" class="link-btn" data-action="sd-day" data-day="${String(p.date ?? '')}">${formatDate(String(p.date ?? ''))} ${String(p.x ?? '').slice(11, 16)}</button></td><td>${String(p.symbol ?? '')}</td><td>${String(p.side ?? '')}</td><td class="${outcomeTone(p.outcome)}">${pnl(p.pnl)}${p.outcome === 'breakeven' ? html` <span class="be-badge">BE</span>` : ''}</td><td>${pnl(p.cumulative)}</td></tr>`);
  const dialog = openDialog({
    className: 'strategy-chart-dialog',
    labelledBy: 'strategy-chart-title',
    content: html`<header class="detail-head"><div><p class="eyebrow">STRATEGY · ${accountDisplayName(prefs.account || 'all')}${filter}</p><h2 id="strategy-chart-title"><span class="sd-swatch" style="${`background:${/^#[0-9a-f]{3,8}$/i.test(String(row.color || '')) ? row.color : 'var(--accent)'}`}"></span>${shown} <span class="${net >= 0 ? 'positive' : 'negative'}">${pnl(net)}</span></h2></div><button type="button" class="dialog-close" aria-label="Close strategy" data-action="sd-close">×</button></header><div class="detail-body"><div class="sdc-tiles">${
      tile('Trades', count(row.trades), '', html`<small>${recordText(row)}</small>`)}${tile('Win rate', rateText(wr), wr === null ? '' : wr >= 50 ? 'positive' : 'negative')}${
      tile('Profit factor', pfText(row))}${tile('Expectancy', orDash(row.expectancy), pnlTone(row.expectancy))}${tile('Average win', orDash(row.avgWin))}${tile('Average loss', orDash(row.avgLoss))}${
      tile('Best trade', orDash(row.best), 'positive')}${tile('Worst trade', orDash(row.worst), 'negative')}</div><div class="sdc-chart"><canvas role="img" tabindex="0" aria-label="${`${shown} cumulative P&L chart`}"></canvas></div><p class="widget-caption">Cumulative net P&amp;L trade by trade. Hover or use the arrow keys for each trade; Enter opens that day.</p><h3>Latest trades</h3><div class="detail-table"><table><thead><tr><th>Date</th><th>Symbol</th><th>Side</th><th>Net P&amp;L</th><th>Running</th></tr></thead><tbody>${latest}</tbody></table></div><button type="button" class="btn" data-action="sd-page">Open Strategies page</button></div>`,
    onClose: (closed) => destroyChartsIn(closed),
  });
  dialog.id = 'strategy-chart-dialog';
  const canvas = dialog.querySelector('canvas');
  if (canvas instanceof HTMLCanvasElement) {
    const css = getComputedStyle(document.documentElement);
    const colour = (net >= 0 ? css.getPropertyValue('--green') : css.getPropertyValue('--red')).trim() || '#76dab3';
    const series = [{ label: 'Start', y: 0 }, ...points.map((/** @type {any} */ p) => ({ label: String(p.x ?? p.date ?? ''), y: Number(p.cumulative) || 0 }))];
    const muted = css.getPropertyValue('--text-secondary').trim();
    // A strategy of thousands of trades is drawn thinned to what the canvas can show; the tooltip, the
    // ticks and the keyboard read the real trade behind each drawn point.
    const thinning = thinningPlugin(series.map((p) => p.label), series.map((p) => p.y));
    const label = (/** @type {number} */ i) => series[realIndex(thinning.thin, i)]?.label ?? '';
    const chart = makeChart(canvas, {
      type: 'line',
      plugins: [thinning],
      data: { labels: thinning.thin.labels, datasets: [{ data: thinning.thin.values, stepped: 'after', borderColor: colour, backgroundColor: `${colour}22`, fill: true, borderWidth: 2, pointRadius: 0, pointHoverRadius: 4, pointHoverBackgroundColor: colour }] },
      options: {
        maintainAspectRatio: false, animation: false, interaction: { mode: 'index', intersect: false },
        plugins: {
          legend: { display: false },
          tooltip: { callbacks: { title: (/** @type {any[]} */ items) => (items.length ? label(items[0].dataIndex) : '') } },
        },
        scales: {
          x: { ticks: { maxTicksLimit: 8, maxRotation: 0, color: muted, callback: (/** @type {unknown} */ _v, /** @type {number} */ i) => label(i).slice(0, 10) }, grid: { display: false } },
          y: { ...moneyAxis({ currency: displayCurrency(), compact: true }, { color: muted }), grid: { color: css.getPropertyValue('--border').trim() } },
        },
      },
    });
    // The keyboard reads the line trade by trade, as on the dashboard charts; Enter opens that day.
    const readable = [{ x: 'Start', y: 0, start: true }, ...points.map((/** @type {any} */ p) => ({
      x: p.x, date: p.date, y: Number(p.cumulative) || 0, rowIndex: p.rowIndex, symbol: p.symbol, side: p.side, pnl: p.pnl, setup: shown,
    }))];
    if (chart && typeof chart.getDatasetMeta === 'function') {
      enableChartKeyboard(chart, canvas, readable, 'pnl', `${shown} cumulative P&L`, (date) => {
        closeDialog('dialog.strategy-chart-dialog');
        openEntry('openDayRecap', date);
      });
    }
  }
  return dialog;
}

/** Shows or hides one strategy in the widget and the sidebar. @param {string} name @param {boolean} visible */
export function setStrategyVisible(name, visible) {
  setStrategyPref('hiddenStrategies', withStrategyVisible(prefs.hiddenStrategies, name, visible), `input[data-name="${CSS.escape(name)}"]`);
}

defineWidget('strategies', {
  title: 'Strategies',
  catalog: { category: 'Calendar & trades' },
  header: (ctx) => (ctx && ctx.inSidebar ? html`` : strategiesSettingsHtml(ctx)),
  body: (ctx) => strategiesHtml({ inSidebar: Boolean(ctx && ctx.inSidebar) }),
  detail: () => strategiesHtml({ inDetail: true }),
});

defineActions({
  'sd-open': (element, event) => {
    event.stopPropagation();
    openStrategyChart(element.dataset.name || '');
  },
  'sd-open-key': (element, event) => {
    const key = /** @type {KeyboardEvent} */ (event).key;
    if (key !== 'Enter' && key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    openStrategyChart(element.dataset.name || '');
  },
  'sd-close': () => closeDialog('dialog.strategy-chart-dialog'),
  'sd-page': () => {
    closeDialog('dialog.strategy-chart-dialog');
    openEntry('closeWidgetDetail');
    switchTab('strategies');
  },
  'sd-all': (_element, event) => {
    event.stopPropagation();
    openEntry('closeWidgetDetail');
    switchTab('strategies');
  },
  'sd-day': (element) => {
    closeDialog('dialog.strategy-chart-dialog');
    openEntry('openDayRecap', element.dataset.day || '');
  },
  // A strategy of the sidebar opens on the Strategies page; trades without a strategy are its untagged row.
  'sd-open-page': (element) => {
    const name = element.dataset.name || '';
    openEntry('openStrategyDetail', name === '(untagged)' ? SP_UNTAGGED : name);
  },
  'sd-view': (element) => setStrategyPref('strategyView', strategyView(/** @type {HTMLInputElement} */ (element).value), `input[value="${strategyView(/** @type {HTMLInputElement} */ (element).value)}"]`),
  'sd-visible': (element) => setStrategyVisible(element.dataset.name || '', /** @type {HTMLInputElement} */ (element).checked),
  'sd-show-all': () => setStrategyPref('hiddenStrategies', [], 'input[type="checkbox"]'),
  'sd-mode': () => {
    prefs.strategyMode = prefs.strategyMode === 'percent' ? 'pnl' : 'percent';
    savePrefs();
    render('prefs');
  },
});
