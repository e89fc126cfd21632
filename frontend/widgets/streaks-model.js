// Streaks without the page: the words of each streak type, the current run's record line and the dots
// of the current run.

export const STREAK_TYPES = Object.freeze([['results', 'Wins and losses'], ['plan', 'Followed plan'], ['mistakes', 'No mistakes'], ['mindset', 'Good mindset']]);

/**
 * @typedef {object} StreakText
 * @property {string} title @property {[string, string]} kept @property {[string, string]} broken
 * @property {[string, string]} longest @property {[string, string, string]} dot @property {[string, string]} tally
 * @property {[string, string] | null} sides @property {string} none @property {string} note
 */

/** @type {Readonly<Record<string, StreakText>>} */
export const STREAK_TEXT = Object.freeze({
  results: { title: 'Current streak', kept: ['win', 'wins'], broken: ['loss', 'losses'], longest: ['Longest win streak', 'Longest loss streak'],
    dot: ['Win', 'Loss', 'Breakeven'], tally: ['won', 'lost'], sides: null, none: 'No wins or losses yet', note: 'Breakeven trades neither extend nor end a streak.' },
  plan: { title: 'Followed plan streak', kept: ['trade on plan', 'trades on plan'], broken: ['trade off plan', 'trades off plan'], longest: ['Longest on plan', 'Longest off plan'],
    dot: ['Followed plan', 'Plan partly or not followed', 'No plan answer'], tally: ['on plan', 'off plan'], sides: ['On plan', 'Off plan'], none: 'No plan answers yet',
    note: 'Yes keeps the streak; Partly or No ends it. Trades without a plan answer are skipped.' },
  mistakes: { title: 'No mistakes streak', kept: ['clean trade', 'clean trades'], broken: ['trade with mistakes', 'trades with mistakes'], longest: ['Longest without mistakes', 'Longest with mistakes'],
    dot: ['No mistakes', 'Mistakes tagged', 'Not journalled'], tally: ['clean', 'with mistakes'], sides: ['No mistakes', 'With mistakes'], none: 'No journalled trades yet',
    note: 'A journalled trade without mistake tags keeps the streak. Trades without a plan answer are skipped.' },
  mindset: { title: 'Good mindset streak', kept: ['calm trade', 'calm trades'], broken: ['trade not calm', 'trades not calm'], longest: ['Longest calm run', 'Longest run not calm'],
    dot: ['Calm', 'Hesitant, impulsive or tilted', 'No mindset'], tally: ['calm', 'not calm'], sides: ['Calm', 'Not calm'], none: 'No mindset answers yet',
    note: 'Calm keeps the streak; hesitant, impulsive or tilted ends it. Trades without a mindset are skipped.' },
});

/** The stored type, "results" for anything else. @param {unknown} type */
export function streaksType(type) {
  return STREAK_TYPES.some(([key]) => key === type) ? /** @type {string} */ (type) : 'results';
}

/** @param {unknown} v */
const len = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/**
 * The record line of the current run against the longest of its kind, and the bar's fill.
 * @param {any} block
 * @returns {{ text: string, fill: number } | null}
 */
export function streakRecord(block) {
  const current = block && block.current;
  if (!current || (current.type !== 'win' && current.type !== 'loss')) return null;
  const win = current.type === 'win';
  const record = win ? block.longestWin : block.longestLoss;
  const n = len(current.length);
  const best = Math.max(len(record && record.length), n);
  const k = best - n;
  const text = k > 0 ? `${k} more to ${win ? 'match your best' : 'equal your worst'} (${best})` : win ? 'Your best run' : 'Your worst run';
  return { text, fill: best ? Math.min(100, Math.round((n / best) * 100)) : 0 };
}

/**
 * Which recent entries belong to the current run: walking back from the newest, entries of the run's
 * kind count toward its length and breakeven entries inside it are marked too; another kind ends it.
 * @param {any[]} recent @param {any} current
 */
export function currentRunMarks(recent, current) {
  const marks = recent.map(() => false);
  if (!current || (current.type !== 'win' && current.type !== 'loss')) return marks;
  const kind = current.type;
  let left = len(current.length);
  for (let i = recent.length - 1; i >= 0 && left > 0; i -= 1) {
    const result = recent[i] && recent[i].result;
    if (result === kind) {
      marks[i] = true;
      left -= 1;
    } else if (result === 'even') marks[i] = true;
    else break;
  }
  return marks;
}

/** @param {number} n @param {[string, string]} words */
export function counted(n, words) {
  return `${n} ${n === 1 ? words[0] : words[1]}`;
}
