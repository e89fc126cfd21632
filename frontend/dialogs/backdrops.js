// Backdrop images: one of six built-in pictures or the user's own behind the whole page, under a veil
// of the theme's background, with an optional blur; and glass, the see-through surfaces over a picture
// or over a soft glow in the theme's colours. The user's picture is kept in IndexedDB (it can be far
// larger than local storage allows); the choices are device preferences. Also the Background section
// of the Appearance dialog.

import { defineActions } from '../core/actions.js';
import { errorText, showError } from '../core/dialogs.js';
import { classes, html, raw, setHtml } from '../core/html.js';
import { prefs, savePrefs } from '../core/prefs.js';
import { keepFocus } from '../core/focus.js';
import { render, snapshot } from '../core/state.js';
import { showToast } from '../core/toast.js';
import { invoke } from '../core/transport.js';
import { applyGlassColors, currentTheme, onThemeApplied, themeAccent, validColor } from '../frame/themes.js';
import { imageTypeOf } from '../pages/workspace/texts.js';

/** The built-in backdrops, in dialog order. */
export const backdropChoices = /** @type {Record<string, { name: string, tone: 'dark' | 'light' }>} */ ({
  aurora: { name: 'Aurora', tone: 'dark' },
  dusk: { name: 'Dusk', tone: 'dark' },
  mist: { name: 'Mist', tone: 'light' },
  meadow: { name: 'Meadow', tone: 'light' },
  'marble-dark': { name: 'Dark marble', tone: 'dark' },
  'marble-light': { name: 'Light marble', tone: 'light' },
});

const DB_NAME = 'quillmark-backdrop';
const STORE = 'images';
const RECORD = 'custom';
const LEGACY_IMAGE_KEY = 'quillmark.backdrop.custom.v1';
const LEGACY_TONE_KEY = 'quillmark.backdrop.custom-tone.v1';
const GIF_MAX_BYTES = 31_457_280;
const LONG_SIDE_MAX = 2560;

/** The user's picture as shown now: a blob: (or data:) URL and its tone. */
const custom = { url: '', tone: '' };

/** @param {unknown} value @param {number} lo @param {number} hi */
function inRange(value, lo, hi) {
  return typeof value === 'number' && Number.isFinite(value) && value >= lo && value <= hi;
}

/** Repairs the backdrop keys of the preferences: unknown choices fall back to the defaults. */
export function normalizeBackdropPrefs() {
  if (!(prefs.backdrop === 'custom' || (typeof prefs.backdrop === 'string' && Object.hasOwn(backdropChoices, prefs.backdrop)))) delete prefs.backdrop;
  if (!inRange(prefs.backdropDim, 0, 90)) delete prefs.backdropDim;
  if (typeof prefs.backdropBlur !== 'number' || !Number.isFinite(prefs.backdropBlur) || prefs.backdropBlur < 0) prefs.backdropBlur = 0;
  if (prefs.backdropBlur > 10) prefs.backdropBlur = 10;
  if (prefs.glass !== true && prefs.glass !== false) delete prefs.glass;
  if (!inRange(prefs.glassBlur, 1, 10)) delete prefs.glassBlur;
  delete prefs.glassOpacity;
}

/** The page can blur what is behind a surface, and the user has not asked for less transparency. */
export function canBlur() {
  const supports = typeof CSS !== 'undefined' && (CSS.supports('backdrop-filter', 'blur(1px)') || CSS.supports('-webkit-backdrop-filter', 'blur(1px)'));
  const reduced = typeof matchMedia === 'function' && matchMedia('(prefers-reduced-transparency: reduce)').matches;
  return supports && !reduced;
}

/** @param {string} url */
function cssUrl(url) {
  return `url("${url.replace(/["\\\n\r]/g, (c) => encodeURIComponent(c))}")`;
}

