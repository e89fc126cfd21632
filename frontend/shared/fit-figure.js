// One way to fit a figure into the box it stands in, for every widget: the full form where it fits,
// else the shorter forms an amount may take ("+$12.6K", then "+$13K"), never an ellipsis inside a
// figure, a count, a date or a time. The whole value stays in the figure's title, and a figure is never
// drawn below the smallest readable size: where even its shortest form does not fit at that size, it is
// left out when its widget allows (a count beside an amount), else drawn at that size.
//
// The choice among forms is pure (`pickForm`, `cellFit`); the page part reads every figure's room and
// font in one pass with the drawing's other reads and writes the chosen forms after them, so fitting
// never forces a layout per figure.

import { keepsCents, roundHalfAway } from '../core/format.js';
import { attrs, html } from '../core/html.js';
import { addHook } from '../core/registry.js';

/** The smallest size, in CSS pixels, a figure is drawn at. */
export const MIN_FIGURE_PX = 10;

/** Widths within this much of the room still fit: the text's own box is measured unrounded. */
const FIT_SLACK = 0.01;

/**
 * The short form of an amount without its sign or prefix, and the amount it stands for: whole units
 * below 1,000 ("987"), else thousands, millions or billions with at most `decimals` decimals ("12.6K",
 * "2M"). `fixed` keeps the decimal where it is 0 ("28.0K").
 * @param {number} abs  the amount's size @param {number} decimals @param {boolean} fixed
 */
function shortForm(abs, decimals, fixed) {
  const units = [[1e9, 'B'], [1e6, 'M'], [1e3, 'K']];
  const tenths = (/** @type {number} */ x) => Math.round(x * 10) / 10;
  const step = 10 ** decimals;
  // Below 1,000 once rounded to whole units the amount stays whole: "+$987", never "+$1K".
  if (Math.round(abs) >= 1000) {
    for (const [size, mark] of /** @type {Array<[number, string]>} */ (units)) {
      // The unit is the one the amount reaches at one decimal: 999,950 rounds to 1,000.0K, so it is
      // written in the next unit up.
      if (tenths(abs / size) >= 1 && (size === 1e9 || tenths(abs / (size * 1000)) < 1)) {
        const count = Math.round((abs / size) * step) / step;
        return { text: count.toLocaleString('en-US', { minimumFractionDigits: fixed ? decimals : 0, maximumFractionDigits: decimals }) + mark, value: count * size };
      }
    }
  }
  return { text: String(Math.round(abs)), value: Math.round(abs) };
}

/**
 * The short form of an amount: whole units below 1,000 ("-$987"), else thousands, millions or billions
 * with at most one decimal ("+$12.6K", "+$2M"); with `decimals` 0 the shortest form, whole thousands,
 * millions or billions ("+$13K"). "+" or "-" before it unless it rounds to 0 cents. `fixed` keeps the
 * decimal where it is 0 ("+$28.0K"), for figures read beside others that have one.
 * @param {number} value @param {string} prefix @param {number} [decimals] @param {boolean} [fixed]
 */
export function shortMoney(value, prefix, decimals = 1, fixed = false) {
  const n = Number.isFinite(value) ? value : 0;
  const abs = Math.abs(n);
  const sign = roundHalfAway(abs) === 0 ? '' : n > 0 ? '+' : '-';
  return sign + prefix + shortForm(abs, decimals, fixed).text;
}

/**
 * The forms an amount may take, longest first: its full text as the widget writes it, then the short
 * ones while they differ. `signed` false drops the "+" of the short forms (a figure written unsigned);
 * `fixed` keeps the one-decimal form's decimal where it is 0 (figures compared side by side). A short
 * form drops digits, never what the amount says: one that would read otherwise is left out (see
 * keepsCents), so an amount under 10 units ("-$0.55", "+$1.08") keeps its full form only, which is short
 * already, and 1,450 reads "+$1.5K" at the shortest, never "+$1K".
 * @param {string} full @param {number} value @param {string} prefix @param {{ signed?: boolean, fixed?: boolean }} [options]
 */
