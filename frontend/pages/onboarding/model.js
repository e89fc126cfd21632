// The first-start questions without the page: the screens and their choice tables, the checks of each
// answer, the reading of the stored profile (which may be of an older version, or not an object at all),
// the trading-day start worked out from the markets, and the summary's lines. No DOM, no state.

/** The screens in order; the questions are the nine after the welcome. */
export const ONBOARDING_SCREENS = ['begin', 'name', 'markets', 'accountName', 'accountType', 'balance', 'timezone', 'rules', 'breakeven', 'layout'];
export const QUESTION_SCREENS = ONBOARDING_SCREENS.slice(1);

/** @type {Record<string, string>} the section of each question */
export const SCREEN_SECTION = {
  name: 'about', markets: 'about', accountName: 'account', accountType: 'account', balance: 'account', timezone: 'account',
  rules: 'rules', breakeven: 'results', layout: 'dashboard',
};

/** @type {Record<string, string>} the eyebrow above a question of each section */
export const ONBOARDING_SECTIONS = {
  about: 'About you', account: 'Your account', rules: 'Account rules', results: 'Breakeven', dashboard: 'Your dashboard',
};

export const MARKETS = [
  ['futures', 'Futures', 'ES, NQ, CL and other contracts'],
  ['forex', 'Forex', 'Currency pairs and CFDs'],
  ['stocks', 'Stocks', 'Shares and ETFs'],
  ['crypto', 'Crypto', 'Bitcoin, Ethereum and other coins'],
];
const MARKET_KEYS = MARKETS.map(([key]) => key);

export const ACCOUNT_TYPES = [
  ['prop', 'Prop firm', "An evaluation or funded account with the firm's rules"],
  ['personal', 'Personal', 'Your own capital'],
];

export const PROP_SIZES = [25000, 50000, 100000, 150000, 300000];
/** @type {Record<string, number>} the share of the account size each prop rule starts at */
export const PROP_RULES = { dailyLossLimit: 0.02, maxDrawdown: 0.04, profitTarget: 0.06 };
export const ONBOARDING_RULE_KINDS = ['dailyLossLimit', 'maxDrawdown', 'profitTarget', 'maxTradesPerDay', 'lossStreak'];

export const LAYOUT_CHOICES = [
  ['balanced', "Today's P&L, the calendar, key stats and drawdown"],
  ['rules', 'Account rules, mindset, mistakes and time of day'],
  ['progress', 'Discipline, journal coverage, Commitment score and goals'],
];
/** @type {Record<string, string>} older layout answers and the preset each now means */
const OLD_FOCUS = { risk: 'rules', mindset: 'rules', analytics: 'balanced', routine: 'progress' };

/** @type {Record<string, string>} screens of older versions and the screen that follows them now */
const OLD_STEPS = {
  weekends: 'rules', platform: 'accountName', tradingDay: 'rules', costs: 'breakeven',
  strategies: 'layout', mistakes: 'layout', goals: 'layout', import: 'layout', journal: 'layout',
};

export const NAME_LIMIT = 40;
export const ACCOUNT_NAME_LIMIT = 32;

export const MESSAGES = {
  name: 'Use up to 40 characters for your name.',
  accountName: 'Give the account a name of up to 32 characters.',
  accountType: 'Choose Prop firm or Personal.',
  balance: 'Enter a starting balance above zero.',
  breakeven: 'Choose Yes or No.',
  range: 'Enter a range of 0 or more, for example 15.',
};

/** @param {unknown} value */
const isObject = (value) => Boolean(value) && typeof value === 'object' && !Array.isArray(value);

/** Text trimmed, with inner runs of white space made one space. @param {unknown} text */
export function cleanText(text) {
  return typeof text === 'string' ? text.trim().replace(/\s+/g, ' ') : '';
}

/** @param {string} text */
const charLength = (text) => [...text].length;

/** The onboarding profile from the settings: the stored object, else an empty one. @param {any} settings */
export function profileOf(settings) {
  const value = isObject(settings) ? settings.onboarding : null;
  return isObject(value) ? value : {};
}

/**
 * The trades of every account of a dashboard reply; trades without an account count too (the reply
 * lists them as an account with an empty id).
 * @param {any} reply
 */
export function tradesInReply(reply) {
  const accounts = isObject(reply) && Array.isArray(reply.accounts) ? reply.accounts : [];
  return accounts.reduce((/** @type {number} */ sum, /** @type {any} */ a) => sum + (isObject(a) ? Number(a.tradeCount) || 0 : 0), 0);
}

