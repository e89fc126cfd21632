// The journal's tag lists as the account-wide reply carries them (mistakes, market conditions, exit
// reasons), their labels, the tracked mistakes, and reloading them after a change.

import { snapshot } from '../../core/state.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { isMistakeTracked, journalFieldOn as fieldOnIn } from './model.js';

/** @typedef {'mistake' | 'context' | 'exit'} TagKind */

export const TAG_KINDS = Object.freeze(/** @type {TagKind[]} */ (['mistake', 'context', 'exit']));
const LIST_KEYS = { mistake: 'journalTags', context: 'contextTags', exit: 'exitReasons' };

/** @param {TagKind} kind @returns {any[]} */
export function tagList(kind) {
  const full = snapshot.full;
  const list = full ? full[LIST_KEYS[kind]] : null;
  return Array.isArray(list) ? list.filter((t) => t && typeof t.id === 'string') : [];
}

export function journalTagsList() {
  return tagList('mistake');
}

export function contextTagsList() {
  return tagList('context');
}

export function exitReasonsList() {
  return tagList('exit');
}

/** @param {TagKind} kind @param {string} id */
function labelIn(kind, id) {
  const tag = tagList(kind).find((t) => t.id === id);
  return tag && tag.label ? String(tag.label) : String(id);
}

/** The label of a mistake tag, else its id. @param {string} id */
export function tagLabel(id) {
  return labelIn('mistake', id);
}

/** The label of a market-condition tag, else its id. @param {string} id */
export function contextLabel(id) {
  return labelIn('context', id);
}

/** The label of an exit reason; empty for none. @param {string} id */
export function exitReasonLabel(id) {
  return id ? labelIn('exit', id) : '';
}

/** The user settings of the account-wide reply. */
export function journalSettings() {
  const full = snapshot.full;
  return full && full.settings && typeof full.settings === 'object' ? full.settings : {};
}

/** Whether a journal card field is shown. @param {string} key */
export function journalFieldOn(key) {
  return fieldOnIn(key, journalSettings());
}

/** Whether the card offers a mistake tag by the user's choice. @param {string} id */
export function mistakeTracked(id) {
  return isMistakeTracked(id, journalTagsList(), journalSettings());
}

/** The strategies of the account-wide reply. @returns {any[]} */
export function strategiesList() {
  const full = snapshot.full;
  return full && Array.isArray(full.strategies) ? full.strategies.filter((s) => s && typeof s.name === 'string') : [];
}

/** The strategy whose name equals the given one, both trimmed. @param {unknown} name */
export function strategyByName(name) {
  const wanted = String(name ?? '').trim();
  if (!wanted) return null;
  return strategiesList().find((s) => String(s.name).trim() === wanted) || null;
}

/** Reads the account-wide reply again (and the filtered view), so new tags and strategies show. */
export function reloadTags() {
  return refreshSnapshot();
}
