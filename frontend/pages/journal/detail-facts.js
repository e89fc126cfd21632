// The journal cells of the trade detail dialog: prices with the trade's decimals, the plan answer with
// its mistakes, the mindset, stop, target and R, the exit reason and market conditions, the stop
// warning and the earlier notes. Tag labels come from the reply's lists; every text is escaped.

import { html } from '../../core/html.js';
import { MINDSET_OPTIONS, PLAN_OPTIONS, fmtPrice, fmtR, fmtRR, fmtSize, initialAnswers, needsJournal } from './model.js';
import { contextLabel, exitReasonLabel, tagLabel } from './tags.js';

/** @param {string} label @param {unknown} value */
function fact(label, value) {
  const shown = value === '' || value === null || value === undefined ? '—' : value;
  return html`<div class="trade-fact"><span>${label}</span><b>${shown}</b></div>`;
}

/** The fact cells of a trade with its journal. @param {any} row */
export function tradeJournalFactsHtml(row) {
  const a = initialAnswers(row, null);
  const decimals = row.priceDecimals;
  const plan = PLAN_OPTIONS.find((p) => p.key === a.plan);
  const mistakes = (Array.isArray(row.mistakes) ? row.mistakes : []).map((id) => tagLabel(String(id))).join(', ');
  const planText = plan ? (mistakes ? `${plan.label} · ${mistakes}` : plan.label) : '';
  const mindset = MINDSET_OPTIONS.find((m) => m.key === row.mindset);
  const mindText = mindset ? mindset.label : String(row.emotionalState || '');
  const context = (Array.isArray(row.context) ? row.context : []).map((id) => contextLabel(String(id))).join(', ');
  const cells = [
    fact('Entry', fmtPrice(row.entryPrice ?? row.entry, decimals)), fact('Exit', fmtPrice(row.exitPrice ?? row.exit, decimals)),
    fact('Quantity', fmtSize(row.size ?? row.qty)), fact('Strategy', String(row.setup || '').trim() || 'Untagged'),
    fact('Plan followed', planText), fact('Mindset', mindText),
    fact('Stop', fmtPrice(row.initialStop, decimals)), fact('Target', fmtPrice(row.target, decimals)),
    fact('R', fmtR(row.realizedR)), fact('Planned R:R', fmtRR(row.plannedRR)),
    fact('Exit reason', exitReasonLabel(String(row.exitReason || ''))), fact('Market condition', context),
    fact('Journal', needsJournal(row) ? html`<span class="trade-badge pending">Not journalled</span>` : 'Journalled'),
  ];
  const notes = [
    ['Entry thesis', String(row.entryThesis || row.thesis || '')], ['Exit thesis', String(row.exitThesis || '')],
    ['Execution', String(row.execution || '')],
    ['Entry rating', Number(row.entryQuality) > 0 ? `${Number(row.entryQuality)} of 5` : ''],
    ['Exit rating', Number(row.exitQuality) > 0 ? `${Number(row.exitQuality)} of 5` : ''],
  ].filter(([, text]) => text.trim() !== '');
  return html`<div class="trade-facts">${cells}</div>${row.stopWarning ? html`<p class="trade-stop-warning"><span aria-hidden="true">⚠</span> ${row.stopWarning}</p>` : ''}${
    notes.length ? html`<section class="trade-earlier-notes"><h3>Earlier notes</h3><dl>${notes.map(([k, v]) => html`<div><dt>${k}</dt><dd>${v}</dd></div>`)}</dl></section>` : ''}`;
}
