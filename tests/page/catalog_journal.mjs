// A journal of a trader's real-sized numbers, brought in through the import road: day results from
// cents to six figures of both signs and a total past a million, symbols of two to twenty-three
// characters, strategy, mistake and account names of thirty characters and more (some holding a digit,
// two that are markup), several trades on a day, a weekend trade and trades today; eight goals and
// account rules broken on several days, so every widget of the catalog has something to draw.
import { createAccount, invoke, setBalance } from './commands.mjs';

/** Names from outside that must stay text wherever they are drawn. */
export const HOSTILE_STRATEGY = '<img src=x onerror=alert(1)>';
export const HOSTILE_MISTAKE = '<img src=x onerror=alert(2)>';
export const LONG_STRATEGIES = ['Opening range breakout with volume confirmation', 'Mean reversion into prior day value area', 'Breakout'];
export const LONG_MISTAKE = 'Added to a losing trade past max';
/** Custom mistakes of thirty characters and more (one with a digit) and a tag without a strategy of 36. */
export const LONG_MISTAKES = ['Sized up after 3 straight wins', 'Traded through the news release'];
export const LONG_TAG = 'Gap fill fade on overnight inventory';
/** A second account's name, 32 characters, whose rules are broken on four days. */
export const LONG_ACCOUNT = 'Prop firm 2 futures and equities';
/** A 23-character symbol, and a 9-character one that must never be cut. */
export const LONG_SYMBOL = 'NASDAQ:NVDA.OPT.C250117';
export const PERP_SYMBOL = 'ETHUSDT.P';
export const DIGIT_STRATEGY = '2nd leg pullback into the opening range';
export const DIGIT_MISTAKE = '2nd entry after the daily stop';

const two = (n) => String(n).padStart(2, '0');
const dayKey = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

/**
 * The trades, oldest first, over the 45 days before today and today: each its day, time, symbol, net
 * P&L, strategy, plan answer, mindset and mistakes. Day results run from cents to six figures (a +$987.00
 * day among them); some days hold two or four trades, today holds three (the last at 15:30), and one
 * trade falls on the Saturday of the week before last.
 */
function tradeRows(today) {
  const SYMBOLS = ['ES', 'NQ', 'NVDA', 'AAPL', 'EURUSD', 'MESZ6', 'BTCUSDT', 'GBPJPY'];
  const AMOUNTS = [0.37, -0.08, 987.0, 1234.56, -842.1, 6290.0, 12630.4, -24517.83, 124880.15, -103422.67, 48.5, -3.25, 2750.75, -1312.4,
    19.99, 5421.3, -7608.92, 342.18, -99.5, 63120.0, -15.75, 8.1, 1180.0, -2404.6];
  const rows = [];
  let n = 0;
  for (let back = 45; back >= 1; back -= 1) {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    const weekend = d.getDay() === 0 || d.getDay() === 6;
    // One Saturday trade, nothing else at weekends.
    if (weekend && !(d.getDay() === 6 && back > 7 && back <= 14)) continue;
    const count = back % 9 === 0 ? 4 : back % 4 === 0 ? 2 : 1;
    for (let k = 0; k < count; k += 1) {
      n += 1;
      const pnl = AMOUNTS[n % AMOUNTS.length] * (k === 1 ? -0.5 : 1);
      const mistakes = pnl < 0 ? [['Revenge / FOMO', 'Exited early', 'Entered early', 'Chased entry', 'Moved stop', 'Oversized'][n % 6]] : [];
      rows.push({ d, time: `${two(8 + ((n * 3) % 8))}:${two((n * 17) % 60)}`, symbol: SYMBOLS[n % SYMBOLS.length], pnl: Math.round(pnl * 100) / 100,
        setup: n % 7 === 3 ? HOSTILE_STRATEGY : LONG_STRATEGIES[n % 3], plan: pnl < 0 ? 'no' : n % 5 === 0 ? 'partly' : 'yes',
        mindset: ['calm', 'tilted', 'hesitant', 'impulsive'][n % 4], mistakes });
    }
  }
  // Today: a morning win, a loss, and an afternoon trade at 15:30.
  for (const [time, symbol, pnl] of [['09:31', 'NVDA', 1234.56], ['11:05', 'EURUSD', -842.1], ['15:30', 'MESZ6', -102.6]]) {
    rows.push({ d: today, time, symbol, pnl, setup: LONG_STRATEGIES[0], plan: pnl < 0 ? 'no' : 'yes', mindset: 'calm', mistakes: pnl < 0 ? ['Revenge / FOMO'] : [] });
  }
  return rows;
}

/**
 * The second account's trades: six-figure wins that take the journal's total past a million, and four
 * losses past its daily loss limit of $25,000, each on a day of its own, on the long symbols.
 */
function bigAccountRows(today) {
  const TRADES = [
    [40, LONG_SYMBOL, 412345.67], [37, 'ES', -37520.0], [33, PERP_SYMBOL, 389120.5], [29, LONG_SYMBOL, -31240.15], [26, PERP_SYMBOL, 287410.25],
    [22, 'ES', -28615.9], [19, PERP_SYMBOL, 156780.4], [15, LONG_SYMBOL, 21500.0], [12, PERP_SYMBOL, -26004.35], [8, LONG_SYMBOL, 3.12],
  ];
  return TRADES.map(([back, symbol, pnl], i) => {
    let d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
    // Weekdays only: a weekend day moves to the Friday before it.
    if (d.getDay() === 0 || d.getDay() === 6) d = new Date(d.getFullYear(), d.getMonth(), d.getDate() - (d.getDay() === 0 ? 2 : 1));
    return { d, time: `${two(10 + (i % 5))}:${two((i * 13) % 60)}`, symbol, pnl, setup: DIGIT_STRATEGY, plan: pnl < 0 ? 'no' : 'yes', mindset: pnl < 0 ? 'tilted' : 'calm', mistakes: [] };
  });
}

