// The Trading score, Risk & reward and Daily consistency widgets without the page: the score's parts,
// the best and worst trade in R, and the green days with their streak and five-week heatmap.

export const SCORE_LABELS = Object.freeze(['Win rate', 'Profit factor', 'Reward / risk', 'Consistency', 'Discipline']);

/** @param {unknown} v @returns {number | null} */
function finite(v) {
  if (v === null || v === undefined || v === '' || typeof v === 'boolean') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

/** The score's figures from the reply's `tradingScore`, missing members read as empty. @param {any} reply */
export function scoreMetrics(reply) {
  const t = reply && reply.tradingScore && typeof reply.tradingScore === 'object' ? reply.tradingScore : {};
  const values = Array.isArray(t.values) && t.values.length === 5 ? t.values.map(finite) : [null, null, null, null, null];
  return { values, ratio: finite(t.ratio) ?? 0, consistency: finite(t.consistency), total: finite(t.score) ?? 0, labels: SCORE_LABELS };
}

/**
 * The best and worst trade in R over every day row, later trades winning ties. A row is rated by its
 * `initialRisk` when that is above 0, else by the realized R the reply sends with it (rows carry their
 * stop and realized R, not an initial risk), so trades with a stop are never reported as unrated.
 * @param {any} reply
 */
export function tradeRiskExtremes(reply) {
  const days = reply && reply.dailyTrades && typeof reply.dailyTrades === 'object' ? reply.dailyTrades : {};
  let best = null; let worst = null; let count = 0; let total = 0;
  for (const rows of Object.values(days)) {
    if (!Array.isArray(rows)) continue;
    for (const row of rows) {
      total += 1;
      const risk = finite(row && row.initialRisk);
      const pnl = finite(row && row.pnl);
      let r = null;
      if (risk !== null && risk > 0 && pnl !== null) r = pnl / risk;
      else r = finite(row && row.realizedR);
      if (r === null) continue;
      count += 1;
      const rated = { trade: row, r };
      if (!best || r >= best.r) best = rated;
      if (!worst || r <= worst.r) worst = rated;
    }
  }
  return { best, worst, count, total };
}

/** Derived once per reply: the extremes walk every trade row. @type {WeakMap<object, ReturnType<typeof tradeRiskExtremes>>} */
const extremesOfReply = new WeakMap();

/** @param {any} reply */
export function replyRiskExtremes(reply) {
  if (!reply || typeof reply !== 'object') return tradeRiskExtremes(reply);
  let found = extremesOfReply.get(reply);
  if (!found) {
    found = tradeRiskExtremes(reply);
    extremesOfReply.set(reply, found);
  }
  return found;
}

/** "+2.00R", "-1.00R". @param {number} r */
export function rText(r) {
  return `${r >= 0 ? '+' : ''}${r.toFixed(2)}R`;
}

/** @param {string} day  "YYYY-MM-DD" */
function utcDate(day) {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d));
}

/** @param {Date} date */
const dayText = (date) => date.toISOString().slice(0, 10);

/** The ISO week number of the week holding a UTC date (the week of its Thursday). @param {Date} date */
export function isoWeek(date) {
  const thursday = new Date(date);
  thursday.setUTCDate(date.getUTCDate() + 3 - ((date.getUTCDay() + 6) % 7));
  const first = new Date(Date.UTC(thursday.getUTCFullYear(), 0, 4));
  return 1 + Math.round(((thursday.getTime() - first.getTime()) / 86400000 - 3 + ((first.getUTCDay() + 6) % 7)) / 7);
}

/**
 * The days of the consistency card: counts, the current green streak, and the heatmap's weeks (at most
 * five, Monday first, ending with the week of the latest day) with a shade per traded day.
 * @param {any} reply
 */
export function consistencyDays(reply) {
  const pnls = reply && reply.calendarTrades && typeof reply.calendarTrades === 'object' ? reply.calendarTrades : {};
  const outcomes = reply && reply.dayOutcomes && typeof reply.dayOutcomes === 'object' ? reply.dayOutcomes : {};
  const days = Object.keys(pnls).filter((d) => /^\d{4}-\d{2}-\d{2}$/.test(d)).sort().map((date) => {
    const o = outcomes[date];
    return { date, pnl: finite(pnls[date]) ?? 0, kind: o === 'win' ? 'green' : o === 'loss' ? 'red' : 'flat' };
  });
  const green = days.filter((d) => d.kind === 'green').length;
  const red = days.filter((d) => d.kind === 'red').length;
  const flat = days.length - green - red;
  let streak = 0;
  for (let i = days.length - 1; i >= 0; i -= 1) {
    if (days[i].kind === 'red') break;
    if (days[i].kind === 'green') streak += 1;
  }
  const topGain = Math.max(0, ...days.filter((d) => d.kind === 'green').map((d) => d.pnl));
  const topLoss = Math.max(0, ...days.filter((d) => d.kind === 'red').map((d) => -d.pnl));
  const shade = (/** @type {{ kind: string, pnl: number }} */ d) => {
    if (d.kind === 'green') return d.pnl > (topGain * 2) / 3 ? 'g3' : d.pnl > topGain / 3 ? 'g2' : 'g1';
    if (d.kind === 'red') return -d.pnl > topLoss / 2 ? 'l2' : 'l1';
    return 'flat';
  };
  const weekend = days.some((d) => { const w = utcDate(d.date).getUTCDay(); return w === 0 || w === 6; });
  const columns = weekend ? 7 : 5;
  /** @type {Array<{ week: number, cells: Array<{ date: string, pnl: number, kind: string, shade: string } | null> }>} */
  const weeks = [];
  if (days.length) {
    const byDate = new Map(days.map((d) => [d.date, d]));
    const last = utcDate(days[days.length - 1].date);
    const lastMonday = new Date(last);
    lastMonday.setUTCDate(last.getUTCDate() - ((last.getUTCDay() + 6) % 7));
    const first = utcDate(days[0].date);
    for (let k = 4; k >= 0; k -= 1) {
      const monday = new Date(lastMonday);
      monday.setUTCDate(lastMonday.getUTCDate() - 7 * k);
      const sunday = new Date(monday);
      sunday.setUTCDate(monday.getUTCDate() + 6);
      if (sunday < first) continue;
      const cells = [];
      for (let c = 0; c < columns; c += 1) {
        const day = new Date(monday);
        day.setUTCDate(monday.getUTCDate() + c);
        const d = byDate.get(dayText(day));
        cells.push(d ? { ...d, shade: shade(d) } : null);
      }
      weeks.push({ week: isoWeek(monday), cells });
    }
  }
  return { days, green, red, flat, streak, columns, weeks };
}
