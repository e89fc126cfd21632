// Every text cut by an ellipsis carries its whole text as its title, wherever it is drawn. One watch over
// the document does it for every page, widget and dialog, so no drawing can forget it: the style sheets
// say which elements may cut their text ("text-overflow: ellipsis" or a line clamp), and once a drawing
// has been laid out, each of those whose text does not fit gets its whole text as title, and loses it
// again when the text fits. A title the drawing set itself is its own and is left as it is, and a cut
// text inside an element whose title already holds it needs none.

/** The title this watch gave each element: a title that differs from it was set by the drawing. */
const given = /** @type {WeakMap<Element, string>} */ (new WeakMap());

/** The selector of the elements the style sheets may cut, and how many sheets it was read from. */
let cutSelector = '';
let sheetsRead = -1;

/** @param {CSSStyleDeclaration} style */
function cutsText(style) {
  const clamp = style.getPropertyValue('-webkit-line-clamp') || style.getPropertyValue('line-clamp');
  return style.getPropertyValue('text-overflow').includes('ellipsis') || (clamp !== '' && clamp !== 'none');
}

/** The selector of every style rule that cuts its text (read again when a style sheet comes in). */
function cuttingSelector() {
  const sheets = document.styleSheets;
  if (sheets.length === sheetsRead) return cutSelector;
  /** @type {string[]} */
  const selectors = [];
  /** @param {CSSRuleList} rules */
  const walk = (rules) => {
    for (const rule of rules) {
      if (rule instanceof CSSStyleRule && cutsText(rule.style)) {
        for (const one of rule.selectorText.split(',')) {
          try {
            document.querySelector(one);
            selectors.push(one.trim());
          } catch (_) {
            // a selector the query cannot take (a pseudo-element) names no element that holds text
          }
        }
      }
      if ('cssRules' in rule && rule.cssRules) walk(/** @type {CSSGroupingRule} */ (rule).cssRules);
    }
  };
  for (const sheet of sheets) {
    try {
      walk(sheet.cssRules);
    } catch (_) {
      // a sheet from elsewhere cannot be read; the page's own sheets can
    }
  }
  sheetsRead = sheets.length;
  cutSelector = [...new Set(selectors)].join(', ');
  return cutSelector;
}

/** Whether an element's text is cut where it is drawn now (a field's value is not its text). @param {HTMLElement} el */
function isCut(el) {
  if ((!el.clientWidth && !el.clientHeight) || el instanceof HTMLInputElement || el instanceof HTMLSelectElement || el instanceof HTMLTextAreaElement) return false;
  const style = getComputedStyle(el);
  const clamp = style.getPropertyValue('-webkit-line-clamp');
  if (clamp && clamp !== 'none') return el.scrollHeight > el.clientHeight;
  if (!style.textOverflow.includes('ellipsis') || style.overflowX === 'visible') return false;
  return el.scrollWidth > el.clientWidth;
}

/** The text an element shows, blanks collapsed. @param {Element} el */
export function wholeText(el) {
  return (el.textContent || '').replace(/\s+/g, ' ').trim();
}

/**
 * Gives every cut text under the given roots its whole text as title, and takes the title this watch
 * gave away from a text that fits again. Reads every element first and writes after, so the titles cost
 * no layout.
 * @param {Iterable<Element>} roots
 */
export function titleCutTexts(roots) {
  const selector = cuttingSelector();
  if (!selector) return;
  /** @type {Set<HTMLElement>} */
  const seen = new Set();
  for (const root of roots) {
    if (!root.isConnected) continue;
    const above = root.closest(selector);
    if (above instanceof HTMLElement) seen.add(above);
    for (const el of root.querySelectorAll(selector)) if (el instanceof HTMLElement) seen.add(el);
  }
  /** @type {Array<[HTMLElement, string | null]>} */
  const writes = [];
  for (const el of seen) {
    const own = el.getAttribute('title');
    const ours = own !== null && given.get(el) === own;
    if (own !== null && !ours) continue;
    const text = isCut(el) ? wholeText(el) : '';
    const covered = text !== '' && (el.parentElement?.closest('[title]')?.getAttribute('title') || '').includes(text);
    if (text && !covered) {
      if (own !== text) writes.push([el, text]);
    } else if (ours) {
      writes.push([el, null]);
    }
  }
  for (const [el, text] of writes) {
    if (text === null) {
      el.removeAttribute('title');
      given.delete(el);
    } else {
      el.setAttribute('title', text);
      given.set(el, text);
    }
  }
}

