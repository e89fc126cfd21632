// Formatting for the page: dates, money, counts, percentages and typed numbers. Pure functions: no DOM,
// no page state; what they depend on (the currency, the language) comes in as arguments.

export const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
  'November', 'December'];
export const DOWS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
const MONTH_FIRST_REGIONS = ['US', 'CA', 'PH'];
export const STRAT_COLORS = ['#30d158', '#0a84ff', '#ff9f0a', '#ff453a', '#bf5af2', '#64d2ff', '#ffd60a', '#8e8e93'];

export const DATE_STYLES = {
  short: { day: 'numeric', month: 'short' },
  shortYear: { day: 'numeric', month: 'short', year: 'numeric' },
  long: { day: 'numeric', month: 'long', year: 'numeric' },
  longNoYear: { day: 'numeric', month: 'long' },
  full: { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' },
  fullNoYear: { weekday: 'long', day: 'numeric', month: 'long' },
  weekdayShort: { weekday: 'short', day: 'numeric', month: 'short' },
  weekdayShortYear: { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' },
  weekdayLongShort: { weekday: 'long', day: 'numeric', month: 'short' },
  weekday: { weekday: 'long' },
  month: { month: 'long' },
  monthYear: { month: 'long', year: 'numeric' },
  monthShortYear: { month: 'short', year: 'numeric' },
  dateTime: { day: 'numeric', month: 'long', year: 'numeric', hour: 'numeric', minute: '2-digit' },
};

const dateFormatters = new Map();

// The locale found for the last language tag read: charts format thousands of dates in one drawing.
const localeOfTag = { tag: /** @type {string | null} */ (null), locale: 'en-GB' };

// English always; only the order of day and month follows the platform's language setting.
export function dateLocale() {
  let tag = '';
  try {
    tag = String((navigator.languages && navigator.languages[0]) || navigator.language || '');
  } catch (_) {
    return 'en-GB';
  }
  if (localeOfTag.tag === tag) return localeOfTag.locale;
  localeOfTag.tag = tag;
  localeOfTag.locale = localeForTag(tag);
  return localeOfTag.locale;
}

/** @param {string} tag */
function localeForTag(tag) {
  const match = /^[a-z]{2,3}(?:-[a-z]{4})?-([a-z]{2})(?:-|$)/i.exec(tag.replace(/_/g, '-'));
  return match && MONTH_FIRST_REGIONS.includes(match[1].toUpperCase()) ? 'en-US' : 'en-GB';
}

function dateFormatter(locale, style) {
  const options = typeof style === 'string' ? DATE_STYLES[style] : style;
  const key = locale + '|' + (typeof style === 'string' ? style : JSON.stringify(style));
  let formatter = dateFormatters.get(key);
  if (!formatter) {
    try {
      formatter = new Intl.DateTimeFormat(locale, options);
    } catch (_) {
      formatter = new Intl.DateTimeFormat('en-US', options);
    }
    dateFormatters.set(key, formatter);
  }
  return formatter;
}

// value: a Date, a timestamp, an ISO timestamp or a calendar date text; style: a DATE_STYLES name or options.
export function formatDate(value, style) {
  if (value === null || value === undefined || value === '') return '';
  let named = style;
  if (!style || (typeof style === 'string' && !DATE_STYLES[style])) named = 'long';
  if (typeof named === 'object' && named === null) named = 'long';
  const options = typeof named === 'string' ? DATE_STYLES[named] : named;
  const showsTime = named === 'dateTime' || Boolean(options && (options.hour || options.minute));
  let date;
  if (value instanceof Date) {
    date = value;
  } else if (typeof value === 'string') {
    const calendar = /^(\d{4})-(\d{2})(?:-(\d{2}))?(?:$|[ T]\d)/.exec(value);
    if (calendar && !(showsTime && value.includes('T'))) {
      date = new Date(Number(calendar[1]), Number(calendar[2]) - 1, calendar[3] ? Number(calendar[3]) : 1, 12);
      // A month or day out of range ("2026-13") is no calendar date.
      if (date.getMonth() !== Number(calendar[2]) - 1 || (calendar[3] && date.getDate() !== Number(calendar[3]))) {
        return value;
      }
    } else {
      date = new Date(value);
    }
  } else {
    date = new Date(value);
  }
  if (!(date instanceof Date) || Number.isNaN(date.getTime())) return String(value);
  return dateFormatter(dateLocale(), named).format(date);
}

// The trade's trading day, set natively from the trading-day start, else the day of its date.
export function tradeDayKey(t) {
  if (!t) return '';
  if (t.day) return String(t.day);
  return t.date ? String(t.date).slice(0, 10) : '';
}

const numberFormatters = new Map();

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

// Money is added in whole nano-units (an amount × 10^9, rounded to the nearest unit) as the native side
// adds it: integers add exactly, so amounts that cancel leave no binary error behind and any order of
// the same amounts gives the same sum. Nano-units keep the 8 decimals of crypto amounts. Sums stay plain
// numbers while they are safe integers (amounts up to about nine million) and become BigInts beyond, so
// every finite amount, however large, adds exactly.
const UNITS_PER_AMOUNT = 1e9;
const UNIT_DIGITS = 9;
// Below this the product amount × 10^9 lands within a quarter unit of the amount's decimal value.
const PRODUCT_EXACT_BELOW = 2 ** 21;

/**
 * An amount as whole units, halves away from zero: a safe integer number, else a BigInt. A large amount
 * is read from its shortest decimal text, the decimal it stands for, since its binary error there can
 * reach a whole unit.
 * @param {number} amount
 */
function unitsOf(amount) {
  const magnitude = Math.abs(amount);
  if (magnitude < PRODUCT_EXACT_BELOW) {
    const units = Math.round(magnitude * UNITS_PER_AMOUNT);
    return amount < 0 ? -units : units;
  }
  const [mantissa, exponent] = String(magnitude).split('e');
  const [whole, fraction = ''] = mantissa.split('.');
  const digits = whole + fraction;
  const shift = UNIT_DIGITS + (exponent ? Number(exponent) : 0) - fraction.length;
  let units;
  if (shift >= 0) {
    units = BigInt(digits) * 10n ** BigInt(shift);
  } else {
    const kept = digits.length + shift;
    units = BigInt(digits.slice(0, Math.max(kept, 0)) || '0') + (kept >= 0 && digits[kept] >= '5' ? 1n : 0n);
  }
  const signed = amount < 0 ? -units : units;
  return signed >= BigInt(Number.MIN_SAFE_INTEGER) && signed <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(signed) : signed;
}

/**
 * Whole units divided by `step` (a power of ten times a count, a safe integer) to a whole number, halves
 * away from zero: a safe integer number, else a BigInt; the sign of zero follows the units.
 * @param {number | bigint} units @param {number} step
 * @returns {number | bigint}
 */
function divideHalfAway(units, step) {
  const negative = units < 0;
  if (typeof units === 'number' && 2 * step <= Number.MAX_SAFE_INTEGER) {
    const magnitude = Math.abs(units);
    const rest = magnitude % step;
    const quotient = (magnitude - rest) / step + (2 * rest >= step ? 1 : 0);
    return negative ? -quotient : quotient;
  }
  const magnitude = BigInt(units) < 0n ? -BigInt(units) : BigInt(units);
  const divisor = BigInt(step);
  const rest = magnitude % divisor;
  const quotient = magnitude / divisor + (rest >= divisor - rest ? 1n : 0n);
  if (quotient === 0n) return negative ? -0 : 0;
  const signed = negative ? -quotient : quotient;
  return signed >= BigInt(Number.MIN_SAFE_INTEGER) && signed <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(signed) : signed;
}

/**
 * The number nearest to whole × 10^-places. A safe integer is divided once; a larger whole is read from
 * its decimal text, since a division would round it twice. The native sum reads it the same way.
 * @param {number | bigint} whole @param {number} places
 */
function nearestOf(whole, places) {
  if (typeof whole === 'number') return whole / 10 ** places;
  return Number(`${whole}e-${places}`);
}

/**
 * An exact sum of money amounts, the page's one way of adding money: `add` amounts in any order, then
 * read `cents()` (rounded once, halves away from zero) or `value()` (the exact sum as the nearest number).
 * 12,345.675 − 12,342.64 + 12.34 gives 15.375 and reads 15.38, in every order, however large the
 * amounts. Only amounts that are not finite are added apart as numbers, so they make the sum infinite
 * or NaN as a plain sum would; an exact sum past the largest number reads infinite.
 */
export class MoneySum {
  constructor() {
    /** @type {number} */ this.units = 0;
    /** @type {bigint | null} */ this.bigUnits = null;
    /** @type {number} */ this.special = 0;
  }

  /** @param {number} amount */
  add(amount) {
    if (!Number.isFinite(amount)) {
      this.special += amount;
      return this;
    }
    const units = unitsOf(amount);
    if (this.bigUnits === null && typeof units === 'number') {
      const next = this.units + units;
      if (Number.isSafeInteger(next)) {
        this.units = next;
        return this;
      }
    }
    this.bigUnits = (this.bigUnits === null ? BigInt(this.units) : this.bigUnits) + BigInt(units);
    return this;
  }

  /** @returns {number | bigint} */
  wholeUnits() {
    return this.bigUnits === null ? this.units : this.bigUnits;
  }

  /** The exact sum as the nearest number, unrounded. */
  value() {
    const exact = nearestOf(this.wholeUnits(), UNIT_DIGITS);
    return this.special !== 0 ? this.special + exact : exact;
  }

  /** The sum to `digits` decimals (0 to 9, default 2), halves away from zero, rounded once. @param {number} [digits] */
  cents(digits = 2) {
    if (this.special !== 0) return this.value();
    const places = Math.min(Math.max(Math.trunc(digits), 0), UNIT_DIGITS);
    const whole = divideHalfAway(this.wholeUnits(), 10 ** (UNIT_DIGITS - places));
    return nearestOf(whole, places) || (this.wholeUnits() < 0 ? -0 : 0);
  }

  /** The sum divided by `count`, to cents, halves away from zero, rounded once; NaN for no count. @param {number} count */
  meanCents(count) {
    if (!(count > 0)) return NaN;
    if (this.special !== 0) return this.value() / count;
    return nearestOf(divideHalfAway(BigInt(this.wholeUnits()), 10 ** (UNIT_DIGITS - 2) * count), 2);
  }
}

/** The exact sum of the amounts, to cents. @param {Iterable<number>} amounts */
export function sumMoney(amounts) {
  const sum = new MoneySum();
  for (const amount of amounts) sum.add(amount);
  return sum.cents();
}

/**
 * A number taken to `digits` decimals as every money figure is shown, native and page alike: halves away
 * from zero, judged as a MoneySum of the one number, so an amount and any sum equal to it read alike.
 * 1.015 × 100 is 101.49999999999999 in binary but 1.015 is 1,015,000,000 nano-units: it gives 1.02.
 * Beyond 9 decimals the number is scaled and rounded as it is.
 * @param {number} value @param {number} [digits]
 */
export function roundHalfAway(value, digits = 2) {
  // From 10^15 on a number holds no cents (nor any decimal) to round.
  if (!Number.isFinite(value) || Math.abs(value) >= 1e15) return value;
  if (Number.isInteger(digits) && digits >= 0 && digits <= UNIT_DIGITS) return new MoneySum().add(value).cents(digits);
  const scale = 10 ** digits;
  const rounded = Math.round(Math.abs(value) * scale) / scale;
  return value < 0 ? -rounded : rounded;
}

/**
 * The currency of an amount shown without a symbol: where the amounts in view mix currencies, which
 * are never converted.
 */
export const NO_SYMBOL = null;

/**
 * Refuses a missing currency: every amount is shown in a currency chosen by its caller (the view's, the
 * trade's or the account's) or, named as such, in none; no formatter guesses one.
 * @param {unknown} currency @param {string} name
 */
function givenCurrency(currency, name) {
  if (currency === undefined) throw new TypeError(`${name} needs a currency code, or NO_SYMBOL`);
  return /** @type {string | null} */ (currency);
}

/**
 * An amount in a currency ("$1,234.50", "-€20.00"); currency NO_SYMBOL: the number alone ("1,234.50").
 * Options: currency (an ISO code or NO_SYMBOL; required), digits (default 2), sign (a + before gains).
 * @param {unknown} n
 * @param {{ currency: string | null, digits?: number, sign?: boolean }} options
 */
export function formatMoney(n, options) {
  const currency = givenCurrency(options ? options.currency : undefined, 'formatMoney');
  const digits = Number.isInteger(options.digits) && options.digits >= 0 && options.digits <= 20 ? options.digits : 2;
  let amount = typeof n === 'number' ? n : Number(n);
  if (typeof n !== 'number' && (n === null || n === undefined || n === '' || typeof n === 'boolean')) amount = 0;
  if (!Number.isFinite(amount)) amount = 0;
  const rounded = roundHalfAway(Math.abs(amount), digits);
  const text = numberFormatter(currency, digits).format(rounded);
  if (rounded === 0) return text;
  if (amount < 0) return '-' + text;
  return options.sign ? '+' + text : text;
}

/** Below this many units an amount is always written with its cents. */
const CENTS_BELOW = 10;

/**
 * Whether an amount keeps its cents where a shorter form would stand for `shown` instead (by default its
 * whole units): the shorter form would say something else when the amount is under 10 units (-0.55 is
 * not "-1", 1.08 is not "1", 0.08 is not "0") or when it moves the amount by a tenth of itself or more
 * (1,450 is not "1K"). An amount the shorter form writes exactly (5.00 as "5") has no cents to keep.
 * @param {unknown} n @param {number} [shown]
 */
export function keepsCents(n, shown) {
  const amount = Number(n);
  if (!Number.isFinite(amount)) return false;
  const cents = roundHalfAway(Math.abs(amount));
  const short = Math.abs(shown === undefined ? roundHalfAway(amount, 0) : shown);
  if (cents === short) return false;
  return cents < CENTS_BELOW || Math.abs(short - cents) >= cents / 10;
}

/**
 * The decimals of an amount written in whole units: 0, or 2 where whole units would change what it
 * says (see keepsCents), so that -0.55 reads "-$0.55", never "-$1". Pass it as `digits` of a whole-unit
 * form.
 * @param {unknown} n
 */
export function wholeDigits(n) {
  return keepsCents(n) ? 2 : 0;
}

/** The round steps of a money axis within each power of ten. */
const TICK_MANTISSAS = [1, 2, 2.5, 5];

/**
 * The ticks of a money axis running from `min` to `max`: every multiple of one round step (1, 2, 2.5 or
 * 5 times a power of ten) that lies on the axis, with the smallest step that gives at most `limit` ticks.
 * A step is never under a cent, nor one whose multiples need a third decimal (0.025). Each tick is the
 * number nearest its decimal value, so 0.3 is 0.3 and never 0.30000000000000004.
 * @param {number} min @param {number} max @param {number} limit
 * @returns {number[]}
 */
export function moneyTicks(min, max, limit) {
  if (!Number.isFinite(min) || !Number.isFinite(max)) return [];
  const low = Math.min(min, max);
  const high = Math.max(min, max);
  const most = Math.max(2, Math.floor(limit) || 2);
  let exponent = high > low ? Math.max(-2, Math.floor(Math.log10((high - low) / most)) - 1) : -2;
  for (;; exponent += 1) {
    for (const mantissa of TICK_MANTISSAS) {
      // 2.5 × 10^e is 25 × 10^(e − 1): each tick is a whole count times a power of ten.
      const whole = mantissa === 2.5 ? 25 : mantissa;
      const power = mantissa === 2.5 ? exponent - 1 : exponent;
      if (power < -2) continue;
      const step = whole * 10 ** power;
      const first = Math.ceil(low / step - 1e-9);
      const last = Math.floor(high / step + 1e-9);
      if (last - first + 1 > most) continue;
      const ticks = [];
      for (let k = first; k <= last; k += 1) {
        const count = k * whole;
        ticks.push((power >= 0 ? count * 10 ** power : count / 10 ** -power) || 0);
      }
      return ticks;
    }
  }
}

const COMPACT_UNITS = /** @type {Array<[number, string]>} */ ([[1e12, 'T'], [1e9, 'B'], [1e6, 'M'], [1e3, 'K']]);

/**
 * The fewest decimals (0 to 2) that write a number exactly, or 3 when it needs more.
 * @param {number} v
 */
function decimalsOf(v) {
  for (let digits = 0; digits <= 2; digits += 1) {
    if (Math.abs(roundHalfAway(v, digits) - v) <= 1e-9 * Math.max(1, Math.abs(v))) return digits;
  }
  return 3;
}

/**
 * A money axis tick's text, on the rule every money axis shares: the minus sign, the currency's prefix
 * (none for NO_SYMBOL) and the amount with the decimals its axis needs: whole when every tick is whole,
 * else in cents; money never shows a third decimal. `compact` writes thousands and up short ("15K",
 * "12.5K", "2.5M"), each with the decimals it needs; an axis whose ticks would need a third decimal in
 * their short form ("50.001K") is written in full instead.
 * @param {number} v  the tick
 * @param {number[]} ticks  every tick of its axis
 * @param {{ currency: string | null, compact?: boolean, minus?: string }} form
 */
export function moneyTick(v, ticks, form) {
  const currency = givenCurrency(form ? form.currency : undefined, 'moneyTick');
  const sign = v < 0 ? form.minus || '-' : '';
  const abs = Math.abs(v);
  const cents = ticks.some((t) => decimalsOf(t) > 0) ? 2 : 0;
  const unitOf = (/** @type {number} */ t) => COMPACT_UNITS.find(([size]) => Math.abs(t) >= size);
  const short = Boolean(form.compact) && ticks.every((t) => {
    const unit = unitOf(t);
    return unit ? decimalsOf(Math.abs(t) / unit[0]) <= 2 : true;
  });
  const unit = short ? unitOf(v) : undefined;
  if (unit) return sign + moneyPrefix(currency) + String(roundHalfAway(abs / unit[0], decimalsOf(abs / unit[0]))) + unit[1];
  const plainCents = short ? (ticks.some((t) => !unitOf(t) && decimalsOf(t) > 0) ? 2 : 0) : cents;
  return sign + formatMoney(abs, { currency, digits: plainCents });
}

// A number in a native amount text ("1,234.56"): 0 when missing or empty, NaN when no number.
/** @param {unknown} v */
export function amountOf(v) {
  if (v === null || v === undefined) return 0;
  const text = String(v).replace(/,/g, '').trim();
  if (text === '') return 0;
  return Number(text);
}

/** A native amount text as signed money. @param {unknown} v @param {string | null} currency  a code or NO_SYMBOL */
export function fmtPnl(v, currency) {
  const n = amountOf(v);
  return formatMoney(Number.isFinite(n) ? n : 0, { sign: true, currency: givenCurrency(currency, 'fmtPnl') });
}

/** A number as signed money. @param {unknown} n @param {string | null} currency  a code or NO_SYMBOL */
export function fmtPnlRaw(n, currency) {
  return formatMoney(n, { sign: true, currency: givenCurrency(currency, 'fmtPnlRaw') });
}

/** @param {string | null} currency */
export function currencySymbol(currency) {
  const code = currency;
  if (!code) return '';
  try {
    const parts = new Intl.NumberFormat('en-US', { style: 'currency', currency: code }).formatToParts(0);
    const symbol = parts.find((p) => p.type === 'currency');
    return symbol ? symbol.value : code;
  } catch (_) {
    return code;
  }
}

/** @param {string | null} currency */
export function moneyPrefix(currency) {
  const symbol = currencySymbol(currency);
  if (!symbol) return '';
  return /^\p{L}+$/u.test(symbol) ? symbol + ' ' : symbol;
}

// Re-formats the dollar amounts of a native sentence in the view's currency.
/** @param {unknown} text @param {string | null} currency  a code or NO_SYMBOL */
export function localizeMoneyText(text, currency) {
  givenCurrency(currency, 'localizeMoneyText');
  if (text === null || text === undefined) return '';
  return String(text).replace(/([+-]?)\$(\d[\d,]*)(?:\.(\d+))?/g, (_, sign, whole, decimals) => {
    const amount = Number(whole.replace(/,/g, '') + (decimals ? '.' + decimals : ''));
    return formatMoney(sign === '-' ? -amount : amount, { sign: sign === '+', digits: decimals ? decimals.length : 0, currency });
  });
}

// "positive" above zero cents, "negative" below, "" at zero or for anything that is not an amount.
export function pnlTone(value, positive = 'positive', negative = 'negative') {
  if (value === null || value === undefined || value === '') return '';
  const n = Number(String(value).replace(/,/g, '').trim());
  if (!Number.isFinite(n)) return '';
  // The tone follows the amount as it reads: one that rounds to 0.00 has none.
  const shown = roundHalfAway(n);
  if (shown === 0) return '';
  return shown > 0 ? positive : negative;
}

export function pnlSign(value) {
  return pnlTone(value, '+', '-');
}

export function outcomeTone(outcome, positive = 'positive', negative = 'negative') {
  if (outcome === 'win') return positive;
  if (outcome === 'loss') return negative;
  return '';
}


export function fmtWinRate(value, digits = 1) {
  if (value === null || value === undefined || value === '' || !Number.isFinite(Number(value))) return '—';
  return Number(value).toFixed(digits) + '%';
}

// Reads an amount the user typed, as typed. White space is trimmed at the ends, and a sign and one of the
// currency signs $ € £ ¥ may come before the digits (in either order, "-$500", "$ -500") or the currency
// sign after them ("12 €"), spaced or not. Inside the digits, a comma or a space is read only as a
// thousands separator between groups of three ("50,000", "1,234.5", "12 345.50"), one kind per number,
// never as a decimal mark. Answers null for an empty text and NaN for anything else ("1,5", "1.5 2",
// "5$0", "5-"), so each form can answer with its own sentence instead of guessing.
const CURRENCY_SIGN = '[$€£¥]';
const GROUP_SPACE = '[ \u00a0\u202f]';
const TYPED_NUMBER = new RegExp('^(?:([+-]?)\\s*(' + CURRENCY_SIGN + '?)\\s*([+-]?))\\s*' +
  '(\\d{1,3}(?:,\\d{3})+|\\d{1,3}(?:' + GROUP_SPACE + '\\d{3})+|\\d+)?(?:\\.(\\d+))?' +
  '\\s*(' + CURRENCY_SIGN + '?)$', 'u');

export function parseTypedNumber(text) {
  if (text === null || text === undefined) return null;
  const typed = trimSpace(text);
  if (typed === '') return null;
  const match = TYPED_NUMBER.exec(typed);
  if (!match) return NaN;
  const [, signBefore, currencyBefore, signAfter, whole, decimals, currencyAfter] = match;
  if ((signBefore && signAfter) || (currencyBefore && currencyAfter)) return NaN;
  if (whole === undefined && decimals === undefined) return NaN;
  const n = Number((signBefore || signAfter) + (whole || '0').replace(/\D/g, '') + (decimals !== undefined ? '.' + decimals : ''));
  return Number.isFinite(n) ? n : NaN;
}

// Amounts of money, prices and quantities are held below ten trillion either way, as the native side
// holds balances, limits and trade amounts.
export const AMOUNT_LIMIT = 1e13;

/**
 * Reads a number typed into a trade form (manual entry, the edit form, the P&L check), the one way all
 * of them read one: the number, null for an empty field, or, for text that is not a number ("6012,5",
 * "12a") or a number ten trillion or more either way, the sentence that refuses it before anything is
 * sent, so that no typing can store a figure the trader did not mean.
 * @param {unknown} text @param {string} label the field's label, as the refusal names it
 * @returns {{ value: number | null, refusal: string }}
 */
export function readTradeNumber(text, label) {
  const value = parseTypedNumber(text);
  if (Number.isNaN(value)) return { value: null, refusal: `Enter a number for ${label}.` };
  if (value !== null && value >= AMOUNT_LIMIT) return { value: null, refusal: `Enter a number below 10 trillion for ${label}.` };
  if (value !== null && value <= -AMOUNT_LIMIT) return { value: null, refusal: `Enter a number above -10 trillion for ${label}.` };
  return { value, refusal: '' };
}

// Reads a form field through parseTypedNumber. The page's amount fields are text fields (a browser number
// field would read "6012,5" as 60125), so the field's text is all there is to read.
export function readTypedNumber(input) {
  if (!input) return null;
  return parseTypedNumber(input.value);
}

/** A text without white space at either end: every Unicode space, as the native side trims, not only ASCII. @param {unknown} text */
export function trimSpace(text) {
  return String(text ?? '').replace(/^\p{White_Space}+|\p{White_Space}+$/gu, '');
}

/** A text with its inner runs of white space made one space, trimmed. @param {unknown} text */
export function collapseSpace(text) {
  return trimSpace(text).replace(/\p{White_Space}+/gu, ' ');
}

/** How many characters a text has, as text limits count them: code points, so an emoji is one. @param {unknown} text */
export function charCount(text) {
  return [...String(text ?? '')].length;
}

/** "3 trades", "1 trade". @param {number} n @param {string} word */
export function fmtCount(n, word) {
  return `${n} ${word}${Number(n) === 1 ? '' : 's'}`;
}

/**
 * The currencies a view shows: the selected account's, or (for all accounts) those of the accounts that
 * hold trades, else of every account; in the order the accounts come.
 * @param {ReadonlyArray<{ id?: string, currency?: string, tradeCount?: number }>} accounts
 * @param {string} selected  an account id or 'all'
 */
export function viewCurrencies(accounts, selected) {
  if (selected !== 'all') {
    const account = accounts.find((a) => a && a.id === selected);
    return [(account && account.currency) || 'USD'];
  }
  const traded = accounts.filter((a) => a && Number(a.tradeCount) > 0);
  const pool = traded.length ? traded : accounts;
  /** @type {string[]} */
  const codes = [];
  for (const a of pool) {
    const code = (a && a.currency) || 'USD';
    if (!codes.includes(code)) codes.push(code);
  }
  return codes;
}

/** One currency for a view, or null when its accounts mix currencies. @param {string[]} codes */
export function singleCurrency(codes) {
  if (codes.length > 1) return null;
  return codes[0] || 'USD';
}