const csvCell = (value) => (/[",\n]/.test(String(value)) ? `"${String(value).replace(/"/g, '""')}"` : String(value));

/**
 * Imports the journal into two new accounts and answers the selection that shows them both ("all"),
 * with the number of trades.
 */
export async function seedCatalogJournal(server) {
  const account = await createAccount(server, 'Funded account 100K');
  await setBalance(server, account, 100000);
  const big = await createAccount(server, LONG_ACCOUNT);
  await setBalance(server, big, 250000);
  const today = new Date();
  const rows = [...tradeRows(today).map((r) => ({ ...r, account })), ...bigAccountRows(today).map((r) => ({ ...r, account: big }))];
  const head = ['Entry Time', 'Exit Time', 'Symbol', 'Side', 'Qty', 'Multiplier', 'Entry Price', 'Exit Price', 'Net P&L', 'Stop', 'Setup', 'Plan Followed',
    'Mindset', 'Mistakes', 'Confluences', 'Account'];
  const lines = rows.map((r, i) => {
    const at = `${dayKey(r.d)} ${r.time}`;
    const long = i % 3 !== 1;
    const entry = 5000 + (i % 17);
    // Half the trades record their stop, at a risk that makes the result between about -3R and +3R.
    const perUnit = Math.max(0.01, Math.round((Math.abs(r.pnl) / [0.8, 1.5, 2.4, 3.1][i % 4]) ) / 100);
    const stop = i % 2 ? '' : Math.round((long ? entry - perUnit : entry + perUnit) * 100) / 100;
    const exit = Math.round((long ? entry + r.pnl / 100 : entry - r.pnl / 100) * 10000) / 10000;
    return [at, at, r.symbol, long ? 'Long' : 'Short', 100, 1, entry, exit, r.pnl, stop, r.setup, r.plan, r.mindset,
      r.mistakes.join(';'), JSON.stringify(i % 2 ? ['Trend aligned', 'Level retest'] : ['Trend aligned']), r.account].map(csvCell).join(',');
  });
  const preview = await invoke(server, 'import_preview', { csvText: [head.join(','), ...lines].join('\n'), timezone: 'UTC', skipCommissions: true });
  await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: false });
  // A long custom mistake and a hostile one on the four costliest losing trades, so both lead the
  // mistakes' lists.
  const long = await invoke(server, 'create_journal_tag', { kind: 'mistake', label: LONG_MISTAKE });
  const hostile = await invoke(server, 'create_journal_tag', { kind: 'mistake', label: HOSTILE_MISTAKE });
  const digit = await invoke(server, 'create_journal_tag', { kind: 'mistake', label: DIGIT_MISTAKE });
  const trades = await invoke(server, 'read_trades', {});
  const losers = (trades.trades || trades).filter((t) => Number(t.netPnl) < 0).sort((a, b) => Number(a.netPnl) - Number(b.netPnl)).slice(0, 6);
  for (const [i, t] of losers.entries()) {
    await invoke(server, 'save_trade_journal', { rowIndex: t.rowIndex, data: { planFollowed: 'no', mistakes: [[hostile.id, long.id, digit.id][i % 3], 'revenge-fomo'] } });
  }
  // Two thirty-character mistakes on the next costliest losers; the short strategy's trades take the
  // long tag instead, so the journal keeps its number of strategies.
  const thirty = [];
  for (const label of LONG_MISTAKES) thirty.push(await invoke(server, 'create_journal_tag', { kind: 'mistake', label }));
  const next = (trades.trades || trades).filter((t) => Number(t.netPnl) < 0).sort((a, b) => Number(a.netPnl) - Number(b.netPnl)).slice(6, 10);
  for (const [i, t] of next.entries()) {
    await invoke(server, 'save_trade_journal', { rowIndex: t.rowIndex, data: { planFollowed: 'no', mistakes: [thirty[i % 2].id] } });
  }
  const short = (trades.trades || trades).filter((t) => t.setup === LONG_STRATEGIES[2]).map((t) => t.rowIndex);
  await invoke(server, 'bulk_edit_trades', { rowIndices: short, data: { setup: LONG_TAG } });
  const GOALS = [['daily', 'Stop after two losses in a row, no exceptions'], ['weekly', 'Review every trade with screenshots by Friday'],
    ['daily', 'No trades in the first 5 minutes of the open'], ['daily', 'Max 3 trades before the lunch break'], ['weekly', 'Journal every losing trade the same day'],
    ['daily', 'Size down after a loss of $2,500 or more'], ['weekly', 'Backtest one setup for 30 minutes'], ['daily', 'Walk away for 10 minutes after a stop']];
  for (const [period, label] of GOALS) {
    await invoke(server, 'save_personal_goal', { id: null, period, label, enabled: true, weight: 2, suggestion: null });
  }
  const rule = (kind, extra) => invoke(server, 'save_account_rule', { accountId: account, kind, rule: { kind, unit: 'amount', severity: 'hard', ...extra }, applyAllHistory: true });
  await rule('dailyLossLimit', { limit: 2500 });
  await rule('profitTarget', { limit: 10000, severity: 'goal' });
  await rule('maxDrawdown', { limit: 5, unit: 'percent', mode: 'static' });
  await invoke(server, 'save_account_rule', { accountId: big, kind: 'dailyLossLimit', rule: { kind: 'dailyLossLimit', unit: 'amount', severity: 'hard', limit: 25000 }, applyAllHistory: true });
  return { account: 'all', trades: rows.length };
}
