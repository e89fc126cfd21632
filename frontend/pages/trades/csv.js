// The CSV of listed trades: the trade's columns, and with the journal its answers and notes. Pure, so
// the escaping is tested without a page.

import { mindsetLabel, tradeFees } from './view.js';

/** @typedef {import('./view.js').TradeView} TradeView */
/**
 * The names of the journal's tags (mistakes, market conditions, exit reasons); an id stands for itself
 * where none is given.
 * @typedef {{ mistake?: (id: string) => string, context?: (id: string) => string, exit?: (id: string) => string }} TagLabels
 */
/** @typedef {[string, (r: TradeView, labels: Required<TagLabels>) => unknown]} CsvColumn */

/** @type {CsvColumn[]} */
const TRADE_CSV_COLUMNS = [
  ['Date', (r) => String(r.row.entryTime || r.row.date || '').slice(0, 19)],
  ['Exit time', (r) => r.row.exitTime],
  ['Account', (r) => r.accountName],
  ['Symbol', (r) => r.row.symbol],
  ['Side', (r) => r.row.side],
  ['Quantity', (r) => r.row.qty],
  ['Entry', (r) => r.row.entry],
  ['Exit', (r) => r.row.exit],
  ['Multiplier', (r) => r.row.multiplier],
  ['Fees', (r) => tradeFees(r.row)],
  ['Net P&L', (r) => r.row.pnl],
  ['Outcome', (r) => (/** @type {Record<string, string>} */ ({ win: 'Win', breakeven: 'Breakeven', loss: 'Loss' }))[r.row.outcome] || ''],
  ['Breakeven override', (r) => (r.row.outcomeOverride === 'breakeven' ? 'Breakeven' : r.row.outcomeOverride === 'not-breakeven' ? 'Not breakeven' : '')],
  ['Currency', (r) => r.row.currency],
  ['Strategy', (r) => r.row.setup],
  ['Ticket', (r) => r.row.ticket],
  ['Stop', (r) => r.row.initialStop],
  ['Target', (r) => r.row.target],
  ['R', (r) => r.row.realizedR],
  ['Planned R:R', (r) => r.row.plannedRR],
];
/** @type {CsvColumn[]} */
const TRADE_CSV_JOURNAL_COLUMNS = [
  ['Plan followed', (r) => (/** @type {Record<string, string>} */ ({ yes: 'Yes', partial: 'Partly', partly: 'Partly', no: 'No' }))[r.row.planFollowed] || ''],
  ['Mistakes', (r, labels) => r.mistakes.map(labels.mistake).join('; ')],
  ['Mindset', (r) => (r.row.mindset ? mindsetLabel(r.row.mindset) : '')],
  ['Exit reason', (r, labels) => (r.row.exitReason ? labels.exit(String(r.row.exitReason)) : '')],
  ['Market condition', (r, labels) => r.context.map(labels.context).join('; ')],
  ['Entry thesis', (r) => r.row.entryThesis || r.row.thesis],
  ['Exit thesis', (r) => r.row.exitThesis],
  ['Execution', (r) => r.row.execution],
  ['Notes', (r) => r.row.notes],
];

/**
 * One CSV cell: numbers in their shortest form; texts that a spreadsheet would run as a formula get a
 * leading apostrophe; quotes, commas and line breaks put the cell in double quotes.
 * @param {unknown} value
 */
export function csvCell(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
  let text = String(value);
  if (/^[=+\-@\t\r]/.test(text)) text = "'" + text;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/**
 * The file's text: a byte order mark, the header line and one line per trade, CRLF between lines.
 * @param {TradeView[]} rows @param {boolean} withJournal @param {TagLabels} [given]
 */
export function tradesCsv(rows, withJournal, given = {}) {
  const itself = (/** @type {string} */ id) => String(id);
  const labels = { mistake: given.mistake || itself, context: given.context || itself, exit: given.exit || itself };
  const columns = withJournal ? [...TRADE_CSV_COLUMNS, ...TRADE_CSV_JOURNAL_COLUMNS] : TRADE_CSV_COLUMNS;
  const lines = [columns.map(([header]) => csvCell(header)).join(',')];
  for (const r of rows) lines.push(columns.map(([, pick]) => csvCell(pick(r, labels))).join(','));
  return '\ufeff' + lines.join('\r\n');
}
