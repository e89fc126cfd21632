// The share cards' shared drawing kit: the card colours, text that fits a width, rounded boxes, colours
// with an opacity, lines of runs in their own weights, spaced capitals, images, and copying or saving a
// drawn card. Every card the page draws (trades, days, weeks, months) uses these, so they look alike.

import { invoke } from './core/transport.js';

export const CARD_COLORS = Object.freeze({
  bg: '#0a1018', bgEnd: '#06090e', tile: 'rgba(255,255,255,0.045)', line: 'rgba(255,255,255,0.08)', text: '#eef4fb',
  sub: '#94a4b8', faint: '#5f6f82', green: '#76dab3', red: '#ef8993', accent: '#9bc9ee', gold: '#f2c46d',
});

/** @typedef {typeof CARD_COLORS} CardColors */

/**
 * The minimal drawing surface the card code uses (a 2D canvas context, or a stand-in that measures).
 * @typedef {CanvasRenderingContext2D} CardContext
 */

const FALLBACK_FONT = 'system-ui, sans-serif';

/** The page's body font, read when a card is drawn. */
export function cardFontFamily() {
  try {
    const family = typeof document !== 'undefined' && document.body ? getComputedStyle(document.body).fontFamily : '';
    return family || FALLBACK_FONT;
  } catch (_) {
    return FALLBACK_FONT;
  }
}

/** @param {number | string} weight @param {number} size */
export function cardFont(weight, size) {
  return `${weight} ${size}px ${cardFontFamily()}`;
}

/**
 * A colour "#rrggbb" with an opacity as rgba(); any other colour text is answered as it is.
 * @param {string} hex @param {number} alpha
 */
export function cardAlpha(hex, alpha) {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(hex));
  if (!m) return String(hex);
  return `rgba(${parseInt(m[1], 16)},${parseInt(m[2], 16)},${parseInt(m[3], 16)},${alpha})`;
}

/**
 * A rounded-rectangle path (not filled or stroked).
 * @param {CardContext} ctx @param {number} x @param {number} y @param {number} w @param {number} h @param {number} r
 */
export function cardRound(ctx, x, y, w, h, r) {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}

/**
 * Sets the font for a text that must fit a width: the size shrinks 2 pixels at a time down to 60 % of
 * itself, then the text is cut and ends in "…". Answers the text to draw and its size.
 * @param {CardContext} ctx @param {string} text @param {number} maxWidth @param {number} size @param {number | string} [weight]
 */
export function cardFit(ctx, text, maxWidth, size, weight = 400) {
  const fit = cardRuns(ctx, [{ text: String(text ?? ''), weight, color: '' }], size, maxWidth);
  ctx.font = cardFont(weight, fit.size);
  return { text: fit.runs[0].text, size: fit.size };
}

/**
 * The width of text drawn with letter spacing in the current font.
 * @param {CardContext} ctx @param {string} text @param {number} spacing
 */
export function cardSpacedWidth(ctx, text, spacing) {
  const chars = [...String(text)];
  if (!chars.length) return 0;
  let width = 0;
  for (const c of chars) width += ctx.measureText(c).width;
  return width + spacing * (chars.length - 1);
}

/**
 * Draws text with letter spacing, left-aligned at x.
 * @param {CardContext} ctx @param {string} text @param {number} x @param {number} y @param {number} spacing
 */
export function cardSpaced(ctx, text, x, y, spacing) {
  // Glyph by glyph: the same in every web view (WebKitGTK may lack ctx.letterSpacing), and nothing of
  // the spacing stays on the context for the text drawn after.
  const align = ctx.textAlign;
  ctx.textAlign = 'left';
  let at = x;
  for (const c of String(text)) {
    ctx.fillText(c, at, y);
    at += ctx.measureText(c).width + spacing;
  }
  ctx.textAlign = align;
}

/**
 * @typedef {object} CardRun
 * @property {string} text
 * @property {number | string} weight
 * @property {string} color
 * @property {string[]} [shorter]  shorter forms of the text, longest first (an amount's short forms)
 */

/**
 * Fits a line of runs to a width: the runs shrink together 2 pixels at a time down to 60 % of the size;
 * where they still do not fit, their shorter forms are tried the same way, one step shorter at a time
 * (a cut amount is no amount); where even the shortest do not fit at 60 %, the line is cut at its end
 * and ends in "…". Answers the size, the width and the runs as they are drawn.
 * @param {CardContext} ctx @param {CardRun[]} runs @param {number} size @param {number} maxWidth
 */
export function cardRuns(ctx, runs, size, maxWidth) {
  const least = Math.ceil(size * 0.6);
  const widthAt = (/** @type {CardRun[]} */ line, /** @type {number} */ s) => line.reduce((sum, run) => {
    ctx.font = cardFont(run.weight, s);
    return sum + ctx.measureText(run.text).width;
  }, 0);
  const steps = 1 + Math.max(0, ...runs.map((run) => (run.shorter ? run.shorter.length : 0)));
  let shown = runs;
  let current = size;
  let width = 0;
  for (let step = 0; step < steps; step += 1) {
    shown = runs.map((run) => (step > 0 && run.shorter && run.shorter.length ? { ...run, text: run.shorter[Math.min(step, run.shorter.length) - 1] } : run));
    current = size;
    width = widthAt(shown, current);
    while (width > maxWidth && current - 2 >= least) {
      current -= 2;
      width = widthAt(shown, current);
    }
    if (width <= maxWidth) return { size: current, width, runs: shown };
  }
  const chars = shown.map((run) => [...run.text]);
  const lastFilled = () => {
    let i = chars.length - 1;
    while (i >= 0 && !chars[i].length) i -= 1;
    return i;
  };
  for (let last = lastFilled(); last >= 0; last = lastFilled()) {
    chars[last].pop();
    const end = lastFilled();
    const cut = shown.map((run, i) => ({ ...run, text: i === end ? chars[i].join('').trimEnd() + '…' : chars[i].join('') }));
    if (end < 0) cut[0].text = '…';
    width = widthAt(cut, current);
    if (width <= maxWidth || end < 0) return { size: current, width, runs: cut };
  }
  return { size: current, width, runs: shown };
}

