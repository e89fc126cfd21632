// The Strategies tab: the strategies and tags of the journal on the left, the chosen one's figures on the
// right, or up to four side by side. Every figure comes from the `strategyPage` object of a `dashboard`
// reply: the held one for all time, a reply of the page's own for another range or a confluence filter
// (one cached entry each, tied to the snapshot it was fetched against). It writes strategies through
// `save_strategy` and `delete_strategy`.

import { defineActions } from '../../core/actions.js';
import { destroyChartsIn } from '../../core/charts.js';
import { focusControl, holdWhile, keepFocus, markFocus, restoreFocus } from '../../core/focus.js';
import { errorText, openDialog, showError } from '../../core/dialogs.js';
import { fmtCount, pnlTone, wholeDigits } from '../../core/format.js';
import { attrs, classes, html, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { defineEntry, definePage, openEntry, runHooks } from '../../core/registry.js';
import { accountDisplayName, money, snapshot, state } from '../../core/state.js';
import { showToast } from '../../core/toast.js';
import { invoke } from '../../core/transport.js';
import { refreshSnapshot, switchTab } from '../../frame/frame.js';
import { currencyNoticeHtml } from '../../frame/notices.js';
import { reducedMotion } from '../../core/motion.js';
import { drawCombinations, drawCompare, drawPnlLine, enableChartKeyboard, resetColors, resolveColor, sparklineHtml } from './charts.js';
import {
  SP_BREAKDOWNS, SP_COMBO_DEFAULT, SP_COMBO_FEW, SP_COMBO_MODES, SP_COMPARE_MAX, SP_COMPARE_PALETTE, SP_RANGES, SP_SORTS, SP_UNTAGGED,
  comboColors, compareFigures, countUpText, fmtFactor, fmtLift, fmtPercent, fmtR, labelOf, listGroups, rowByKey, rowKey,
  selectedRow, spWhole, strategyColor, strategyPrefs,
} from './model.js';

export { strategyPrefs };

const PAGE = 'main[data-page="strategies"]';

/** The range cache: one entry, the range loaded last. */
const rangeCache = { key: /** @type {string | null} */ (null), snap: /** @type {any} */ (null), page: /** @type {any} */ (null),
  label: '', loading: /** @type {string | null} */ (null), error: '' };
/** The confluence cache: one entry, the filter loaded last. */
const confCache = { key: /** @type {string | null} */ (null), snap: /** @type {any} */ (null), row: /** @type {any} */ (null),
  loading: /** @type {string | null} */ (null), error: '' };

/** The motion of the next drawing: 'open', 'switch', 'compare', 'numbers' or ''. */
let motion = 'open';
let countUpFrame = 0;
/** The name of the confluence chip pressed last: the focus returns to it after its filter loads. */
let pressedChip = '';

/** The snapshot the page reads: the unfiltered reply of the selected account. */
function held() {
  return snapshot.full;
}

function accountId() {
  return prefs.account || 'all';
}

/** @param {unknown} v */
function whole(v) {
  return spWhole(v, (n, o) => money(n, o));
}

/** Signed money with cents. @param {unknown} v */
function cents(v) {
  return typeof v === 'number' && Number.isFinite(v) ? money(v, { sign: true }) : '—';
}

/** The stored strategy records of the held reply. @returns {any[]} */
export function strategyRecords() {
  const list = held() && held().strategies;
  return Array.isArray(list) ? list.filter((/** @type {any} */ s) => s && typeof s.name === 'string') : [];
}

/** A row's definition: the strategy whose name equals the row's exactly. @param {any} row */
function definitionOf(row) {
  return row ? strategyRecords().find((s) => s.name === row.name) || null : null;
}

/**
 * The page object for the page's range, with its label, or the state of its load.
 * @returns {{ page: any, label: string, loading: boolean, error: string }}
 */
export function currentPageObject() {
  const sp = strategyPrefs(prefs);
  const snap = held();
  if (sp.range === 'all') return { page: snap ? snap.strategyPage : null, label: 'All time', loading: false, error: '' };
  const key = `${accountId()}|${sp.range}`;
  if (rangeCache.key === key && rangeCache.snap === snap && snap) {
    return { page: rangeCache.page, label: rangeCache.label, loading: false, error: rangeCache.error };
  }
  if (rangeCache.loading !== key) loadRange(key, sp.range);
  return { page: null, label: '', loading: true, error: '' };
}

/** @param {string} key @param {string} range */
async function loadRange(key, range) {
  rangeCache.loading = key;
  const snap = held();
  let page = null;
  let label = '';
  let error = '';
  try {
    const reply = await invoke('dashboard', { accountId: accountId(), filter: { range, start: null, end: null, strategies: [] } });
    page = reply && reply.strategyPage ? reply.strategyPage : null;
    label = reply && reply.filter && typeof reply.filter.label === 'string' ? reply.filter.label : '';
  } catch (e) {
    error = errorText(e);
  }
  if (rangeCache.loading !== key) return;
  rangeCache.loading = null;
  Object.assign(rangeCache, { key, snap, page: error ? null : page, label, error });
  if (state.tab !== 'strategies') return;
  // The focus goes back to the pressed range button when it was there, or was lost to the page body;
  // any other control of the page that holds it keeps it.
  const active = document.activeElement;
  const inRanges = !active || active === document.body || (active instanceof HTMLElement && active.closest('.sp-ranges'));
  renderStrategiesPage(inRanges ? `.sp-ranges [data-range="${range}"]` : keptFocus());
}

/**
 * The confluence filter of a row: the picked names still in its definition, and its cached row.
 * @param {any} row @param {string} key
 */
function confluenceFilter(row, key) {
  const sp = strategyPrefs(prefs);
  const definition = row && row.defined === true ? definitionOf(row) : null;
  const listed = definition && Array.isArray(definition.confluences) ? definition.confluences.map(String) : [];
  const stored = sp.confluence && sp.confluence.key === key && Array.isArray(sp.confluence.names) ? sp.confluence.names : [];
  const names = listed.filter((n) => stored.includes(n));
  if (!names.length) return { names, listed, row: null, loading: false, error: '' };
  const snap = held();
  const cacheKey = [accountId(), sp.range, row.name, ...names].join('|');
  if (confCache.key === cacheKey && confCache.snap === snap) return { names, listed, row: confCache.row, loading: false, error: confCache.error };
  if (confCache.loading !== cacheKey) loadConfluences(cacheKey, row.name, names, sp.range);
  return { names, listed, row: null, loading: true, error: '' };
}

/** @param {string} cacheKey @param {string} name @param {string[]} names @param {string} range */
async function loadConfluences(cacheKey, name, names, range) {
  confCache.loading = cacheKey;
  const snap = held();
  let row = null;
  let error = '';
  try {
    const reply = await invoke('dashboard', { accountId: accountId(),
      filter: { range, start: null, end: null, strategies: [], confluenceView: { strategy: name, confluences: names } } });
    const view = reply && reply.strategyPage && reply.strategyPage.confluenceView;
    row = view && view.row ? view.row : null;
  } catch (e) {
    error = errorText(e);
  }
  if (confCache.loading !== cacheKey) return;
  confCache.loading = null;
  Object.assign(confCache, { key: cacheKey, snap, row, error });
  motion = 'numbers';
  if (state.tab === 'strategies') renderStrategiesPage(keptFocus());
}

/**
 * The control that keeps the focus through a drawing the page makes by itself (a load coming in): the
 * focused control of the page, which the focus keeper finds again; a focus lost to the page body goes
 * back to the chip pressed last.
 * @returns {FocusTarget | undefined}
 */
function keptFocus() {
  const active = document.activeElement;
  if (!active || active === document.body) return pressedChip ? `.sp-chip[data-name="${CSS.escape(pressedChip)}"]` : undefined;
  const main = document.querySelector(PAGE);
  if (!(active instanceof HTMLElement) || !main || !main.contains(active)) return undefined;
  return markFocus(active) || undefined;
}

// ---- markup ----

/** A colour swatch; its colour is set through the style object once the markup is in. @param {any} row @param {any} untagged @param {string} [cls] */
function swatchHtml(row, untagged, cls = 'sp-swatch') {
  const color = strategyColor(row && row.color);
  const muted = !color && row === untagged && row.name === 'Untagged' && row.defined !== true;
  return html`<span class="${classes(cls, muted && 'is-muted')}"${attrs({ 'data-color': color || null })} aria-hidden="true"></span>`;
}

/** @param {any} row @param {any} untagged @param {any} shown @param {boolean} comparing @param {string[]} compare */
function listRowHtml(row, untagged, shown, comparing, compare) {
  const key = rowKey(row, untagged);
  const trades = Number(row.trades) || 0;
  const tag = row.defined !== true && row !== untagged;
  const second = trades > 0 ? `${fmtCount(trades, 'trade')} · ${fmtPercent(row.winRate)} win rate` : 'No trades in this range';
  const series = Array.isArray(row.series) ? row.series : [];
  const body = html`${swatchHtml(row, untagged)}<span class="sp-row-main"><span class="sp-row-title"><span class="sp-row-name" title="${row.name}">${row.name}</span>${
    tag ? html` <span class="sp-pill">Not defined</span>` : ''}</span><span class="sp-row-sub">${second}</span></span><span class="sp-row-side"><span class="${
    classes('sp-row-net', trades > 0 && pnlTone(row.net))}">${trades > 0 ? whole(row.net) : '—'}</span>${
    series.length >= 2 ? sparklineHtml(series, (Number(row.net) || 0) >= 0) : ''}</span>`;
  if (comparing) {
    const on = compare.includes(key);
    const disabled = trades === 0 || (!on && compare.length >= SP_COMPARE_MAX);
    return html`<label class="${classes('sp-row', on && 'is-selected', disabled && 'is-disabled')}"><input type="checkbox" data-on-change="sp-compare-tick"${
      attrs({ 'data-key': key, checked: on, disabled })}>${body}</label>`;
  }
  const current = row === shown;
  return html`<button type="button" class="${classes('sp-row', current && 'is-selected')}" data-action="sp-select"${
    attrs({ 'data-key': key, 'aria-pressed': String(current) })}>${body}</button>`;
}

/** @param {any} page @param {ReturnType<typeof listGroups>} groups @param {any} shown */
function listHtml(page, groups, shown) {
  const sp = strategyPrefs(prefs);
  const row = (/** @type {any} */ r) => listRowHtml(r, groups.untagged, shown, sp.comparing, sp.compare);
  const parts = [];
  if (groups.defined.length) parts.push(html`<div class="sp-group"><h3 class="sp-group-title">Strategies</h3>${groups.defined.map(row)}</div>`);
  if (groups.tags.length) parts.push(html`<div class="sp-group"><h3 class="sp-group-title">Tags without a strategy</h3>${groups.tags.map(row)}</div>`);
  if (groups.untagged) parts.push(html`<div class="sp-group">${row(groups.untagged)}</div>`);
  const totals = page && page.totals ? page.totals : {};
  const tagged = Number(totals.trades) > 0
    ? html`<p class="sp-tagged">${`${fmtPercent(totals.taggedPercent)} of ${fmtCount(Number(totals.trades), 'trade')} tagged with a strategy`}</p>` : '';
  const sortOptions = SP_SORTS.map(([k, label]) => html`<option value="${k}"${attrs({ selected: sp.sort === k })}>${label}</option>`);
  const status = sp.comparing
    ? html`<p class="sp-compare-status" role="status">${`Choose up to ${SP_COMPARE_MAX} strategies to compare · ${sp.compare.length} chosen`}</p>` : '';
  return html`<aside class="sp-list" aria-label="Strategies"><div class="sp-list-head"><label class="sp-sort">Sort <select data-on-change="sp-sort" aria-label="Sort strategies">${
    sortOptions}</select></label><button type="button" class="${classes('btn', sp.comparing && 'selected')}" data-action="sp-compare-toggle" aria-pressed="${
    String(sp.comparing)}">${sp.comparing ? 'Done' : 'Compare'}</button></div>${status}${parts}${tagged}</aside>`;
}

/** @param {string} label @param {string} value @param {string} [tone] */
function figureHtml(label, value, tone) {
  return html`<div class="sp-figure"><span class="sp-figure-label">${label}</span><b class="${classes('sp-count', tone)}">${value}</b></div>`;
}

/** @param {string} title @param {unknown} body @param {string} [cls] @param {unknown} [extra] */
function cardHtml(title, body, cls, extra) {
  return html`<section class="${classes('sp-card', cls)}"><div class="sp-card-head"><h3>${title}</h3>${extra || ''}</div>${body}</section>`;
}

/** @param {any} shown @param {any} rowWhole */
function insightsHtml(shown, rowWhole) {
  const cards = [];
  const journalled = Number(shown.journalled) > 0;
  const leaks = (Array.isArray(shown.mistakes) ? shown.mistakes : []).filter((/** @type {any} */ m) => Number(m.pnl) < 0);
  const leak = leaks.reduce((/** @type {any} */ a, /** @type {any} */ m) => (!a || Number(m.pnl) < Number(a.pnl) ? m : a), null);
  if (leak) {
    const clean = typeof shown.cleanPercent === 'number' ? ` · ${fmtPercent(shown.cleanPercent)} clean` : '';
    cards.push(html`<div class="sp-insight is-bad"><span>Biggest leak</span><b>${leak.label}</b><span class="negative">${whole(leak.pnl)}</span><small>${fmtCount(Number(leak.trades) || 0, 'trade') + clean}</small></div>`);
  } else {
    cards.push(html`<div class="sp-insight"><span>Biggest leak</span><b>${journalled ? 'None' : '—'}</b><small>${journalled ? 'No mistake cost money here' : 'Journal trades to see it'}</small></div>`);
  }
  const lifts = (Array.isArray(rowWhole.confluences) ? rowWhole.confluences : []).filter((/** @type {any} */ c) => typeof c.lift === 'number');
  const edge = lifts.reduce((/** @type {any} */ a, /** @type {any} */ c) => (!a || c.lift > a.lift ? c : a), null);
  if (edge) {
    cards.push(html`<div class="sp-insight is-good"><span>Best edge</span><b>${edge.name}</b><span>${fmtLift(edge.lift)} pts</span><small>win rate with vs without</small></div>`);
  } else {
    cards.push(html`<div class="sp-insight"><span>Best edge</span><b>—</b><small>${Number(rowWhole.journalled) > 0 ? 'Tick confluences on journal cards' : 'Journal trades to see it'}</small></div>`);
  }
  const sides = (Array.isArray(shown.sides) ? shown.sides : []).filter((/** @type {any} */ s) => Number(s.trades) > 0);
  const best = sides.reduce((/** @type {any} */ a, /** @type {any} */ s) => {
    if (!a) return s;
    const x = typeof s.winRate === 'number' ? s.winRate : -1;
    const y = typeof a.winRate === 'number' ? a.winRate : -1;
    return x > y || (x === y && Number(s.pnl) > Number(a.pnl)) ? s : a;
  }, null);
  if (best) {
    cards.push(html`<div class="sp-insight"><span>Best side</span><b>${`${best.side} · ${fmtPercent(best.winRate)}`}</b><span class="${pnlTone(best.pnl)}">${whole(best.pnl)}</span><small>${fmtCount(Number(best.trades), 'trade')}</small></div>`);
  }
  return html`<div class="sp-insights">${cards}</div>`;
}

/**
 * @param {any} row the whole row @param {string} key
 * @returns {{ markup: import('../../core/html.js').SafeHtml, shownGroups: any[], colors: Map<string, string | null> } | null}
 */
function combinationsParts(row, key) {
  const sp = strategyPrefs(prefs);
  const combos = row.combinations;
  const intro = 'Each journalled trade counts once, under the exact set of confluences ticked on it';
  if (!combos || !Array.isArray(combos.groups) || !(Number(combos.journalled) > 0)) {
    return { markup: cardHtml('Confluence combinations', html`<p class="sp-sub">${intro}</p><p class="sp-empty">${`Journal trades tagged ${row.name} and tick their confluences to compare the combinations you actually trade.`}</p>`, 'sp-combos'), shownGroups: [], colors: new Map() };
  }
  const groups = combos.groups;
  if (groups.length === 1 && (!Array.isArray(groups[0].names) || groups[0].names.length === 0)) {
    return { markup: cardHtml('Confluence combinations', html`<p class="sp-sub">${intro}</p><p class="sp-empty">${`None of the ${combos.journalled} has a confluence ticked. Tick them on the journal card to see which combinations pay.`}</p>`, 'sp-combos'), shownGroups: [], colors: new Map() };
  }
  const colors = comboColors(groups);
  const keys = groups.map((/** @type {any} */ g) => String(g.key));
  const chosen = sp.combos && sp.combos.key === key && Array.isArray(sp.combos.shown)
    ? sp.combos.shown.filter((/** @type {unknown} */ k) => keys.includes(String(k))) : keys.slice(0, SP_COMBO_DEFAULT);
  const shownGroups = groups.filter((/** @type {any} */ g) => chosen.includes(String(g.key)));
  const nothing = !shownGroups.length && !(sp.comboMode === 'cumulative' && sp.comboBenchmark);
  const modes = SP_COMBO_MODES.map(([k, label]) => html`<button type="button" class="${classes('sp-tab', sp.comboMode === k && 'is-on')}" data-action="sp-combo-mode"${
    attrs({ 'data-mode': k, 'aria-pressed': String(sp.comboMode === k) })}>${label}</button>`);
  const legend = groups.map((/** @type {any} */ g) => {
    const on = chosen.includes(String(g.key));
    const name = Array.isArray(g.names) && g.names.length ? g.names.join(' + ') : 'No confluences';
    const color = colors.get(String(g.key));
    const few = (Number(g.trades) || 0) < SP_COMBO_FEW;
    return html`<li><label class="${classes('sp-combo', on && 'is-on', few && 'is-few')}"><input type="checkbox" data-on-change="sp-combo-toggle"${
      attrs({ 'data-combo': String(g.key), checked: on })}><span class="${classes('sp-swatch', !color && 'is-muted')}"${attrs({ 'data-color': color })} aria-hidden="true"></span><span class="sp-combo-main"><span class="sp-combo-name">${name}${
      few ? html` <span class="sp-pill">Few trades</span>` : ''}</span><small>${`${fmtCount(Number(g.trades) || 0, 'trade')} · ${fmtPercent(g.winRate)} win · ${whole(g.expectancy)}/trade`}</small></span><b class="${pnlTone(g.net)}">${whole(g.net)}</b></label></li>`;
  });
  const notes = [];
  if (groups.some((/** @type {any} */ g) => (Number(g.trades) || 0) < SP_COMBO_FEW)) notes.push(html`<p class="sp-note">${`“Few trades”: under ${SP_COMBO_FEW} trades, too few to say a combination is better.`}</p>`);
  if (Number(combos.retired) > 0) notes.push(html`<p class="sp-note">${`${combos.retired} also had a confluence no longer in the entry model; it is left out of the combination.`}</p>`);
  const markup = cardHtml('Confluence combinations', html`<p class="sp-sub">${intro}</p>${
    nothing ? html`<p class="sp-empty sp-chart-empty">Choose a combination below to draw it.</p>` : html`<div class="sp-chart sp-chart-combos"><canvas aria-label="Confluence combinations"></canvas></div>`}<div class="sp-combo-bar"><span>${
    `${fmtCount(groups.length, 'combination')} · ${combos.journalled} journalled · ${shownGroups.length} shown`}</span><label><input type="checkbox" data-on-change="sp-combo-benchmark"${
    attrs({ checked: sp.comboBenchmark })}> All confluences</label><button type="button" class="link-btn" data-action="sp-combo-set" data-set="top">Top 5</button><button type="button" class="link-btn" data-action="sp-combo-set" data-set="all">Show all</button><button type="button" class="link-btn" data-action="sp-combo-set" data-set="none">Hide all</button></div><ul class="sp-combo-legend" aria-label="Combinations, most traded first">${legend}</ul>${notes}`,
  'sp-combos', html`<div class="sp-tabs" role="group" aria-label="Combination view">${modes}</div>`);
  return { markup, shownGroups, colors };
}

/** @param {any} row */
function gradesHtml(row) {
  const g = row.grades;
  if (!g || !((g.aPlus && Number(g.aPlus.trades) > 0) || (g.b && Number(g.b.trades) > 0))) return '';
  const line = (/** @type {string} */ label, /** @type {any} */ s) => {
    const t = Number(s && s.trades) || 0;
    return html`<tr><th scope="row">${label}</th><td>${t}</td><td>${fmtPercent(s && s.winRate)}</td><td class="${pnlTone(s && s.pnl)}">${t ? cents(s.pnl) : '—'}</td><td>${t && Number.isFinite(s.expectancy) ? cents(s.expectancy) : '—'}</td></tr>`;
  };
  return cardHtml('A+ vs B setups', html`<table class="sp-table"><thead><tr><th>Setup</th><th>Trades</th><th>Win rate</th><th>Net P&amp;L</th><th>Avg per trade</th></tr></thead><tbody>${
    line('A+ (all confluences)', g.aPlus)}${line('B (some)', g.b)}</tbody></table><p class="sp-note">Graded when each trade was journalled.</p>`);
}

/** @param {any} row @param {any} definition */
function confluencesTableHtml(row, definition) {
  const list = Array.isArray(row.confluences) ? row.confluences : [];
  if (!definition || !Array.isArray(definition.confluences) || !definition.confluences.length || !(Number(row.journalled) > 0) || !list.length) return '';
  const a = row.adherence || {};
  const rows = list.map((/** @type {any} */ c) => html`<tr><th scope="row">${c.name}</th><td>${fmtPercent(c.percent)}</td><td>${fmtPercent(c.with && c.with.winRate)}</td><td>${
    fmtPercent(c.without && c.without.winRate)}</td><td class="${pnlTone(c.lift)}">${fmtLift(c.lift)}</td></tr>`);
  const caption = `All present on ${a.full ?? 0} of ${a.journalled ?? 0} · ${fmtPercent(a.fullStats && a.fullStats.winRate)} win rate vs ${fmtPercent(a.partialStats && a.partialStats.winRate)} with one or more missing.`;
  return cardHtml('Confluences', html`<table class="sp-table"><thead><tr><th>Confluence</th><th>Ticked</th><th>Win rate with</th><th>Without</th><th>Lift</th></tr></thead><tbody>${rows}</tbody></table><p class="sp-note">${caption}</p>`);
}

/** @param {any} row */
function mistakesPlanHtml(row) {
  if (!(Number(row.journalled) > 0)) {
    return cardHtml('Mistakes & plan', html`<p class="sp-empty">${`Journal trades tagged ${row.name} to see which mistakes show up on this setup and how following the plan pays.`}</p>`);
  }
  const mistakes = Array.isArray(row.mistakes) ? row.mistakes : [];
  const list = mistakes.length
    ? html`<ul class="sp-mistakes">${mistakes.map((/** @type {any} */ m) => html`<li><span>${m.label}</span><small>${`${fmtCount(Number(m.trades) || 0, 'trade')} · ${fmtPercent(m.percent)}`}</small><b class="${pnlTone(m.pnl)}">${cents(m.pnl)}</b></li>`)}</ul>`
    : html`<p class="sp-empty">No mistakes tagged on these trades.</p>`;
  const labels = /** @type {Record<string, string>} */ ({ yes: 'Followed the plan', partly: 'Partly', no: "Didn't follow" });
  const plan = (Array.isArray(row.plan) ? row.plan : []).filter((/** @type {any} */ p) => labels[p.key]).map((/** @type {any} */ p) => html`<li><span>${labels[p.key]}</span>${
    Number(p.trades) > 0 ? html`<small>${`${fmtPercent(p.winRate)} · ${fmtCount(Number(p.trades), 'trade')}`}</small><b class="${pnlTone(p.pnl)}">${cents(p.pnl)}</b>` : html`<small>No trades</small>`}</li>`);
  return cardHtml('Mistakes & plan', html`<p class="sp-clean">${`${fmtPercent(row.cleanPercent)} of ${row.journalled} had no mistakes`}</p>${list}<h4>Win rate by plan</h4><ul class="sp-plan">${plan}</ul>`);
}

/** @param {any} row */
function breakdownHtml(row) {
  const sp = strategyPrefs(prefs);
  const items = Array.isArray(row[sp.breakdown]) ? row[sp.breakdown] : [];
  const traded = items.filter((/** @type {any} */ i) => Number(i.trades) > 0);
  const max = Math.max(1, ...items.map((/** @type {any} */ i) => Math.abs(Number(i.pnl) || 0)));
  const tabs = SP_BREAKDOWNS.map(([k, label]) => html`<button type="button" class="${classes('sp-tab', sp.breakdown === k && 'is-on')}" data-action="sp-breakdown"${
    attrs({ 'data-breakdown': k, 'aria-pressed': String(sp.breakdown === k) })}>${label}</button>`);
  const body = traded.length
    ? html`<ul class="sp-breakdown">${items.map((/** @type {any} */ i) => {
      const pnl = Number(i.pnl) || 0;
      const width = Math.round((Math.abs(pnl) / max) * 100);
      return html`<li><span class="sp-bd-key">${i.key ?? i.side}</span><span class="sp-bar"><i class="${pnl >= 0 ? 'is-up' : 'is-down'}" data-width="${width}"></i></span><b class="${pnlTone(pnl)}">${
        Number(i.trades) > 0 ? cents(pnl) : ''}</b><small>${Number(i.trades) > 0 ? `${fmtCount(Number(i.trades), 'trade')} · ${fmtPercent(i.winRate)}` : 'No trades'}</small></li>`;
    })}</ul>`
    : html`<p class="sp-empty">${sp.breakdown === 'sessions' ? 'No trades with an entry time.' : 'No trades.'}</p>`;
  return cardHtml('Breakdown', body, 'sp-breakdown-card', html`<div class="sp-tabs" role="group" aria-label="Break down by">${tabs}</div>`);
}

/** @param {any} row @param {string} key */
function recentHtml(row, key) {
  const recent = Array.isArray(row.recent) ? row.recent : [];
  if (!recent.length) return '';
  const rows = recent.map((/** @type {any} */ t) => html`<tr><td><button type="button" class="link-btn sp-day-link" data-action="sp-day-recap" data-day="${t.date}" title="Open the daily recap">${t.date}${t.time ? ` ${t.time}` : ''}</button></td><td>${t.symbol}</td><td>${t.side}</td><td>${fmtR(t.realizedR)}</td><td class="${
    t.outcome === 'win' ? 'positive' : t.outcome === 'loss' ? 'negative' : ''}">${cents(t.pnl)}${t.outcome === 'breakeven' ? html` <span class="be-badge">BE</span>` : ''}</td></tr>`);
  return cardHtml('Recent trades', html`<table class="sp-table"><thead><tr><th>Date</th><th>Symbol</th><th>Side</th><th>R</th><th>Net P&amp;L</th></tr></thead><tbody>${rows}</tbody></table>`,
    undefined, html`<button type="button" class="link-btn" data-action="sp-trades" data-key="${key}">All in Trades</button>`);
}

/** @type {{ shown: any, whole: any, filtered: boolean, combos: ReturnType<typeof combinationsParts> | null, compareRows: any[], compareColors: string[] }} */
let drawn = { shown: null, whole: null, filtered: false, combos: null, compareRows: [], compareColors: [] };

/** @param {any} row @param {ReturnType<typeof listGroups>} groups */
function detailHtml(row, groups) {
  const sp = strategyPrefs(prefs);
  const key = rowKey(row, groups.untagged);
  const untagged = row === groups.untagged;
  const tag = !untagged && row.defined !== true;
  const trades = Number(row.trades) || 0;
  const dates = row.firstDate && row.lastDate ? `${row.firstDate} – ${row.lastDate} · ` : '';
  let actions;
  if (untagged) actions = html`<button type="button" class="btn" data-action="sp-trades" data-key="${SP_UNTAGGED}">Tag them in Trades</button>`;
  else if (tag) actions = html`<button type="button" class="btn accent-btn" data-action="sp-define" data-name="${row.name}">Define strategy</button>`;
  else {
    actions = html`<button type="button" class="btn" data-action="sp-edit" data-name="${row.name}">Edit</button><details class="sp-menu"><summary class="btn icon-btn" aria-label="More actions">⋯</summary><div class="sp-menu-list"><button type="button" class="link-btn danger" data-action="sp-delete" data-name="${row.name}">Delete strategy</button></div></details>`;
  }
  const head = html`<div class="sp-detail-head">${swatchHtml(row, groups.untagged, 'sp-swatch sp-swatch-large')}<div class="sp-detail-title"><h2 id="sp-detail-title">${row.name}</h2><p>${dates + fmtCount(trades, 'trade')}</p></div><div class="sp-detail-actions">${actions}</div></div>`;
  let notice = html``;
  if (untagged) notice = html`<p class="sp-notice">${`${fmtCount(trades, 'trade')} in this range have no strategy. Tag them so each setup's figures are complete.`}</p>`;
  else if (tag) notice = html`<p class="sp-notice">${`“${row.name}” is on ${fmtCount(trades, 'trade')} but isn't a defined strategy. Define it to give it an entry model; the trades keep their tag.`}</p>`;
  drawn = { ...drawn, shown: null, whole: null, filtered: false, combos: null };
  if (!trades) {
    return html`<section class="sp-detail">${head}${notice}<p class="sp-empty sp-no-trades">${`No trades tagged ${row.name} ${sp.range === 'all' ? 'yet' : 'in this range'}. Tag trades with it on the journal card or in Trades, and its figures appear here.`}</p></section>`;
  }
  const definition = row.defined === true ? definitionOf(row) : null;
  const filter = confluenceFilter(row, key);
  const filtering = filter.names.length > 0;
  const filteredRow = filter.row && Number(filter.row.trades) > 0 ? filter.row : null;
  const shown = filteredRow || row;
  const inForce = filtering ? filter.row : row;
  const sample = Number(held() && held().strategyPage && held().strategyPage.smallSample) || 15;
  const small = inForce && Number(inForce.trades) > 0 && Number(inForce.trades) < sample
    ? html`<p class="sp-small">${`Small sample: ${fmtCount(Number(inForce.trades), 'trade')}. The figures firm up as you log more.`}</p>` : '';
  const figures = html`<div class="sp-figures">${figureHtml('Net P&L', whole(shown.net), pnlTone(shown.net))}${figureHtml('Win rate', fmtPercent(shown.winRate))}${
    figureHtml('Profit factor', fmtFactor(shown))}${figureHtml('Per trade', whole(shown.expectancy), pnlTone(shown.expectancy))}</div>`;
  const chips = definition && filter.listed.length && Number(row.journalled) > 0;
  const chipRow = chips ? html`<div class="sp-chips" role="group" aria-label="Only trades with exactly these confluences">${filter.listed.map((name) => {
    const c = (Array.isArray(row.confluences) ? row.confluences : []).find((/** @type {any} */ x) => x.name === name);
    const rate = c && c.with && typeof c.with.winRate === 'number' ? html` <small>${fmtPercent(c.with.winRate)}</small>` : '';
    return html`<button type="button" class="${classes('sp-chip', filter.names.includes(name) && 'is-on')}" data-action="sp-chip" title="Win rate with it ticked"${
      attrs({ 'data-name': name, 'aria-pressed': String(filter.names.includes(name)) })}>${name}${rate}</button>`;
  })}</div>` : '';
  let chartArea;
  if (filtering && filter.loading) chartArea = html`<p class="sp-chart-status" role="status">Filtering…</p>`;
  else if (filtering && filter.error) chartArea = html`<p class="sp-chart-status is-error" role="status">${'The filter could not be applied: ' + filter.error}</p>`;
  else if (filtering && !filteredRow) chartArea = html`<p class="sp-chart-status" role="status">No journalled trades have exactly these ticked yet.</p>`;
  else chartArea = html`<div class="sp-chart sp-chart-pnl"><canvas tabindex="0" aria-label="${`${row.name}: cumulative P&L over ${fmtCount(Number(shown.trades) || 0, 'trade')}, latest ${whole(shown.net)}`}"></canvas></div>`;
  const legend = html`<div class="sp-legend">${filteredRow ? html`<span class="sp-legend-item is-filter">${`Only ${filter.names.join(' + ')} · ${fmtCount(Number(filteredRow.trades), 'trade')} · ${whole(filteredRow.net)}`}</span>` : ''}<span class="sp-legend-item">${
    `All trades · ${fmtCount(trades, 'trade')} · ${whole(row.net)}`}</span></div>`;
  const pnlCard = cardHtml(chips ? 'Only trades with' : 'Cumulative P&L', html`${chipRow}${chartArea}${legend}`, 'sp-pnl-card');
  const combos = combinationsParts(row, key);
  drawn = { ...drawn, shown, whole: filteredRow ? row : null, filtered: Boolean(filteredRow), combos };
  return html`<section class="sp-detail">${head}${notice}${figures}${small}${pnlCard}<h3 class="sp-section">Performance insights</h3>${insightsHtml(shown, row)}<h3 class="sp-section">Confluence analysis</h3><p class="sp-sub">Which setups pay: exact combinations first, then each confluence on its own.</p>${
    combos ? combos.markup : ''}${gradesHtml(row)}${confluencesTableHtml(row, definition)}<h3 class="sp-section">Execution analysis</h3>${mistakesPlanHtml(shown)}${breakdownHtml(shown)}${recentHtml(shown, key)}</section>`;
}

/** @param {ReturnType<typeof listGroups>} groups @param {string} rangeLabel */
function compareHtml(groups, rangeLabel) {
  const sp = strategyPrefs(prefs);
  const rows = sp.compare.map((k) => rowByKey(groups, k)).filter((r) => r && Number(r.trades) > 0);
  drawn = { ...drawn, compareRows: [], compareColors: [] };
  if (rows.length < 2) {
    return html`<section class="sp-compare"><h2>Compare strategies</h2><p class="sp-empty">${`Tick two to ${SP_COMPARE_MAX} strategies in the list to see their P&L lines and figures side by side.`}</p></section>`;
  }
  const own = rows.map((r) => strategyColor(r.color));
  const lineColors = own.every((c) => c) && new Set(own.map((c) => c.toLowerCase())).size === own.length ? own : SP_COMPARE_PALETTE.slice(0, rows.length);
  drawn = { ...drawn, compareRows: rows, compareColors: lineColors };
  const table = compareFigures(rows).map((line) => html`<tr><th scope="row">${line.label}</th>${line.values.map((v, i) => {
    const r = rows[i];
    let text = '—';
    if (v !== null) {
      if (line.format === 'money') text = whole(v);
      else if (line.format === 'percent') text = fmtPercent(v);
      else if (line.format === 'factor') text = fmtFactor(r);
      else if (line.format === 'r') text = fmtR(v);
      else text = String(v);
    }
    return html`<td class="${classes('sp-count', line.best.has(i) && 'is-best')}">${text}</td>`;
  })}</tr>`);
  return html`<section class="sp-compare"><h2>${`${rows.length} strategies · ${rangeLabel}`}</h2>${cardHtml('Cumulative P&L by trade', html`<div class="sp-chart sp-chart-compare"><canvas aria-label="Cumulative P&amp;L by trade"></canvas></div><p class="sp-note">Each line starts at its strategy's first trade in the range, so setups traded at different times line up.</p>`)}${
    cardHtml('Figures', html`<table class="sp-table sp-compare-table"><thead><tr><th></th>${rows.map((r) => html`<th scope="col">${r.name}</th>`)}</tr></thead><tbody>${table}</tbody></table><p class="sp-note">Highlighted: the best value in each row.</p>`)}</section>`;
}

function firstRunHtml() {
  return html`<section class="sp-first-run"><p class="sp-eyebrow">YOUR SETUPS</p><h2>Define the setups you trade</h2><p>Tag trades with it on the journal card and <b class="qm-word">Quillmark</b> scores each setup: win rate, P&amp;L, which conditions lift your results, and the mistakes that show up on it.</p><ol class="sp-steps"><li><b>Name it</b><span>Short and memorable, like “Opening range breakout”.</span></li><li><b>Set the entry model</b><span>The conditions you check before you take it.</span></li><li><b>Tag your trades</b><span>Tick the conditions on each journal card to see which ones matter.</span></li></ol><button type="button" class="btn accent-btn" data-action="sp-new"><span class="qm-plus">＋</span> Create your first strategy</button></section>`;
}

/** @param {string} label */
function headHtml(label) {
  const sp = strategyPrefs(prefs);
  const count = strategyRecords().length;
  const line = `${count === 1 ? '1 strategy' : `${count} strategies`} · ${accountDisplayName(accountId())}${sp.range !== 'all' && label ? ` · ${label}` : ''}`;
  const ranges = SP_RANGES.map(([k, text]) => html`<button type="button" class="${classes('btn', sp.range === k && 'selected')}" data-action="sp-range"${
    attrs({ 'data-range': k, 'aria-pressed': String(sp.range === k) })}>${text}</button>`);
  return html`<div class="qm-page-head sp-head"><div><h1>Strategies</h1><p class="sp-head-line">${line}</p>${currencyNoticeHtml()}</div><div class="sp-head-actions"><div class="sp-ranges" role="group" aria-label="Time range">${
    ranges}</div><button type="button" class="btn accent-btn" data-action="sp-new"><span class="qm-plus">＋</span> New strategy</button></div></div>`;
}

/** @typedef {string | import('../../core/focus.js').FocusMark} FocusTarget */

/**
 * Draws the tab, when it is on show; the focus goes to the element the selector names, or back to the
 * control a focus mark names (or what the focus keeper finds in its place).
 * @param {FocusTarget} [focus]
 */
export function renderStrategiesPage(focus) {
  if (state.tab !== 'strategies' || !held()) return;
  const main = /** @type {HTMLElement | null} */ (document.querySelector(PAGE));
  if (!main) return;
  const sp = strategyPrefs(prefs);
  const current = currentPageObject();
  const inPlace = Boolean(main.querySelector('.sp-head'));
  // Scroll positions are read only when drawing in place: reading them forces a layout.
  const listScroll = inPlace ? main.querySelector('.sp-list')?.scrollTop ?? 0 : 0;
  const windowScroll = inPlace ? window.scrollY : 0;
  let body;
  drawn = { shown: null, whole: null, filtered: false, combos: null, compareRows: [], compareColors: [] };
  if (current.error) {
    body = html`<section class="sp-error"><p>${'This range could not be loaded: ' + current.error}</p><button type="button" class="btn" data-action="sp-range" data-range="all">Show all time</button></section>`;
  } else if (current.loading || !current.page) {
    body = html`<p class="sp-loading" role="status">Loading strategies…</p>`;
  } else {
    const groups = listGroups(current.page, sp.sort);
    if (!groups.defined.length && !groups.tags.length) {
      body = firstRunHtml();
    } else {
      const shown = selectedRow(groups, sp.selected);
      sp.selected = shown ? rowKey(shown, groups.untagged) : null;
      const right = sp.comparing ? compareHtml(groups, current.label || 'All time') : shown ? detailHtml(shown, groups) : html``;
      body = html`<div class="${classes('sp-layout', motion && !reducedMotion() && `motion-${motion}`)}">${listHtml(current.page, groups, shown)}${right}</div>`;
    }
  }
  const foot = html`<footer class="sp-foot"><p>${`${sp.range === 'all' ? 'All time' : current.label || labelOf(SP_RANGES, sp.range)} · strategy filters on the Dashboard don't apply here`}</p><p>Sort, range and comparison saved on this device</p></footer>`;
  cancelCountUps();
  destroyChartsIn(main);
  setHtml(main, html`${headHtml(current.label)}${body}${foot}`);
  paintColors(main);
  const list = main.querySelector('.sp-list');
  if (list && listScroll) list.scrollTop = listScroll;
  if (inPlace && windowScroll) window.scrollTo({ top: windowScroll });
  if (typeof focus === 'string') focusControl(main.querySelector(focus));
  else if (focus) restoreFocus(focus, main);
  const animate = Boolean(motion) && !reducedMotion();
  motion = '';
  const snapshotOfDraw = { ...drawn };
  requestAnimationFrame(() => drawCharts(main, snapshotOfDraw));
  if (animate) startCountUps(main);
  runHooks('pageDrawn', 'strategies');
}

/** Colours and bar widths go in through the style object, never through style text. @param {Element} root */
function paintColors(root) {
  for (const el of root.querySelectorAll('[data-color]')) {
    const color = strategyColor(/** @type {HTMLElement} */ (el).dataset.color);
    if (color) /** @type {HTMLElement} */ (el).style.setProperty('--sw', color);
  }
  for (const el of root.querySelectorAll('[data-width]')) {
    const w = Number(/** @type {HTMLElement} */ (el).dataset.width);
    if (Number.isFinite(w)) /** @type {HTMLElement} */ (el).style.width = `${Math.max(0, Math.min(100, w))}%`;
  }
}

/** @param {HTMLElement} main @param {typeof drawn} d */
function drawCharts(main, d) {
  if (!main.isConnected) return;
  resetColors();
  const pnl = /** @type {HTMLCanvasElement | null} */ (main.querySelector('.sp-chart-pnl canvas'));
  if (pnl && d.shown) enableChartKeyboard(drawPnlLine(pnl, d.shown, d.whole, (n) => money(n)), pnl);
  drawCombosChart(main, d.combos);
  const cmp = /** @type {HTMLCanvasElement | null} */ (main.querySelector('.sp-chart-compare canvas'));
  if (cmp && d.compareRows.length) drawCompare(cmp, d.compareRows, d.compareColors, (n) => money(n, { digits: wholeDigits(n) }));
}

/** @param {ParentNode} root @param {ReturnType<typeof combinationsParts> | null} combos */
function drawCombosChart(root, combos) {
  const canvas = /** @type {HTMLCanvasElement | null} */ (root.querySelector('.sp-chart-combos canvas'));
  if (!canvas || !combos || !drawn.combos) return;
  const sp = strategyPrefs(prefs);
  const row = drawn.whole || drawn.shown;
  const whole = row && row.combinations ? row : null;
  if (!whole) return;
  const colors = new Map([...combos.colors].map(([k, v]) => [k, v ? resolveColor(v) : null]));
  drawCombinations(canvas, whole.combinations, { shown: combos.shownGroups, colors, mode: sp.comboMode, benchmark: sp.comboBenchmark, money: (n) => money(n, { digits: wholeDigits(n) }) });
}

/** Redraws only the combinations card, keeping its legend's scroll. */
function redrawCombos() {
  const main = document.querySelector(PAGE);
  const card = main && main.querySelector('.sp-combos');
  const row = drawn.whole || drawn.shown;
  if (!main || !card || !row) return;
  const sp = strategyPrefs(prefs);
  const groups = listGroups(currentPageObject().page, sp.sort);
  const key = rowKey(row, groups.untagged);
  const legendScroll = card.querySelector('.sp-combo-legend')?.scrollTop ?? 0;
  destroyChartsIn(card);
  const parts = combinationsParts(row, key);
  drawn = { ...drawn, combos: parts };
  const holder = document.createElement('div');
  setHtml(holder, parts.markup);
  const fresh = /** @type {HTMLElement} */ (holder.firstElementChild);
  keepFocus(card, () => card.replaceWith(fresh), fresh);
  paintColors(fresh);
  const legend = fresh.querySelector('.sp-combo-legend');
  if (legend) legend.scrollTop = legendScroll;
  drawCombosChart(fresh, parts);
  runHooks('pageDrawn', 'strategies');
}

/** @param {HTMLElement} main */
function startCountUps(main) {
  const figures = [...main.querySelectorAll('.sp-figure .sp-count, .sp-compare-table .sp-count')].map((el) => ({ el, text: el.textContent || '' }))
    .filter((f) => /\d/.test(f.text) && countUpText(f.text, 0) !== f.text);
  if (!figures.length) return;
  const start = performance.now();
  const step = (/** @type {number} */ now) => {
    const t = Math.min(1, (now - start) / 700);
    const eased = 1 - (1 - t) ** 3;
    for (const f of figures) f.el.textContent = t >= 1 ? f.text : countUpText(f.text, eased);
    countUpFrame = t < 1 ? requestAnimationFrame(step) : 0;
  };
  for (const f of figures) f.el.textContent = countUpText(f.text, 0);
  countUpFrame = requestAnimationFrame(step);
}

function cancelCountUps() {
  if (countUpFrame) cancelAnimationFrame(countUpFrame);
  countUpFrame = 0;
}

// ---- saving ----

/** After a save or delete: a fresh snapshot, the range cache forgotten, the page drawn, others told. */
async function afterSave() {
  try {
    await refreshSnapshot();
  } catch (error) {
    showError(error);
  }
  rangeCache.key = null;
  if (state.tab === 'strategies') renderStrategiesPage();
  document.dispatchEvent(new Event('qm-strategies-changed'));
}

/**
 * Saves a strategy (a new one when originalName is null) and runs the after-save step.
 * @param {{ name: string, description?: string, confluences?: string[], color?: string, originalName: string | null, examples?: string[] }} strategy
 * @param {string} [toast]
 * @returns {Promise<boolean>} whether it was saved
 */
export async function spSave(strategy, toast) {
  try {
    await invoke('save_strategy', {
      name: strategy.name, description: strategy.description || '', confluences: strategy.confluences || [], color: strategy.color || '',
      // A new strategy is sent without an original name, so that a name the page's check missed is
      // refused natively instead of replacing the stored strategy of that name.
      originalName: strategy.originalName ?? null, examples: strategy.examples || [],
    });
  } catch (error) {
    showError(error);
    return false;
  }
  await afterSave();
  if (toast) showToast(toast);
  return true;
}

/** @param {string} name */
function openDeleteDialog(name) {
  const sp = strategyPrefs(prefs);
  const groups = listGroups(currentPageObject().page, sp.sort);
  const row = groups.defined.find((r) => r.name === name);
  const trades = row ? Number(row.trades) || 0 : 0;
  const rest = trades > 0
    ? `Its ${fmtCount(trades, 'trade')} keep the “${name}” tag and show under Tags without a strategy, so you can define it again later.`
    : 'No trades are changed.';
  const dialog = openDialog({
    className: 'sp-delete-dialog appearance-dialog', labelledBy: 'sp-delete-title', role: 'alertdialog', focus: '[data-cancel]',
    content: html`<button type="button" class="icon-btn sp-close" aria-label="Close" data-close>×</button><h2 id="sp-delete-title">${`Delete “${name}”?`}</h2><p>${`Its entry model and pinned examples are removed. ${rest}`}</p><div class="dialog-actions"><button type="button" class="btn" data-cancel>Cancel</button><button type="button" class="btn danger-btn danger-solid" data-ok>Delete strategy</button></div>`,
  });
  dialog.querySelector('[data-close]')?.addEventListener('click', () => dialog.close());
  dialog.querySelector('[data-cancel]')?.addEventListener('click', () => dialog.close());
  const ok = /** @type {HTMLButtonElement} */ (dialog.querySelector('[data-ok]'));
  // Held while it deletes: a second press deletes nothing more.
  ok.addEventListener('click', () => holdWhile(ok, async () => {
    try {
      await invoke('delete_strategy', { name });
    } catch (error) {
      showError(error);
      return;
    }
    dialog.close();
    const p = strategyPrefs(prefs);
    p.selected = null;
    p.compare = p.compare.filter((k) => k !== name);
    savePrefs();
    await afterSave();
    showToast('Strategy deleted');
  }, 'strategy-delete'));
}

// ---- entry points other pages call ----

export function openStrategiesTab() {
  switchTab('strategies');
}

/** @param {string} name */
export function openStrategyDetail(name) {
  const sp = strategyPrefs(prefs);
  sp.selected = name;
  sp.comparing = false;
  savePrefs();
  switchTab('strategies');
}

export function reloadStrategies() {
  return afterSave();
}

/** @param {string} [name] */
export function openStrategyModal(name) {
  if (document.getElementById('strat-modal-host')) return;
  openEntry('openStrategyEditor', name);
}

// ---- actions ----

/** @param {string} focus */
function redrawWith(focus) {
  renderStrategiesPage(focus);
}

defineActions({
  'sp-day-recap': (el) => openEntry('openDayRecap', el.dataset.day || ''),
  'sp-range': (el) => {
    const range = el.dataset.range || 'all';
    const sp = strategyPrefs(prefs);
    sp.range = range;
    savePrefs();
    motion = 'numbers';
    const key = `${accountId()}|${range}`;
    const cached = range === 'all' || (rangeCache.key === key && rangeCache.snap === held());
    const main = document.querySelector(PAGE);
    const layout = main && main.querySelector('.sp-layout');
    if (!cached && layout) {
      // The page stays, dimmed, until the figures are in: no loading page flashes in between.
      for (const b of main.querySelectorAll('.sp-ranges [data-range]')) {
        const on = /** @type {HTMLElement} */ (b).dataset.range === range;
        b.classList.toggle('selected', on);
        b.setAttribute('aria-pressed', String(on));
        // A click does not focus a button in every web view: the pressed one takes the focus, so the
        // drawing after the load can give it back.
        if (on) /** @type {HTMLElement} */ (b).focus({ preventScroll: true });
      }
      layout.classList.add('is-updating');
      currentPageObject();
      return;
    }
    redrawWith(`.sp-ranges [data-range="${range}"]`);
  },
  'sp-select': (el) => {
    const sp = strategyPrefs(prefs);
    const key = el.dataset.key || '';
    if (key !== sp.selected) motion = 'switch';
    sp.selected = key;
    savePrefs();
    redrawWith(`.sp-row[data-key="${CSS.escape(key)}"]`);
    document.getElementById('sp-detail-title')?.scrollIntoView({ block: 'nearest' });
  },
  'sp-sort': (el) => {
    const sp = strategyPrefs(prefs);
    sp.sort = /** @type {HTMLSelectElement} */ (el).value;
    strategyPrefs(prefs);
    savePrefs();
    redrawWith('.sp-sort select');
  },
  'sp-compare-toggle': () => {
    const sp = strategyPrefs(prefs);
    const groups = listGroups(currentPageObject().page, sp.sort);
    if (sp.comparing) {
      sp.comparing = false;
      motion = 'switch';
    } else {
      const traded = (/** @type {unknown} */ k) => {
        const r = rowByKey(groups, k);
        return Boolean(r && Number(r.trades) > 0);
      };
      const kept = sp.compare.filter(traded);
      if (kept.length >= 2) sp.compare = kept;
      else {
        const shown = selectedRow(groups, sp.selected);
        /** @type {string[]} */
        const keys = shown && Number(shown.trades) > 0 ? [rowKey(shown, groups.untagged)] : [];
        const all = [...groups.defined, ...groups.tags, ...(groups.untagged ? [groups.untagged] : [])]
          .filter((r) => Number(r.trades) > 0).sort((a, b) => (Number(b.trades) || 0) - (Number(a.trades) || 0));
        for (const r of all) {
          if (keys.length >= 2) break;
          const k = rowKey(r, groups.untagged);
          if (!keys.includes(k)) keys.push(k);
        }
        sp.compare = keys;
      }
      sp.comparing = true;
      motion = 'compare';
    }
    savePrefs();
    redrawWith('[data-action="sp-compare-toggle"]');
  },
  'sp-compare-tick': (el) => {
    const sp = strategyPrefs(prefs);
    const key = el.dataset.key || '';
    const on = /** @type {HTMLInputElement} */ (el).checked;
    if (on && !sp.compare.includes(key) && sp.compare.length < SP_COMPARE_MAX) sp.compare = [...sp.compare, key];
    if (!on) sp.compare = sp.compare.filter((k) => k !== key);
    savePrefs();
    motion = 'numbers';
    redrawWith(`[data-on-change="sp-compare-tick"][data-key="${CSS.escape(key)}"]`);
  },
  'sp-chip': (el) => {
    const sp = strategyPrefs(prefs);
    const name = el.dataset.name || '';
    const key = sp.selected || '';
    const names = sp.confluence && sp.confluence.key === key && Array.isArray(sp.confluence.names) ? sp.confluence.names.slice() : [];
    const next = names.includes(name) ? names.filter((/** @type {string} */ n) => n !== name) : [...names, name];
    sp.confluence = next.length ? { key, names: next } : null;
    savePrefs();
    motion = 'numbers';
    pressedChip = name;
    redrawWith(`.sp-chip[data-name="${CSS.escape(name)}"]`);
  },
  'sp-breakdown': (el) => {
    const sp = strategyPrefs(prefs);
    sp.breakdown = el.dataset.breakdown || 'sides';
    strategyPrefs(prefs);
    savePrefs();
    // Only the card changes: it is drawn again in place.
    const card = document.querySelector(`${PAGE} .sp-breakdown-card`);
    if (!card || !drawn.shown) {
      redrawWith(`[data-breakdown="${sp.breakdown}"]`);
      return;
    }
    const holder = document.createElement('div');
    setHtml(holder, breakdownHtml(drawn.shown));
    const fresh = /** @type {HTMLElement} */ (holder.firstElementChild);
    card.replaceWith(fresh);
    paintColors(fresh);
    /** @type {HTMLElement | null} */ (fresh.querySelector(`[data-breakdown="${sp.breakdown}"]`))?.focus({ preventScroll: true });
  },
  'sp-combo-mode': (el) => {
    const sp = strategyPrefs(prefs);
    sp.comboMode = el.dataset.mode || 'cumulative';
    strategyPrefs(prefs);
    savePrefs();
    redrawCombos();
  },
  'sp-combo-benchmark': (el) => {
    strategyPrefs(prefs).comboBenchmark = /** @type {HTMLInputElement} */ (el).checked;
    savePrefs();
    redrawCombos();
  },
  'sp-combo-toggle': (el) => {
    const sp = strategyPrefs(prefs);
    const row = drawn.whole || drawn.shown;
    const parts = drawn.combos;
    if (!row || !parts) return;
    const key = sp.selected || '';
    const current = parts.shownGroups.map((g) => String(g.key));
    const combo = el.dataset.combo ?? '';
    const next = /** @type {HTMLInputElement} */ (el).checked ? [...new Set([...current, combo])] : current.filter((k) => k !== combo);
    sp.combos = { key, shown: next };
    savePrefs();
    redrawCombos();
  },
  'sp-combo-set': (el) => {
    const sp = strategyPrefs(prefs);
    const row = drawn.whole || drawn.shown;
    const groups = row && row.combinations && Array.isArray(row.combinations.groups) ? row.combinations.groups : [];
    const keys = groups.map((/** @type {any} */ g) => String(g.key));
    const set = el.dataset.set;
    sp.combos = { key: sp.selected || '', shown: set === 'all' ? keys : set === 'none' ? [] : keys.slice(0, SP_COMBO_DEFAULT) };
    savePrefs();
    redrawCombos();
  },
  'sp-trades': (el) => {
    const key = el.dataset.key || '';
    openEntry('openTradesPage', { strategy: key });
  },
  'sp-new': () => openEntry('openStrategyEditor'),
  'sp-edit': (el) => openEntry('openStrategyEditor', el.dataset.name || ''),
  'sp-define': (el) => openEntry('openStrategyEditor', undefined, undefined, el.dataset.name || ''),
  'sp-delete': (el) => {
    el.closest('details')?.removeAttribute('open');
    openDeleteDialog(el.dataset.name || '');
  },
});

definePage('strategies', {
  title: 'Strategies',
  mainClass: 'sp-page',
  draw(ctx) {
    if (ctx.reason === 'open') motion = 'open';
    renderStrategiesPage();
  },
  leave() {
    cancelCountUps();
  },
});

defineEntry('openStrategyDetail', openStrategyDetail);
