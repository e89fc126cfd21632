// Who a control is, told from its attributes alone: the part of the focus keeper that needs no page, so
// it can be checked without a browser. A control is known by, in this order:
//   - its focus key (data-focus-key), which the markup keeps unique in its region or dialog and gives
//     again to the control that takes its place (Edit takes Write recap's place by carrying its key);
//   - its id;
//   - its tag, its action (data-action or data-on-…) and every other data-* argument it carries, with
//     its name, and for a radio or a check box its value: the data that tells it from its neighbours.
// A control with no such attribute at all is known by its tag and its classes (those that tell no
// state), and then by its place among the controls that share them.

/** Data attributes that tell a control's state, not which control it is (and any data-…-state). */
const STATE_ATTRIBUTES = new Set([
  'data-focus-successor', 'data-pressed-outside', 'data-state', 'data-active', 'data-selected', 'data-open',
  'data-checked', 'data-loading', 'data-busy', 'data-count', 'data-tooltip', 'data-focus-held', 'data-focus-shown',
]);

/** Classes that tell a control's state. */
const STATE_CLASS = /^(?:active|selected|open|on|off|disabled|pressed|current|checked|hidden|busy|loading|is-.*|has-.*)$/;

/**
 * @typedef {object} ControlIdentity
 * @property {string} tag                    lower-case tag name
 * @property {string | null} key             its focus key
 * @property {string | null} id
 * @property {string | null} action          the first of its action attributes as "attribute=value"
 * @property {Record<string, string>} data   the attributes that tell it from its neighbours
 * @property {string | null} classes         its classes that tell no state, sorted; used only when it has
 *                                           no other identity
 */

/**
 * The identity of a control from its tag and attributes.
 * @param {string} tag
 * @param {Record<string, string>} attributes  every attribute of the element
 * @returns {ControlIdentity}
 */
export function controlIdentity(tag, attributes) {
  const lower = tag.toLowerCase();
  /** @type {Record<string, string>} */
  const data = {};
  let action = null;
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'data-focus-key' || STATE_ATTRIBUTES.has(name) || /^data-[\w-]+-state$/.test(name)) continue;
    if (name === 'data-action' || name.startsWith('data-on-')) {
      if (action === null || name === 'data-action') action = `${name}=${value}`;
    }
    if (name.startsWith('data-') || name === 'name' || name === 'href' || name === 'for') data[name] = value;
  }
  const type = (attributes.type || '').toLowerCase();
  if (lower === 'input' && (type === 'radio' || type === 'checkbox') && 'value' in attributes) data.value = attributes.value;
  if (lower === 'input' && type) data.type = type;
  const classes = (attributes.class || '').trim().split(/\s+/).filter((name) => name && !STATE_CLASS.test(name)).sort().join(' ') || null;
  return {
    tag: lower,
    key: attributes['data-focus-key'] || null,
    id: attributes.id || null,
    action,
    data,
    classes,
  };
}

/**
 * How well a candidate stands for a control that was there before:
 *   'key'    the same focus key (a successor that carries the key counts);
 *   'id'     the same id;
 *   'exact'  the same tag and the same identifying data;
 *   'agrees' the same tag and action, every identifying attribute both carry equal and at least one
 *            argument besides the action shared (a state attribute that changed, a new argument added);
 *   'class'  neither has any identifying data, and both share tag and classes;
 *   null     another control.
 * @param {ControlIdentity} was
 * @param {ControlIdentity} candidate
 * @returns {'key' | 'id' | 'exact' | 'agrees' | 'class' | null}
 */
export function identityMatch(was, candidate) {
  if (was.key) return candidate.key === was.key ? 'key' : null;
  if (was.id) return candidate.id === was.id ? 'id' : null;
  if (candidate.tag !== was.tag) return null;
  const names = Object.keys(was.data);
  const theirs = Object.keys(candidate.data);
  if (!names.length && !theirs.length) return was.classes && candidate.classes === was.classes ? 'class' : null;
  if (names.length === theirs.length && names.every((name) => candidate.data[name] === was.data[name])) return 'exact';
  if (!was.action || candidate.action !== was.action) return null;
  let shared = 0;
  for (const name of names) {
    if (!(name in candidate.data)) continue;
    if (candidate.data[name] !== was.data[name]) return null;
    if (!name.startsWith('data-on-') && name !== 'data-action') shared += 1;
  }
  const argumentsBefore = names.filter((name) => !name.startsWith('data-on-') && name !== 'data-action').length;
  return shared > 0 || argumentsBefore === 0 ? 'agrees' : null;
}

/** The order in which matches are preferred. */
export const MATCH_RANK = ['key', 'id', 'exact', 'agrees', 'class'];

/**
 * Chooses among candidates: the best kind of match; among several of that kind the one at the same
 * place (`ordinal`) the control had among its like before, when there is one so far down, else the first.
 * @template T
 * @param {ControlIdentity} was
 * @param {Array<{ item: T, identity: ControlIdentity }>} candidates  in document order
 * @param {number} [ordinal]
 * @param {string[]} [kinds]  the kinds of match accepted, best first
 * @returns {T | null}
 */
export function chooseMatch(was, candidates, ordinal = 0, kinds = MATCH_RANK) {
  for (const kind of kinds) {
    const found = candidates.filter((c) => identityMatch(was, c.identity) === kind);
    if (found.length) return (found[ordinal] || found[0]).item;
  }
  return null;
}
