// The one hover card of the analysis charts: an element with `data-tip` inside a Time & session,
// Symbols, Streaks or Cost of mistakes widget shows its text ("title|line|line") in the card `ts-tip`,
// built as text, when the pointer is over it or, for one that takes the focus, when it has the focus.
// One listener per event for the whole document; the card goes when the pointer leaves, the focus moves
// on or the page scrolls.

/** The roots of the widgets whose charts carry hover cards. */
const TIP_SCOPE = '.ts, .sym, .st, .mc-widget';

/** @param {Element | null} target */
function tipSource(target) {
  const element = target ? target.closest('[data-tip]') : null;
  return element && element.closest(TIP_SCOPE) ? /** @type {HTMLElement} */ (element) : null;
}

export function hideTip() {
  document.getElementById('ts-tip')?.remove();
}

/**
 * Shows the card for an element: above its bar (or itself), or at the pointer for an SVG shape.
 * @param {HTMLElement} source @param {MouseEvent} [event]
 */
export function showTip(source, event) {
  const [title, ...lines] = String(source.dataset.tip || '').split('|');
  let tip = document.getElementById('ts-tip');
  const home = source.closest('dialog[open]') || document.body;
  if (!tip || tip.parentElement !== home) {
    tip?.remove();
    tip = document.createElement('div');
    tip.id = 'ts-tip';
    tip.setAttribute('role', 'tooltip');
    home.append(tip);
  }
  tip.replaceChildren();
  const head = document.createElement('strong');
  head.textContent = title;
  tip.append(head);
  for (const text of lines) {
    const line = document.createElement('span');
    line.textContent = text;
    tip.append(line);
  }
  const anchor = source.querySelector('.ts-bar, .sym-bar') || source;
  const box = anchor.getBoundingClientRect();
  const svg = source instanceof SVGElement || source.closest('svg');
  const x = svg && event ? event.clientX : box.left + box.width / 2;
  const y = svg && event ? event.clientY : box.top;
  tip.style.left = `${x}px`;
  tip.style.top = `${y}px`;
}

document.addEventListener('mouseover', (event) => {
  const source = tipSource(/** @type {Element | null} */ (event.target instanceof Element ? event.target : null));
  if (source) showTip(source, event);
});
document.addEventListener('mousemove', (event) => {
  const target = event.target instanceof Element ? event.target : null;
  const source = tipSource(target);
  if (source && (source instanceof SVGElement || source.closest('svg'))) showTip(source, event);
});
document.addEventListener('mouseout', (event) => {
  const from = tipSource(event.target instanceof Element ? event.target : null);
  const to = tipSource(event.relatedTarget instanceof Element ? event.relatedTarget : null);
  if (from && from !== to) hideTip();
});
document.addEventListener('focusin', (event) => {
  const source = tipSource(event.target instanceof Element ? event.target : null);
  if (source && source === event.target) showTip(source);
});
document.addEventListener('focusout', (event) => {
  if (tipSource(event.target instanceof Element ? event.target : null)) hideTip();
});
// A scroll moves the card's source: a card shown for the focus follows it, one at the pointer goes.
window.addEventListener('scroll', () => {
  const focused = tipSource(document.activeElement);
  if (focused && focused === document.activeElement && document.getElementById('ts-tip')) showTip(focused);
  else hideTip();
}, { passive: true, capture: true });
