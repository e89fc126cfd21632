// A trade's screenshots, shared by every feature that shows or takes them (the trade detail, the journal
// card, the Showcase): the list of the selected account, the images read once and cached, the checks and
// previews of a new image, drop zones, pasted images and the full-size viewer.

import { errorText, openDialog } from '../core/dialogs.js';
import { html, setHtml } from '../core/html.js';
import { prefs } from '../core/prefs.js';
import { addHook } from '../core/registry.js';
import { invoke } from '../core/transport.js';
import { tradesPage } from '../pages/trades/model.js';

/** How many screenshots one trade can have. */
export const SHOT_LIMIT = 12;
const SHOT_MAX_BYTES = 15 * 1024 * 1024;
const SHOT_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
const SHOT_PREVIEW_WIDTH = 480;

export const tradeShotState = {
  /** @type {string | null} */ account: null,
  loaded: false,
  /** @type {Promise<void> | null} */ loading: null,
  /** @type {Map<number, any[]>} */ byRow: new Map(),
  /** @type {Map<string, Promise<string>>} */ images: new Map(),
};

/** @param {unknown} id @returns {any[]} */
export function tradeShots(id) {
  return tradeShotState.byRow.get(Number(id)) || [];
}

/** Whether the screenshot list of an account is loaded. @param {string} account */
export function screenshotsLoaded(account) {
  return tradeShotState.loaded && tradeShotState.account === account;
}

/**
 * Reads the screenshot list of the selected account (again with `force`).
 * @param {boolean} force
 * @returns {Promise<void>}
 */
export async function loadScreenshots(force) {
  const account = prefs.account || 'all';
  if (!force && screenshotsLoaded(account)) return;
  if (tradeShotState.loading && tradeShotState.account === account && !force) return tradeShotState.loading;
  tradeShotState.account = account;
  tradeShotState.loading = (async () => {
    try {
      const reply = await invoke('list_trade_screenshots', { accountId: account });
      const byRow = new Map();
      for (const shot of Array.isArray(reply) ? reply : []) {
        if (!shot || shot.rowIndex === undefined) continue;
        const id = Number(shot.rowIndex);
        if (!byRow.has(id)) byRow.set(id, []);
        byRow.get(id).push(shot);
      }
      tradeShotState.byRow = byRow;
      tradeShotState.loaded = true;
      tradesPage.shots = byRow;
      tradesPage.shotsVersion += 1;
    } finally {
      tradeShotState.loading = null;
    }
  })();
  return tradeShotState.loading;
}

// Switching the account marks the screenshot list unloaded.
addHook('accountChanged', 'trade-screenshots', () => {
  tradeShotState.loaded = false;
});

/** @param {string} id @param {boolean} thumb */
export function screenshotUrl(id, thumb) {
  const key = `${id}|${thumb ? 'thumb' : 'full'}`;
  let pending = tradeShotState.images.get(key);
  if (!pending) {
    pending = invoke('read_trade_screenshot', { id, thumb: Boolean(thumb) }).then((reply) => {
      const url = typeof reply === 'string' ? reply : reply && (reply.dataUrl || reply.image || reply.url);
      if (typeof url !== 'string' || !url.startsWith('data:image/')) throw new Error('Image unavailable');
      return url;
    });
    pending.catch(() => tradeShotState.images.delete(key));
    tradeShotState.images.set(key, pending);
  }
  return pending;
}

/**
 * Gives every image marked with a screenshot id inside `root` its source from the cache.
 * @param {ParentNode} [root]
 */
export function fillThumbs(root) {
  for (const img of /** @type {NodeListOf<HTMLImageElement>} */ ((root || document).querySelectorAll('img[data-shot-id]:not([src])'))) {
    screenshotUrl(img.dataset.shotId || '', img.dataset.shotSize !== 'full').then((url) => { img.src = url; }).catch(() => {
      const note = document.createElement('span');
      note.className = 'shot-missing';
      note.textContent = 'Image unavailable';
      img.replaceWith(note);
    });
  }
}

/**
 * A screenshot drop zone takes the files dragged onto it. Its own listeners run before any on the
 * document, so a file dropped here is never taken for an import.
 * @param {HTMLElement} zone @param {(files: File[]) => unknown} take
 */
export function listenForImageDrops(zone, take) {
  const over = (/** @type {Event} */ event) => {
    event.preventDefault();
    event.stopPropagation();
    zone.classList.add('is-over');
  };
  zone.addEventListener('dragenter', over);
  zone.addEventListener('dragover', over);
  zone.addEventListener('dragleave', (event) => {
    if (!zone.contains(/** @type {Node | null} */ (/** @type {DragEvent} */ (event).relatedTarget))) zone.classList.remove('is-over');
  });
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    zone.classList.remove('is-over');
    const transfer = /** @type {DragEvent} */ (event).dataTransfer;
    take([...(transfer ? transfer.files : [])]);
  });
}

/** @param {Blob} file @returns {Promise<string>} */
function readDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.addEventListener('load', () => resolve(String(reader.result)));
    reader.addEventListener('error', () => reject(new Error('The file could not be read.')));
    reader.readAsDataURL(file);
  });
}

