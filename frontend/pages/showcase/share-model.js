// What a trade's share card says, worked out without a canvas: the options and their defaults, the card
// styles, the result in money, R or percent, the details row, the journal block and the shortened notes.
// Pure: labels, currencies and the trade's duration come in through the `env` argument.

import { formatDate, formatMoney, roundHalfAway, tradeDayKey } from '../../core/format.js';
import { CARD_COLORS } from '../../recap-card.js';
import { fmtPrice, fmtR, fmtRR, fmtSize } from '../journal/model.js';
import { durationText, tradeDuration } from '../trades/view.js';

export const TRADE_SHARE_DEFAULTS = Object.freeze({
  details: true, plannedRR: false, journal: false, shot: true, hideMoney: false, unit: 'money', sizeLabel: 'auto',
  resultColor: 'tone', cardStyle: 'midnight',
});

export const SHARE_UNITS = Object.freeze(['money', 'r', 'pct']);
export const SIZE_LABELS = Object.freeze(['auto', 'size', 'contracts', 'lots']);
export const RESULT_COLORS = Object.freeze([['tone', 'Green / red'], ['accent', 'Accent'], ['plain', 'Plain']]);

export const TRADE_CARD_STYLES = Object.freeze({
  midnight: { name: 'Midnight', colors: CARD_COLORS, logoDark: false },
  light: {
    name: 'Light',
    colors: Object.freeze({
      bg: '#f7f9fc', bgEnd: '#e8edf4', tile: 'rgba(16,24,38,0.045)', line: 'rgba(16,24,38,0.12)', text: '#101826',
      sub: '#526072', faint: '#8592a4', green: '#167b58', red: '#b8364b', accent: '#2f6fb0', gold: '#a86f0c',
    }),
    logoDark: true,
  },
  navy: { name: 'Navy', colors: Object.freeze({ ...CARD_COLORS, bg: '#12233a', bgEnd: '#0b1626' }), logoDark: false },
  violet: { name: 'Violet', colors: Object.freeze({ ...CARD_COLORS, bg: '#1d1736', bgEnd: '#110d22', accent: '#b7a6f2' }), logoDark: false },
});

/** @typedef {keyof typeof TRADE_CARD_STYLES} CardStyleKey */

/**
 * The style key of an options object; an unknown style reads as Midnight.
 * @param {any} options @returns {CardStyleKey}
 */
export function cardStyleKey(options) {
  const key = options && options.cardStyle;
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(TRADE_CARD_STYLES, key) ? /** @type {CardStyleKey} */ (key) : 'midnight';
}

/**
 * The unit of an options object: a missing or unknown unit reads as "r" when money is hidden, else "money".
 * @param {any} options
 */
export function shareUnit(options) {
  const unit = options && options.unit;
  if (SHARE_UNITS.includes(unit)) return unit;
  return options && options.hideMoney === true ? 'r' : 'money';
}

/**
 * Options over the defaults, with the unit read as above and `hideMoney` kept in step with it.
 * @param {any} given @param {Record<string, any>} [defaults]
 */
export function shareOptions(given, defaults = TRADE_SHARE_DEFAULTS) {
  const stored = given && typeof given === 'object' && !Array.isArray(given) ? given : {};
  const out = { ...defaults, ...stored };
  out.unit = shareUnit({ unit: stored.unit, hideMoney: out.hideMoney });
  out.hideMoney = out.unit !== 'money';
  if (!SIZE_LABELS.includes(out.sizeLabel)) out.sizeLabel = 'auto';
  if (!RESULT_COLORS.some(([k]) => k === out.resultColor)) out.resultColor = 'tone';
  out.cardStyle = cardStyleKey(out);
  return out;
}

/**
 * A percent as "+1.25%", "−4.50%" (minus sign) or "0.00%", with en-US grouping; empty for no number.
 * @param {unknown} value
 */
export function fmtSharePct(value) {
  const n = Number(value);
  if (value === null || value === undefined || value === '' || !Number.isFinite(n)) return '';
  const rounded = roundHalfAway(Math.abs(n));
  const sign = rounded === 0 ? '' : n > 0 ? '+' : '\u2212';
  return sign + rounded.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 }) + '%';
}

