// Symbols (results per instrument), Streaks (runs of wins and losses or of a journal habit) and Long vs
// short (results by direction), drawn from the view's reply. Symbols fits its rows to its card and keeps
// one resize observer per card; its sidebar form adds a bar chart.

import { defineActions } from '../core/actions.js';
import { makeChart } from '../core/charts.js';
import { fmtCount, fmtPnlRaw, formatDate } from '../core/format.js';
import { html } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { defineWidget } from '../core/registry.js';
import { displayCurrency, workspaceSnapshot } from '../core/state.js';
import { ownPanelFrameHtml, widgetSettingsButton } from '../pages/dashboard/widget-settings.js';
import { redrawWidget } from './redraw-widget.js';
import { NO_TRADES, analysisEmpty, fmtPct, fmtPf, pnlCls } from './analysis-common.js';
import './analysis-tip.js';
import { figureHtml, formsOf, moneyForms, readFigureFit, textWidth } from '../shared/fit-figure.js';
import { fitOnResize } from '../shared/fit-on-resize.js';
import { fittedLabels, inAxisFont } from './charts.js';
import { moneyAxis } from './chart-axes.js';
import { STREAK_TEXT, STREAK_TYPES, counted, currentRunMarks, streakRecord, streaksType } from './streaks-model.js';

/** @param {unknown} v */
const pnlText = (v) => fmtPnlRaw(Number(v) || 0, displayCurrency());
/** @param {unknown} v */
const count = (v) => Number(v) || 0;
/** @param {unknown} v */
const amountOrDash = (v) => (v === null || v === undefined || !Number.isFinite(Number(v)) ? '—' : pnlText(v));

// ---- Symbols ----

export const SYMBOLS_NORMAL = 6;
export const SYMBOLS_COMPACT = 3;

/** @returns {any[]} */
function symbolRows() {
  const reply = workspaceSnapshot();
  return reply && Array.isArray(reply.symbols) ? reply.symbols : [];
}

/** @param {any} g */
function symbolTip(g) {
  return [String(g.symbol ?? ''), `${fmtCount(count(g.trades), 'trade')} · ${count(g.wins)} won / ${count(g.losses)} lost`, `Win rate ${fmtPct(g.winRate)}`,
    `Avg win ${amountOrDash(g.avgWin)} · Avg loss ${amountOrDash(g.avgLoss)}`].join('|');
}

/**
 * Where the zero line of the P&L bars sits: the middle, the left edge when no row lost, the right edge
 * when no row gained and some lost.
 * @param {any[]} rows
 */
export function symbolZero(rows) {
  const pnls = rows.map((r) => Number(r.pnl) || 0);
  if (pnls.every((p) => p >= 0)) return 'left';
  if (pnls.every((p) => p <= 0)) return 'right';
  return 'middle';
}

/**
 * A row's P&L bar with its amount at the bar's end. The bar grows from the zero line: to the right in a
 * side of its own for a gain, to the left for a loss with the amount on the left too; around a zero
 * line in the middle both sides are as wide, so equal gains and losses draw equal bars.
 * @param {number} pnl @param {string} share  |pnl| ÷ the largest |pnl| @param {string} zero  where the zero line sits
 */
function symbolBarHtml(pnl, share, zero) {
  const bar = html`<span class="${'sym-bar ' + (pnl < 0 ? 'neg' : 'pos')}" style="${`--share:${share}`}"></span>`;
  // The amounts of the column take one form together, the short ones where the full ones leave the
  // bars too little room (see fitSymbolBars).
  const amount = figureHtml('sym-amount ' + pnlCls(pnl), moneyForms(pnlText(pnl), pnl, { fixed: true }), { group: 'sym-pnl' });
  const leftward = pnl < 0 || zero === 'right';
  const side = leftward ? html`<span class="sym-side is-left">${amount}${bar}</span>` : html`<span class="sym-side">${bar}${amount}</span>`;
  const other = html`<span class="sym-side" aria-hidden="true"></span>`;
  return html`<span class="${'sym-bar-cell zero-' + zero}">${zero !== 'middle' ? side : leftward ? html`${side}${other}` : html`${other}${side}`}</span>`;
}