/**
 * Draws a line of runs centred on x.
 * @param {CardContext} ctx @param {CardRun[]} runs @param {number} cx @param {number} y @param {number} size @param {number} maxWidth
 */
export function cardDrawRuns(ctx, runs, cx, y, size, maxWidth) {
  const fit = cardRuns(ctx, runs, size, maxWidth);
  let x = cx - fit.width / 2;
  const align = ctx.textAlign;
  ctx.textAlign = 'left';
  for (const run of fit.runs) {
    ctx.font = cardFont(run.weight, fit.size);
    ctx.fillStyle = run.color;
    ctx.fillText(run.text, x, y);
    x += ctx.measureText(run.text).width;
  }
  ctx.textAlign = align;
  return fit;
}

/**
 * An image loaded and decoded, or null when it cannot be.
 * @param {string | null | undefined} src
 * @returns {Promise<HTMLImageElement | null>}
 */
export function cardImage(src) {
  if (!src) return Promise.resolve(null);
  return new Promise((resolve) => {
    const img = new Image();
    img.addEventListener('load', () => {
      if (!img.naturalWidth || !img.naturalHeight) resolve(null);
      else if (typeof img.decode === 'function') img.decode().then(() => resolve(img), () => resolve(img));
      else resolve(img);
    });
    img.addEventListener('error', () => resolve(null));
    img.src = src;
  });
}

/**
 * Whether a canvas can draw text in this window (a web view without 2D text leaves cards undrawn).
 * @param {HTMLCanvasElement} canvas
 */
export function canvasDrawsText(canvas) {
  try {
    const ctx = canvas.getContext('2d');
    return Boolean(ctx && typeof ctx.fillText === 'function' && typeof ctx.measureText === 'function'
      && typeof ctx.createLinearGradient === 'function' && typeof ctx.createRadialGradient === 'function');
  } catch (_) {
    return false;
  }
}

export const COPY_TEXTS = Object.freeze({
  none: 'There is no card to copy.',
  unavailable: 'Copying images isn’t available here. Use Save PNG instead.',
  noImage: 'The image could not be created.',
  refused: 'The clipboard was not available. Use Save PNG instead, or try Copy again.',
  done: 'Copied. Paste it into a post or chat.',
});

/**
 * Copies a drawn card to the clipboard as a PNG. The clipboard is handed the pending image first (so
 * the copy stays inside the click that asked for it) and the finished image when it refuses a pending one.
 * @param {HTMLCanvasElement | null | undefined} canvas
 */
export async function copyCardImage(canvas) {
  if (!canvas || !canvas.width || !canvas.height) throw new Error(COPY_TEXTS.none);
  const clip = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clip || typeof clip.write !== 'function' || typeof ClipboardItem !== 'function') throw new Error(COPY_TEXTS.unavailable);
  const png = new Promise((resolve, reject) => {
    try {
      canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(COPY_TEXTS.noImage))), 'image/png');
    } catch (_) {
      reject(new Error(COPY_TEXTS.noImage));
    }
  });
  png.catch(() => {});
  try {
    await clip.write([new ClipboardItem({ 'image/png': png })]);
    return;
  } catch (_) {
    // Some clipboards take only a finished image: try once more with it.
  }
  const blob = await png;
  try {
    await clip.write([new ClipboardItem({ 'image/png': /** @type {Blob} */ (blob) })]);
  } catch (_) {
    throw new Error(COPY_TEXTS.refused);
  }
}

/** The longest file name (before the extension) a card is saved under. */
export const CARD_NAME_LIMIT = 80;

/**
 * The name a card is saved under: only letters, digits, spaces, dots, dashes and underscores, cut to
 * 80 characters so a long symbol or label still saves.
 * @param {unknown} name
 */
export function cardFileName(name) {
  // A dash of a date range stays a dash, and a dot dropped between two words leaves one space, so a
  // period label still reads as a name ("Week 48 23-29 Nov 2026").
  const kept = String(name ?? '').replace(/\u2013/g, '-').replace(/[^A-Za-z0-9 ._-]/g, '').replace(/ {2,}/g, ' ')
    .slice(0, CARD_NAME_LIMIT).trim();
  return kept || 'Quillmark';
}

/**
 * Where a saved file went: its name, "Saved to {folder}" and the path.
 * @param {string} path
 */
export function savedPlace(path) {
  const parts = String(path || '').split(/[\\/]+/).filter(Boolean);
  const name = parts.length ? parts[parts.length - 1] : String(path || '');
  const folder = parts.length > 1 ? parts[parts.length - 2] : 'Downloads';
  return { name, where: `Saved to ${folder}`, path: String(path || '') };
}

/**
 * Saves a PNG data URL into the Downloads folder under a cleaned name.
 * @param {string} dataUrl @param {string} name
 */
export async function exportCardPng(dataUrl, name) {
  const reply = await invoke('export_image', { fileName: cardFileName(name), dataUrl });
  return savedPlace(reply && reply.path ? String(reply.path) : '');
}
