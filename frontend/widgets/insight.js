// Review insight: findings about groups of past trades, filtered to strengths or leaks, with bars of the
// average P&L and a dialog listing the matching trades.

import { defineActions } from '../core/actions.js';
import { openDialog } from '../core/dialogs.js';
import { formatMoney, localizeMoneyText, wholeDigits } from '../core/format.js';
import { classes, html } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { defineWidget, openEntry } from '../core/registry.js';
import { accountDisplayName, displayCurrency, money, render, state, workspaceSnapshot } from '../core/state.js';
import { insightComparison, insightHeadline } from './insight-model.js';

export const INSIGHT_FILTERS = [['all', 'All'], ['strengths', 'Strengths'], ['leaks', 'Leaks']];

export function insightFilter() {
  return INSIGHT_FILTERS.some(([key]) => key === prefs.insightFilter) ? String(prefs.insightFilter) : 'all';
}

/** @param {any} reply */
export function insightFindings(reply) {
  const r = reply && reply.reviewInsight;
  if (!r || r.status !== 'ok') return [];
  return Array.isArray(r.findings) && r.findings.length ? r.findings : [r];
}

/** @param {unknown} n @param {string} word */
const countOf = (n, word) => `${Number(n) || 0} ${word}${Number(n) === 1 ? '' : 's'}`;
/** @param {unknown} n */
const whole = (n) => formatMoney(n, { sign: true, digits: wholeDigits(n), currency: displayCurrency() });

/** A finding's average per trade as the reply sends it (the exact net divided once, to cents); 0 when missing. @param {unknown} v */
const avg = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** @param {any} reply */
export function insightHtml(reply) {
  const r = (reply && reply.reviewInsight) || { status: 'insufficient', message: 'No data.' };
  const sample = Number(r.minimumSample) || 10;
  const threshold = Number(r.threshold) || 10;
  const rule = `Checks each strategy, symbol, weekday and session against the other trades, longs against shorts, and each mistake tag against clean trades. Each group needs ${sample}+ trades and a gap of ${threshold}+ win-rate points.`;
  const hint = html`<div class="ins-more"><span aria-hidden="true">💡</span> More insights appear as you add and journal more trades: tag the strategy, whether you followed your plan and any mistakes. Each pattern needs ${sample}+ trades.</div>`;
  if (r.status !== 'ok') return html`<p class="widget-empty">${r.message || 'No data.'}</p>${hint}<p class="insight-note">${rule}</p>`;
  const findings = insightFindings(reply);
  const filter = insightFilter();
  const currency = displayCurrency();
  let scale = 1;
  for (const f of findings) scale = Math.max(scale, Math.abs(avg(f.avgPnl)), Math.abs(avg(f.comparisonAvgPnl)));
  let shown = 0;
  const items = findings.map((f, i) => {
    const strength = Number(f.difference) > 0;
    const hidden = filter !== 'all' && (filter === 'strengths') !== strength;
    if (!hidden) shown += 1;
    const mine = avg(f.avgPnl);
    const rest = avg(f.comparisonAvgPnl);
    const [barLabel, restText] = insightComparison(f);
    const icon = strength ? '↗' : f.kind === 'mistake' ? '⚠' : '↘';
    const width = (/** @type {number} */ v) => `width:${Math.max(4, (Math.abs(v) / scale) * 100)}%`;
    return html`<li class="${classes('ins-item', strength ? 'is-strength' : 'is-leak')}"${hidden ? html` hidden` : ''} title="${localizeMoneyText(String(f.body ?? ''), currency)}"><span class="ins-icon" aria-hidden="true">${icon}</span><div class="ins-text"><p class="insight-title">${insightHeadline(f)}</p><p class="ins-meta">${countOf(f.sampleSize, 'trade')} · win rate ${Math.round(Number(f.winRate) || 0)}% vs ${restText}${Math.round(Number(f.comparisonWinRate) || 0)}% · ${whole(f.netPnl)} total</p><button type="button" class="link-btn ins-inspect" data-action="dw-insight-inspect" data-index="${i}">Inspect ${countOf(f.sampleSize, 'trade')} ›</button></div><div class="ins-bars" role="img" aria-label="${`Average P&L per trade: this group ${whole(mine)}, ${restText.trim() || 'the rest'} ${whole(rest)}`}"><span class="ins-bar"><span>Group</span><span class="${'ins-fill ' + (mine >= 0 ? 'positive' : 'negative')}" style="${width(mine)}"></span>${whole(mine)}</span><span class="ins-bar"><span>${barLabel}</span><span class="ins-fill neutral" style="${width(rest)}"></span>${whole(rest)}</span></div></li>`;
  });
  const none = shown === 0 && findings.length ? html`<p class="ins-none">No ${filter} in the current filters.</p>` : '';
  return html`<p class="ins-legend">Avg P&amp;L per trade · this group vs rest</p><ul class="ins-list">${items}</ul>${none}${findings.length < 2 ? hint : ''}<p class="insight-note">Past trades in current filters · not a forecast or financial advice</p>`;
}

