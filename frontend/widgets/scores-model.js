// The scores overview without the page: the trend chip, the tone of a label, the weakest part and the
// parts of each score's pop-up with their weights and notes.

import { commitmentExplanation } from '../pages/goals/model.js';

export const TRADING_PARTS = Object.freeze(['Win rate', 'Profit factor', 'Win / loss size', 'Green days', 'Discipline']);
export const COMMITMENT_PART_NAMES = Object.freeze(/** @type {Record<string, string>} */ ({ daily: 'Daily goals', weekly: 'Weekly goals', monthly: 'Monthly goals' }));

/** @param {unknown} v @returns {number | null} */
export function numOrNull(v) {
  if (v === null || v === undefined || v === '' || typeof v === 'boolean') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

/**
 * The trend chip's parts, or null without a trend.
 * @param {unknown} trend @param {unknown} previous
 * @returns {{ cls: string, text: string, title: string, label: string } | null}
 */
export function scoreTrend(trend, previous) {
  const t = numOrNull(trend);
  if (t === null) return null;
  const cls = t > 0 ? 'up' : t < 0 ? 'down' : 'flat';
  const text = t > 0 ? `↑${t}` : t < 0 ? `↓${Math.abs(t)}` : '±0';
  const word = t > 0 ? 'up' : t < 0 ? 'down' : 'unchanged';
  return { cls, text, title: `Previous 30 days: ${previous ?? ''}`, label: `${word}${t === 0 ? '' : ` ${Math.abs(t)}`} on the previous 30 days` };
}

/** @param {unknown} label */
export function scoreTone(label) {
  if (label === 'Excellent' || label === 'Strong') return 'good';
  if (label === 'Building') return 'mid';
  if (label === 'Slipping') return 'low';
  return 'none';
}

/**
 * The weakest of the parts that have a value: its name, its value as a whole number and the unit; none
 * with fewer than two such parts.
 * @param {Array<{ name: string, value: unknown }>} parts @param {string} [unit]
 */
export function scoreWeakest(parts, unit = '') {
  const present = parts.map((p) => ({ name: p.name, value: numOrNull(p.value) })).filter((p) => p.value !== null);
  if (present.length < 2) return null;
  let weakest = present[0];
  for (const p of present) if (/** @type {number} */ (p.value) < /** @type {number} */ (weakest.value)) weakest = p;
  return `${weakest.name} ${Math.round(/** @type {number} */ (weakest.value))}${unit}`;
}

/**
 * @typedef {{ name: string, value: number | null, weight: number | null, note: string }} PopupPart
 * @typedef {{ score: number | null, label: string | null, trend: number | null, previous: number | null, history: any[], parts: PopupPart[], note?: string }} PopupData
 */

/** @param {any} v */
const obj = (v) => (v && typeof v === 'object' ? v : {});

/**
 * The data of a score's pop-up, or null while it has none (the commitment before the goals load).
 * @param {string} id  "score", "j-discipline" or "commitment" @param {any} reply @param {any} [commitment]
 * @returns {PopupData | null}
 */
export function scorePopupData(id, reply, commitment = null) {
  const r = obj(reply);
  const scores = obj(r.scores);
  if (id === 'score') {
    const ts = obj(r.tradingScore);
    const block = obj(scores.trading);
    const values = Array.isArray(ts.values) && ts.values.length === 5 ? ts.values.map(numOrNull) : [null, null, null, null, null];
    const present = values.filter((v) => v !== null).length;
    return {
      score: numOrNull(ts.score), label: ts.label ?? block.label ?? null, trend: numOrNull(block.trend), previous: numOrNull(block.previous30),
      history: Array.isArray(block.history) ? block.history : [],
      parts: TRADING_PARTS.map((name, i) => ({ name, value: values[i], weight: values[i] === null ? null : Math.round(100 / present), note: values[i] === null ? 'no journalled trades' : '' })),
    };
  }
  if (id === 'j-discipline') {
    const process = obj(r.process);
    const block = obj(scores.discipline);
    const raw = numOrNull(process.disciplineScore);
    const notes = /** @type {Record<string, string>} */ ({ rules: 'no account rules', checklist: 'no strategy checklists' });
    return {
      score: raw === null ? null : Math.round(raw), label: block.label ?? null, trend: numOrNull(block.trend), previous: numOrNull(block.previous30),
      history: Array.isArray(block.history) ? block.history : [],
      parts: (Array.isArray(process.disciplineParts) ? process.disciplineParts : []).map((/** @type {any} */ p) => {
        const value = numOrNull(p && p.value);
        return { name: String(p && p.label), value, weight: numOrNull(p && p.share), note: value === null ? notes[p && p.key] || 'no data' : '' };
      }),
    };
  }
  if (!commitment) return null;
  const c = obj(commitment);
  return {
    score: numOrNull(c.score), label: c.label ?? null, trend: numOrNull(c.trend), previous: numOrNull(c.previous),
    history: Array.isArray(c.history) ? c.history : [],
    parts: (Array.isArray(c.parts) ? c.parts : []).map((/** @type {any} */ p) => {
      const value = numOrNull(p && p.completion);
      return { name: COMMITMENT_PART_NAMES[p && p.period] || String(p && p.period), value, weight: numOrNull(p && p.share), note: value === null ? 'nothing to count yet' : '' };
    }),
    note: commitmentExplanation(c).join(' '),
  };
}

/** Whether a history has enough points for a line: two with a value. @param {any[]} history */
export function historyDrawable(history) {
  return history.filter((p) => p && numOrNull(p.value) !== null).length >= 2;
}

/** How long a tile's change plays (the badge, the glow and the sparks at 100), in ms. */
export const SCORE_PERFECT_MS = 1600;

/**
 * A tile's change effect under a key at `now`: the first score seen under a key never moves; a new
 * score starts a change from the one last seen (none with reduced motion or a missing score), which
 * plays for SCORE_PERFECT_MS. `changes` keeps, per key, the last score seen and the running change.
 * @param {Map<string, { last: number | null, change: { from: number, to: number, start: number } | null }>} changes
 * @param {string} key @param {number | null} score @param {number} now @param {boolean} reduced
 * @returns {{ from: number, to: number, age: number } | null}
 */
export function scoreChangeStep(changes, key, score, now, reduced) {
  const held = changes.get(key);
  if (!held) {
    changes.set(key, { last: score, change: null });
    return null;
  }
  if (score !== held.last) {
    held.change = held.last !== null && score !== null && !reduced ? { from: held.last, to: score, start: now } : null;
    held.last = score;
  }
  if (!held.change) return null;
  const age = Math.round(now - held.change.start);
  if (age >= SCORE_PERFECT_MS) {
    held.change = null;
    return null;
  }
  return { from: held.change.from, to: held.change.to, age };
}
