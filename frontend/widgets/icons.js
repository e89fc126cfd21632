// The line drawings of the widget library: one 24 × 24 stroked path per widget kind, its sub-paths
// separated by " M". A kind without a drawing of its own takes the rising line.

import { html } from '../core/html.js';

/** @type {Readonly<Record<string, string>>} */
export const WIDGET_ICONS = Object.freeze({
  total: 'M12 3v18 M16.5 7.5c0-1.7-2-3-4.5-3s-4.5 1.3-4.5 3 2 2.6 4.5 3.2 4.5 1.6 4.5 3.3-2 3-4.5 3-4.5-1.3-4.5-3',
  cumulative: 'M3 17l6-6 4 4 8-8 M15 7h6v6',
  weekly: 'M4 5h16v15H4z M4 9h16 M8 3v4 M16 3v4 M8 14h8',
  monthly: 'M4 5h16v15H4z M4 9h16 M8 3v4 M16 3v4 M8 13h.01 M12 13h.01 M16 13h.01 M8 17h.01 M12 17h.01 M16 17h.01',
  daily: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z M12 7v5l3 2',
  calendar: 'M3 5h18v16H3z M3 10h18 M3 15h18 M9 5v16 M15 5v16',
  strategies: 'M12 3l9 5-9 5-9-5z M3 13l9 5 9-5',
  recent: 'M9 6h12 M9 12h12 M9 18h12 M4 6h.01 M4 12h.01 M4 18h.01',
  score: 'M12 2l9.5 7-3.6 11H6.1L2.5 9z M12 7l4.8 3.5-1.8 5.5H9l-1.8-5.5z',
  risk: 'M12 3v18 M7 21h10 M4 7h16 M4 7l-3 7h6z M20 7l-3 7h6z',
  consistency: 'M3 6h4v4H3z M8.7 6h4v4h-4z M14.3 6h4v4h-4z M20 6h1v4h-1z M3 14h4v4H3z M8.7 14h4v4h-4z M14.3 14h4v4h-4z M20 14h1v4h-1z',
  drawdown: 'M3 4h18 M3 4l5 6 4-3 5 9 4 3',
  insight: 'M9 18h6 M10 21h4 M12 3a6 6 0 0 0-4 10.5c.7.7 1 1.5 1 2.5h6c0-1 .3-1.8 1-2.5A6 6 0 0 0 12 3z',
  accountRules: 'M6 3h12v18H6z M9 8h6 M9 12h6 M9 16l2 2 4-4',
  tradeWinRate: 'M4 16a8 8 0 0 1 16 0 M12 16l4-5',
  avgRR: 'M4 12h4 M10 12h10 M4 8v8 M20 8v8',
  dayWinRate: 'M4 5h16v15H4z M4 9h16 M8 13h3 M13 13h3 M8 16h3',
  avgWinLoss: 'M4 10h10 M4 14h6 M17 8v8',
  profitFactor: 'M12 4a8 8 0 1 0 .01 0z M12 8v8 M9 11h6',
  scoresOverview: 'M4 18a5 5 0 1 1 .01 0z M12 10a5 5 0 1 1 .01 0z M20 18a5 5 0 1 1 .01 0z',
  timeSession: 'M12 3a9 9 0 1 0 .01 0z M12 7v5l3 2',
  symbols: 'M4 20V10 M9 20V4 M14 20v-7 M19 20v-11',
  streaks: 'M4 17l4-4 3 3 5-6 4 4 M4 21h16',
  direction: 'M7 4v16 M3 8l4-4 4 4 M17 20V4 M13 16l4 4 4-4',
});

/** @param {string} kind */
function drawingOf(kind) {
  if (kind === 'totalMini') return WIDGET_ICONS.total;
  return Object.hasOwn(WIDGET_ICONS, kind) ? WIDGET_ICONS[kind] : WIDGET_ICONS.cumulative;
}

/** A widget kind's icon: an inline drawing in the current colour, hidden from assistive technology. @param {string} kind */
export function widgetIcon(kind) {
  const paths = drawingOf(kind).split(' M').map((part, i) => html`<path d="${i ? 'M' + part : part}"/>`);
  return html`<svg class="widget-icon" viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${paths}</svg>`;
}
