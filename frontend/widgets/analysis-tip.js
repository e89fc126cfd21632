// The one hover card of the analysis charts: an element with `data-tip` inside a Time & session,
// Symbols, Streaks or cost-of-mistakes chart shows its text ("title|line|line") in the card `ts-tip`,
// built as text. One listener for the whole document; the card goes when the pointer leaves or the
// page scrolls.

const TIP_SCOPE = '.ts, .sym, .st, .mc';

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
window.addEventListener('scroll', hideTip, { passive: true, capture: true });
