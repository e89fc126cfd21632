// What the analysis widgets share: their empty texts and the small number forms they use.

import { html } from '../core/html.js';

/** "—" for null, else a whole percentage. @param {unknown} v */
export function fmtPct(v) {
  if (v === null || v === undefined || v === '' || !Number.isFinite(Number(v))) return '—';
  return `${Math.round(Number(v))}%`;
}

/** A group's profit factor: "No losses", "—" or two decimals. @param {any} g */
export function fmtPf(g) {
  if (g && g.noLosses) return 'No losses';
  if (!g || g.profitFactor === null || g.profitFactor === undefined || !Number.isFinite(Number(g.profitFactor))) return '—';
  return Number(g.profitFactor).toFixed(2);
}

/** @param {unknown} v */
export function pnlCls(v) {
  const n = Number(v);
  return n > 0 ? 'positive' : n < 0 ? 'negative' : '';
}

/** The empty text of a view without trades with P&L: the filters say whether it is them. @param {any} reply */
export function NO_TRADES(reply) {
  return reply && reply.filter && reply.filter.active === true ? 'No trades with P&L match the current filters.' : 'No trades with P&L yet.';
}

/** @param {string} text */
export function analysisEmpty(text) {
  return html`<p class="widget-empty">${text}</p>`;
}
