// What a recap's share card says, worked out without a canvas: the day card from the day story, the week
// and month cards from their stories or from `read_recap_card` (Results with amounts shown or hidden, and
// Process), the Showcase's style and show/hide options over card data, the file name, and the equity
// points the monthly card and the equity beat share. Pure: money texts and labels come in through `env`.

import { MoneySum, fmtCount, formatDate, roundHalfAway } from '../../core/format.js';
import { CARD_COLORS } from '../../recap-card.js';
import { moneyForms } from '../../shared/fit-figure.js';
import { TRADE_CARD_STYLES, cardStyleKey, fmtSharePct } from '../showcase/share-model.js';

/**
 * What the card needs from the page.
 * @typedef {object} CardEnv
 * @property {(n: number, options?: MoneyOptions) => string} [money]  the page's P&L format
 * @property {(n: number, currency?: unknown) => string} [short]  its short form (bar amounts)
 * @property {string} [name]  the user's name from My workspace
 * @property {(key: string) => string} [mindset]  a mindset's label
 */

/**
 * How an amount is written: `currency` is the `currency` member of the reply that added it up (the code
 * its trades share; null when they mix; missing or empty: the page's own).
 * @typedef {{ sign?: boolean, digits?: number, currency?: unknown }} MoneyOptions
 */

/**
 * @typedef {object} CardStat
 * @property {string} label
 * @property {string} value
 * @property {string} sub
 * @property {{ win: number, even: number, loss: number }} [split]
 * @property {Array<{ text: string, tone: string, shorter?: string[] }>} [parts]  the value in coloured runs (amounts with
 *   their shorter forms)
 */

/**
 * @typedef {object} ResultsCard
 * @property {'results'} kind
 * @property {string} eyebrow
 * @property {string} title
 * @property {string} pnl
 * @property {boolean} hideMoney
 * @property {'green' | 'red' | 'accent'} tone
 * @property {string} sub
 * @property {{ type: 'bars', bars: Array<{ label: string, value: number, amount: string }>, best: number, bestLabel?: string } | { type: 'line', values: number[] } | null} chart
 * @property {CardStat[]} stats
 * @property {{ value: string, sub: string } | null} best
 * @property {Array<{ label: string, value: string, delta: string }>} pills
 * @property {string} name
 * @property {string} file
 * @property {Record<string, string>} [colors]
 * @property {boolean} [logoDark]
 */

/**
 * @typedef {object} ProcessCard
 * @property {'process'} kind
 * @property {string} eyebrow
 * @property {string} title
 * @property {'accent'} tone
 * @property {number} streak
 * @property {string} streakLine
 * @property {Array<{ label: string, value: string, sub: string, tone?: string, dots?: number }>} tiles
 * @property {{ status: string, tone: string, title: string, sub: string }} mistake
 * @property {Array<{ label: string, value: string, change: string, trend: 'up' | 'down' | 'flat' }>} scores
 * @property {string} name
 * @property {string} file
 * @property {Record<string, string>} [colors]
 * @property {boolean} [logoDark]
 */

const UNIT = Object.freeze(/** @type {Record<string, string>} */ ({ daily: 'day', weekly: 'week', monthly: 'month' }));