/** Whether a dashboard reply is of a first start: no trades anywhere and no onboarding status. @param {any} reply */
export function firstRunOf(reply) {
  return isObject(reply) && tradesInReply(reply) === 0 && !profileOf(reply.settings).status;
}

/** The screen a start resumes on: the stored one, older ones mapped, anything else the welcome. @param {any} profile */
export function firstStep(profile) {
  const step = isObject(profile) ? profile.step : null;
  if (typeof step !== 'string') return 'begin';
  const mapped = Object.prototype.hasOwnProperty.call(OLD_STEPS, step) ? OLD_STEPS[step] : step;
  return QUESTION_SCREENS.includes(mapped) ? mapped : 'begin';
}

/** The known markets of a stored list, in their own order, each once. @param {unknown} list */
export function cleanMarkets(list) {
  const given = Array.isArray(list) ? list : [];
  return MARKET_KEYS.filter((key) => given.includes(key));
}

/** The saved layout answer: the first key of `focus` that is a layout, older answers mapped; else ''. @param {any} profile */
export function savedLayoutAnswer(profile) {
  const focus = isObject(profile) && Array.isArray(profile.focus) ? profile.focus : [];
  for (const key of focus) {
    if (typeof key !== 'string') continue;
    const mapped = OLD_FOCUS[key] || key;
    if (LAYOUT_CHOICES.some(([k]) => k === mapped)) return mapped;
  }
  return '';
}

/** The profile's rules by kind (empty when none). @param {any} profile @returns {Record<string, any>} */
export function rulesByKind(profile) {
  /** @type {Record<string, any>} */
  const out = {};
  const list = isObject(profile) && Array.isArray(profile.rules) ? profile.rules : [];
  for (const rule of list) if (isObject(rule) && typeof rule.kind === 'string') out[rule.kind] = rule;
  return out;
}

/**
 * The kinds onboarding has put on its account: those of the saved rules, and those remembered when a
 * change of type or balance cleared the saved rules.
 * @param {any} profile
 */
export function savedRuleKinds(profile) {
  const kinds = new Set(Object.keys(rulesByKind(profile)));
  const kept = isObject(profile) && Array.isArray(profile.savedRuleKinds) ? profile.savedRuleKinds : [];
  for (const kind of kept) if (typeof kind === 'string') kinds.add(kind);
  return [...kinds];
}

/** The first word of the name, else ''. @param {string} name */
export function firstWord(name) {
  return cleanText(name).split(' ')[0] || '';
}

/** The answered account name for titles, else "your account". @param {string} name */
export function accountWords(name) {
  return cleanText(name) || 'your account';
}

/** The answered account name as the account is called, else "My account". @param {string} name */
export function accountNameOrDefault(name) {
  return cleanText(name) || 'My account';
}

/**
 * Checks an answer; answers the refusal's text, or null.
 * @param {string} screen
 * @param {{ name?: string, accountName?: string, accountType?: string, balance?: number | null, trackBreakeven?: string, breakeven?: number | null }} draft
 */
export function answerProblem(screen, draft) {
  switch (screen) {
    case 'name':
      return charLength(cleanText(draft.name)) > NAME_LIMIT ? MESSAGES.name : null;
    case 'accountName': {
      const name = cleanText(draft.accountName);
      return !name || charLength(name) > ACCOUNT_NAME_LIMIT ? MESSAGES.accountName : null;
    }
    case 'accountType':
      return draft.accountType === 'prop' || draft.accountType === 'personal' ? null : MESSAGES.accountType;
    case 'balance': {
      const balance = draft.balance;
      return typeof balance === 'number' && Number.isFinite(balance) && balance > 0 ? null : MESSAGES.balance;
    }
    case 'breakeven':
      if (draft.trackBreakeven !== 'yes' && draft.trackBreakeven !== 'no') return MESSAGES.breakeven;
      return Number.isFinite(breakevenRange(draft)) && breakevenRange(draft) >= 0 ? null : MESSAGES.range;
    default:
      return null;
  }
}

/** The breakeven range of an answer: the field's number for Yes (empty counts 0), 0 for No. @param {{ trackBreakeven?: string, breakeven?: number | null }} draft */
export function breakevenRange(draft) {
  if (draft.trackBreakeven !== 'yes') return 0;
  return draft.breakeven === null || draft.breakeven === undefined ? 0 : Number(draft.breakeven);
}