const TRIM_END = /[\s,.;:–—-]+$/u;

/**
 * Notes shortened for a card: white space folded, at most `max` characters, cut at a space that lies
 * beyond 60 % of `max` (else at `max`), trailing punctuation dropped, then "…".
 * @param {unknown} text @param {number} [max]
 */
export function tradeShareNotes(text, max = 240) {
  const folded = String(text ?? '').replace(/\s+/g, ' ').trim();
  const chars = [...folded];
  if (chars.length <= max) return folded;
  const head = chars.slice(0, max + 1).join('');
  const space = head.lastIndexOf(' ');
  const cut = space > max * 0.6 ? head.slice(0, space) : chars.slice(0, max).join('');
  return cut.replace(TRIM_END, '') + '…';
}

/** @param {unknown} value @returns {number | null} */
function num(value) {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

/** A trade's P&L, or null while it is unresolved. @param {any} trade */
export function tradePnl(trade) {
  return num(trade && (trade.pnl !== undefined ? trade.pnl : trade.netPnl));
}

/**
 * The R multiple: the realized R, else the P&L over the initial risk when that is above 0.
 * @param {any} trade @returns {number | null}
 */
export function tradeRMultiple(trade) {
  const realized = num(trade && trade.realizedR);
  if (realized !== null) return realized;
  const pnl = tradePnl(trade);
  if (pnl === null) return null;
  let risk = num(trade.initialRisk);
  if (risk === null) {
    const entry = num(trade.entryPrice ?? trade.entry);
    const stop = num(trade.initialStop);
    const size = num(trade.size ?? trade.qty);
    const multiplier = num(trade.multiplier) ?? 1;
    if (entry !== null && stop !== null && size !== null) risk = Math.abs(entry - stop) * Math.abs(size) * multiplier;
  }
  return risk !== null && risk > 0 ? pnl / risk : null;
}

/**
 * The percent move from entry to exit, turned for a short trade; null without an entry or a finite exit.
 * @param {any} trade @returns {number | null}
 */
export function tradePctMove(trade) {
  const entry = num(trade && (trade.entryPrice ?? trade.entry));
  const exit = num(trade && (trade.exitPrice ?? trade.exit));
  if (entry === null || entry === 0 || exit === null) return null;
  const move = ((exit - entry) / entry) * 100;
  return /short/i.test(String(trade.side || '')) ? -move : move;
}

/**
 * The name of the size column for an options' `sizeLabel`.
 * @param {any} trade @param {string} sizeLabel
 */
export function sizeColumnName(trade, sizeLabel) {
  if (sizeLabel === 'contracts') return 'Contracts';
  if (sizeLabel === 'lots') return 'Lots';
  if (sizeLabel === 'size') return 'Size';
  const unit = String((trade && trade.sizeUnit) || '').toLowerCase();
  if (unit === 'lot') return 'Lots';
  if (unit === 'contract') return 'Contracts';
  return 'Size';
}

/**
 * @typedef {object} ShareEnv   what the card needs from the page
 * @property {(accountId: string) => string} [accountCurrency]
 * @property {(id: string) => string} [mistakeLabel]
 * @property {(id: string) => string} [contextLabel]
 * @property {(trade: any) => boolean} [needsJournal]
 * @property {string} [dateStyle]
 */

/**
 * @typedef {object} ShareExtra
 * @property {number} [execution]   the Execution level 1 to 5 (0: none)
 * @property {any} [shot]           the chosen screenshot ({ id }), or none
 * @property {string | null} [lesson]  a Lesson's note
 */

/**
 * The content of a trade's share card.
 * @param {any} trade @param {any} given  the options @param {ShareExtra} [extra] @param {ShareEnv} [env]
 */
export function tradeCardData(trade, given, extra = {}, env = {}) {
  const o = shareOptions(given);
  const style = TRADE_CARD_STYLES[o.cardStyle];
  /** @type {Record<string, string>} */
  const colors = { ...style.colors };
  if (o.resultColor === 'accent') colors.result = colors.accent;
  if (o.resultColor === 'plain') colors.result = colors.text;
  const symbol = String(trade.symbol || '').trim() || 'Unknown';
  const side = String(trade.side || '');
  const day = String(trade.date || '').slice(0, 10) || tradeDayKey(trade);
  const time = String(trade.date || '').slice(11, 16);
  const date = [day ? formatDate(day, env.dateStyle || 'long') : '', time].filter(Boolean).join(' · ');

  const pnl = tradePnl(trade);
  const r = tradeRMultiple(trade);
  const pct = tradePctMove(trade);
  const rText = r === null ? '' : fmtR(roundHalfAway(r));
  const pctText = pct === null ? '' : fmtSharePct(pct);
  let pnlText;
  let sub = '';
  if (pnl === null) {
    pnlText = 'Needs review';
  } else if (o.unit === 'r') {
    pnlText = rText || pctText || '—';
    sub = rText && pctText ? `${pctText} move` : '';
  } else if (o.unit === 'pct') {
    pnlText = pctText || '—';
    sub = rText;
  } else {
    const account = String(trade.accountId ?? trade.account ?? '');
    const currency = String(trade.currency || '') || (env.accountCurrency ? env.accountCurrency(account) : '') || 'USD';
    pnlText = formatMoney(pnl, { sign: true, currency });
    sub = rText;
  }
  let tone = 'accent';
  const outcome = trade.outcome;
  if (outcome === 'win' || (!outcome && pnl !== null && pnl > 0)) tone = 'green';
  else if (outcome === 'loss' || (!outcome && pnl !== null && pnl < 0)) tone = 'red';
  if (colors.result) tone = 'result';

  /** @type {Array<{ label: string, value: string }>} */
  let details = [];
  if (o.details) {
    const decimals = trade.priceDecimals;
    const minutes = tradeDuration(trade);
    const planned = num(trade.plannedRR);
    details = [
      { label: 'Entry', value: fmtPrice(trade.entryPrice ?? trade.entry, decimals) },
      { label: 'Exit', value: fmtPrice(trade.exitPrice ?? trade.exit, decimals) },
      { label: sizeColumnName(trade, o.sizeLabel), value: fmtSize(trade.size ?? trade.qty) },
      { label: 'Duration', value: minutes === null ? '' : durationText(minutes) },
      { label: 'Planned R:R', value: o.plannedRR && planned !== null ? fmtRR(planned) : '' },
    ].filter((d) => d.value !== '');
  }

  let journal = null;
  if (o.journal) {
    const mistakeIds = Array.isArray(trade.mistakes) ? trade.mistakes.map(String) : [];
    const contextIds = Array.isArray(trade.context) ? trade.context.map(String) : [];
    const journalled = env.needsJournal ? !env.needsJournal(trade) : trade.journalled === true;
    const block = {
      strategy: String(trade.setup || '').trim(),
      execution: Math.max(0, Math.min(5, Math.round(Number(extra.execution) || 0))),
      mistakes: mistakeIds.map((id) => (env.mistakeLabel ? env.mistakeLabel(id) : id)),
      clean: journalled && mistakeIds.length === 0 && trade.planFollowed === 'yes',
      context: contextIds.map((id) => (env.contextLabel ? env.contextLabel(id) : id)),
      notes: tradeShareNotes(trade.notes),
    };
    const empty = !block.strategy && !block.execution && !block.mistakes.length && !block.clean && !block.context.length && !block.notes;
    journal = empty ? null : block;
  }

  const shot = o.shot && extra.shot ? extra.shot : null;
  const lesson = extra.lesson ? tradeShareNotes(extra.lesson, 320) : '';
  const fileSymbol = String(trade.symbol || '').trim() || 'trade';
  return {
    colors,
    logoDark: style.logoDark,
    symbol,
    side,
    date,
    pnl: pnlText,
    sub: pnl === null ? '' : sub,
    tone,
    details,
    journal,
    shot,
    layout: shot ? 'tall' : 'compact',
    lesson,
    file: `Quillmark ${fileSymbol} ${day}`.trim(),
  };
}

/** @typedef {ReturnType<typeof tradeCardData>} TradeCardData */