/** @param {unknown} v @returns {number | null} */
function num(v) {
  if (v === null || v === undefined || v === '' || typeof v === 'boolean') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

/** @param {unknown} v @returns {any[]} */
function list(v) {
  return Array.isArray(v) ? v : [];
}

/** @param {CardEnv} env */
function moneyOf(env) {
  return env.money || ((/** @type {number} */ n, /** @type {MoneyOptions} */ o = {}) => `${n < 0 ? '-' : o.sign && n > 0 ? '+' : ''}$${roundHalfAway(Math.abs(n)).toFixed(2)}`);
}

/** @param {CardEnv} env */
function shortOf(env) {
  return env.short || ((/** @type {number} */ n, /** @type {unknown} */ currency) => moneyOf(env)(n, { sign: true, currency }));
}

/** The card's tone by an outcome. @param {unknown} outcome @returns {'green' | 'red' | 'accent'} */
export function cardTone(outcome) {
  return outcome === 'win' ? 'green' : outcome === 'loss' ? 'red' : 'accent';
}

/**
 * The profit factor: won ÷ lost with two decimals below 10 and one from 10, "∞" when nothing was lost but
 * something won, else "—".
 * @param {unknown} won @param {unknown} lost
 */
export function profitFactorText(won, lost) {
  const w = Math.abs(num(won) ?? 0);
  const l = Math.abs(num(lost) ?? 0);
  if (l === 0) return w > 0 ? '∞' : '—';
  const pf = w / l;
  // Half away from zero on the decimal value, so 2.345 reads 2.35 and not the binary 2.34; a value that
  // rounds up to 10 takes the one decimal of 10 and more.
  const two = roundHalfAway(pf, 2);
  return two < 10 ? two.toFixed(2) : roundHalfAway(pf, 1).toFixed(1);
}

/** The first letters of a name's first two words, in capitals. @param {string} name */
export function cardInitials(name) {
  return String(name || '').trim().split(/\s+/).filter(Boolean).slice(0, 2).map((w) => [...w][0].toLocaleUpperCase()).join('');
}

/** A number with one decimal, a trailing zero dropped. @param {number} n */
function oneDecimal(n) {
  return String(Math.round(n * 10) / 10);
}

/** An R multiple as "+1.5R" / "−0.8R". @param {number} r */
export function rText(r) {
  const rounded = roundHalfAway(Math.abs(r));
  return `${rounded === 0 ? '' : r > 0 ? '+' : '−'}${rounded}R`;
}

/** The title of a week ("6 May – 12 May 2024") or a month ("May 2024"). @param {string} period @param {string} start @param {string} end */
export function periodTitle(period, start, end) {
  if (period === 'monthly') return formatDate(start, 'monthYear');
  return `${formatDate(start, 'short')} – ${formatDate(end, 'shortYear')}`;
}

/** The card's file name before the style suffix. @param {string} period @param {string} key @param {string} start */
export function cardBaseName(period, key, start) {
  if (period === 'daily') return `Quillmark ${key}`;
  if (period === 'monthly') return `Quillmark ${formatDate(start, 'monthYear')}`;
  return `Quillmark week of ${formatDate(start, 'longNoYear')}`;
}

/** The name a shown card is saved under: " process" added for the Process card. @param {string} base @param {boolean} process */
export function shareFileName(base, process) {
  return process ? `${base} process` : base;
}

/** The exact sum of the trades' P&L. @param {readonly any[]} trades */
function pnlSum(trades) {
  const sum = new MoneySum();
  for (const t of trades) sum.add(Number(t.pnl));
  return sum;
}

/**
 * Wins, breakevens, losses, sums and averages of trades with a P&L. The story's own `won`, `lost`,
 * `avgWin`, `avgLoss` and `avgTrade` (exact sums of the unrounded P&Ls, as its `pnl` is, each average
 * divided and rounded once) win over sums of the trades' P&Ls, which arrive rounded to cents: so won −
 * lost reads the net the card shows, and the averages agree with one another.
 * @param {readonly any[]} trades @param {any} [story]
 */
export function tradeFigures(trades, story = null) {
  const priced = trades.filter((t) => t && num(t.pnl) !== null);
  const wins = priced.filter((t) => t.outcome === 'win');
  const losses = priced.filter((t) => t.outcome === 'loss');
  const exact = story && num(story.won) !== null && num(story.lost) !== null;
  const wonSum = pnlSum(wins);
  const lostSum = pnlSum(losses);
  const won = exact ? /** @type {number} */ (num(story.won)) : wonSum.cents();
  const lost = exact ? Math.abs(/** @type {number} */ (num(story.lost))) : Math.abs(lostSum.cents());
  const total = pnlSum(priced);
  return {
    priced: priced.length, wins: wins.length, losses: losses.length, even: priced.length - wins.length - losses.length, won, lost,
    avgWin: exact ? num(story.avgWin) : wins.length ? wonSum.meanCents(wins.length) : null,
    avgLoss: exact ? num(story.avgLoss) : losses.length ? lostSum.meanCents(losses.length) : null,
    avg: exact && num(story.avgTrade) !== null ? num(story.avgTrade) : priced.length ? total.meanCents(priced.length) : null,
  };
}

/** @param {number | null} avgWin @param {number | null} avgLoss @param {CardEnv} env @param {unknown} currency */
function avgParts(avgWin, avgLoss, env, currency) {
  const money = moneyOf(env);
  /** An average with its shorter forms, for a pair too wide for its column. @param {number | null} n @param {string} tone */
  const average = (n, tone) => {
    if (n === null) return { text: '—', tone: 'faint' };
    const [text, ...shorter] = moneyForms(money(n, { currency }), n);
    return { text, tone, shorter };
  };
  return [average(avgWin, 'green'), { text: ' / ', tone: 'sub' }, average(avgLoss, 'red')];
}

/**
 * The "Profit factor" and "Avg win / loss" statistics.
 * @param {{ won: number, lost: number, avgWin: number | null, avgLoss: number | null, avg: number | null }} f @param {CardEnv} env
 * @param {unknown} currency  the period's
 * @returns {CardStat[]}
 */
function moneyStats(f, env, currency) {
  const money = moneyOf(env);
  const parts = avgParts(f.avgWin, f.avgLoss, env, currency);
  return [
    { label: 'Profit factor', value: profitFactorText(f.won, f.lost), sub: `${money(f.won, { currency })} won · ${money(f.lost, { currency })} lost` },
    { label: 'Avg win / loss', value: parts.map((p) => p.text).join(''), parts, sub: f.avg === null ? '' : `${money(f.avg, { sign: true, currency })} a trade` },
  ];
}

/** @param {number} wins @param {number} resolved */
function winsOf(wins, resolved) {
  return `${wins} of ${fmtCount(resolved, 'trade')}`;
}

/** A "+5 vs last week" delta when both values exist and differ. @param {unknown} now @param {unknown} before @param {string} unit */
export function deltaText(now, before, unit) {
  const a = num(now);
  const b = num(before);
  if (a === null || b === null || a === b) return '';
  const d = Math.round((a - b) * 10) / 10;
  return `${d > 0 ? '+' : '−'}${Math.abs(d)} vs last ${unit}`;
}

/**
 * The day card, from the day story.
 * @param {{ period?: string, key: string, data: any }} src @param {CardEnv} [env] @returns {ResultsCard}
 */
export function dayShareCardData(src, env = {}) {
  const money = moneyOf(env);
  const story = (src.data && src.data.story) || {};
  const trades = list(story.trades);
  const f = tradeFigures(trades, story);
  const resolved = f.wins + f.losses;
  const rate = resolved ? Math.round((f.wins / resolved) * 100) : null;
  const priced = trades.filter((t) => t && num(t.pnl) !== null);
  const values = priced.map((t) => Number(t.pnl));
  const top = values.length >= 2 ? values.indexOf(Math.max(...values)) : -1;
  const b = story.bestTrade;
  const journalled = num(story.journalled) ?? 0;
  return {
    kind: 'results',
    eyebrow: 'DAY IN REVIEW',
    title: formatDate(src.key, { weekday: 'long', day: 'numeric', month: 'short', year: 'numeric' }),
    pnl: money(num(story.pnl) ?? 0, { sign: true, currency: story.currency }),
    hideMoney: false,
    tone: cardTone(story.outcome),
    sub: resolved ? `${f.wins} of ${fmtCount(resolved, 'trade')} won` : fmtCount(trades.length, 'trade'),
    chart: priced.length ? {
      type: 'bars',
      bars: priced.map((t) => ({ label: String(t.time || '--:--'), value: Number(t.pnl), amount: shortOf(env)(Number(t.pnl), t.currency) })),
      best: top >= 0 && values[top] > 0 ? top : -1,
      // A day's bars are its trades.
      bestLabel: 'BEST TRADE',
    } : null,
    stats: [
      { label: 'Trades', value: String(trades.length), sub: '' },
      { label: 'Win rate', value: rate === null ? '—' : `${rate}%`, sub: winsOf(f.wins, resolved), split: { win: f.wins, even: f.even, loss: f.losses } },
      ...moneyStats(f, env, story.currency),
    ],
    best: b && num(b.pnl) !== null ? { value: money(Number(b.pnl), { sign: true, currency: b.currency }), sub: `${[b.symbol || 'Unknown', b.side].filter(Boolean).join(' ')} · ${b.time || '--:--'}` } : null,
    pills: journalled > 0 ? [{ label: 'Clean trades', value: `${Math.round(((num(story.clean) ?? 0) / journalled) * 100)}%`, delta: '' }] : [],
    name: env.name || '',
    file: cardBaseName('daily', src.key, src.key),
  };
}

/**
 * The points of a month's equity line: the start value, then the close of every trading day. The start is
 * the starting balance plus the P&L before the month, or 0 without a balance. The story's own `start`,
 * `closes` and `previousCloses` (each an exact sum rounded once, as the dashboard's equity is) are the
 * line where it has them; otherwise the line is added up here from the rounded figures, its last close
 * set to the start plus the month's net P&L.
 * @param {any} story @returns {{ start: number, points: number[], previous: number[], hasBalance: boolean }}
 */
export function equityPoints(story) {
  const s = story || {};
  const e = s.equity || {};
  const balance = num(e.startingBalance);
  const exactStart = num(e.start);
  if (exactStart !== null && Array.isArray(e.closes)) {
    const closes = (/** @type {unknown} */ v) => list(v).map((c) => num(c) ?? exactStart);
    const previous = closes(e.previousCloses);
    return { start: exactStart, points: [exactStart, ...closes(e.closes)], previous: previous.length ? [exactStart, ...previous] : [], hasBalance: balance !== null };
  }
  const start = balance === null ? 0 : new MoneySum().add(balance).add(num(e.before) ?? 0).value();
  const at = new MoneySum().add(start);
  const points = [start, ...list(s.days).map((d) => at.add(num(d && d.pnl) ?? 0).value())];
  const net = num(s.pnl);
  if (points.length > 1 && net !== null) points[points.length - 1] = new MoneySum().add(start).add(net).value();
  const was = new MoneySum().add(start);
  const previous = list(e.previous).length ? [start, ...list(e.previous).map((v) => was.add(num(v) ?? 0).value())] : [];
  return { start, points, previous, hasBalance: balance !== null };
}

/** The best winning day's index (two or more days), else −1. @param {readonly any[]} days @param {boolean} [winsOnly] */
function bestDayIndex(days, winsOnly = false) {
  if (days.length < 2) return -1;
  let best = -1;
  days.forEach((d, i) => {
    const v = num(d && d.pnl);
    if (v === null || v <= 0 || (winsOnly && d.outcome !== 'win')) return;
    if (best < 0 || v > Number(days[best].pnl)) best = i;
  });
  return best;
}

/** @param {string} period @param {readonly any[]} days @param {CardEnv} env @param {boolean} hide @param {boolean} winsOnly */
function dayBars(period, days, env, hide, winsOnly) {
  return {
    type: /** @type {'bars'} */ ('bars'),
    bars: days.map((d) => ({
      label: formatDate(d.date, { weekday: 'short' }), value: num(d.pnl) ?? 0, amount: hide ? '' : shortOf(env)(num(d.pnl) ?? 0, d.currency),
    })),
    best: bestDayIndex(days, winsOnly),
  };
}

/** @param {any} b @param {CardEnv} env @param {string} value */
function weekBest(b, env, value) {
  const weekday = b.date ? formatDate(b.date, { weekday: 'short' }) : '';
  const when = [weekday, b.time].filter(Boolean).join(' ');
  return { value, sub: `${[b.symbol || 'Unknown', b.side].filter(Boolean).join(' ')}${when ? ` · ${when}` : ''}` };
}

/**
 * The week or month card, from the story of the flow.
 * @param {{ period: string, key: string, data: any }} src @param {CardEnv} [env] @returns {ResultsCard}
 */
export function shareCardData(src, env = {}) {
  const money = moneyOf(env);
  const period = src.period;
  const unit = UNIT[period] || 'week';
  const data = src.data || {};
  const s = data.story || {};
  const days = list(s.days);
  const trades = num(s.trades) ?? 0;
  const sum = data.summary || {};
  const f = tradeFigures(list(s.tradeList), s);
  const resolved = (num(sum.wins) ?? 0) + (num(sum.losses) ?? 0);
  const rate = num(sum.winRate);
  const green = days.filter((d) => d && d.outcome === 'win').length;
  const start = String(data.start || '');
  const d = s.discipline || {};
  const pills = [];
  if (num(d.current) !== null) pills.push({ label: 'Discipline', value: `${d.current}%`, delta: deltaText(d.current, d.previous, unit) });
  const clean = s.clean && num(s.clean.rate);
  if (clean !== null) pills.push({ label: 'Clean trades', value: `${clean}%`, delta: deltaText(clean, s.previousClean && s.previousClean.rate, unit) });
  const b = s.bestTrade;
  return {
    kind: 'results',
    eyebrow: period === 'monthly' ? 'MONTH IN REVIEW' : 'WEEK IN REVIEW',
    title: periodTitle(period, start, String(data.end || '')),
    pnl: money(num(s.pnl) ?? 0, { sign: true, currency: s.currency }),
    hideMoney: false,
    tone: cardTone(s.outcome),
    sub: `${green} of ${fmtCount(days.length, 'trading day')} finished green`,
    chart: period === 'monthly' ? { type: 'line', values: equityPoints(s).points } : dayBars(period, days, env, false, false),
    stats: [
      { label: 'Trades', value: String(trades), sub: days.length ? `${oneDecimal(trades / days.length)} a day` : '' },
      { label: 'Win rate', value: rate === null ? '—' : `${Math.round(rate)}%`, sub: winsOf(num(sum.wins) ?? 0, resolved), split: { win: f.wins, even: f.even, loss: f.losses } },
      ...moneyStats(f, env, s.currency),
    ],
    best: b && num(b.pnl) !== null ? weekBest(b, env, money(Number(b.pnl), { sign: true, currency: b.currency })) : null,
    pills,
    name: env.name || '',
    file: cardBaseName(period, src.key, start),
  };
}

/**
 * The Results card from `read_recap_card`, with amounts shown or hidden.
 * @param {any} card @param {{ hideMoney?: boolean }} [options] @param {CardEnv} [env] @returns {ResultsCard}
 */
export function resultsCardData(card, options = {}, env = {}) {
  const money = moneyOf(env);
  const hide = options.hideMoney === true;
  const period = card.period === 'monthly' ? 'monthly' : 'weekly';
  const unit = UNIT[period];
  const r = card.results || {};
  const p = card.process || {};
  const days = list(r.days);
  const trades = num(r.trades) ?? 0;
  const wins = num(r.wins) ?? 0;
  const resolved = num(r.resolved) ?? 0;
  const rate = num(r.winRate);
  const rTotal = num(r.rTotal);
  const pct = num(r.pct);
  const green = num(r.greenDays) ?? days.filter((d) => d && d.outcome === 'win').length;
  const start = String(card.start || '');
  let headline = money(num(r.pnl) ?? 0, { sign: true, currency: r.currency });
  let sub = `${green} of ${fmtCount(days.length, 'trading day')} finished green`;
  if (hide) {
    headline = rTotal !== null ? rText(rTotal) : pct !== null ? fmtSharePct(pct) : '—';
    if (rTotal !== null && pct !== null) sub = `${fmtSharePct(pct)} return · ${green} of ${fmtCount(days.length, 'day')} green`;
  }
  const running = new MoneySum();
  const chart = period === 'monthly'
    ? { type: /** @type {'line'} */ ('line'), values: [0, ...days.map((d) => running.add(num(d && d.pnl) ?? 0).value())] }
    : dayBars(period, days, env, hide, true);
  // The exact mean from the card, as its average win and loss are; never the net over the count, which
  // arrives rounded.
  const avg = num(r.avgTrade);
  /** @type {CardStat[]} */
  const stats = [
    { label: 'Trades', value: String(trades), sub: days.length ? `${oneDecimal(trades / days.length)} a day` : '' },
    { label: 'Win rate', value: rate === null ? '—' : `${rate}%`, sub: winsOf(wins, resolved), split: { win: wins, even: Math.max(0, resolved - wins - (num(r.losses) ?? 0)), loss: num(r.losses) ?? 0 } },
  ];
  if (hide) {
    const stops = num(r.rTrades) ?? 0;
    stats.push({ label: 'Profit factor', value: profitFactorText(r.won, r.lost), sub: '' });
    stats.push({ label: 'Total R', value: rTotal === null ? '—' : rText(rTotal), sub: stops > 0 ? `${fmtCount(stops, 'trade')} with a stop` : 'No stops recorded' });
  } else {
    stats.push(...moneyStats({ won: num(r.won) ?? 0, lost: num(r.lost) ?? 0, avgWin: num(r.avgWin), avgLoss: num(r.avgLoss), avg }, env, r.currency));
  }
  const b = r.best;
  let best = null;
  if (b && num(b.pnl) !== null) {
    if (!hide) best = weekBest(b, env, money(Number(b.pnl), { sign: true, currency: b.currency }));
    else if (num(b.realizedR) !== null) best = weekBest(b, env, rText(Number(b.realizedR)));
  }
  const scores = p.scores || {};
  const pills = [];
  const disc = scores.discipline || {};
  if (num(disc.now) !== null) pills.push({ label: 'Discipline', value: `${disc.now}%`, delta: deltaText(disc.now, disc.previous, unit) });
  if (p.clean && num(p.clean.rate) !== null) pills.push({ label: 'Clean trades', value: `${p.clean.rate}%`, delta: '' });
  return {
    kind: 'results',
    eyebrow: period === 'monthly' ? 'MONTH IN REVIEW' : 'WEEK IN REVIEW',
    title: periodTitle(period, start, String(card.end || '')),
    pnl: headline,
    hideMoney: hide,
    tone: cardTone(r.outcome),
    sub,
    chart,
    stats,
    best,
    pills,
    name: env.name || '',
    file: cardBaseName(period, String(card.key || ''), start),
  };
}

/** "↑ 4 vs last week", "↓ 2 …", "No change …" or "No comparison". @param {any} score @param {string} unit */
function scoreChangeText(score, unit) {
  const now = num(score && score.now);
  const before = num(score && score.previous);
  const change = num(score && score.change) ?? (now !== null && before !== null ? now - before : null);
  if (now === null || before === null || change === null) return { change: 'No comparison', trend: /** @type {const} */ ('flat') };
  if (change > 0) return { change: `↑ ${Math.round(change)} vs last ${unit}`, trend: /** @type {const} */ ('up') };
  if (change < 0) return { change: `↓ ${Math.round(-change)} vs last ${unit}`, trend: /** @type {const} */ ('down') };
  return { change: `No change vs last ${unit}`, trend: /** @type {const} */ ('flat') };
}

/**
 * The Process card from `read_recap_card`.
 * @param {any} card @param {CardEnv} [env] @returns {ProcessCard}
 */
export function processCardData(card, env = {}) {
  const period = card.period === 'monthly' ? 'monthly' : 'weekly';
  const unit = UNIT[period];
  const p = card.process || {};
  const start = String(card.start || '');
  const streak = num(p.journalStreak) ?? 0;
  const goals = p.goals || {};
  const done = num(goals.done);
  const total = num(goals.total) ?? 0;
  const exec = p.execution || {};
  const now = num(exec.now);
  const before = num(exec.previous);
  const jr = p.journalled || {};
  const mind = p.mindset;
  const m = p.mistake;
  let mistake;
  if (!m || !m.label) mistake = { status: 'none', tone: 'green', title: 'No mistakes tagged', sub: `Nothing to repeat from last ${unit}` };
  else if (m.status === 'avoided') mistake = { status: 'avoided', tone: 'green', title: `Avoided: ${m.label}`, sub: `${num(m.previous) ?? 0}× last ${unit}, none this ${unit}` };
  else if (m.status === 'repeated') mistake = { status: 'repeated', tone: 'red', title: `Repeated: ${m.label}`, sub: `${num(m.count) ?? 0}× this ${unit} · ${num(m.previous) ?? 0}× last ${unit}` };
  else mistake = { status: String(m.status || 'top'), tone: 'red', title: `Top mistake: ${m.label}`, sub: `${num(m.count) ?? 0}× this ${unit}` };
  const scores = p.scores || {};
  const execDelta = now !== null && before !== null ? Math.round((now - before) * 10) / 10 : null;
  return {
    kind: 'process',
    eyebrow: period === 'monthly' ? 'MONTHLY PROCESS' : 'WEEKLY PROCESS',
    title: periodTitle(period, start, String(card.end || '')),
    tone: 'accent',
    streak,
    streakLine: streak === 1 ? 'day journalled in a row' : 'days journalled in a row',
    tiles: [
      {
        label: 'Goals hit', value: total > 0 && done !== null ? `${done} / ${total}` : '—',
        sub: total <= 0 ? 'No goals set' : done === total ? 'Every goal' : `${total - (done ?? 0)} missed`,
        tone: total > 0 && done === total ? 'green' : undefined,
      },
      {
        label: 'Avg Execution', value: now === null ? '—' : `${Math.round(now * 10) / 10} / 5`,
        sub: execDelta === null ? '' : `${execDelta > 0 ? '+' : execDelta < 0 ? '−' : ''}${Math.abs(execDelta).toFixed(1)} vs last ${unit}`, dots: now === null ? 0 : Math.round(now),
      },
      {
        label: 'Journalled days', value: `${num(jr.days) ?? 0} of ${num(jr.total) ?? 0}`,
        sub: (num(jr.total) ?? 0) > 0 && jr.days === jr.total ? 'Every trading day' : '',
      },
      {
        label: 'Mindset', value: mind && mind.top ? (env.mindset ? env.mindset(String(mind.top)) : String(mind.top)) : '—',
        sub: mind && num(mind.share) !== null ? `${mind.share}% of trades` : 'Not answered',
      },
    ],
    mistake,
    scores: /** @type {Array<['trading' | 'discipline' | 'commitment', string]>} */ ([['trading', 'Trading'], ['discipline', 'Discipline'], ['commitment', 'Commitment']]).map(([key, label]) => {
      const score = scores[key] || {};
      const value = num(score.now);
      return { label, value: value === null ? '—' : String(Math.round(value)), ...scoreChangeText(score, unit) };
    }),
    name: env.name || '',
    file: shareFileName(cardBaseName(period, String(card.key || ''), start), true),
  };
}

/**
 * Applies the Showcase's options to card data: a style's colours and logo variant, and no best trade, no
 * pills or no name when `best`, `pills` or `name` is false. Without options the data is unchanged.
 * @template {ResultsCard | ProcessCard} T
 * @param {T} data @param {any} [options] @returns {T}
 */
export function recapCardOptions(data, options) {
  if (!options || typeof options !== 'object') return data;
  const out = { ...data };
  if (typeof options.cardStyle === 'string') {
    const style = TRADE_CARD_STYLES[cardStyleKey(options)];
    out.colors = { ...style.colors };
    out.logoDark = style.logoDark;
  }
  if (options.name === false) out.name = '';
  if (out.kind === 'results') {
    const results = /** @type {ResultsCard} */ (/** @type {unknown} */ (out));
    if (options.best === false) results.best = null;
    if (options.pills === false) results.pills = [];
  }
  return out;
}

/** The colours a card is drawn in. @param {{ colors?: Record<string, string> }} data */
export function cardColors(data) {
  return /** @type {typeof CARD_COLORS} */ ({ ...CARD_COLORS, ...(data.colors || {}) });
}