/** Sets the backdrop's attributes and properties on the document, then the glass colours. */
export function applyBackdrop() {
  const root = document.documentElement;
  const key = prefs.backdrop;
  // Absolute, since a relative url() in a custom property resolves against the style sheet using it.
  const picture = key === 'custom' ? custom.url : key && backdropChoices[key] ? new URL(`backdrops/${key}.jpg`, document.baseURI).href : '';
  const blur = canBlur();
  const glow = !picture && prefs.glass === true && blur;
  const set = (/** @type {string} */ name, /** @type {string | null} */ value) => (value === null ? root.style.removeProperty(name) : root.style.setProperty(name, value));
  if (glow) {
    const theme = currentTheme();
    const { accent } = themeAccent(theme);
    root.setAttribute('data-backdrop', 'glow');
    root.setAttribute('data-backdrop-tone', theme.mode);
    set('--backdrop-image', validColor(accent)
      ? `radial-gradient(55% 45% at 12% 8%, ${accent}52, transparent 70%), radial-gradient(45% 40% at 88% 22%, ${accent}30, transparent 70%), radial-gradient(70% 55% at 55% 105%, ${accent}2a, transparent 70%), linear-gradient(${theme.bg}, ${theme.bg})`
      : `linear-gradient(${theme.bg}, ${theme.bg})`);
  } else if (key && (key === 'custom' || backdropChoices[key])) {
    root.setAttribute('data-backdrop', key);
    root.setAttribute('data-backdrop-tone', key === 'custom' ? custom.tone : backdropChoices[key].tone);
    set('--backdrop-image', picture ? cssUrl(picture) : null);
  } else {
    root.removeAttribute('data-backdrop');
    root.removeAttribute('data-backdrop-tone');
    set('--backdrop-image', null);
  }
  set('--backdrop-dim', typeof prefs.backdropDim === 'number' && !glow ? `${prefs.backdropDim}%` : null);
  set('--backdrop-blur', `${prefs.backdropBlur || 0}px`);
  set('--glass-blur', typeof prefs.glassBlur === 'number' ? `${prefs.glassBlur}px` : null);
  const shown = Boolean(picture) || glow;
  root.toggleAttribute('data-frame-glass', shown && blur);
  root.toggleAttribute('data-glass', blur && ((Boolean(picture) && prefs.glass !== false) || glow));
  // The glass colours (profit and loss, the accent darkened under light glass) follow the attributes.
  applyGlassColors();
}

// ---- the store of the user's picture ----

/** @returns {Promise<IDBDatabase>} */
function openStore() {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined' || !indexedDB) return reject(new Error('IndexedDB is not available'));
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error || new Error('The image store could not be opened'));
  });
}

/**
 * Runs one request on the store and closes the database.
 * @param {IDBTransactionMode} mode @param {(store: IDBObjectStore) => IDBRequest} work
 * @returns {Promise<any>}
 */
async function withStore(mode, work) {
  const db = await openStore();
  try {
    return await new Promise((resolve, reject) => {
      const transaction = db.transaction(STORE, mode);
      const request = work(transaction.objectStore(STORE));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error || request.error || new Error('The image store failed'));
      transaction.onabort = () => reject(transaction.error || new Error('The image store failed'));
    });
  } finally {
    db.close();
  }
}

/** @param {string} url @returns {Promise<HTMLImageElement>} */
function loadImage(url) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The image could not be loaded'));
    image.src = url;
  });
}

/** @param {Blob} blob @returns {Promise<string>} */
function dataUrlOf(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/** Opens a picture through a blob: URL, or a data: URL when that does not load. @param {Blob} blob */
async function openPicture(blob) {
  const url = URL.createObjectURL(blob);
  try {
    return { image: await loadImage(url), url };
  } catch (_) {
    URL.revokeObjectURL(url);
    const data = await dataUrlOf(blob);
    return { image: await loadImage(data), url: data };
  }
}

/** Light or dark: the picture's average luminance over 16 × 16 pixels. @param {CanvasImageSource} image */
function toneOf(image) {
  const canvas = document.createElement('canvas');
  canvas.width = 16;
  canvas.height = 16;
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { willReadFrequently: true }));
  ctx.drawImage(image, 0, 0, 16, 16);
  const data = ctx.getImageData(0, 0, 16, 16).data;
  let sum = 0;
  for (let i = 0; i < data.length; i += 4) sum += 0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2];
  return sum / 256 > 128 ? 'light' : 'dark';
}

/**
 * Reads a picture for storing: its tone, and its bytes (a GIF unchanged so it still moves; anything else
 * scaled to at most 2560 pixels on its longer side and encoded as JPEG).
 * @param {Blob} file @returns {Promise<{ blob: Blob, tone: string }>}
 */
export async function readBackdropFile(file) {
  const { image, url } = await openPicture(file);
  try {
    const tone = toneOf(image);
    if (file.type === 'image/gif') return { blob: file, tone };
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (!width || !height) throw new Error('The image has no size');
    const scale = Math.min(1, LONG_SIDE_MAX / Math.max(width, height));
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d')).drawImage(image, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.85));
    if (!blob) throw new Error('The image could not be encoded');
    return { blob, tone };
  } finally {
    if (url.startsWith('blob:')) URL.revokeObjectURL(url);
  }
}