/** @param {any[]} rows @param {boolean} wide */
function symbolTableHtml(rows, wide) {
  const top = Math.max(0, ...rows.map((r) => Math.abs(Number(r.pnl) || 0))) || 1;
  const zero = symbolZero(rows);
  const body = rows.map((r) => {
    const pnl = Number(r.pnl) || 0;
    const share = (Math.abs(pnl) / top).toFixed(3);
    const rate = r.winRate === null || r.winRate === undefined ? html`—` : html`<span class="sym-rate"><span class="sym-track"><span style="${`width:${Math.round(Number(r.winRate))}%`}"></span></span>${fmtPct(r.winRate)}</span>`;
    const avg = count(r.trades) && typeof r.expectancy === 'number' && Number.isFinite(r.expectancy) ? r.expectancy : null;
    return html`<tr data-tip="${symbolTip(r)}"><th scope="row">${String(r.symbol ?? '')}</th><td class="sym-pnl">${symbolBarHtml(pnl, share, zero)}</td><td class="sym-num">${count(r.trades)}</td><td class="sym-num sym-wide">${rate}</td>${wide ? html`<td class="${'sym-num sym-wide ' + pnlCls(avg)}">${avg === null ? '—' : pnlText(avg)}</td>` : ''}<td class="sym-num sym-wide">${fmtPf(r)}</td></tr>`;
  });
  // Each side keeps room at the bar's end for the longest amount, so no amount runs out of its cell.
  const room = Math.max(0, ...rows.map((r) => pnlText(Number(r.pnl) || 0).length));
  return html`<table class="sym-table" style="${`--sym-room:calc(${room}ch + 6px)`}"><thead><tr><th scope="col">Symbol</th><th scope="col">P&amp;L</th><th scope="col" class="sym-num">Trades</th><th scope="col" class="sym-num sym-wide">Win rate</th>${wide ? html`<th scope="col" class="sym-num sym-wide">Avg / trade</th>` : ''}<th scope="col" class="sym-num sym-wide">PF</th></tr></thead><tbody>${body}</tbody></table>`;
}

/** The grid card's table drawn last, by the rows and currency it was drawn from: a journal of many symbols makes a long table, and every page drawing asks for it again. */
const gridTable = { rows: /** @type {any[] | null} */ (null), currency: '', markup: html`` };

export function symbolsHtml() {
  const rows = symbolRows();
  if (!rows.length) return analysisEmpty(NO_TRADES(workspaceSnapshot()));
  const currency = String(displayCurrency());
  if (gridTable.rows !== rows || gridTable.currency !== currency) Object.assign(gridTable, { rows, currency, markup: symbolTableHtml(rows, true) });
  return html`<div class="sym">${gridTable.markup}<p class="sym-more" hidden></p></div>`;
}

/**
 * The sidebar form: rows by the card's height, a bar chart above them (not at the compact height). The
 * sidebar offers no height change nor expand view, so the caption of the rows left out only counts them.
 * @param {string} height
 */
export function symbolsSidebarHtml(height) {
  const rows = symbolRows();
  if (!rows.length) return analysisEmpty(NO_TRADES(workspaceSnapshot()));
  const limit = height === 'tall' ? rows.length : height === 'compact' ? SYMBOLS_COMPACT : SYMBOLS_NORMAL;
  const shown = rows.slice(0, limit);
  const rest = rows.length - shown.length;
  const chart = height === 'compact' ? '' : html`<div class="sym-chart"><canvas data-analysis-chart="symbols" data-count="${shown.length}" role="img" aria-label="P&amp;L per symbol"></canvas></div>`;
  return html`<div class="sym is-rail">${chart}${symbolTableHtml(shown, false)}${rest ? html`<p class="sym-more">${fmtCount(rest, 'more symbol')}</p>` : ''}</div>`;
}

/** @param {string} name @param {string} fallback */
function cssVar(name, fallback) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || fallback;
}

/** The widest share of a symbol chart its symbol names take. */
const SYMBOL_LABEL_SHARE = 0.3;

/**
 * A symbol chart's name of a bar, whole within its share of the chart's width, or left out where it is
 * wider (its bar stays; the tooltip and the table under the chart name it), so no name is cut and the
 * bars keep their width.
 * @this {any} @param {unknown} _value @param {number} index
 */
