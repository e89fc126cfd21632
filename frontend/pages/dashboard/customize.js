// Customize mode: the widget library docked in place of the page links (search, categories, Add /
// Added, drag a widget out or back in), the dock above the grid with the layout choices, "Save layout",
// "Wipe layout" and "Done editing", its pinned copy under the top bar, the Save layout dialog and the
// delete confirmation. A click outside the library, the widgets and the controls ends Customize.

import { defineActions } from '../../core/actions.js';
import { openDialog, setStatusLine } from '../../core/dialogs.js';
import { formatDate } from '../../core/format.js';
import { html, setHtml } from '../../core/html.js';
import { keepFocus } from '../../core/focus.js';
import { prefs } from '../../core/prefs.js';
import { addHook } from '../../core/registry.js';
import { render, state } from '../../core/state.js';
import { LAYOUT_PRESETS, PRESET_KEYS, libraryCategories, widgetTitle } from './catalog.js';
import { beginWidgetPointer, clickSuppressed, dragSession } from './drag.js';
import {
  addWidget, applySavedLayout, chooseLayout, currentRows, deleteSavedLayout, pressedLayoutChoice, saveNamedLayout, savedLayout,
  savedLayouts, sidebarWidgets, widgetPlaced, wipeIntoPrefs,
} from './layouts.js';
import { reducedMotion } from '../../core/motion.js';
import { customizeParts, gridElement, redrawSurfaces } from './page.js';
import { undoButtonHtml } from './undo.js';
import { editState } from './widget-frame.js';
import { widgetIcon } from '../../widgets/icons.js';
import { offeredHere } from '../journal/layouts.js';

/** @type {any} */
let customizeTransition = null;

/** Names each widget for the view transition, so it morphs from its old place and size to its new one. */
function nameTransitionWidgets() {
  const seen = new Set();
  for (const element of document.querySelectorAll('.qm-widget[data-widget]')) {
    const id = element.getAttribute('data-widget') || '';
    if (seen.has(id) || !/^[A-Za-z0-9_-]+$/.test(id)) continue;
    seen.add(id);
    /** @type {HTMLElement} */ (element).style.setProperty('view-transition-name', `qm-w-${id}`);
  }
}

function unnameTransitionWidgets() {
  document.querySelectorAll('.qm-widget[data-widget]').forEach((e) => /** @type {HTMLElement} */ (e).style.removeProperty('view-transition-name'));
}

/** Runs a change of the layout as a view transition where the web view has them. @param {() => void} apply */
function withLayoutTransition(apply) {
  const doc = /** @type {any} */ (document);
  if (typeof doc.startViewTransition !== 'function' || reducedMotion()) {
    apply();
    return null;
  }
  document.documentElement.classList.add('customize-transition');
  nameTransitionWidgets();
  const transition = doc.startViewTransition(() => {
    apply();
    nameTransitionWidgets();
  });
  customizeTransition = transition;
  // A change made while the last one still animates skips that one's animation: its `ready` then
  // rejects, which is expected and not an error.
  transition.ready.catch(() => {});
  transition.finished.finally(() => {
    if (customizeTransition === transition) {
      customizeTransition = null;
      document.documentElement.classList.remove('customize-transition');
      unnameTransitionWidgets();
    }
  });
  return transition;
}

/** Enters or leaves Customize mode; the library opens with it unless asked otherwise. @param {boolean} edit @param {boolean} [library] */
export function setCustomizing(edit, library = edit) {
  return withLayoutTransition(() => {
    if (!edit) editState.librarySearch = '';
    editState.editing = edit;
    editState.libraryOpen = library;
    render('customize');
  });
}

export function libraryDocked() {
  return editState.editing && editState.libraryOpen && (state.tab === 'overview' || state.tab === 'journal');
}

/** Every word of the search occurs in the widget's name followed by its category. @param {string} name @param {string} category @param {string} [query] */
export function librarySearchMatches(name, category, query = editState.librarySearch) {
  const words = String(query || '').toLocaleLowerCase().split(/\s+/).filter(Boolean);
  const text = `${name} ${category}`.toLocaleLowerCase();
  return words.every((word) => text.includes(word));
}

/** @param {string} name */
function slug(name) {
  return name.toLowerCase().replace(/[^a-z]+/g, '-');
}