export function insightFilterHtml() {
  const current = insightFilter();
  return html`<div class="ins-filter" role="group" aria-label="Show findings">${INSIGHT_FILTERS.map(([key, label]) => html`<button type="button" data-filter="${key}" aria-pressed="${key === current ? 'true' : 'false'}" data-action="dw-insight-filter">${label}</button>`)}</div>`;
}

/** @param {number} index */
export function inspectInsightTrades(index = 0) {
  const reply = workspaceSnapshot();
  const f = insightFindings(reply)[index];
  if (!f || f.status !== 'ok') return;
  const wanted = new Set(Array.isArray(f.rowIndices) ? f.rowIndices : []);
  /** @type {any[]} */
  const trades = [];
  for (const [day, rows] of Object.entries((reply && reply.dailyTrades) || {})) {
    if (Array.isArray(rows)) for (const row of rows) if (wanted.has(row.rowIndex)) trades.push({ ...row, dayKey: day });
  }
  trades.sort((a, b) => String(a.date).localeCompare(String(b.date)));
  const currency = displayCurrency();
  openEntry('closeWidgetDetail');
  const rows = trades.map((t) => html`<tr><td><button type="button" class="link-btn" data-action="dw-detail-day" data-day="${t.dayKey}">${String(t.date ?? '').slice(0, 16)}</button></td><td>${t.symbol ?? ''}</td><td>${t.side ?? ''}</td><td>${t.setup || 'Untagged'}</td><td class="${t.outcome === 'win' ? 'positive' : t.outcome === 'loss' ? 'negative' : ''}">${money(t.pnl, { sign: true })}${t.outcome === 'breakeven' ? html`<span class="be-badge">BE</span>` : ''}</td></tr>`);
  openDialog({
    className: 'widget-detail-dialog',
    labelledBy: 'insight-trades-title',
    content: html`<div class="widget-detail-head"><p class="eyebrow">${accountDisplayName(prefs.account || 'all')}</p><h2 id="insight-trades-title">${f.title ?? ''}</h2><button type="button" class="dialog-close" aria-label="Close matching trades" data-action="dw-dialog-close">×</button></div><p>${localizeMoneyText(String(f.body ?? ''), currency)}</p><table class="ins-trades"><caption class="visually-hidden">${trades.length} matching trades</caption><thead><tr><th>Date</th><th>Symbol</th><th>Side</th><th>Strategy</th><th>Net P&amp;L</th></tr></thead><tbody>${rows}</tbody></table>`,
  }).id = 'widget-detail-dialog';
}

defineWidget('insight', {
  title: 'Review insight',
  catalog: { category: 'Insights' },
  // The findings' filter leads the header's controls once there are findings.
  header: () => {
    const r = workspaceSnapshot() && workspaceSnapshot().reviewInsight;
    return r && r.status === 'ok' ? insightFilterHtml() : html``;
  },
  body: () => insightHtml(workspaceSnapshot()),
  detail: () => insightHtml(workspaceSnapshot()),
});

defineActions({
  'dw-insight-filter': (element, event) => {
    event.stopPropagation();
    prefs.insightFilter = element.dataset.filter || 'all';
    savePrefs();
    state.restoreFocus = `[data-action="dw-insight-filter"][data-filter="${CSS.escape(prefs.insightFilter)}"]`;
    render('prefs');
  },
  'dw-insight-inspect': (element, event) => {
    event.stopPropagation();
    inspectInsightTrades(Number(element.dataset.index) || 0);
  },
  'dw-dialog-close': (element) => element.closest('dialog')?.close(),
});