export function amountForms(full, value, prefix, { signed = true, fixed = false } = {}) {
  const n = Number.isFinite(value) ? value : 0;
  const short = (/** @type {number} */ decimals) => {
    if (keepsCents(n, shortForm(Math.abs(n), decimals, fixed).value)) return full;
    const text = shortMoney(n, prefix, decimals, fixed);
    return signed ? text : text.replace(/^\+/, '');
  };
  return [...new Set([full, short(1), short(0)])];
}

/**
 * The forms of a money text as a widget wrote it ("+$12,630.50", "-CHF 842.10", "$987.00"): the text
 * itself, then its short forms in the same currency prefix, signed only when the text is. `fixed` as
 * for `amountForms`.
 * @param {string} full @param {number} value @param {{ fixed?: boolean }} [options]
 */
export function moneyForms(full, value, { fixed = false } = {}) {
  const bare = full.replace(/^[+\-−]/, '');
  const prefix = (/^[^\d]*/.exec(bare) || [''])[0];
  // A text with its currency after the amount has no short form in this style: it stays whole.
  if (!/\d$/.test(bare)) return [full];
  return amountForms(full, value, prefix, { signed: full.startsWith('+'), fixed });
}

/**
 * Which form of a figure shows in the room it has: the first (longest) that fits whole; where none
 * does, the last drawn smaller, but never below `minPx` (`scale` is the size to draw at, 1 for its
 * own). `fits` tells whether the chosen form fits at the scale given. The first `shrink` forms are drawn
 * smaller, down to `minPx`, before a shorter form is taken (an amount keeps its cents while the least
 * size can hold them).
 * @param {number[]} widths  each form's width at the figure's own size, longest form first
 * @param {number} room @param {number} [fontPx] @param {number} [minPx] @param {{ shrink?: number }} [options]
 */
export function pickForm(widths, room, fontPx = MIN_FIGURE_PX, minPx = MIN_FIGURE_PX, { shrink = 0 } = {}) {
  const floor = fontPx > 0 ? Math.min(1, minPx / fontPx) : 1;
  for (let form = 0; form < widths.length; form++) {
    if (widths[form] <= room + FIT_SLACK) return { form, scale: 1, fits: true };
    if (form < shrink && widths[form] * floor <= room + FIT_SLACK) return { form, scale: Math.max(floor, room / widths[form]), fits: true };
  }
  const last = Math.max(0, widths.length - 1);
  const wanted = room / Math.max(1, widths[last] || 0);
  const scale = Math.max(floor, Math.min(1, wanted));
  return { form: last, scale, fits: (widths[last] || 0) * scale <= room + FIT_SLACK };
}

/**
 * The forms of figures set side by side for comparison (the two sides of a streak, the rows of a
 * column): every one takes the same form, the longest all of them fit whole (a figure with fewer forms
 * takes its last); where even the shortest does not fit one of them, all are drawn at the one smaller
 * size the tightest needs, each never below its least size.
 * @param {Array<{ widths: number[], room: number, fontPx?: number, minPx?: number }>} members  widths longest form first
 */
export function pickGroupForm(members) {
  const own = members.map((m) => pickForm(m.widths, m.room, m.fontPx, m.minPx));
  const kind = Math.max(0, ...own.map((fit) => fit.form));
  const formOf = (/** @type {{ widths: number[] }} */ m) => Math.min(kind, Math.max(0, m.widths.length - 1));
  const fitsWhole = (/** @type {{ widths: number[], room: number }} */ m) => (m.widths[formOf(m)] || 0) <= m.room + FIT_SLACK;
  const wanted = Math.min(1, ...members.map((m) => (fitsWhole(m) ? 1 : m.room / Math.max(1, m.widths[formOf(m)] || 0))));
  return members.map((m) => {
    const form = formOf(m);
    if (wanted >= 1) return { form, scale: 1, fits: true };
    const fontPx = m.fontPx ?? MIN_FIGURE_PX;
    const floor = fontPx > 0 ? Math.min(1, (m.minPx ?? MIN_FIGURE_PX) / fontPx) : 1;
    const scale = Math.max(floor, wanted);
    return { form, scale, fits: (m.widths[form] || 0) * scale <= m.room + FIT_SLACK };
  });
}

