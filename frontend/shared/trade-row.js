// One trade of the replies as every feature shows it: found by its row index, its net P&L and the
// breakeven badge.

import { html } from '../core/html.js';
import { outcomeTone } from '../core/format.js';
import { money, snapshot } from '../core/state.js';

/**
 * The row of a trade in the account-wide reply, else in the filtered view.
 * @param {unknown} id
 */
export function findTrade(id) {
  const wanted = Number(id);
  for (const source of [snapshot.full, snapshot.view]) {
    const daily = source && source.dailyTrades && typeof source.dailyTrades === 'object' ? source.dailyTrades : null;
    if (!daily) continue;
    for (const list of Object.values(daily)) {
      if (!Array.isArray(list)) continue;
      const row = list.find((r) => r && Number(r.rowIndex) === wanted);
      if (row) return row;
    }
  }
  return null;
}

/** The badge of a trade counted as breakeven. @param {unknown} outcome */
export function breakevenBadge(outcome) {
  return outcome === 'breakeven' ? html`<span class="be-badge" title="Breakeven">BE</span>` : html``;
}

/**
 * A trade's net P&L in its currency, or that it needs review; the breakeven badge after it.
 * @param {number | null} pnl @param {unknown} outcome @param {string | null} currency  the trade's (`tradeCurrency`)
 */
export function pnlMarkup(pnl, outcome, currency) {
  if (pnl === null) return html`<span class="trade-pnl needs-review">Needs review</span>`;
  return html`<span class="trade-pnl ${outcomeTone(outcome)}">${money(pnl, { sign: true, currency })}</span>${breakevenBadge(outcome)}`;
}
