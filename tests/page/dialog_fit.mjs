// Where a dialog's parts are in the window, and whether each can be seen (nothing drawn over its middle).
export function dialogParts(page, selector, parts) {
  return page.evaluate(({ selector: sel, parts: names }) => {
    const dialog = document.querySelector(sel);
    const box = dialog.getBoundingClientRect();
    const seen = (el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + Math.min(r.height / 2, 8));
      return Boolean(hit && (el === hit || el.contains(hit)));
    };
    const out = { inWindow: box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth };
    for (const [name, part] of Object.entries(names)) {
      const el = dialog.querySelector(part);
      out[name] = Boolean(el) && seen(el);
    }
    return out;
  }, { selector, parts });
}