/**
 * A cell with an amount over a count (the trading calendar's day and week cells): the count shows only
 * whole, in the longest of its forms that fits ("100% win rate", then "100%"), and only where the cell has
 * the height for it; the amount takes the longest form that fits, never drawn below `minPx` (its first
 * `shrink` forms drawn smaller before a shorter one is taken).
 * @param {{ widths: number[], figureWidths: number[] | null, room: number, figureRoom?: number, fontPx?: number, minPx?: number, tall?: boolean, shrink?: number }} cell
 *   `figureWidths` the count's forms, longest first; `figureRoom` the wider room (the cell's padding) a
 *   count may reach into where none of its forms fits inside; `tall` false when the cell has no height
 *   for the count under its amount
 * @returns {{ form: number, scale: number, fits: boolean, figure: number, figureRoom: number }}
 *   `figure` the count's form, -1 when left out; `figureRoom` the room it stands in
 */
export function cellFit({ widths, figureWidths, room, figureRoom = room, fontPx = MIN_FIGURE_PX, minPx = MIN_FIGURE_PX, tall = true, shrink = 0 }) {
  const amount = pickForm(widths.length ? widths : [0], room, fontPx, minPx, { shrink });
  const inside = tall && figureWidths ? figureWidths.findIndex((w) => w <= room + FIT_SLACK) : -1;
  const wide = inside < 0 && tall && figureWidths ? figureWidths.findIndex((w) => w <= figureRoom + FIT_SLACK) : -1;
  return { ...amount, figure: inside >= 0 ? inside : wide, figureRoom: inside >= 0 ? room : figureRoom };
}

/**
 * One form for like figures set side by side (the counts of a calendar's days): the shortest form any of
 * them needs, so "100%" never stands beside "0% win rate". Each figure takes that form where it has it and
 * it fits; else keeps its own choice (-1 for one left out).
 * @param {Array<{ widths: number[], room: number, form: number }>} figures  each its forms' widths and its own choice
 * @returns {number[]} the form each figure shows
 */
export function commonForm(figures) {
  const level = Math.max(-1, ...figures.map((f) => f.form));
  return figures.map((f) => {
    if (f.form < 0 || !f.widths.length) return f.form;
    const form = Math.min(level, f.widths.length - 1);
    return f.widths[form] <= f.room + FIT_SLACK ? form : f.form;
  });
}

/**
 * A figure that fits its box: drawn in its full form, which `fitFigures` swaps for the longest form the
 * box has room for. The full form stays its title. With `drop`, a figure that fits in none is left out.
 * Figures of one `group` in the same widget are compared side by side and take one form together (see
 * `pickGroupForm`). `attributes` are further attributes of the figure's element (placing data, say).
 * @param {string} className @param {string[]} forms  longest first
 * @param {{ drop?: boolean, title?: string, group?: string, attributes?: Record<string, any> }} [options]
 */
export function figureHtml(className, forms, { drop = false, title, group, attributes } = {}) {
  return html`<span class="${className + ' fit-figure'}" title="${title ?? forms[0]}" data-forms="${JSON.stringify(forms)}"${drop ? html` data-fit-drop=""` : ''}${group ? html` data-fit-group="${group}"` : ''}${attributes ? attrs(attributes) : ''}>${forms[0]}</span>`;
}

/** The box whose figures are fitted together: a widget's body, the sidebar's list, a fitted box. @param {Element} figure */
function fitBoxOf(figure) {
  return figure.closest('.widget-body, .rail-list, .fit-box') || figure.parentElement;
}

