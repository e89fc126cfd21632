// Markup that is safe by construction: every value put into an html`` template is escaped, in text and
// in quoted attribute values alike. Only fragments our own code built pass through unescaped, and only
// when wrapped in raw() or when they come from another html`` template.

/** Markup our own code built; html`` inserts it as it stands. */
export class SafeHtml {
  /** @param {string} text */
  constructor(text) {
    this.text = text;
  }

  toString() {
    return this.text;
  }
}

const ESCAPES = /** @type {Record<string, string>} */ ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' });

/**
 * Text made safe for markup: for element content and for quoted attribute values.
 * @param {unknown} value
 */
export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

/**
 * Marks markup our own code built as safe. Never pass text that came from the user, a file or a reply.
 * @param {unknown} markup
 */
export function raw(markup) {
  return markup instanceof SafeHtml ? markup : new SafeHtml(markup === null || markup === undefined ? '' : String(markup));
}

/** @param {unknown} value @returns {string} */
function piece(value) {
  if (value instanceof SafeHtml) return value.text;
  if (value === null || value === undefined || value === false) return '';
  if (Array.isArray(value)) return value.map(piece).join('');
  return escapeHtml(value);
}

/**
 * The markup template: `html\`<b title="${name}">${name}</b>\``. Values are escaped; SafeHtml values
 * (other templates, raw()) and arrays of them are inserted as they are; null, undefined and false
 * insert nothing. Attribute values must be quoted.
 * @param {TemplateStringsArray} strings
 * @param {...unknown} values
 */
export function html(strings, ...values) {
  let out = strings[0];
  for (let i = 0; i < values.length; i += 1) out += piece(values[i]) + strings[i + 1];
  return new SafeHtml(out);
}

/**
 * An amount as one unbreakable piece ("+£1,500.00"): a line never breaks between its sign, symbol and
 * digits. The style sheet's `.amount` keeps it whole.
 * @param {unknown} text
 */
export function amount(text) {
  return html`<span class="amount">${text}</span>`;
}

/**
 * Joins fragments with a separator (itself escaped unless it is SafeHtml).
 * @param {Iterable<unknown>} items
 * @param {unknown} [separator]
 */
export function join(items, separator = '') {
  const sep = piece(separator);
  return new SafeHtml([...items].map(piece).join(sep));
}

/**
 * Attributes from an object: true writes the bare name, false/null/undefined leaves it out, anything
 * else is written quoted and escaped. Names are our own code's and must be plain attribute names.
 * @param {Record<string, unknown>} map
 */
export function attrs(map) {
  let out = '';
  for (const [name, value] of Object.entries(map)) {
    if (!/^[a-zA-Z_:][-a-zA-Z0-9_:.]*$/.test(name) || /^on/i.test(name)) throw new Error(`Not an attribute name: ${name}`);
    if (value === false || value === null || value === undefined) continue;
    out += value === true ? ` ${name}` : ` ${name}="${escapeHtml(value)}"`;
  }
  return new SafeHtml(out);
}

/**
 * A class list from names and conditions: classes('tab', current && 'active').
 * @param {...unknown} names
 */
export function classes(...names) {
  return names.filter((n) => typeof n === 'string' && n !== '').join(' ');
}

/**
 * Replaces an element's content with markup.
 * @param {Element} element
 * @param {SafeHtml} markup
 */
export function setHtml(element, markup) {
  if (!(markup instanceof SafeHtml)) throw new TypeError('setHtml takes markup from html`` or raw()');
  element.innerHTML = markup.text;
}

/**
 * Adds markup at the end of an element's content (or, with 'beforebegin', just before the element),
 * leaving what it holds in place.
 * @param {Element} element
 * @param {SafeHtml} markup
 * @param {'beforeend' | 'beforebegin'} [where]
 */
export function appendHtml(element, markup, where = 'beforeend') {
  if (!(markup instanceof SafeHtml)) throw new TypeError('appendHtml takes markup from html`` or raw()');
  element.insertAdjacentHTML(where, markup.text);
}
