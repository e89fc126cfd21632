// Notices the frame and the pages share.

import { html, raw } from '../core/html.js';
import { shownCurrencies } from '../core/state.js';

// An information sign drawn as a shape: the page's fonts have no glyph for one.
const INFO_ICON = raw('<svg class="notice-icon" viewBox="0 0 16 16" width="13" height="13" fill="none" stroke="currentColor" stroke-width="1.4"' +
  ' stroke-linecap="round" aria-hidden="true" focusable="false"><circle cx="8" cy="8" r="6.6"/><path d="M8 7.2v4"/><circle cx="8" cy="4.9" r="0.5" fill="currentColor"/></svg>');

/**
 * The note beside a figure that adds up accounts of different currencies, which it writes without a symbol.
 * @param {string[]} [codes]  the currencies it adds, named in its title when known
 */
export function mixedCurrencyNoteHtml(codes = []) {
  return html`<p class="currency-notice" role="note" title="${codes.join(', ')}">${INFO_ICON} Accounts use different currencies; totals aren't converted.</p>`;
}

/**
 * The note for a figure (or figures) a reply added up from trades of any account: shown when any of their
 * `currency` members is null, the reply's word for amounts of several currencies, written with no symbol.
 * @param {...unknown} codes
 */
export function figureCurrencyNoteHtml(...codes) {
  return codes.some((code) => code === null) ? mixedCurrencyNoteHtml() : html``;
}

/** The note shown where totals add up accounts of different currencies (nothing when they agree). */
export function currencyNoticeHtml() {
  const codes = shownCurrencies();
  if (codes.length <= 1) return html``;
  return mixedCurrencyNoteHtml(codes);
}