/** The box whose figures of one group compare: the box they are fitted in, or a widget's enlarged view. @param {Element} figure */
function groupBoxOf(figure) {
  return figure.closest('.widget-body, .rail-list, .fit-box, .expanded-widget-content') || figure.parentElement;
}

/** A drawing context that measures texts in a given font, made once. @type {CanvasRenderingContext2D | null} */
let measurer = null;

/**
 * The width of a text in an element's font, unrounded. Figures set in tabular digits take the width of
 * a "0" for each digit; the drawing context knows only proportional ones, so digits are measured as "0".
 * @param {string} text @param {CSSStyleDeclaration} style
 */
export function textWidth(text, style) {
  if (!measurer) measurer = document.createElement('canvas').getContext('2d');
  if (!measurer) return 0;
  const font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  if (measurer.font !== font) measurer.font = font;
  const spacing = parseFloat(style.letterSpacing) || 0;
  const digits = style.fontVariantNumeric.includes('tabular-nums') ? text.replace(/\d/g, '0') : text;
  return measurer.measureText(digits).width + spacing * Array.from(text).length;
}

/** The inner width of an element, unrounded: its box less its padding and borders. @param {Element} el @param {CSSStyleDeclaration} style */
export function innerWidth(el, style) {
  const px = (/** @type {string} */ v) => parseFloat(v) || 0;
  return el.getBoundingClientRect().width - px(style.paddingLeft) - px(style.paddingRight) - px(style.borderLeftWidth) - px(style.borderRightWidth);
}

/** The forms an element carries in `data-forms`, longest first (none for no element). @param {HTMLElement | null} el @returns {string[]} */
export function formsOf(el) {
  try {
    const forms = el ? JSON.parse(el.dataset.forms || '[]') : [];
    return Array.isArray(forms) ? forms.map(String) : [];
  } catch (_) {
    return [];
  }
}

/**
 * The boxes set in equal columns in `root` (`root` too). A box marked `data-fit-cols` (its number of
 * columns) and `data-fit-col-px` (the width each column's text needs) is marked `data-narrow` while it is
 * a pixel or more narrower than its columns need, so its style sheet sets them otherwise (a chart's step
 * names on two staggered rows). Its width is watched with its figures'.
 * @param {ParentNode} root @returns {HTMLElement[]}
 */
function narrowBoxesIn(root) {
  const inside = /** @type {HTMLElement[]} */ ([...root.querySelectorAll('.fit-box[data-fit-cols]')]);
  return root instanceof HTMLElement && root.matches('.fit-box[data-fit-cols]') ? [root, ...inside] : inside;
}

/**
 * Reads the room of every fitted figure in `root` and answers the writes that show each in the longest
 * form that fits (drawn smaller, down to the least size, where none does; left out where the figure
 * allows it), and marks the boxes whose columns are too narrow. Every read runs before any write.
 * @param {ParentNode} [root]
 */