function symbolTick(_value, index) {
  const text = String(this.getLabelForValue(index) ?? '');
  const fits = inAxisFont(this, (measure) => measure(text) <= this.chart.width * SYMBOL_LABEL_SHARE);
  return fits === false ? '' : text;
}

/** Draws the symbol bar charts under an element, each replacing the one its canvas held. @param {ParentNode} root */
export function drawAnalysisCharts(root) {
  const rows = symbolRows();
  for (const canvas of /** @type {NodeListOf<HTMLCanvasElement>} */ (root.querySelectorAll('canvas[data-analysis-chart="symbols"]'))) {
    const n = canvas.dataset.count ? Number(canvas.dataset.count) : rows.length;
    const shown = rows.slice(0, n);
    const green = cssVar('--green', '#76dab3');
    const red = cssVar('--red', '#ef8993');
    makeChart(canvas, {
      type: 'bar',
      data: { labels: shown.map((r) => String(r.symbol ?? '')), datasets: [{ data: shown.map((r) => Number(r.pnl) || 0), backgroundColor: shown.map((r) => ((Number(r.pnl) || 0) >= 0 ? green : red)), borderRadius: 3 }] },
      options: {
        indexAxis: 'y', animation: false, maintainAspectRatio: false,
        plugins: {
          legend: { display: false },
          tooltip: {
            backgroundColor: cssVar('--bg-card', '#111'), borderColor: cssVar('--border', '#333'), borderWidth: 1,
            titleColor: cssVar('--text', '#eee'), bodyColor: cssVar('--text-secondary', '#999'),
            callbacks: { label: (/** @type {any} */ item) => { const r = shown[item.dataIndex]; return [`Net P&L ${pnlText(r.pnl)}`, `${fmtCount(count(r.trades), 'trade')} · win rate ${fmtPct(r.winRate)}`]; } },
          },
        },
        scales: {
          // Round amounts in their compact form ("$800K", "$1.2M"), as many as stand apart.
          x: { ...fittedLabels(Infinity), ...moneyAxis({ currency: displayCurrency(), compact: true }, { color: cssVar('--text-secondary', '#999'), autoSkip: false }),
            grid: { color: cssVar('--border', '#333') } },
          // Bars are named as many as their lines fit, each name whole within its share of the chart (the
          // tooltip names it too), so no name runs off the card or squeezes the bars.
          y: { ...fittedLabels(Infinity), ticks: { color: cssVar('--text-secondary', '#999'), autoSkip: false, callback: symbolTick }, grid: { display: false } },
        },
      },
    });
  }
}

/**
 * Hides rows from the bottom while the body's content is taller than the body, keeping one (not in the
 * sidebar, whose rows follow the card's named height); then gives each symbol that its cell ends in an
 * ellipsis its whole name as title, and takes it from one shown whole.
 * @param {HTMLElement} body
 */
export function fitSymbolRows(body) {
  const rows = /** @type {HTMLElement[]} */ ([...body.querySelectorAll('.sym:not(.is-rail) tbody tr')]);
  const more = body.querySelector('.sym:not(.is-rail) .sym-more');
  if (rows.length && more instanceof HTMLElement) {
    rows.forEach((r) => { r.hidden = false; });
    more.hidden = true;
    let hidden = 0;
    const over = () => body.scrollHeight - body.clientHeight > 1;
    while (hidden < rows.length - 1 && over()) {
      hidden += 1;
      rows[rows.length - hidden].hidden = true;
      more.hidden = false;
      more.textContent = fmtCount(hidden, 'more symbol');
    }
  }
  const cells = /** @type {HTMLElement[]} */ ([...body.querySelectorAll('.sym-table tbody th')]);
  const cut = cells.map((cell) => cell.scrollWidth > cell.clientWidth);
  cells.forEach((cell, i) => {
    if (cut[i]) cell.title = cell.textContent || '';
    else cell.removeAttribute('title');
  });
  fitSymbolBars(body);
}

/** The share of its side of the zero line the longest P&L bar keeps before the amounts take a shorter form. */
const SYMBOL_BAR_SHARE = 0.5;