/** @param {string} id */
function libraryItemHtml(id) {
  const name = widgetTitle(id);
  const added = widgetPlaced(id);
  return added
    ? html`<button type="button" class="library-item is-added" data-widget-id="${id}" data-focus-key="${'library-' + id}" aria-label="${name + ', added'}" aria-disabled="true">${widgetIcon(id)}<span class="library-name">${name}</span><span class="library-add">Added</span></button>`
    : html`<button type="button" class="library-item" data-widget-id="${id}" data-focus-key="${'library-' + id}" aria-label="${'Add ' + name}" data-action="dash-library-add" data-on-pointerdown="dash-library-press">${widgetIcon(id)}<span class="library-name">${name}</span><span class="library-add"><span class="qm-plus">＋</span> Add</span></button>`;
}

export function libraryGroupsHtml() {
  return libraryCategories().map((c) => ({ ...c, ids: c.ids.filter(offeredHere) })).filter((c) => c.ids.length).map((category) => {
    const id = `library-${slug(category.name)}`;
    const items = category.ids.map((w) => html`<li data-library-item="${w}" data-name="${widgetTitle(w)}"${librarySearchMatches(widgetTitle(w), category.name) ? '' : html` hidden`}>${libraryItemHtml(w)}</li>`);
    const shown = category.ids.some((w) => librarySearchMatches(widgetTitle(w), category.name));
    return html`<section class="${category.ids.length > 4 ? 'library-category is-wide' : 'library-category'}" aria-labelledby="${id}" data-category="${category.name}"${shown ? '' : html` hidden`}><h3 id="${id}">${category.name}</h3><ul>${items}</ul></section>`;
  });
}

/** The library drawn last and what it was drawn from: every page drawing asks for it again. */
const libraryDrawn = { key: '', markup: html`` };

function libraryHtml() {
  if (!libraryDocked()) return html``;
  // What the items read: the page, the search and where each widget is placed.
  const key = JSON.stringify([state.tab, editState.librarySearch, currentRows(), sidebarWidgets(), prefs.stacks]);
  if (key !== libraryDrawn.key) {
    libraryDrawn.markup = libraryMarkup();
    libraryDrawn.key = key;
  }
  return libraryDrawn.markup;
}

function libraryMarkup() {
  const none = libraryCategories().every((c) => !c.ids.some((w) => librarySearchMatches(widgetTitle(w), c.name)));
  return html`<section class="widget-library" aria-label="Widget library"><div class="library-head"><h2>Widget library</h2><button type="button" class="library-close" aria-label="Close widget library" data-action="dash-library-close" data-focus-successor="customize-dock">×</button></div><label class="library-search"><svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="1.8" aria-hidden="true"><circle cx="11" cy="11" r="6"/><path d="M20 20l-4.5-4.5"/></svg><input type="search" data-focus-key="library-search" placeholder="Search widgets" aria-label="Search widgets" autocomplete="off" spellcheck="false" value="${editState.librarySearch}" data-on-input="dash-library-search" data-on-keydown="dash-library-search-key"></label><p class="library-none"${none && editState.librarySearch.trim() ? '' : html` hidden`}>No widgets match your search.</p><div class="library-groups">${libraryGroupsHtml()}</div></section>`;
}

/** Stores the search and shows only the matching items and categories at once. @param {string} query */
export function filterLibrary(query) {
  editState.librarySearch = query;
  const library = document.querySelector('.widget-library');
  if (!library) return;
  let any = false;
  for (const section of library.querySelectorAll('.library-category')) {
    const category = section.getAttribute('data-category') || '';
    let shown = false;
    for (const item of section.querySelectorAll('li[data-library-item]')) {
      const match = librarySearchMatches(item.getAttribute('data-name') || '', category);
      /** @type {HTMLElement} */ (item).hidden = !match;
      shown = shown || match;
    }
    /** @type {HTMLElement} */ (section).hidden = !shown;
    any = any || shown;
  }
  const note = library.querySelector('.library-none');
  if (note instanceof HTMLElement) note.hidden = any || !query.trim();
}

/** @param {boolean} pinned */
function layoutSelectHtml(pinned) {
  const pressed = pressedLayoutChoice();
  const presets = PRESET_KEYS.map((key) => html`<button type="button" class="layout-choice" aria-pressed="${String(pressed === key)}" data-action="dash-layout-choose" data-value="${key}" title="${LAYOUT_PRESETS[key].description}">${LAYOUT_PRESETS[key].name}</button>`);
  const saved = savedLayouts().map((s) => html`<span class="layout-saved"><button type="button" class="layout-choice" aria-pressed="${String(pressed === `saved:${s.id}`)}" data-action="dash-layout-choose" data-value="${'saved:' + s.id}">${s.name}</button><button type="button" class="layout-delete" aria-label="${'Delete ' + s.name}" title="Delete layout" data-action="dash-layout-confirm-delete" data-layout-id="${s.id}" data-focus-successor="layout-choices">×</button></span>`);
  // A saved layout deleted from its "×" gives the focus to the group as a whole: each of its buttons
  // would apply a layout.
  return html`<div class="layout-choices" role="group" data-focus-key="layout-choices" aria-label="${pinned ? 'Dashboard layout (pinned)' : 'Dashboard layout'}">${presets}${saved}</div>`;
}