/** Shows a stored picture as the custom image; answers whether it could be shown. @param {Blob} blob @param {string} tone */
async function useCustomBackdrop(blob, tone) {
  if (custom.url.startsWith('blob:')) URL.revokeObjectURL(custom.url);
  custom.url = '';
  custom.tone = tone === 'light' || tone === 'dark' ? tone : '';
  try {
    custom.url = (await openPicture(blob)).url;
  } catch (_) {
    custom.url = '';
  }
  return Boolean(custom.url);
}

/** @param {string} message */
function refuse(message) {
  const error = new Error(message);
  /** @type {any} */ (error).shown = true;
  return error;
}

/**
 * Stores the user's picture and makes it the background; every outcome is said.
 * @param {File | Blob} file
 */
export async function uploadBackdropFile(file) {
  try {
    if (file.type === 'image/gif' && file.size > GIF_MAX_BYTES) throw refuse('That GIF is too large. Try one under 30 MB.');
    let read;
    try {
      read = await readBackdropFile(file);
    } catch (_) {
      throw refuse('That image could not be opened. Try a JPG, PNG or GIF.');
    }
    const type = read.blob.type || 'image/jpeg';
    try {
      const data = await read.blob.arrayBuffer();
      await withStore('readwrite', (store) => store.put({ data, type, tone: read.tone }, RECORD));
    } catch (error) {
      const detail = error && /** @type {any} */ (error).message ? ` (${/** @type {any} */ (error).message})` : '';
      throw refuse(`That image could not be saved${detail}. Try a smaller one.`);
    }
    if (!(await useCustomBackdrop(new Blob([await read.blob.arrayBuffer()], { type }), read.tone))) {
      throw refuse('That image could not be shown as the background.');
    }
    chooseBackdrop('custom');
    showToast('Background set');
  } catch (error) {
    showError(error && /** @type {any} */ (error).shown ? error : new Error(`The background could not be set: ${errorText(error)}`));
  }
}

function hasBridge() {
  const native = /** @type {any} */ (window).__QUILLMARK__;
  return Boolean(native && typeof native.invoke === 'function');
}

/** The upload tile: the system's file dialog through the desktop application, else the page's file input. @param {Event} event */
export async function pickBackdrop(event) {
  if (!hasBridge()) return;
  event.preventDefault();
  let bytes;
  try {
    bytes = await invoke('pick_backdrop_image');
  } catch (error) {
    return showError(error);
  }
  if (!(bytes instanceof ArrayBuffer) || bytes.byteLength === 0) return;
  const type = imageTypeOf(new Uint8Array(bytes, 0, Math.min(12, bytes.byteLength)));
  if (!type) return showError(new Error('That file is not an image Quillmark can use. Try a JPG, PNG, WebP or GIF.'));
  await uploadBackdropFile(new File([bytes], 'background', { type }));
}

/** Moves a picture kept by an older version in local storage into the store. */
async function moveLegacyPicture() {
  let data = null;
  let tone = '';
  try {
    data = localStorage.getItem(LEGACY_IMAGE_KEY);
    tone = localStorage.getItem(LEGACY_TONE_KEY) || '';
  } catch (_) {
    return;
  }
  if (!data) return;
  try {
    const match = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(data);
    if (!match) throw new Error('Not a data URL');
    const text = match[2] ? atob(match[3]) : decodeURIComponent(match[3]);
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0)).buffer;
    await withStore('readwrite', (store) => store.put({ data: bytes, type: match[1] || 'image/jpeg', tone }, RECORD));
    localStorage.removeItem(LEGACY_IMAGE_KEY);
    localStorage.removeItem(LEGACY_TONE_KEY);
  } catch (_) {
    // left where it is; the next start tries again
  }
}

/** Reads the stored picture at start and shows it. */
export async function loadCustomBackdrop() {
  await moveLegacyPicture();
  try {
    const record = await withStore('readonly', (store) => store.get(RECORD));
    if (record && record.data) await useCustomBackdrop(new Blob([record.data], { type: record.type || 'image/jpeg' }), record.tone);
    else if (record && record.blob instanceof Blob) await useCustomBackdrop(record.blob, record.tone);
  } catch (_) {
    custom.url = '';
  }
  if (prefs.backdrop === 'custom') {
    applyBackdrop();
    if (snapshot.full) render('prefs');
  }
  redrawBackgroundSection();
}

// ---- choosing ----

/** @param {boolean} [rerender] */
function afterBackdropChange(rerender = true) {
  applyBackdrop();
  savePrefs();
  if (rerender) render('prefs');
  redrawBackgroundSection();
}