/**
 * Keeps the grid card's P&L bars proportional at any width. The amounts stand at their bars' ends, each
 * side of the zero line keeping room for them, while the longest form that leaves the longest bar its
 * share of the side fits there; else they are packed in one column at the row's end (always in a card
 * under 420 pixels), in the longest form that leaves the bar its share, or the shortest. The room kept is
 * that form's width, and every amount of the column takes that form.
 * @param {HTMLElement} body
 */
function fitSymbolBars(body) {
  const sym = body.querySelector('.sym:not(.is-rail)');
  const table = sym ? sym.querySelector('.sym-table') : null;
  const cell = table ? table.querySelector('tbody tr:not([hidden]) .sym-bar-cell') : null;
  if (!(sym instanceof HTMLElement) || !(table instanceof HTMLElement) || !(cell instanceof HTMLElement)) return;
  // The narrowest cards show the amounts without bars.
  if (getComputedStyle(cell).display === 'block') return;
  const amounts = /** @type {HTMLElement[]} */ ([...table.querySelectorAll('tbody tr:not([hidden]) .sym-amount.fit-figure')]);
  if (!amounts.length) return;
  const widths = amounts.map((el) => {
    const style = getComputedStyle(el);
    const drawnPx = parseFloat(style.fontSize) || 1;
    const ownPx = parseFloat(el.dataset.fitPx || '') || drawnPx;
    return formsOf(el).map((text) => (textWidth(text, style) * ownPx) / drawnPx);
  });
  const levels = Math.max(...widths.map((w) => w.length));
  const rooms = Array.from({ length: levels }, (_, level) => Math.ceil(Math.max(...widths.map((w) => w[Math.min(level, w.length - 1)] || 0))));
  const sides = cell.classList.contains('zero-middle') ? 2 : 1;
  const least = (cell.clientWidth / sides) * SYMBOL_BAR_SHARE;
  // Beside its bar an amount has its side less its room and a 6-pixel gap; packed, the bars share what
  // the amounts' column leaves.
  const apart = sym.clientWidth >= 420 ? rooms.find((room) => cell.clientWidth / sides - room - 6 >= least) : undefined;
  const room = apart ?? rooms.find((r) => (cell.clientWidth - r) / sides >= least) ?? rooms[rooms.length - 1];
  sym.classList.toggle('is-packed', apart === undefined);
  if (table.style.getPropertyValue('--sym-room') !== `${room}px`) table.style.setProperty('--sym-room', `${room}px`);
  readFigureFit(table)?.();
}

/** Fits the symbol rows now and whenever the card's body or its table changes size. @param {HTMLElement} body */
function watchSymbolRows(body) {
  const table = body.querySelector('.sym table');
  fitOnResize(body, () => fitSymbolRows(body), table ? [table] : []);
}

defineWidget('symbols', {
  title: 'Symbols',
  catalog: { category: 'Calendar & trades' },
  body: (ctx) => (ctx && ctx.inSidebar ? symbolsSidebarHtml(ctx.height) : symbolsHtml()),
  mounted(element, ctx) {
    if (ctx && ctx.inSidebar) drawAnalysisCharts(element);
    watchSymbolRows(element);
  },
  detail: () => html`<div class="sym is-detail">${symbolTableHtml(symbolRows(), true)}</div>`,
  explanation: 'Net P&L, trades, win rate and profit factor for each instrument, highest P&L first.',
});

// ---- Streaks ----

/**
 * The dates of a longest run: its start alone, or start and end joined by " – ", on one line where both
 * fit whole, else breaking after the dash. The dates of both longest runs take the longest form all of
 * them have room for: "December 4, 2026", "Dec 4, 2026", then "Dec 4"; the whole dates are the title.
 * @param {any} span
 */
function spanDates(span) {
  if (!span || !span.start) return 'None yet';
  if (span.start === span.end || !span.end) return dateFigure(span.start, '', { group: 'st-dates' });
  const title = `${formatDate(span.start)} – ${formatDate(span.end)}`;
  return html`${dateFigure(span.start, ' –', { group: 'st-dates', title })} ${dateFigure(span.end, '', { group: 'st-dates', title })}`;
}

/**
 * A date that stays whole: "December 4, 2026", else "Dec 4, 2026", else "Dec 4" (with `after` written
 * behind each form). Its box keeps the width of the long form, so a line breaks the same way whichever
 * form shows.
 * @param {string} day @param {string} after @param {{ group?: string, title?: string }} [options]
 */
