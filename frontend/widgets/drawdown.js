// Drawdown & recovery: the current and the max decline from a high, the recovery, and the chart.

import { fmtCount, formatDate, formatMoney, wholeDigits } from '../core/format.js';
import { attrs, html } from '../core/html.js';
import { defineWidget } from '../core/registry.js';
import { figureHtml, moneyForms } from '../shared/fit-figure.js';
import { displayCurrency, money, workspaceSnapshot } from '../core/state.js';
import { mountWidgetChart } from './charts.js';

/** @param {any} reply */
function drawdownCaption(reply) {
  const d = (reply && reply.drawdown) || {};
  const base = d.basis === 'equity' ? 'Based on account equity, in trade order.'
    : 'Based on cumulative net P&L, in trade order. Add starting balances to see percentages.';
  return base + (reply && reply.filter && reply.filter.strategyActive ? ' Only trades matching the strategy filter are included.' : '');
}

/** @param {unknown} date */
const shortDate = (date) => formatDate(String(date), 'short');

/** @param {any} reply */
export function drawdownHtml(reply, inDetail = false) {
  const d = (reply && reply.drawdown) || { status: 'insufficient', message: 'No data.' };
  const caption = html`<p class="widget-caption">${drawdownCaption(reply)}</p>`;
  if (d.status === 'insufficient') return html`<p class="widget-empty">${d.message || 'No data.'}</p>${caption}`;
  const max = d.max || null;
  const episode = d.currentEpisode || {};
  const current = Number(d.current) || 0;
  const down = current > 0;
  let detail;
  if (!down) detail = 'At the high';
  else {
    const parts = [episode.peakDate ? 'Peak ' + formatMoney(episode.currentPeakValue ?? d.currentPeakValue, { currency: displayCurrency(), digits: wholeDigits(episode.currentPeakValue ?? d.currentPeakValue) }) : 'Below the range start'];
    if (episode.peakDate) parts.push(shortDate(episode.peakDate));
    if (Number(episode.tradesSincePeak) > 0) parts.push(`${fmtCount(Number(episode.tradesSincePeak), 'trade')} ago`);
    detail = parts.join(' · ');
  }
  const depth = max ? Number(max.depth) || 0 : 0;
  const share = depth ? Math.min(100, Math.round((current / depth) * 100)) : 0;
  const bar = down && max ? html`<div class="dd-depth" title="Current drawdown as a share of the max drawdown"><span class="dd-track"><span class="dd-fill" style="${'width:' + share + '%'}"></span></span><span>${share}% of max</span></div>` : '';
  /** @type {import('../core/html.js').SafeHtml | string} */
  let recovery = '';
  if (max) {
    recovery = max.recovered
      ? html`<p class="dd-recovery" title="${max.note || ''}">✓ Recovered in ${fmtCount(Number(max.recoveryDays) || 0, 'day')} · ${fmtCount(Number(max.recoveryTrades) || 0, 'trade')}</p>`
      : html`<p class="dd-recovery unrecovered" title="${max.note || ''}">Not recovered${max.tradesSincePeak !== null && max.tradesSincePeak !== undefined ? ` · ${fmtCount(Number(max.tradesSincePeak), 'trade')} since the peak` : ''}</p>`;
  }
  const maxLine = max ? `${max.peakDate ? shortDate(max.peakDate) : 'Range start'} → ${shortDate(max.troughDate)}` : 'No decline from a high';
  // The series comes with the trades, after the first frame: until then the chart says it is loading.
  const chart = d.series == null ? html`<p class="widget-empty dd-loading" role="status">Loading the trades…</p>`
    : html`<div class="chart-area dd-chart"><canvas${attrs({ id: inDetail ? null : 'widget-chart-drawdown' })} data-chart="drawdown"></canvas></div>`;
  return html`<div class="dd-figures"><div class="dd-current"><span class="dd-label">Current drawdown</span>${figureHtml('dd-amount' + (down ? ' negative' : ''), moneyForms(`${down ? '-' : ''}${money(current)}`, down ? -current : 0))}<small>${detail}</small>${bar}</div><div class="dd-max"><span class="dd-label">Max drawdown</span>${figureHtml('dd-amount', moneyForms(max ? '-' + money(depth) : money(0), max ? -depth : 0))}<small>${maxLine}</small>${recovery}</div></div>${chart}${caption}`;
}

defineWidget('drawdown', {
  title: 'Drawdown & recovery',
  catalog: { category: 'Risk' },
  body: () => drawdownHtml(workspaceSnapshot()),
  // Its chart draws `drawdown.series`, which comes with the trade rows.
  readsRows: true,
  mounted(element) {
    mountWidgetChart(element, 'drawdown', 'Drawdown & recovery');
  },
  detail: () => drawdownHtml(workspaceSnapshot(), true),
  detailMounted(element) {
    mountWidgetChart(element, 'drawdown', 'Drawdown & recovery');
  },
});
