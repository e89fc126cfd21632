// A widget body that fits its content to its own size (rows left out from the bottom while they run past
// it, with a line counting them) fits it again whenever the body, or a part inside it, changes size,
// whatever changed it. The watch lets go once the body has left the page.

/** The observer of each watched body. @type {WeakMap<Element, ResizeObserver>} */
const observers = new WeakMap();

/**
 * Runs `fit` now and whenever `body` or one of `parts` changes size, in place of the body's earlier watch.
 * With no `fit` the body's earlier watch only ends.
 * @param {HTMLElement} body @param {(() => void) | null} fit @param {Element[]} [parts]
 */
export function fitOnResize(body, fit, parts = []) {
  observers.get(body)?.disconnect();
  if (!fit) return;
  if (typeof ResizeObserver !== 'function') {
    fit();
    return;
  }
  const observer = new ResizeObserver(() => {
    if (!body.isConnected) {
      observer.disconnect();
      return;
    }
    fit();
  });
  for (const box of [body, ...parts]) observer.observe(box);
  observers.set(body, observer);
  fit();
}