/** @param {string} key  a built-in key, 'custom' or anything else for none */
export function chooseBackdrop(key) {
  if (key === 'custom') {
    if (custom.url) prefs.backdrop = 'custom';
    else delete prefs.backdrop;
  } else if (Object.hasOwn(backdropChoices, key)) {
    prefs.backdrop = key;
  } else {
    delete prefs.backdrop;
  }
  afterBackdropChange();
}

export async function removeCustomBackdrop() {
  try {
    await withStore('readwrite', (store) => store.delete(RECORD));
  } catch (_) {
    // a store that cannot be opened holds nothing to remove
  }
  if (custom.url.startsWith('blob:')) URL.revokeObjectURL(custom.url);
  custom.url = '';
  custom.tone = '';
  if (prefs.backdrop === 'custom') {
    delete prefs.backdrop;
    afterBackdropChange();
  } else {
    redrawBackgroundSection();
  }
}

const SLIDERS = /** @type {Record<string, { key: string, lo: number, hi: number, unit: string }>} */ ({
  dim: { key: 'backdropDim', lo: 0, hi: 90, unit: '%' },
  blur: { key: 'backdropBlur', lo: 0, hi: 10, unit: 'px' },
  glass: { key: 'glassBlur', lo: 1, hi: 10, unit: 'px' },
});

/** @param {string} which @param {unknown} value @param {boolean} save */
function setSlider(which, value, save) {
  const slider = SLIDERS[which];
  const n = Math.round(Number(value));
  if (!slider || !Number.isFinite(n)) return;
  prefs[slider.key] = Math.min(slider.hi, Math.max(slider.lo, n));
  applyBackdrop();
  const shown = document.querySelector(`.appearance-dialog [data-slider-value="${which}"]`);
  if (shown) shown.textContent = `${prefs[slider.key]}${slider.unit}`;
  if (save) {
    savePrefs();
    redrawBackgroundSection();
  }
}

export const setBackdropDim = (/** @type {unknown} */ v, /** @type {boolean} */ save) => setSlider('dim', v, save);
export const setBackdropBlur = (/** @type {unknown} */ v, /** @type {boolean} */ save) => setSlider('blur', v, save);
export const setGlassBlur = (/** @type {unknown} */ v, /** @type {boolean} */ save) => setSlider('glass', v, save);

/** @param {boolean} on */
export function setGlass(on) {
  prefs.glass = Boolean(on);
  afterBackdropChange();
}

// ---- the Background section ----

function glassOn() {
  if (!canBlur()) return false;
  return prefs.backdrop ? prefs.glass !== false : prefs.glass === true;
}

/**
 * @param {string} which @param {string} label @param {string} note @param {number} value @param {number} step
 * @param {string | null} defaultNote  said while the value is the default; null when it has no Reset
 */
function sliderHtml(which, label, note, value, step, defaultNote) {
  const slider = SLIDERS[which];
  return html`<div class="backdrop-slider"><div class="backdrop-slider-head"><label for="${'backdrop-' + which}">${label}</label><span data-slider-value="${which}">${value}${slider.unit}</span></div><p class="section-lead">${note}${
    defaultNote === null ? '' : defaultNote ? ` · ${defaultNote}` : html` · <button type="button" class="link-btn" data-action="backdrop-reset" data-which="${which}">Reset</button>`}</p><input id="${'backdrop-' + which}" type="range" min="${slider.lo}" max="${slider.hi}" step="${step}" value="${value}" data-which="${which}" data-on-input="backdrop-slide" data-on-change="backdrop-slide"></div>`;
}