/** Whether an element lies inside another element of a set. @param {Element} el @param {Set<Element>} set */
function insideAnother(el, set) {
  for (let up = el.parentElement; up; up = up.parentElement) if (set.has(up)) return true;
  return false;
}

let watching = false;

/** The boxes of the frame whose size sets the room of the texts inside them. */
const FRAME_BOXES = '#app > *, .qm-topbar, .qm-workspace, .activity-rail, .qm-sidebar';

/** The small bars of the frame whose texts share one row's room. */
const SHARED_ROWS = '.qm-topbar, .activity-rail, .qm-sidebar';

/** The properties whose easing moves or sizes a box, and with it the boxes around it. */
const LAYOUT_PROPERTIES = /^(width|height|min-|max-|left|right|top|bottom|inset|margin|padding|flex|grid)/;

/**
 * Starts the watch: after every change to the document (new markup, changed text, a class or style, a dialog
 * shown) the changed parts are looked at once they are laid out, and the whole document when the window
 * or a box of the frame changes size, the web fonts come in or a box has eased to a new size or place.
 */
export function watchCutTexts() {
  if (watching || typeof MutationObserver !== 'function') return;
  watching = true;
  const root = document.documentElement;
  /** @type {Set<Element>} */
  const changed = new Set();
  let whole = true;
  let frame = 0;
  // The changes of one frame are read together in the next animation frame: its reads lay the page out
  // once, and its writes are titles only, which change no layout. (A ResizeObserver would give the same
  // moment, but observing anew from inside another observer's round is reported by WebKit as an error.)
  const look = () => {
    frame = 0;
    watchFrameBoxes();
    const roots = whole ? [root] : [...changed].filter((el) => !insideAnother(el, changed));
    whole = false;
    changed.clear();
    titleCutTexts(roots);
  };
  const soon = () => {
    if (!frame) frame = requestAnimationFrame(look);
  };
  new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target.nodeType === Node.ELEMENT_NODE ? /** @type {Element} */ (record.target) : record.target.parentElement;
      // A table lays its columns out from every row: a change to one row can cut the cells of another; a
      // change in a bar of the frame can cut a text beside it in the same bar.
      if (target) changed.add(target.closest(`table, ${SHARED_ROWS}`) || target);
    }
    soon();
  }).observe(root, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['class', 'style', 'hidden', 'open'] });
  const all = () => {
    whole = true;
    soon();
  };
  // A frame box that changes size (the top bar beside a docked library, the workspace beside the activity
  // rail) lays the texts inside it out anew with no change to their markup. Boxes are observed from the
  // look, never from inside an observer's round.
  const frames = typeof ResizeObserver === 'function' ? new ResizeObserver(all) : null;
  /** @type {WeakSet<Element>} */
  const observed = new WeakSet();
  const watchFrameBoxes = () => {
    if (!frames) return;
    for (const box of document.querySelectorAll(FRAME_BOXES)) {
      if (observed.has(box)) continue;
      observed.add(box);
      frames.observe(box);
    }
  };
  window.addEventListener('resize', all);
  if (document.fonts) document.fonts.addEventListener('loadingdone', all);
  // A box whose size or place eases to its new value (the sidebar's width, the workspace's margin for the
  // activity rail) lays out other boxes anew when it ends, with no change to their markup.
  document.addEventListener('transitionend', (event) => {
    if (LAYOUT_PROPERTIES.test(event.propertyName)) all();
  }, true);
  soon();
}
