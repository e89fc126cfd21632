// A box whose content can outgrow it (a widget taller than the tallest row) scrolls, and shows that more
// lies past its edge: the edge the content runs past fades out (`has-more-below`, `has-more-above`), so
// a last line half in view reads as "scroll for more", never as cut off. The cue follows the box's
// scrolling, its size and its content, whatever changes them.

/**
 * Which edges of a scrolling box have content past them.
 * @param {{ scrollTop: number, scrollHeight: number, clientHeight: number }} box
 */
export function scrollCue({ scrollTop, scrollHeight, clientHeight }) {
  const over = scrollHeight - clientHeight;
  return { above: over > 1 && scrollTop > 1, below: over > 1 && scrollTop < over - 1 };
}

/** @param {Element | null} box */
function showCue(box) {
  if (!(box instanceof HTMLElement) || !box.isConnected) return;
  const { above, below } = scrollCue(box);
  if (box.classList.contains('has-more-above') !== above) box.classList.toggle('has-more-above', above);
  if (box.classList.contains('has-more-below') !== below) box.classList.toggle('has-more-below', below);
}

/** The boxes watched, each with what watches its content. @type {WeakMap<Element, MutationObserver>} */
const watched = new WeakMap();
/** @type {ResizeObserver | null} */
let sizes = null;

/** Watches the size of a box and of what it holds (the content's height is what scrolls). @param {HTMLElement} box */
function observeSizes(box) {
  if (!sizes) {
    sizes = new ResizeObserver((entries) => {
      const boxes = new Set(entries.map((e) => (e.target.classList.contains('scroll-cue') ? e.target : e.target.parentElement)));
      boxes.forEach(showCue);
    });
  }
  sizes.observe(box);
  for (const child of box.children) sizes.observe(child);
}

/**
 * Lets a box scroll when its content outgrows it, with the cue at the edges its content runs past.
 * Calling it again for the same box only brings its cue up to date.
 * @param {HTMLElement} box
 */
export function watchScrollCue(box) {
  box.classList.add('scroll-cue');
  showCue(box);
  if (watched.has(box) || typeof ResizeObserver !== 'function' || typeof MutationObserver !== 'function') return;
  box.addEventListener('scroll', () => showCue(box), { passive: true });
  observeSizes(box);
  // Content drawn anew in place (a goal ticked, a status read) brings new children to watch.
  const content = new MutationObserver(() => {
    observeSizes(box);
    showCue(box);
  });
  content.observe(box, { childList: true, subtree: true });
  watched.set(box, content);
}