function dateFigure(day, after, { group, title } = {}) {
  const forms = [...new Set(['long', 'shortYear', 'short'].map((style) => formatDate(day, style) + after))];
  return figureHtml('st-date', forms, { group, title, attributes: { 'data-full': forms[0] } });
}

/** @param {any} g @param {string} name */
function sideHtml(g, name) {
  const trades = count(g && g.trades);
  return html`<div class="st-side"><span>${name}</span><strong>${fmtPct(g && g.winRate)}</strong><small>${fmtCount(trades, 'trade')}${trades ? html`<span class="st-sep"> · </span>${figureHtml('st-pnl ' + pnlCls(g.pnl), moneyForms(pnlText(g.pnl), Number(g.pnl) || 0, { fixed: true }), { group: 'st-sides' })}` : ''}</small></div>`;
}

/** @param {any[]} recent @param {any} current @param {import('./streaks-model.js').StreakText} words @param {boolean} results */
function streakDotsHtml(recent, current, words, results) {
  const marks = currentRunMarks(recent, current);
  const wins = recent.filter((e) => e && e.result === 'win').length;
  const losses = recent.filter((e) => e && e.result === 'loss').length;
  const even = recent.filter((e) => e && e.result === 'even').length;
  const tally = `${wins} ${words.tally[0]} · ${losses} ${words.tally[1]}${results && even ? ` · ${even} breakeven` : ''}`;
  const dots = recent.map((e, i) => {
    const result = e && (e.result === 'win' || e.result === 'loss') ? e.result : 'even';
    const word = result === 'win' ? words.dot[0] : result === 'loss' ? words.dot[1] : words.dot[2];
    return html`<span class="${'st-dot ' + result + (marks[i] ? ' is-current' : '')}" data-tip="${`${e && e.date ? formatDate(e.date) : ''}|${word} · ${pnlText(e && e.pnl)}`}"></span>`;
  });
  return html`<div class="st-recent"><div class="st-recent-head"><span>Last ${fmtCount(recent.length, 'trade')}</span><span>${tally}</span></div><div class="st-dots" role="img" aria-label="${`Last ${recent.length} trades, oldest first: ${tally}`}">${dots}</div></div>`;
}

export function streaksHtml() {
  const reply = workspaceSnapshot();
  const results = reply && reply.streaks;
  if (!results || !count(results.overall && results.overall.trades)) return analysisEmpty(NO_TRADES(reply));
  const type = streaksType(prefs.streaksType);
  const block = type === 'results' ? results : reply.habitStreaks && reply.habitStreaks[type];
  if (!block) return analysisEmpty(NO_TRADES(reply));
  const words = STREAK_TEXT[type];
  const current = block.current;
  const run = current && (current.type === 'win' || current.type === 'loss') && count(current.length)
    ? counted(count(current.length), current.type === 'win' ? words.kept : words.broken) : '—';
  const record = streakRecord(block);
  const longest = (/** @type {any} */ span, /** @type {string} */ title) => html`<div class="st-block st-longest"><span class="st-label">${title}</span><strong>${span && count(span.length) ? String(count(span.length)) : '—'}</strong><small class="st-dates">${spanDates(span)}</small></div>`;
  const compare = type === 'results'
    ? html`<div class="st-block st-compare"><span class="st-label">After 2+ losses in a row</span><div class="st-sides">${sideHtml(block.afterLosses, 'Next trade won')}${sideHtml(block.overall, 'Overall')}</div></div>`
    : html`<div class="st-block st-compare"><span class="st-label">Win rate</span><div class="st-sides">${sideHtml(block.kept, words.sides ? words.sides[0] : '')}${sideHtml(block.broken, words.sides ? words.sides[1] : '')}</div></div>`;
  const tone = current && current.type === 'win' ? 'positive' : current && current.type === 'loss' ? 'negative' : '';
  return html`<div class="st"><div class="st-blocks"><div class="st-block st-current"><span class="st-label">${words.title}</span><strong class="${tone}">${run}</strong>${current && current.start && run !== '—' ? html`<small class="st-dates"><span class="st-since">since</span> ${dateFigure(current.start, '')}</small>` : html`<small>${words.none}</small>`}${record ? html`<div class="st-record"><span class="st-record-track"><span class="${tone}" style="${`width:${record.fill}%`}"></span></span><small>${record.text}</small></div>` : ''}</div>${longest(block.longestWin, words.longest[0])}${longest(block.longestLoss, words.longest[1])}${compare}</div>${streakDotsHtml(Array.isArray(block.recent) ? block.recent : [], current, words, type === 'results')}<p class="st-note">${words.note}</p></div>`;
}

