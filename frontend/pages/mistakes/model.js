// The Mistakes page's rules without the page: every mistake tag joined with its figures now and in the
// period before, the order of the rows, the trend of each, which tags the journal card tracks, the
// list saved as `trackedMistakes`, and the check of a label before a tag is created.

import { collapseSpace } from '../../core/format.js';
import { isMistakeTracked } from '../journal/model.js';

/** @param {unknown} v */
function num(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/** Mistake tags of the reply: objects with a text id. @param {any} reply @returns {any[]} */
export function mistakeTags(reply) {
  const list = reply && Array.isArray(reply.journalTags) ? reply.journalTags : [];
  return list.filter((/** @type {any} */ t) => t && typeof t.id === 'string');
}

const collator = new Intl.Collator();

/**
 * The joined and ordered rows: used tags (cost, then trades, descending), then the other active tags
 * (all-time uses descending, then label); archived tags apart, and whether there is a comparison.
 * @param {any[]} tags  the tag list of the account-wide reply
 * @param {any} block  `mistakeCost` of the reply drawn
 */
export function mistakesPageData(tags, block) {
  const donut = block && block.donut && Array.isArray(block.donut.tags) ? block.donut.tags : [];
  const now = new Map(donut.map((/** @type {any} */ t) => [t.id, t]));
  const compare = Boolean(block && Array.isArray(block.previousTags));
  const before = new Map(compare ? block.previousTags.map((/** @type {any} */ t) => [t.id, t]) : []);
  const rows = tags.map((tag) => ({ tag, now: now.get(tag.id) || null, before: before.get(tag.id) || null }));
  const active = rows.filter((r) => r.tag.archived !== true);
  const used = active.filter((r) => r.now).sort((a, b) => num(b.now.cost) - num(a.now.cost) || num(b.now.trades) - num(a.now.trades));
  const other = active.filter((r) => !r.now).sort((a, b) => num(b.tag.uses) - num(a.tag.uses) || collator.compare(String(a.tag.label), String(b.tag.label)));
  return { used, other, archived: rows.filter((r) => r.tag.archived === true).map((r) => String(r.tag.label ?? '')), compare };
}

/**
 * A row's trend: more trades with the mistake is worse.
 * @param {{ now: any, before: any }} row @param {boolean} compare
 * @returns {{ text: string, tone: string, before: number } | null} null without a comparison
 */
export function mistakeTrend(row, compare) {
  if (!compare) return null;
  const before = num(row.before && row.before.trades);
  const d = num(row.now && row.now.trades) - before;
  if (d === 0) return { text: 'Same', tone: '', before };
  return d > 0 ? { text: `▲ ${d}`, tone: 'negative', before } : { text: `▼ ${-d}`, tone: 'positive', before };
}

/**
 * Whether the journal card tracks a tag: a saved empty list tracks every tag, a saved list its ids, and
 * without one the first three built-in tags that are not archived and every custom tag.
 * @param {any} tag @param {unknown} saved  the `trackedMistakes` setting @param {any[]} tags
 */
export function isTracked(tag, saved, tags) {
  return isMistakeTracked(tag.id, tags, { trackedMistakes: saved });
}

/** Ids of the active tags tracked now, in tag-list order. @param {any[]} tags @param {unknown} saved */
export function trackedIds(tags, saved) {
  return tags.filter((t) => t.archived !== true && isTracked(t, saved, tags)).map((t) => t.id);
}

/**
 * The ids after a toggle: the clicked id removed when present, else added at the end; null when
 * nothing would remain.
 * @param {any[]} tags @param {unknown} saved @param {string} id
 */
export function toggledIds(tags, saved, id) {
  const ids = trackedIds(tags, saved);
  const next = ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id];
  return next.length ? next : null;
}

/**
 * The value saved as `trackedMistakes`: the given ids of active tags in tag-list order, or the empty
 * list when that covers every active tag.
 * @param {any[]} tags @param {string[]} ids
 */
export function trackedValue(tags, ids) {
  const active = tags.filter((t) => t.archived !== true);
  const kept = active.filter((t) => ids.includes(t.id)).map((t) => t.id);
  return kept.length === active.length ? [] : kept;
}

/** A typed label: trimmed, every run of white space one space. @param {unknown} text */
export function cleanLabel(text) {
  return collapseSpace(text);
}

/** The tag (archived ones included) whose label repeats this one ignoring case, if any. @param {any[]} tags @param {string} label */
export function repeatedLabel(tags, label) {
  const key = label.trim().toLowerCase();
  return tags.find((t) => String(t.label ?? '').trim().toLowerCase() === key) || null;
}

/**
 * The list to save after a tag was created, or null when nothing is saved (every tag tracked already).
 * @param {any[]} tagsBefore  the tags before the new one @param {unknown} saved @param {string} id
 */
export function trackedAfterAdd(tagsBefore, saved, id) {
  if (Array.isArray(saved)) return saved.length === 0 ? null : [...saved, id];
  return [...trackedIds(tagsBefore, saved), id];
}
