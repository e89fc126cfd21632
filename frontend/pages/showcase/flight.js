// The card's flight once a trade is kept in the Showcase: a picture of the card rises from where it sits
// and shrinks into the sidebar's Showcase tab, which then pulses. The picture is its own element in the
// top layer (a manual popover), so it shows above the modal dialog the card sits in and outlives that
// dialog's next drawing, which follows the add at once.

import { reducedMotion } from '../../core/motion.js';
import { bringToTop } from '../../core/toast.js';

const FLIGHT_MS = 900;
const PULSE_MS = 700;

/**
 * A picture of the card as it is shown: a canvas of the card's size on screen (at the window's pixel
 * ratio), or null when the card is not shown or cannot be copied.
 * @param {HTMLCanvasElement} from
 */
function pictureOf(from) {
  const width = from.offsetWidth;
  const height = from.offsetHeight;
  if (!width || !height || !from.width || !from.height) return null;
  const ratio = window.devicePixelRatio || 1;
  const picture = document.createElement('canvas');
  picture.width = Math.max(1, Math.round(width * ratio));
  picture.height = Math.max(1, Math.round(height * ratio));
  const context = picture.getContext('2d');
  if (!context) return null;
  try {
    context.drawImage(from, 0, 0, picture.width, picture.height);
  } catch (_) {
    return null;
  }
  picture.className = 'tsh-flight';
  picture.setAttribute('aria-hidden', 'true');
  Object.assign(picture.style, { width: `${width}px`, height: `${height}px` });
  return picture;
}

/**
 * Flies a copy of the card to the sidebar's Showcase tab (without a visible sidebar it only rises and
 * fades); nothing with reduced motion or where the card cannot be copied.
 * @param {HTMLCanvasElement | null} from  the card as the panel shows it
 */
export function flyToShowcase(from) {
  if (!from || from.hidden || reducedMotion()) return;
  const picture = pictureOf(from);
  if (!picture || typeof picture.animate !== 'function') return;
  const box = from.getBoundingClientRect();
  const width = from.offsetWidth;
  const height = from.offsetHeight;
  const left = box.left + box.width / 2 - width / 2;
  const top = box.top + box.height / 2 - height / 2;
  Object.assign(picture.style, { left: `${left}px`, top: `${top}px` });
  document.body.appendChild(picture);
  bringToTop(picture);
  const tab = /** @type {HTMLElement | null} */ (document.querySelector('.qm-sidebar [data-tab="showcase"]'));
  const target = tab && tab.offsetParent ? tab.getBoundingClientRect() : null;
  const frames = target
    ? [
      { transform: 'translate(0,0) scale(1) rotate(0)', opacity: 1 },
      { transform: 'translate(0,-14px) scale(1.04) rotate(-2deg)', opacity: 1, offset: 0.25 },
      { transform: `translate(${target.left + target.width / 2 - (left + width / 2)}px,${target.top + target.height / 2 - (top + height / 2)}px) scale(.06) rotate(-8deg)`, opacity: 0.6 },
    ]
    : [{ transform: 'translate(0,0) scale(1)', opacity: 1 }, { transform: 'translate(0,-40px) scale(.8)', opacity: 0 }];
  const flight = picture.animate(frames, { duration: FLIGHT_MS, easing: 'cubic-bezier(.5,0,.2,1)', fill: 'forwards' });
  flight.finished.then(() => {
    picture.remove();
    if (!target || !tab) return;
    tab.classList.remove('tsh-pulse');
    void tab.offsetWidth;
    tab.classList.add('tsh-pulse');
    setTimeout(() => tab.classList.remove('tsh-pulse'), PULSE_MS);
  }, () => picture.remove());
}