function dockHtml() {
  if (!editState.editing) return html``;
  // The Journal page has one layout: no layout choices and no "Save layout" there.
  const journal = state.tab === 'journal';
  const choices = (/** @type {boolean} */ pinned) => (journal ? '' : layoutSelectHtml(pinned));
  const save = journal ? '' : html`<button type="button" class="btn" data-action="dash-layouts-dialog">Save layout</button>`;
  const page = journal ? 'Journal page' : 'dashboard';
  return html`<div class="edit-dock" role="toolbar" aria-label="${'Customize ' + page}" data-focus-key="customize-dock">${choices(false)}<div class="dock-actions">${save}${undoButtonHtml()}<button type="button" class="btn" data-action="dash-wipe">Wipe layout</button><button type="button" class="btn accent-btn" data-action="dash-done" data-focus-key="dash-customize">✓ Done editing</button></div></div><section class="edit-dock-pinned" aria-label="${'Customize ' + page + ' controls'}" data-focus-key="customize-dock" hidden>${choices(true)}<div class="dock-actions">${save}${undoButtonHtml()}<button type="button" class="btn" data-action="dash-wipe">Wipe</button><button type="button" class="btn accent-btn" data-action="dash-done" data-focus-key="dash-customize">✓ Done editing</button></div></section>`;
}

// ---- the pinned dock ----

/** @type {IntersectionObserver | null} */
let dockWatcher = null;

function placePinnedDock() {
  const dock = document.querySelector('.qm-workspace .edit-dock');
  const pinned = document.querySelector('.qm-workspace .edit-dock-pinned');
  if (!(dock instanceof HTMLElement) || !(pinned instanceof HTMLElement)) return;
  const box = dock.getBoundingClientRect();
  pinned.style.left = `${box.left}px`;
  pinned.style.width = `${box.width}px`;
}

/** @param {boolean} show */
function setPinnedDock(show) {
  const pinned = document.querySelector('.qm-workspace .edit-dock-pinned');
  if (!(pinned instanceof HTMLElement)) return;
  if (show) placePinnedDock();
  pinned.hidden = !show;
  pinned.classList.toggle('is-visible', show);
}

/** Shows the pinned dock while the dock has scrolled up under the top bar. */
function watchEditDock() {
  if (dockWatcher) dockWatcher.disconnect();
  dockWatcher = null;
  const dock = document.querySelector('.qm-workspace .edit-dock');
  if (!dock) {
    setPinnedDock(false);
    return;
  }
  if (typeof IntersectionObserver !== 'function') return;
  const top = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--dock-top')) || 78;
  dockWatcher = new IntersectionObserver((entries) => {
    for (const entry of entries) setPinnedDock(!entry.isIntersecting && entry.boundingClientRect.top < top);
  }, { rootMargin: `-${top}px 0px 0px 0px`, threshold: 0 });
  dockWatcher.observe(dock);
}
window.addEventListener('resize', placePinnedDock);

// ---- saved layouts: the dialog and the confirmation ----

/** "{n} widgets · saved {date}"; a layout stored without a readable date says only its count. @param {number} count @param {unknown} savedAt */
function savedLine(count, savedAt) {
  const date = formatDate(String(savedAt || '').slice(0, 10), 'long');
  return date ? `${count} widgets · saved ${date}` : `${count} widgets`;
}

function savedListHtml() {
  const list = savedLayouts();
  if (!list.length) return html`<p class="layouts-empty">No saved layouts yet.</p>`;
  // A deleted layout's row gives the focus to the next row, else to the dialog's heading.
  const rowKey = (/** @type {any} */ s) => `layout-row:${s.id}`;
  return html`<ul class="layouts-list">${list.map((s, i) => {
    const successor = i + 1 < list.length ? rowKey(list[i + 1]) : 'layouts-title';
    const current = s.id === prefs.activeSavedLayout;
    const count = (Array.isArray(s.widgets) ? s.widgets.length : 0) + (Array.isArray(s.sidebarWidgets) ? s.sidebarWidgets.length : 0);
    return html`<li class="${current ? 'is-current' : ''}" data-focus-key="${rowKey(s)}"><div><strong>${s.name}</strong>${current ? html`<span class="layout-current"> (current)</span>` : ''}<small>${savedLine(count, s.savedAt)}</small></div><button type="button" class="btn" aria-label="${'Apply ' + s.name}" data-action="dash-layout-apply" data-layout-id="${s.id}">Apply</button><button type="button" class="btn danger-btn" aria-label="${'Delete ' + s.name}" data-action="dash-layout-delete" data-layout-id="${s.id}" data-focus-successor="${successor}">Delete</button></li>`;
  })}</ul>`;
}

