// The guided recap's rules, apart from the screen: which steps a recap has, which of them are passed
// over, the prompts and quick answers of its questions, the first day of a goal made from the focus, and
// the takeaway of the words beat. Pure: no DOM, no state.

import { fmtCount } from '../../core/format.js';
import { isDayKey, shiftDay, weekdayIndex } from '../goals/model.js';
import { PERIOD_INFO } from './model.js';

/** @typedef {import('./model.js').Period} Period */

export const BEAT_STEPS = Object.freeze(['net', 'scores', 'best', 'days', 'weeks', 'equity', 'words', 'card', 'discipline', 'mistake', 'clean']);
export const GOAL_LABEL_MAX = 60;
const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

/** @param {string} step */
export function isBeat(step) {
  return BEAT_STEPS.includes(step);
}

/** @param {unknown} v */
function num(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** @param {unknown} v @returns {any[]} */
function list(v) {
  return Array.isArray(v) ? v : [];
}

/** Whether the day's plan was answered and a score after the day is known. @param {any} scores */
export function hasScoresBeat(scores) {
  if (!scores || typeof scores !== 'object') return false;
  const plan = scores.plan || {};
  const answered = (Number(plan.yes) || 0) + (Number(plan.partly) || 0) + (Number(plan.no) || 0) > 0;
  const after = (/** @type {any} */ part) => part && part.after !== null && part.after !== undefined;
  return answered && (after(scores.discipline) || after(scores.trading));
}

/**
 * The steps of a recap in order. `beats` names the beats this window can play (a beat left out of it is
 * never a step).
 * @param {Period} period @param {any} data  the `read_recap` reply @param {ReadonlySet<string>} beats
 */
export function flowSteps(period, data, beats) {
  const s = (data && data.story) || {};
  /** @type {string[]} */
  const steps = [];
  /** @param {string} step @param {unknown} when */
  const add = (step, when) => {
    if (when && (!isBeat(step) || beats.has(step))) steps.push(step);
  };
  if (period === 'daily') {
    add('net', list(s.trades).length > 0);
    add('scores', hasScoresBeat(s.scores));
    add('focusCheck', Boolean(data && data.previousFocus && data.previousFocus.text));
    steps.push('rating', 'wentWell', 'improve', 'focus', 'goalAsk', 'notes');
    return steps;
  }
  const traded = (Number(s.trades) || 0) > 0;
  add('net', traded);
  if (period === 'weekly') add('days', traded);
  else {
    add('weeks', traded);
    add('equity', traded);
  }
  add('best', traded && s.bestTrade);
  add('card', traded);
  add('words', list(s.answers).length > 0);
  add('discipline', s.discipline && num(s.discipline.current) !== null);
  add('mistake', Boolean(s.topMistake));
  add('clean', s.clean && (Number(s.clean.journalled) || 0) > 0);
  steps.push('wentWell', 'improve', 'focus', 'goalAsk', 'notes');
  return steps;
}

/** Trimmed and in lower case, for comparing labels. @param {unknown} text */
export function labelKey(text) {
  return String(text ?? '').trim().toLowerCase();
}

/**
 * Whether the focus check is passed over: no previous focus, or it is the label of one of the day's goals
 * that applies.
 * @param {any} data @param {any} goalsStatus  the status read for the day, or null
 */
export function focusCheckPassed(data, goalsStatus) {
  const focus = data && data.previousFocus && data.previousFocus.text;
  if (!focus) return true;
  const day = goalsStatus && goalsStatus.status;
  const goals = day && Array.isArray(day.goals) ? day.goals : [];
  return goals.some((/** @type {any} */ g) => g.state !== 'notApplicable' && labelKey(g.label) === labelKey(focus));
}

/**
 * Whether a goal of the period already carries the focus as its label (a removed goal counts only when it
 * is removed after today).
 * @param {readonly any[]} goals @param {Period} period @param {string} focus @param {string} today
 */
export function goalExists(goals, period, focus, today) {
  const key = labelKey(focus);
  return goals.some((g) => g && g.period === period && labelKey(g.label) === key && (!g.deleted || String(g.deleted) > today));
}

/**
 * The first day of a goal made from a recap's focus: for a day, the next day (past the weekend unless
 * weekend goals are on), never before today; for a week or month, the day after it ends.
 * @param {Period} period @param {string} key @param {string} end  the period's last day
 * @param {boolean} weekends @param {string} today  the goals status's trading date
 */
export function goalFirstDay(period, key, end, weekends, today) {
  if (period !== 'daily') return shiftDay(end, 1);
  let day = shiftDay(key, 1);
  if (!weekends) while (weekdayIndex(day) >= 5) day = shiftDay(day, 1);
  if (isDayKey(today) && day < today) day = today;
  return day;
}

/** "today" when the day is today, else its weekday. @param {string} day @param {string} today */
export function dayWord(day, today) {
  return day === today ? 'today' : WEEKDAYS[weekdayIndex(day)];
}

/** The focus check's label: "Yesterday’s focus" for the day before, else the weekday's. @param {string} from @param {string} key */
export function focusCheckLabel(from, key) {
  return from === shiftDay(key, -1) ? 'Yesterday’s focus' : `${WEEKDAYS[weekdayIndex(from)]}’s focus`;
}

/** The lines of an answer, trimmed, without empty ones. @param {unknown} text */
export function answerLines(text) {
  return String(text ?? '').split('\n').map((l) => l.trim()).filter(Boolean);
}

/** Adds a line to an answer, or removes it when it is there (lines compared after trimming). @param {string} text @param {string} line */
export function toggleLine(text, line) {
  const lines = String(text ?? '').split('\n');
  const at = lines.findIndex((l) => l.trim() === line.trim());
  if (at >= 0) {
    lines.splice(at, 1);
    return lines.join('\n').replace(/^\n+|\n+$/g, '');
  }
  const kept = String(text ?? '').replace(/\n+$/, '');
  return kept.trim() ? `${kept}\n${line}` : line;
}

/** @param {string[]} items @param {number} max @param {boolean} [ignoreCase] */
function firstDistinct(items, max, ignoreCase = false) {
  const seen = new Set();
  /** @type {string[]} */
  const out = [];
  for (const item of items) {
    const k = ignoreCase ? item.toLowerCase() : item;
    if (!item || seen.has(k)) continue;
    seen.add(k);
    out.push(item);
    if (out.length === max) break;
  }
  return out;
}

/** @param {number} n */
function times(n) {
  return n === 1 ? 'once' : `${n} times`;
}

/**
 * The prompt and quick answers of a text question.
 * @param {'wentWell' | 'improve' | 'focus' | 'notes'} question @param {Period} period @param {any} story
 * @param {{ improve?: string, money?: (n: number, currency?: unknown) => string }} [context]  money: a P&L in the currency the story gives it
 * @returns {{ prompt: string, quick: string[], suggestions: Array<{ label: string, why: string }> }}
 */
export function questionFor(question, period, story, context = {}) {
  const s = story || {};
  const unit = PERIOD_INFO[period].unit;
  const money = context.money || ((/** @type {number} */ n) => String(n));
  const daily = period === 'daily';
  if (question === 'notes') return { prompt: daily ? 'Anything else about today?' : `Anything else about this ${unit}?`, quick: [], suggestions: [] };
  if (daily) {
    const trades = list(s.trades);
    const journalled = Number(s.journalled) || 0;
    const clean = Number(s.clean) || 0;
    const mistake = s.costliestMistake;
    const reentries = Number(s.quickReentries) || 0;
    const impulsive = Number(s.impulsive) || 0;
    if (question === 'wentWell') {
      const allClean = journalled > 0 && clean === journalled;
      let prompt = 'What went well today?';
      if (journalled > 1 && allClean) prompt = 'Every trade today followed your plan. What helped?';
      else if (clean > 0) prompt = `${clean} of ${fmtCount(journalled, 'trade')} today were clean. What went well?`;
      const lost = trades.some((t) => t && t.outcome === 'loss');
      const quick = [allClean ? 'Stuck to my plan' : '', lost && reentries === 0 ? 'Stayed calm after a loss' : '',
        'Waited for my setups', 'Didn’t force trades', 'Stopped when I planned to', 'Kept my size'];
      return { prompt, quick: firstDistinct(quick, 5), suggestions: [] };
    }
    if (question === 'improve') {
      let prompt = 'What would you do differently about today?';
      if (mistake) prompt = `${mistake.label} showed up on ${fmtCount(Math.max(1, Number(mistake.trades) || 0), 'trade')} today. What will you do differently?`;
      else if (reentries > 0) prompt = `You re-entered within 5 minutes of a loss ${times(reentries)} today. What will you do instead?`;
      else if (impulsive > 0) prompt = `${impulsive === 1 ? 'One trade was' : `${impulsive} trades were`} impulsive or tilted today. What set it off?`;
      const quick = [mistake ? `Avoid ${String(mistake.label).toLowerCase()}` : '', reentries > 0 ? 'Wait 5 minutes after a loss' : '',
        impulsive > 0 ? 'Pause when I feel impulsive' : '', 'Be more patient with entries', 'Trade less', 'Stick to my stop', 'Stop earlier on a red day'];
      return { prompt, quick: firstDistinct(quick, 5), suggestions: [] };
    }
    const lines = answerLines(context.improve).filter((l) => [...l].length <= GOAL_LABEL_MAX);
    const quick = [...lines, mistake ? `No ${String(mistake.label).toLowerCase()}` : '', reentries > 0 ? 'No re-entry within 5 min of a loss' : '',
      impulsive > 0 ? 'Take a break after an impulsive trade' : '', 'Wait for my A+ setups', 'Stop after my daily loss limit', 'Stick to my stop'];
    return { prompt: 'What’s one thing to carry into tomorrow?', quick: firstDistinct(quick, 5, true), suggestions: [] };
  }
  const repeated = s.repeated || {};
  if (question === 'wentWell') {
    const d = s.discipline || {};
    const best = s.bestDay;
    let prompt = `What went well this ${unit}?`;
    if (num(d.current) !== null && num(d.previous) !== null && d.current > d.previous) prompt = `Discipline rose from ${d.previous}% to ${d.current}%. What helped?`;
    else if (best && best.date) prompt = `${WEEKDAYS[weekdayIndex(best.date)]} was your best day. What went right?`;
    const rate = s.clean && num(s.clean.rate);
    const before = s.previousClean && num(s.previousClean.rate);
    const quick = [...list(repeated.wentWell).slice(0, 2).map((r) => String(r.text)), rate !== null && before !== null && rate > before ? `More clean trades than last ${unit}` : '',
      list(s.days).some((day) => day && day.recap) ? 'Recapped my days' : '', 'Waited for my setups', 'Kept my size', 'Stopped when I planned to'];
    return { prompt, quick: firstDistinct(quick, 5), suggestions: [] };
  }
  if (question === 'improve') {
    const top = s.topMistake;
    const prompt = top
      ? `${top.label} showed up on ${fmtCount(Number(top.count) || 0, 'trade')} and made ${money(Number(top.pnl) || 0, top.currency)}. What will you change?`
      : `What would you change next ${unit}?`;
    const quick = [...list(repeated.improve).slice(0, 2).map((r) => String(r.text)), top ? `Cut down on ${String(top.label).toLowerCase()}` : '',
      s.worstDay ? 'Stop earlier on a red day' : '', 'Be more patient with entries', 'Stick to my stop'];
    return { prompt, quick: firstDistinct(quick, 5), suggestions: [] };
  }
  const suggestions = list(s.suggestions).filter((g) => g && g.label).map((g) => ({ label: String(g.label), why: String(g.why || '') }));
  const own = firstDistinct([...answerLines(context.improve).filter((l) => [...l].length <= GOAL_LABEL_MAX), ...suggestions.map((g) => g.label)], Infinity, true);
  const quick = own.length < 3 ? [...own, 'Wait for my A+ setups', 'Stick to my stop', 'Stop after my daily loss limit'] : own;
  return { prompt: `Pick one focus for next ${unit}.`, quick: firstDistinct(quick, 5, true), suggestions };
}

/**
 * The takeaway of the words beat: how often the focus was kept, and a line written on several days.
 * @param {any} story
 * @returns {{ kept: { yes: number, partly: number, days: number } | null, improve: { text: string, count: number } | null, wentWell: { text: string, count: number } | null }}
 */
export function wordsTakeaway(story) {
  const answers = list(story && story.answers);
  const checked = answers.filter((a) => a && (a.focusKept === 'yes' || a.focusKept === 'partly' || a.focusKept === 'no'));
  const kept = checked.length
    ? { yes: checked.filter((a) => a.focusKept === 'yes').length, partly: checked.filter((a) => a.focusKept === 'partly').length, days: checked.length }
    : null;
  const repeated = (story && story.repeated) || {};
  /** @param {unknown} v */
  const firstOf = (v) => {
    const r = list(v)[0];
    return r && typeof r.text === 'string' ? { text: r.text, count: Number(r.count) || 0 } : null;
  };
  const improve = firstOf(repeated.improve);
  return { kept, improve, wentWell: improve ? null : firstOf(repeated.wentWell) };
}
