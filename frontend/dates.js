// Shared page helpers for dates and for making outside text safe in markup. Every page script
// formats dates through formatDate and puts text into markup through escapeHtml, escapeAttr or escapeJs.

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
  'November', 'December'];
const DOWS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
const MONTH_FIRST_REGIONS = ['US', 'CA', 'PH'];
const STRAT_COLORS = ['#30d158', '#0a84ff', '#ff9f0a', '#ff453a', '#bf5af2', '#64d2ff', '#ffd60a', '#8e8e93'];

const DATE_STYLES = {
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

// English always; only the order of day and month follows the platform's language setting.
function dateLocale() {
  let tag = '';
  try {
    tag = String((navigator.languages && navigator.languages[0]) || navigator.language || '');
  } catch (_) {
    return 'en-GB';
  }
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
function formatDate(value, style) {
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
function tradeDayKey(t) {
  if (!t) return '';
  if (t.day) return String(t.day);
  return t.date ? String(t.date).slice(0, 10) : '';
}

function escapeHtml(value) {
  if (!value) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function escapeAttr(value) {
  return escapeHtml(value);
}

// For text inside a single-quoted string of an inline handler in a double-quoted attribute.
function escapeJs(value) {
  if (!value) return '';
  const js = String(value)
    .replace(/\\/g, '\\\\')
    .replace(/'/g, "\\'")
    .replace(/"/g, '\\"')
    .replace(/\n/g, '\\n')
    .replace(/\r/g, '\\r');
  return escapeAttr(js);
}