export function showLayoutsDialog() {
  const active = savedLayout(prefs.activeSavedLayout);
  const start = active ? active.name : `Layout ${savedLayouts().length + 1}`;
  const dialog = openDialog({
    className: 'layouts-dialog appearance-dialog',
    labelledBy: 'layouts-title',
    focus: '#layout-name',
    content: html`<div class="appearance-head"><h2 id="layouts-title" data-focus-key="layouts-title">Save layout</h2><button type="button" class="library-close" aria-label="Close layouts" data-action="dash-layouts-close">×</button></div><p class="muted">Saves widget placement, row heights, chart styles and the activity sidebar on this device. Filters are not included.</p><label for="layout-name">Layout name</label><div class="layouts-save"><input id="layout-name" type="text" maxlength="40" autocomplete="off" value="${start}" data-on-keydown="dash-layout-name-key"><button type="button" class="btn accent-btn" data-action="dash-layout-save">Save layout</button></div><p class="status-line layouts-status" role="status" aria-live="polite"></p><div class="layouts-saved">${savedListHtml()}</div>`,
  });
  const field = dialog.querySelector('#layout-name');
  if (field instanceof HTMLInputElement) field.select();
}

function redrawLayoutsList() {
  const box = document.querySelector('dialog.layouts-dialog .layouts-saved');
  if (box) keepFocus(box, () => setHtml(box, savedListHtml()));
}

function saveFromDialog() {
  const field = document.querySelector('dialog.layouts-dialog #layout-name');
  if (!(field instanceof HTMLInputElement)) return;
  const result = saveNamedLayout(field.value);
  setStatusLine(document.querySelector('dialog.layouts-dialog .layouts-status'), result.message, !result.ok);
  if (result.ok) {
    redrawLayoutsList();
    render('layout');
  } else field.focus();
}

/** @param {string} id */
export function confirmDeleteSavedLayout(id) {
  const record = savedLayout(id);
  if (!record) return;
  const dialog = openDialog({
    className: 'layout-delete-dialog appearance-dialog app-message-dialog',
    role: 'alertdialog',
    labelledBy: 'layout-delete-title',
    focus: '[data-cancel]',
    content: html`<h2 id="layout-delete-title">${`Delete “${record.name}”?`}</h2><p>Are you sure? This removes the saved layout. Your current dashboard stays as it is.</p><div class="dialog-actions"><button type="button" class="btn" data-cancel>Cancel</button><button type="button" class="btn danger-btn danger-solid" data-ok>Delete layout</button></div>`,
  });
  dialog.querySelector('[data-cancel]')?.addEventListener('click', () => dialog.close());
  dialog.querySelector('[data-ok]')?.addEventListener('click', () => {
    deleteSavedLayout(id);
    dialog.close();
    render('layout');
  });
}

// ---- the wipe ----

let wiping = false;

export function wipeDashboard() {
  if (wiping) return;
  const grid = gridElement();
  const widgets = grid ? [...grid.querySelectorAll(':scope > .qm-widget')] : [];
  const finish = () => {
    wiping = false;
    wipeIntoPrefs();
    render('layout');
  };
  if (!widgets.length || reducedMotion()) {
    finish();
    return;
  }
  wiping = true;
  widgets.forEach((element, n) => element.animate([
    { opacity: 1, transform: 'none' }, { opacity: 0, transform: 'translateY(18px) scale(.94)' },
  ], { duration: 260, delay: n * 45, easing: 'cubic-bezier(.4,0,1,1)', fill: 'forwards' }));
  setTimeout(finish, 260 + (widgets.length - 1) * 45);
}

// ---- leaving by a click outside ----

// The guide's tooltip counts as inside: a guide that walks through Customize must not end it.
const INSIDE = '.widget-library, .qm-widget, .width-handle, .height-handle, .edit-dock, .edit-dock-pinned, dialog, .rail-show, [data-action="dash-customize"], [data-action="dash-library-close"], [data-action="dash-done"], .widget-drag-hint, .tour-layer';

