// The Export menu and the CSV export of listed or selected trades, written by the native side.

import { html, attrs } from '../../core/html.js';
import { defineActions } from '../../core/actions.js';
import { errorText } from '../../core/dialogs.js';
import { actionToast } from '../../core/toast.js';
import { invoke } from '../../core/transport.js';
import { prefs } from '../../core/prefs.js';
import { fmtCount } from '../../core/format.js';
import { TAG_LABELS, tradesPage } from './model.js';
import { tradesCsv } from './csv.js';
import { closeTradeMenus } from './redraw.js';

function localToday() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** @param {import('./view.js').TradeView[]} rows */
export async function exportTradeRows(rows) {
  if (!rows.length) return;
  const contents = tradesCsv(rows, Boolean(prefs.tradesExportJournal), TAG_LABELS);
  closeTradeMenus();
  try {
    const reply = await invoke('export_trades', { fileName: `Quillmark trades ${localToday()}`, contents });
    actionToast(`Exported ${fmtCount(rows.length, 'trade')} to ${reply && reply.path ? reply.path : ''}`, undefined, undefined, 12000);
  } catch (error) {
    actionToast(errorText(error), undefined, undefined, 10000);
  }
}

/** @param {import('./view.js').TradeView[]} listed */
export function exportMenuHtml(listed) {
  const n = listed.length;
  return html`<details class="trades-menu trades-export" data-on-toggle="trades-menu-toggle"><summary data-trades-control="export-menu">Export</summary><div class="trades-menu-panel"><label class="trades-check"><input type="checkbox" data-trades-control="exportJournal" data-on-change="trades-control"${attrs({ checked: Boolean(prefs.tradesExportJournal) })}> Include journal answers and notes</label><button type="button" class="btn" data-trades-control="export-all" data-action="trades-export-listed"${attrs({ disabled: !n })}>${`Export ${fmtCount(n, 'trade')} as CSV`}</button><p class="account-note">Exports every trade that matches the search and filters.</p></div></details>`;
}

defineActions({
  'trades-export-listed': () => exportTradeRows(tradesPage.listed),
});