export function readFigureFit(root = document) {
  /** @type {Array<() => void>} */
  const writes = [];
  /** @typedef {{ el: HTMLElement, forms: string[], widths: number[], room: number, fontPx: number, minPx: number, drop: boolean, fit: { form: number, scale: number, fits: boolean } }} Fitted */
  /** @type {Fitted[]} */
  const figures = [];
  /** Figures of one comparison, by their box and group name. @type {Map<Element | null, Map<string, Fitted[]>>} */
  const groups = new Map();
  for (const el of /** @type {NodeListOf<HTMLElement>} */ (root.querySelectorAll('.fit-figure[data-forms]'))) {
    const forms = formsOf(el);
    // A figure counting up (marked `data-counting`) is fitted once its count ends.
    if (!forms.length || !el.isConnected || el.hasAttribute('data-counting')) continue;
    const style = getComputedStyle(el);
    if (style.display === 'none') continue;
    const room = innerWidth(el, style);
    if (room <= 0) continue;
    // Widths at the figure's own size: a figure drawn smaller keeps its own size in `data-fit-px`.
    const drawnPx = parseFloat(style.fontSize) || MIN_FIGURE_PX;
    const fontPx = parseFloat(el.dataset.fitPx || '') || drawnPx;
    const widths = forms.map((text) => (textWidth(text, style) * fontPx) / drawnPx);
    const drop = el.hasAttribute('data-fit-drop');
    const minPx = drop ? fontPx : MIN_FIGURE_PX;
    /** @type {Fitted} */
    const figure = { el, forms, widths, room, fontPx, minPx, drop, fit: pickForm(widths, room, fontPx, minPx) };
    figures.push(figure);
    const group = el.dataset.fitGroup;
    if (group) {
      const box = groupBoxOf(el);
      const named = groups.get(box) || new Map();
      groups.set(box, named);
      named.set(group, [...(named.get(group) || []), figure]);
    }
  }
  for (const named of groups.values()) {
    for (const members of named.values()) {
      pickGroupForm(members).forEach((fit, i) => { members[i].fit = fit; });
    }
  }
  for (const box of narrowBoxesIn(root)) {
    const cols = Number(box.dataset.fitCols) || 1;
    const narrow = parseFloat(getComputedStyle(box).width) <= cols * (Number(box.dataset.fitColPx) || 0) - 1;
    if (box.hasAttribute('data-narrow') !== narrow) writes.push(() => box.toggleAttribute('data-narrow', narrow));
  }
  for (const { el, forms, fontPx, drop, fit } of figures) {
    const text = drop && !fit.fits ? '' : forms[fit.form];
    const size = fit.scale < 1 ? `${(Math.ceil(fontPx * fit.scale * 100) / 100).toFixed(2)}px` : '';
    if (el.textContent === text && el.style.fontSize === size) continue;
    writes.push(() => {
      if (el.textContent !== text) el.textContent = text;
      if (size) {
        el.dataset.fitPx = String(fontPx);
        el.style.fontSize = size;
      } else if (el.style.fontSize) {
        delete el.dataset.fitPx;
        el.style.removeProperty('font-size');
      }
    });
  }
  return writes.length ? () => writes.forEach((write) => write()) : undefined;
}

/** The boxes watched for a change of width, with the width each was fitted at. @type {WeakMap<Element, number>} */
const fittedWidths = new WeakMap();
/** @type {ResizeObserver | null} */
let watcher = null;

/**
 * Fits the figures of a box again whenever its width changes, whatever changed it (the window, the
 * widget library, the sidebar, a row's widths). The widget bodies that hold figures are watched.
 * @param {ParentNode} root
 */
export function watchFigures(root) {
  if (typeof ResizeObserver !== 'function') return;
  if (!watcher) {
    watcher = new ResizeObserver((entries) => {
      /** @type {Array<() => void>} */
      const writes = [];
      /** @type {Set<Element>} */
      const roots = new Set();
      for (const entry of entries) {
        const width = entry.contentRect.width;
        if (fittedWidths.get(entry.target) === width) continue;
        fittedWidths.set(entry.target, width);
        // A box holding part of a group is fitted with the rest of its group.
        const grouped = entry.target.querySelector('[data-fit-group]');
        roots.add(grouped ? groupBoxOf(grouped) : entry.target);
      }
      for (const root of roots) {
        const write = readFigureFit(root);
        if (write) writes.push(write);
      }
      writes.forEach((write) => write());
    });
  }
  for (const figure of root.querySelectorAll('.fit-figure[data-forms]')) {
    const box = fitBoxOf(figure);
    if (box && !fittedWidths.has(box)) {
      fittedWidths.set(box, -1);
      watcher.observe(box);
    }
  }
}

/**
 * Fits the figures of a part drawn on its own (a widget redrawn after its settings changed, a widget's
 * enlarged view) at once, and keeps them fitted as it changes size.
 * @param {ParentNode} root
 */
export function fitFiguresIn(root) {
  watchFigures(root);
  readFigureFit(root)?.();
}

addHook('afterRenderRead', 'figure-fit', () => {
  watchFigures(document);
  return readFigureFit();
});
