// Notices the frame and the pages share.

import { html } from '../core/html.js';
import { shownCurrencies } from '../core/state.js';

/** The note shown where totals add up accounts of different currencies (nothing when they agree). */
export function currencyNoticeHtml() {
  const codes = shownCurrencies();
  if (codes.length <= 1) return html``;
  return html`<p class="currency-notice" role="note" title="${codes.join(', ')}"><span aria-hidden="true">ⓘ</span> Accounts use different currencies; totals aren't converted.</p>`;
}