/** The gear and its panel, which ends with the card frame's switch on the grid. @param {{ inSidebar?: boolean }} where */
function streaksSettingsHtml(where) {
  const chosen = streaksType(prefs.streaksType);
  const choices = STREAK_TYPES.map(([value, label]) => html`<label class="${'settings-choice' + (value === chosen ? ' is-chosen' : '')}"><input type="radio" name="streaks-type" value="${value}" data-on-change="st-type"${value === chosen ? html` checked` : ''}><span class="settings-radio" aria-hidden="true"></span>${label}</label>`);
  return widgetSettingsButton('streaks', 'Streaks widget settings', html`<p class="settings-title">Streaks</p><div class="settings-section"><p class="settings-label">Show streaks of</p>${choices}<p class="settings-note">Followed plan, No mistakes and Good mindset use your journal; trades without that answer are skipped. Calm counts as a good mindset. Saved on this device.</p></div>${ownPanelFrameHtml('streaks', where)}`);
}

defineWidget('streaks', {
  title: 'Streaks',
  catalog: { category: 'Performance' },
  header: (ctx) => streaksSettingsHtml(ctx),
  body: () => streaksHtml(),
  detail: () => streaksHtml(),
  explanation: 'Your current run, the longest of each kind with their dates and your last 20 trades, for wins and losses or a journal habit (followed plan, no mistakes, good mindset), chosen in the widget settings. For wins and losses: how often the trade after two or more losses in a row won compared with all trades; breakeven trades neither extend nor end a streak. For a habit: your win rate with the habit kept and broken; trades without that journal answer are skipped.',
});

// ---- Long vs short ----

export function directionHtml() {
  const reply = workspaceSnapshot();
  const d = reply && reply.direction;
  const long = (d && d.long) || {};
  const short = (d && d.short) || {};
  const unknown = count(d && d.unknown);
  if (!d || count(long.trades) + count(short.trades) + unknown === 0) return analysisEmpty(NO_TRADES(reply));
  const both = count(long.trades) + count(short.trades);
  const share = both ? Math.round((count(long.trades) / both) * 100) : 50;
  const side = (/** @type {any} */ g, /** @type {string} */ name) => html`<div class="dir-side"><span class="dir-name">${name}</span><strong class="${count(g.trades) ? pnlCls(g.pnl) : ''}">${count(g.trades) ? figureHtml('dir-pnl', moneyForms(pnlText(g.pnl), Number(g.pnl) || 0, { fixed: true }), { group: 'dir-sides' }) : '—'}</strong><dl><dt>Trades</dt><dd>${count(g.trades)}</dd><dt>Win rate</dt><dd>${fmtPct(g.winRate)}</dd><dt>Profit factor</dt><dd>${fmtPf(g)}</dd></dl></div>`;
  return html`<div class="dir"><div class="dir-bar" role="img" aria-label="${`${count(long.trades)} long and ${count(short.trades)} short trades`}"><span class="dir-long" style="${`width:${share}%`}"></span><span class="dir-short"></span></div><div class="dir-sides">${side(long, 'Long')}${side(short, 'Short')}</div>${unknown ? html`<p class="dir-unknown">${unknown} unknown</p>` : ''}</div>`;
}

defineWidget('direction', {
  title: 'Long vs short',
  catalog: { category: 'Performance' },
  body: () => directionHtml(),
  detail: () => directionHtml(),
  explanation: 'Trades, win rate, net P&L and profit factor for long and short trades. Trades without a known side are counted as unknown.',
});

/** Shows the streaks of another type; the card redraws alone. @param {string} type */
export function setStreaksType(type) {
  prefs.streaksType = streaksType(type);
  savePrefs();
  redrawWidget('streaks', { focus: `input[value="${prefs.streaksType}"]` });
}

defineActions({
  'st-type': (element) => setStreaksType(/** @type {HTMLInputElement} */ (element).value),
});