/** @param {string} url @returns {Promise<HTMLImageElement>} */
function decodeImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.addEventListener('load', () => resolve(img));
    img.addEventListener('error', () => reject(new Error('This image could not be opened.')));
    img.src = url;
  });
}

/**
 * Checks one image file and makes its JPEG preview: the data to store, or the sentence that refuses it.
 * @param {File} file
 */
export async function prepareScreenshot(file) {
  if (!SHOT_TYPES.includes(file.type)) throw new Error('Use a PNG, JPEG or WebP image.');
  if (file.size > SHOT_MAX_BYTES) throw new Error('Screenshots can be up to 15 MB.');
  const image = await readDataUrl(file);
  const img = await decodeImage(image);
  const width = img.naturalWidth;
  const height = img.naturalHeight;
  if (!width || !height) throw new Error('This image is empty.');
  const scale = Math.min(1, SHOT_PREVIEW_WIDTH / width);
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
  const thumb = canvas.toDataURL('image/jpeg', 0.82);
  if (!thumb.startsWith('data:image/jpeg')) throw new Error('A preview could not be created for this image.');
  return { image, thumb, width, height };
}

/**
 * Stores a prepared screenshot on a trade; answers the native reply (the new screenshot).
 * @param {number} rowIndex @param {{ image: string, thumb: string, width: number, height: number }} prepared
 */
export function saveScreenshotPayload(rowIndex, prepared) {
  return invoke('add_trade_screenshot', { rowIndex, ...prepared, caption: '' });
}

/**
 * Stores images for one trade, up to the limit, then reloads the screenshot list; `saying` shows each
 * step. Answers how many were saved and the text of each failure.
 * @param {number} id @param {File[]} files @param {(text: string) => void} saying
 */
export async function storeScreenshots(id, files, saying) {
  /** @type {string[]} */
  const failures = [];
  let saved = 0;
  for (const file of files) {
    if (tradeShots(id).length + saved >= SHOT_LIMIT) {
      failures.push('A trade can have up to 12 screenshots.');
      break;
    }
    try {
      const prepared = await prepareScreenshot(file);
      saying(`Saving ${file.name || 'screenshot'}…`);
      await saveScreenshotPayload(id, prepared);
      saved += 1;
    } catch (error) {
      failures.push(errorText(error));
    }
  }
  try {
    await loadScreenshots(true);
  } catch (error) {
    failures.push(errorText(error));
  }
  return { saved, failures };
}

/** The closing line of a store: its failures, else how many were saved. @param {{ saved: number, failures: string[] }} result */
export function storedText({ saved, failures }) {
  return failures.length ? failures.join(' ') : saved === 1 ? 'Screenshot saved.' : `${saved} screenshots saved.`;
}

/**
 * The images a paste outside a text field carries, or null when the paste belongs to a field.
 * @param {ClipboardEvent} event
 */
export function pastedImages(event) {
  const target = /** @type {HTMLElement | null} */ (event.target instanceof HTMLElement ? event.target : null);
  if (target && (target.matches('input, textarea, select') || target.isContentEditable)) return null;
  return [...(event.clipboardData ? event.clipboardData.files : [])].filter((f) => f.type.startsWith('image/'));
}

export const NO_PASTED_IMAGE = 'The clipboard has no image. Copy a screenshot first, then paste.';

/** Opens a trade's screenshots at one of them. @param {number} index @param {unknown} id */
export function openShotViewer(index, id) {
  const shots = tradeShots(id);
  if (!shots.length) return;
  document.getElementById('shot-viewer')?.remove();
  let at = index;
  const viewer = openDialog({ className: 'appearance-dialog shot-viewer', content: html``, replace: false });
  viewer.id = 'shot-viewer';
  viewer.setAttribute('aria-label', 'Screenshot viewer');
  const draw = () => {
    const shot = shots[at];
    setHtml(viewer, html`<div class="appearance-head"><p class="shot-viewer-where">${`${at + 1} of ${shots.length}` + (shot.caption ? ` · ${shot.caption}` : '')}</p><div><button type="button" class="icon-btn shot-prev" aria-label="Previous screenshot">‹</button><button type="button" class="icon-btn shot-next" aria-label="Next screenshot">›</button><button type="button" class="icon-btn shot-close" aria-label="Close viewer">×</button></div></div><img alt="" data-shot-id="${shot.id}" data-shot-size="full">`);
    fillThumbs(viewer);
  };
  const step = (/** @type {number} */ d) => {
    at = (at + d + shots.length) % shots.length;
    draw();
  };
  viewer.addEventListener('click', (event) => {
    const target = /** @type {HTMLElement} */ (event.target);
    if (target === viewer || target.closest('.shot-close')) viewer.close();
    else if (target.closest('.shot-prev')) step(-1);
    else if (target.closest('.shot-next')) step(1);
  });
  viewer.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowLeft') step(-1);
    if (event.key === 'ArrowRight') step(1);
  });
  draw();
  /** @type {HTMLElement | null} */ (viewer.querySelector('.shot-prev'))?.focus();
}