// Where the last press went down. A press that moves to another element before its release (a sweep
// of text, a press on a fixed block let go over the library) clicks their common ancestor: that is no
// click outside, so only a click let go where it was pressed counts.
/** @type {EventTarget | null} */
let pressedOn = null;
document.addEventListener('pointerdown', (event) => { pressedOn = event.target; }, true);
// While arranging, a press on a fixed block (which is no drag) starts no text selection either.
document.addEventListener('mousedown', (event) => {
  const target = event.target;
  if (!libraryDocked() || !(target instanceof Element) || !target.closest('.locked-widget')) return;
  if (!target.closest('input, textarea, select, [contenteditable="true"]')) event.preventDefault();
});

document.addEventListener('click', (event) => {
  const pressed = pressedOn;
  pressedOn = null;
  if (!libraryDocked() || dragSession || clickSuppressed()) return;
  const target = event.target;
  // A click from the keyboard has no press: it counts where it lands.
  if (!(target instanceof Element) || !target.isConnected || (event.detail !== 0 && target !== pressed)) return;
  if (target.closest(INSIDE) || document.querySelector('dialog[open]')) return;
  setCustomizing(false);
});

// ---- wiring ----

// Where the library's list was scrolled to, kept as it scrolls (reading it while drawing would force a layout).
let libraryScroll = 0;
document.addEventListener('scroll', (event) => {
  const target = event.target;
  if (target instanceof HTMLElement && target.matches('.widget-library .library-groups')) libraryScroll = target.scrollTop;
}, { capture: true, passive: true });
customizeParts.dockHtml = dockHtml;
customizeParts.libraryHtml = libraryHtml;
customizeParts.afterDraw = (main) => {
  document.body.classList.toggle('library-docked', libraryDocked());
  const groups = main.querySelector('.widget-library .library-groups');
  if (groups && groups.scrollTop !== libraryScroll) groups.scrollTop = libraryScroll;
  watchEditDock();
};

addHook('afterRender', 'customize-leave-page', (/** @type {string} */ tab) => {
  if (tab !== 'overview' && tab !== 'journal') {
    document.body.classList.remove('library-docked');
    if (editState.editing) {
      editState.editing = false;
      editState.libraryOpen = false;
      editState.librarySearch = '';
    }
  }
});

defineActions({
  'dash-customize': () => setCustomizing(!editState.editing),
  'dash-done': () => setCustomizing(false),
  'dash-library-close': () => setCustomizing(true, false),
  'dash-library-add': (element) => {
    if (clickSuppressed()) return;
    addWidget(element.dataset.widgetId || '');
  },
  'dash-library-press': (element, event) => beginWidgetPointer(/** @type {PointerEvent} */ (event), element.dataset.widgetId || ''),
  'dash-library-search': (element) => filterLibrary(/** @type {HTMLInputElement} */ (element).value),
  'dash-library-search-key': (element, event) => {
    const input = /** @type {HTMLInputElement} */ (element);
    if (/** @type {KeyboardEvent} */ (event).key !== 'Escape' || !input.value) return;
    event.preventDefault();
    event.stopPropagation();
    input.value = '';
    filterLibrary('');
  },
  'dash-layout-choose': (element) => {
    redrawSurfaces();
    chooseLayout(element.dataset.value || '');
  },
  'dash-layout-confirm-delete': (element) => confirmDeleteSavedLayout(element.dataset.layoutId || ''),
  'dash-layouts-dialog': () => showLayoutsDialog(),
  'dash-layouts-close': (element) => /** @type {HTMLDialogElement | null} */ (element.closest('dialog'))?.close(),
  'dash-layout-save': () => saveFromDialog(),
  'dash-layout-name-key': (_element, event) => {
    if (/** @type {KeyboardEvent} */ (event).key !== 'Enter') return;
    event.preventDefault();
    saveFromDialog();
  },
  'dash-layout-apply': (element) => {
    const dialog = element.closest('dialog');
    redrawSurfaces();
    applySavedLayout(element.dataset.layoutId || '');
    if (dialog instanceof HTMLDialogElement) dialog.close();
  },
  'dash-layout-delete': (element) => {
    const id = element.dataset.layoutId || '';
    const record = savedLayout(id);
    if (!record || !deleteSavedLayout(id)) return;
    setStatusLine(document.querySelector('dialog.layouts-dialog .layouts-status'), `Deleted "${record.name}".`);
    redrawLayoutsList();
    render('layout');
  },
  'dash-wipe': () => wipeDashboard(),
});