export function backgroundSectionHtml() {
  const current = prefs.backdrop || 'none';
  const tile = (/** @type {string} */ key, /** @type {string} */ name, /** @type {unknown} */ preview) => {
    const on = current === key;
    return html`<button type="button" class="${classes('backdrop-tile', on && 'selected')}" aria-pressed="${on}" data-backdrop-key="${key}" data-focus-key="${'backdrop-tile-' + key}" data-action="backdrop-choose"><span class="backdrop-preview">${preview}</span><span class="backdrop-name">${name}<span class="theme-check" aria-hidden="true">✓</span></span></button>`;
  };
  const tiles = [tile('none', 'None', html`<span class="backdrop-none"></span>`)];
  for (const [key, choice] of Object.entries(backdropChoices)) tiles.push(tile(key, choice.name, html`<img src="${`backdrops/${key}-thumb.jpg`}" alt="" loading="lazy">`));
  if (custom.url) {
    tiles.push(html`<div class="backdrop-own">${tile('custom', 'Your image', html`<img src="${custom.url}" alt="">`)}<button type="button" class="icon-btn backdrop-remove" aria-label="Remove your image" data-action="backdrop-remove">×</button></div>`);
  }
  tiles.push(html`<label class="backdrop-tile backdrop-upload" data-action="backdrop-pick"><span class="backdrop-preview"><span class="backdrop-plus" aria-hidden="true">+</span></span><span class="backdrop-name">${custom.url ? 'Replace' : 'Your own'}</span><input type="file" class="sr-only" accept="image/png,image/jpeg,image/webp,image/gif" data-on-change="backdrop-upload"></label>`);
  const dimDefault = currentTheme().mode === 'light' ? 35 : 50;
  const sliders = prefs.backdrop ? [
    sliderHtml('dim', 'Background dim', 'Softens the image under a layer of the theme colour', typeof prefs.backdropDim === 'number' ? prefs.backdropDim : dimDefault, 5, typeof prefs.backdropDim === 'number' ? '' : 'theme default'),
    sliderHtml('blur', 'Background blur', 'Softens detail in the image', prefs.backdropBlur || 0, 1, null),
  ] : [];
  const blur = canBlur();
  const on = glassOn();
  const note = !blur ? 'Not available: transparency is reduced on this device'
    : prefs.backdrop ? 'See-through cards that float over the image' : 'See-through cards over a soft glow in your theme colours';
  return html`<div class="section-head"><h3>Background</h3></div><div class="backdrop-tiles">${tiles}</div>${sliders}<label class="backdrop-glass"><span><strong>Glass</strong><small>${note}</small></span><input type="checkbox" role="switch" class="glass-switch" data-action="backdrop-glass"${
    on ? raw(' checked') : ''}${blur ? '' : raw(' disabled')}></label>${on ? sliderHtml('glass', 'Glass blur', 'How much the glass softens what is behind it', typeof prefs.glassBlur === 'number' ? prefs.glassBlur : 3, 1, typeof prefs.glassBlur === 'number' ? '' : 'default') : ''}`;
}

/** Draws the Background section again; the slider or switch being used keeps the focus. */
export function redrawBackgroundSection() {
  const section = document.querySelector('.appearance-dialog [data-section="background"]');
  if (section) keepFocus(section, () => setHtml(section, backgroundSectionHtml()));
}

defineActions({
  'backdrop-choose': (el) => chooseBackdrop(el.dataset.backdropKey || 'none'),
  'backdrop-pick': (_el, event) => {
    // Only a click on the tile itself opens a chooser; the file input's own click passes through.
    if (/** @type {HTMLElement} */ (event.target).matches('input')) return;
    return pickBackdrop(event);
  },
  'backdrop-upload': (el) => {
    const input = /** @type {HTMLInputElement} */ (el);
    const file = input.files && input.files[0];
    input.value = '';
    if (file) return uploadBackdropFile(file);
  },
  'backdrop-remove': async (el) => {
    const pressed = document.activeElement === el;
    await removeCustomBackdrop();
    // The image's tile and its remove button are gone: the tile chosen now takes the focus.
    const chosen = document.querySelector('.appearance-dialog .backdrop-tile.selected');
    if (pressed && chosen instanceof HTMLElement) chosen.focus({ preventScroll: true });
  },
  'backdrop-slide': (el, event) => setSlider(el.dataset.which || '', /** @type {HTMLInputElement} */ (el).value, event.type === 'change'),
  'backdrop-reset': (el) => {
    const which = el.dataset.which === 'glass' ? 'glass' : 'dim';
    delete prefs[SLIDERS[which].key];
    afterBackdropChange(false);
    // The Reset link is gone once the value is the default: its slider takes the focus.
    document.getElementById(`backdrop-${which}`)?.focus({ preventScroll: true });
  },
  'backdrop-glass': (el) => setGlass(/** @type {HTMLInputElement} */ (el).checked),
});

// The backdrop is applied at load right after the first theme, and again whenever the theme changes
// while the glow shows (its colours are the theme's).
let started = false;
onThemeApplied(() => {
  if (!started) {
    started = true;
    normalizeBackdropPrefs();
    applyBackdrop();
    loadCustomBackdrop();
    window.addEventListener('scroll', markScrolled, { passive: true });
    markScrolled();
    if (typeof matchMedia === 'function') {
      matchMedia('(prefers-reduced-transparency: reduce)').addEventListener('change', () => {
        applyBackdrop();
        render('prefs');
      });
    }
    return;
  }
  if (document.documentElement.getAttribute('data-backdrop') === 'glow') applyBackdrop();
});

function markScrolled() {
  document.documentElement.toggleAttribute('data-scrolled', window.scrollY > 2);
}