/**
 * The refusal of a ticked rule whose limit is not above 0, or null.
 * @param {Array<{ kind: string, limit: number }>} rules @param {Record<string, string>} labels
 */
export function rulesProblem(rules, labels) {
  for (const rule of rules) {
    if (!(Number.isFinite(rule.limit) && rule.limit > 0)) return `Enter a value above zero for ${labels[rule.kind] || rule.kind}, or untick it.`;
  }
  return null;
}

/**
 * The prop rules of a balance: each prop kind's default with its share of the balance as an amount.
 * @param {number | null | undefined} balance @param {(kind: string) => any} defaultRule
 */
export function propRules(balance, defaultRule) {
  if (typeof balance !== 'number' || !Number.isFinite(balance) || balance <= 0) return [];
  return Object.entries(PROP_RULES).map(([kind, share]) => ({ ...defaultRule(kind), limit: Math.round(balance * share), unit: 'amount' }));
}

/** @param {number} minutes */
function hhmm(minutes) {
  const m = ((Math.round(minutes) % 1440) + 1440) % 1440;
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

/**
 * A zone's offset east of UTC in minutes at a moment, from its wall-clock reading, rounded to 15 minutes.
 * @param {string} zone @param {Date} now
 */
export function zoneOffsetMinutes(zone, now) {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: zone, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric',
  }).formatToParts(now);
  /** @param {string} type */
  const part = (type) => {
    const found = parts.find((p) => p.type === type);
    const value = found ? Number(found.value) : NaN;
    if (!Number.isFinite(value)) throw new Error('unreadable time');
    return value;
  };
  const wall = Date.UTC(part('year'), part('month') - 1, part('day'), part('hour') % 24, part('minute'), part('second'));
  const whole = Math.floor(now.getTime() / 1000) * 1000;
  return Math.round((wall - whole) / 60000 / 15) * 15;
}

/**
 * The trading-day start for the markets, in this computer's time now: futures 18:00 New York, else
 * forex 17:00 New York, else "00:00". Any failure of the time-zone arithmetic gives "00:00".
 * @param {unknown} markets @param {Date} [now]
 */
export function marketDayStart(markets, now = new Date()) {
  const list = Array.isArray(markets) ? markets : [];
  const hour = list.includes('futures') ? 18 : list.includes('forex') ? 17 : null;
  if (hour === null) return '00:00';
  try {
    const zone = zoneOffsetMinutes('America/New_York', now);
    // getTimezoneOffset is west of UTC: its negation is the offset east.
    const local = -now.getTimezoneOffset();
    const minute = hour * 60 - zone + local;
    if (!Number.isFinite(minute)) return '00:00';
    return hhmm(minute);
  } catch (_) {
    return '00:00';
  }
}

/** Whether two lists hold the same members. @param {unknown} a @param {unknown} b */
export function sameMembers(a, b) {
  const x = new Set(Array.isArray(a) ? a : []);
  const y = new Set(Array.isArray(b) ? b : []);
  return x.size === y.size && [...x].every((v) => y.has(v));
}

/**
 * The summary's five lines.
 * @param {any} profile @param {{ accountName: string, markets: string[], layout: string }} draft
 * @param {Record<string, string>} presetNames
 */
export function summaryLines(profile, draft, presetNames) {
  const rules = isObject(profile) && Array.isArray(profile.rules) ? profile.rules.length : 0;
  const name = accountNameOrDefault(draft.accountName);
  const account = name + (rules ? ` · ${rules} ${rules === 1 ? 'rule' : 'rules'}` : '');
  const dayStart = isObject(profile) && typeof profile.dayStart === 'string' && /^\d\d:\d\d$/.test(profile.dayStart)
    ? profile.dayStart : marketDayStart(draft.markets);
  const range = isObject(profile) && typeof profile.breakeven === 'number' && profile.breakeven > 0 ? profile.breakeven : 0;
  const layout = presetNames[draft.layout] ? draft.layout : 'balanced';
  return [
    ['Account', account],
    // The start is the account's own (its rule days), not the workspace's: say whose it is.
    ['Trading day', `Starts at ${dayStart} for ${name}`],
    ['Trading week', draft.markets.includes('crypto') ? 'Every day' : 'Monday to Friday'],
    ['Breakeven', range > 0 ? `Within ±$${range} of $0` : 'Not tracked'],
    ['Dashboard', presetNames[layout] || layout],
  ];
}
