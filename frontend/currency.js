// Shared page helpers for money, P&L tones and signs. Amounts are shown in the account's own
// currency and never converted; every figure arrives computed from the native side.

const COMMON_CURRENCIES = ['USD', 'EUR', 'GBP', 'CHF', 'JPY', 'AUD', 'CAD'];

const numberFormatters = new Map();

function knownAccounts() {
  if (typeof state === 'undefined' || !state) return [];
  const full = state.full || null;
  if (full && Array.isArray(full.accounts)) return full.accounts;
  const drawn = state.data;
  return drawn && Array.isArray(drawn.accounts) ? drawn.accounts : [];
}

function accountCurrency(id) {
  const account = knownAccounts().find((a) => a && a.id === id);
  return (account && account.currency) || 'USD';
}

function currencyAccount() {
  const selected = (typeof prefs !== 'undefined' && prefs && prefs.account) || 'all';
  if (selected !== 'all') return selected;
  if (typeof state !== 'undefined' && state && state.tab === 'trades' && typeof prefs !== 'undefined') {
    const filterAccount = prefs.tradesView && prefs.tradesView.account;
    if (filterAccount && filterAccount !== 'all') return filterAccount;
  }
  return 'all';
}

function viewCurrencies(account) {
  const id = account === undefined ? currencyAccount() : account;
  if (id !== 'all') return [accountCurrency(id)];
  const accounts = knownAccounts();
  const traded = accounts.filter((a) => a && Number(a.tradeCount) > 0);
  const pool = traded.length ? traded : accounts;
  const codes = [];
  for (const a of pool) {
    const code = (a && a.currency) || 'USD';
    if (!codes.includes(code)) codes.push(code);
  }
  return codes;
}

function displayCurrency(account) {
  const codes = viewCurrencies(account);
  if (codes.length > 1) return null;
  return codes[0] || 'USD';
}

function mixedCurrencies() {
  return displayCurrency() === null;
}

function numberFormatter(currency, digits) {
  const key = (currency || '') + '|' + digits;
  let formatter = numberFormatters.get(key);
  if (!formatter) {
    const plain = { minimumFractionDigits: digits, maximumFractionDigits: digits };
    try {
      formatter = currency
        ? new Intl.NumberFormat('en-US', { ...plain, style: 'currency', currency })
        : new Intl.NumberFormat('en-US', plain);
    } catch (_) {
      formatter = new Intl.NumberFormat('en-US', plain);
    }
    numberFormatters.set(key, formatter);
  }
  return formatter;
}

function formatMoney(n, given) {
  const options = given || {};
  const digits = Number.isInteger(options.digits) && options.digits >= 0 && options.digits <= 20 ? options.digits : 2;
  const currency = options.currency === undefined ? displayCurrency() : options.currency;
  let amount = typeof n === 'number' ? n : Number(n);
  if (typeof n !== 'number' && (n === null || n === undefined || n === '' || typeof n === 'boolean')) amount = 0;
  if (!Number.isFinite(amount)) amount = 0;
  const rounded = Number(Math.abs(amount).toFixed(digits));
  const text = numberFormatter(currency, digits).format(rounded);
  if (rounded === 0) return text;
  if (amount < 0) return '-' + text;
  return options.sign ? '+' + text : text;
}

// A number in a native amount text ("1,234.56"): 0 when missing or empty, NaN when no number.
function raw(v) {
  if (v === null || v === undefined) return 0;
  const text = String(v).replace(/,/g, '').trim();
  if (text === '') return 0;
  return Number(text);
}

function fmtPnl(v) {
  const n = raw(v);
  return formatMoney(Number.isFinite(n) ? n : 0, { sign: true });
}

function fmtPnlRaw(n) {
  return formatMoney(n, { sign: true });
}

function currencySymbol(currency) {
  const code = currency === undefined ? displayCurrency() : currency;
  if (!code) return '';
  try {
    const parts = new Intl.NumberFormat('en-US', { style: 'currency', currency: code }).formatToParts(0);
    const symbol = parts.find((p) => p.type === 'currency');
    return symbol ? symbol.value : code;
  } catch (_) {
    return code;
  }
}

function moneyPrefix(currency) {
  const symbol = currencySymbol(currency);
  if (!symbol) return '';
  return /^\p{L}+$/u.test(symbol) ? symbol + ' ' : symbol;
}

// Re-formats the dollar amounts of a native sentence in the view's currency.
function localizeMoneyText(text) {
  if (text === null || text === undefined) return '';
  return String(text).replace(/([+-]?)\$(\d[\d,]*)(?:\.(\d+))?/g, (_, sign, whole, decimals) => {
    const amount = Number(whole.replace(/,/g, '') + (decimals ? '.' + decimals : ''));
    return formatMoney(sign === '-' ? -amount : amount, { sign: sign === '+', digits: decimals ? decimals.length : 0 });
  });
}

function currencyNoticeHtml() {
  if (!mixedCurrencies()) return '';
  const codes = viewCurrencies().join(', ');
  return `<p class="currency-notice" role="note" title="${escapeAttr(codes)}"><span aria-hidden="true">ⓘ</span> ` +
    'Accounts use different currencies; totals aren\'t converted.</p>';
}

// "positive" above zero cents, "negative" below, "" at zero or for anything that is not an amount.
function pnlTone(value, positive = 'positive', negative = 'negative') {
  if (value === null || value === undefined || value === '') return '';
  const n = Number(String(value).replace(/,/g, '').trim());
  if (!Number.isFinite(n)) return '';
  const cents = Math.round(n * 100);
  if (cents === 0) return '';
  return cents > 0 ? positive : negative;
}

function pnlSign(value) {
  return pnlTone(value, '+', '-');
}

function outcomeTone(outcome, positive = 'positive', negative = 'negative') {
  if (outcome === 'win') return positive;
  if (outcome === 'loss') return negative;
  return '';
}

function breakevenBadge(outcome) {
  return outcome === 'breakeven' ? '<span class="be-badge" title="Breakeven">BE</span>' : '';
}

function fmtWinRate(value, digits = 1) {
  if (value === null || value === undefined || value === '' || !Number.isFinite(Number(value))) return '—';
  return Number(value).toFixed(digits) + '%';
}

// Reads an amount the user typed. White space and the signs $ € £ ¥ may surround it; a comma is read only
// as a thousands separator between groups of three digits ("50,000", "1,234.5"), never as a decimal mark,
// and the sign is kept. Answers null for an empty text and NaN for anything that is not such a number
// ("1,5", "12,34", "5-"), so each form can answer with its own sentence instead of guessing.
const TYPED_NUMBER = /^([+-]?)(\d{1,3}(?:,\d{3})+|\d+)?(?:\.(\d+))?$/;

function parseTypedNumber(text) {
  if (text === null || text === undefined) return null;
  let value = String(text).replace(/[\s\u00a0\u202f$€£¥]/g, '');
  if (value === '') return null;
  // A sign may also stand before the currency sign ("-$500"), which the removal above already covers.
  const match = TYPED_NUMBER.exec(value);
  if (!match || (match[2] === undefined && match[3] === undefined)) return NaN;
  value = match[1] + (match[2] || '0').replace(/,/g, '') + (match[3] !== undefined ? '.' + match[3] : '');
  const n = Number(value);
  return Number.isFinite(n) ? n : NaN;
}

// Reads a form field through parseTypedNumber. A number field whose typing the browser could not read
// (validity.badInput, where value is the empty text) is NaN, never empty.
function readTypedNumber(input) {
  if (!input) return null;
  if (input.validity && input.validity.badInput) return NaN;
  return parseTypedNumber(input.value);
}
