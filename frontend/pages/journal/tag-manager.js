// The tag manager: one small dialog for one of the three tag lists. The user adds custom tags, renames,
// archives and restores them, merges a used custom tag into another and deletes or removes unused ones.
// Each action is one native command; then the lists are read again and the manager is drawn anew with
// the command's sentence, keeping whatever the user typed in its inputs and the focus where it was.

import { defineActions } from '../../core/actions.js';
import { errorText, openDialog } from '../../core/dialogs.js';
import { holdWhile, keepFocus } from '../../core/focus.js';
import { fmtCount } from '../../core/format.js';
import { attrs, html, setHtml } from '../../core/html.js';
import { invoke } from '../../core/transport.js';
import { defineEntry } from '../../core/registry.js';
import { reloadTags, tagList } from './tags.js';

/** @typedef {import('./tags.js').TagKind} TagKind */

const HEADINGS = { mistake: 'Mistake tags', context: 'Market condition tags', exit: 'Exit reasons' };
const PLACEHOLDERS = { mistake: 'e.g. Traded into news', context: 'e.g. Opening drive', exit: 'e.g. Hit daily goal' };

const manager = {
  /** @type {TagKind} */
  kind: 'mistake',
  busy: false,
  // The counts held may predate trades saved since the lists were read (a journal session saves without
  // reading them again): until they are read on opening, no row offers what the counts decide.
  counted: false,
  /** @type {Promise<void> | null} the reading of the lists as the manager opened */
  counting: null,
  /** @type {Set<() => void>} */
  closeListeners: new Set(),
  /** @type {Set<() => void>} */
  changeListeners: new Set(),
  // Fields whose text an action refused, with the sentence it said: they stay marked until edited, so a
  // refused label kept as typed never looks saved.
  /** @type {Map<string, string>} */
  refused: new Map(),
};

/** @returns {HTMLDialogElement | null} */
function managerDialog() {
  const dialog = document.getElementById('tag-manager-dialog');
  return dialog instanceof HTMLDialogElement && dialog.open ? dialog : null;
}

/**
 * Runs `fn` whenever the manager closes (the journal card draws its chips again).
 * @param {() => void} fn
 */
export function whenTagManagerCloses(fn) {
  manager.closeListeners.add(fn);
}

/**
 * Runs `fn` whenever the manager read the lists again: as it opens and after every action that changed
 * a tag (the Mistakes page draws its rows anew).
 * @param {() => void} fn
 */
export function whenTagsChange(fn) {
  manager.changeListeners.add(fn);
}

/**
 * The trades that carry a tag on every account: tags are shared by the accounts, and one still on any
 * trade is archived or merged, never deleted, whichever account is selected.
 * @param {any} tag
 */
function usesOf(tag) {
  return Number(tag.usesAllAccounts ?? tag.uses) || 0;
}

/** @param {any} tag */
function countText(tag) {
  if (!manager.counted) return `Counting trades…${tag.archived ? ' · archived' : ''}`;
  return `${fmtCount(usesOf(tag), 'trade')}${tag.archived ? ' · archived' : ''}`;
}

/** The focus key of a tag's Archive, which Restore takes over once it is pressed, and back. @param {any} tag */
function toggleKey(tag) {
  return `tm-toggle:${tag.id}`;
}

/** The focus key of a tag's row. @param {any} tag */
function rowKey(tag) {
  return `tm-row:${tag.id}`;
}

/**
 * @param {any} tag @param {any[]} list
 * @param {string} successor  the focus key of what takes the focus when this row goes: the next row, else the list's heading
 */
function customRowHtml(tag, list, successor) {
  const uses = usesOf(tag);
  const targets = list.filter((t) => t.id !== tag.id && !t.archived);
  const toggle = tag.archived
    ? html`<button type="button" class="btn tm-restore" data-action="tm-update" data-tm-id="${tag.id}" data-tm-archived="false" data-focus-key="${toggleKey(tag)}">Restore</button>`
    : html`<button type="button" class="btn tm-archive" data-action="tm-update" data-tm-id="${tag.id}" data-tm-archived="true" data-focus-key="${toggleKey(tag)}">Archive</button>`;
  const end = !manager.counted ? '' : uses > 0
    ? html`<select class="tm-merge-target" data-tm-key="${'merge:' + tag.id}" aria-label="${'Merge ' + tag.label + ' into'}"><option value="">Merge into…</option>${
      targets.map((t) => html`<option value="${t.id}">${t.label}</option>`)}</select><button type="button" class="btn tm-merge" data-action="tm-merge" data-tm-id="${tag.id}" data-focus-successor="${successor}">Merge</button>`
    : html`<button type="button" class="btn danger-btn tm-delete" data-action="tm-delete" data-tm-id="${tag.id}" data-tm-done="Tag deleted." data-focus-successor="${successor}">Delete</button>`;
  return html`<li class="${tag.archived ? 'tm-row is-archived' : 'tm-row'}" data-tm-row="${tag.id}" data-focus-key="${rowKey(tag)}"><input type="text" class="tm-label" maxlength="32" data-tm-key="${'label:' + tag.id}" aria-label="${'Label of ' + tag.label}" value="${tag.label}"><span class="tm-count">${countText(tag)}</span><span class="tm-actions"><button type="button" class="btn tm-rename" data-action="tm-rename" data-tm-id="${tag.id}">Rename</button>${toggle}${end}</span></li>`;
}

/** @param {any} tag @param {string} successor  as for customRowHtml */
function builtInRowHtml(tag, successor) {
  const uses = usesOf(tag);
  const toggle = tag.archived
    ? html`<button type="button" class="btn tm-restore" data-action="tm-update" data-tm-id="${tag.id}" data-tm-archived="false" data-focus-key="${toggleKey(tag)}">Restore</button>`
    : html`<button type="button" class="btn tm-archive" data-action="tm-update" data-tm-id="${tag.id}" data-tm-archived="true" data-focus-key="${toggleKey(tag)}">Archive</button>`;
  return html`<li class="${tag.archived ? 'tm-row is-archived' : 'tm-row'}" data-tm-row="${tag.id}" data-focus-key="${rowKey(tag)}"><span class="tm-name">${tag.label}</span><span class="tm-count">${countText(tag)}</span><span class="tm-actions">${toggle}${
    uses > 0 || !manager.counted ? '' : html`<button type="button" class="btn danger-btn tm-remove" data-action="tm-delete" data-tm-id="${tag.id}" data-tm-done="Tag removed." data-focus-successor="${successor}">Remove</button>`}</span></li>`;
}

/** The focus key of the row after a list's i-th, else of the list's heading. @param {any[]} rows @param {number} i @param {string} heading */
function after(rows, i, heading) {
  return i + 1 < rows.length ? rowKey(rows[i + 1]) : heading;
}

/** @param {TagKind} kind @param {string} status @param {boolean} isError */
function managerHtml(kind, status, isError) {
  const list = tagList(kind);
  const custom = list.filter((t) => t.custom);
  const builtIn = list.filter((t) => !t.custom);
  return html`<div class="appearance-head tm-head"><h2 id="tag-manager-title">${HEADINGS[kind]}</h2><button type="button" class="icon-btn tm-close" data-action="tm-close" aria-label="Close tags">×</button></div><p class="tm-intro">Add your own tags from the journal card or below. Built-in tags keep their name: archive one you don’t use, or remove it when no trade has it.</p><div class="tm-new"><label for="tm-new-input">New tag</label><input id="tm-new-input" type="text" class="tm-new-input" maxlength="32" data-tm-key="new" placeholder="${PLACEHOLDERS[kind]}" data-on-keydown="tm-new-key"><button type="button" class="btn accent-btn tm-add" data-action="tm-add" data-focus-key="tm-add">Add tag</button></div><h3 data-focus-key="tm-custom">Your tags</h3>${
    custom.length ? html`<ul class="tm-list">${custom.map((t, i) => customRowHtml(t, list, after(custom, i, 'tm-custom')))}</ul>` : html`<p class="tm-empty">No custom tags yet.</p>`}<h3 data-focus-key="tm-builtin">Built-in tags</h3>${
    builtIn.length ? html`<ul class="tm-list">${builtIn.map((t, i) => builtInRowHtml(t, after(builtIn, i, 'tm-builtin')))}</ul>` : html`<p class="tm-empty">All built-in tags removed.</p>`}<p${
    attrs({ class: isError ? 'tm-status is-error' : 'tm-status', role: 'status', 'aria-live': 'polite' })}>${status}</p>`;
}

/**
 * What the user typed, so a redraw can give it back (the focus keeper gives back the focus).
 * @param {HTMLElement} dialog
 */
function typedState(dialog) {
  /** @type {Map<string, string>} */
  const values = new Map();
  for (const input of /** @type {NodeListOf<HTMLInputElement | HTMLSelectElement>} */ (dialog.querySelectorAll('[data-tm-key]'))) {
    values.set(input.dataset.tmKey || '', input.value);
  }
  return { values };
}

/**
 * @param {HTMLElement} dialog @param {ReturnType<typeof typedState>} kept @param {Set<string>} drop  keys whose text is done with
 */
function restoreTyped(dialog, kept, drop) {
  for (const input of /** @type {NodeListOf<HTMLInputElement | HTMLSelectElement>} */ (dialog.querySelectorAll('[data-tm-key]'))) {
    const key = input.dataset.tmKey || '';
    if (kept.values.has(key) && !drop.has(key)) {
      const value = /** @type {string} */ (kept.values.get(key));
      if (input instanceof HTMLSelectElement && ![...input.options].some((o) => o.value === value)) continue;
      input.value = value;
    }
  }
  markRefused(dialog);
}

/** Marks the fields whose typed text was refused as not saved, with the sentence as their description. @param {HTMLElement} dialog */
function markRefused(dialog) {
  for (const field of /** @type {NodeListOf<HTMLInputElement | HTMLSelectElement>} */ (dialog.querySelectorAll('[data-tm-key]'))) {
    const sentence = manager.refused.get(field.dataset.tmKey || '');
    if (sentence === undefined) continue;
    field.setAttribute('aria-invalid', 'true');
    field.title = sentence;
  }
}

/** Editing a refused field takes its mark away. @param {Event} event */
function editedField(event) {
  const field = event.target;
  if (!(field instanceof HTMLInputElement || field instanceof HTMLSelectElement) || !field.dataset.tmKey) return;
  if (!manager.refused.delete(field.dataset.tmKey)) return;
  field.removeAttribute('aria-invalid');
  field.removeAttribute('title');
}

/**
 * Builds or rebuilds the manager for a kind (the one shown last when none is given) with a status
 * sentence at its foot, and shows it when it is not open.
 * `refused`: the field whose text the action refused (its key), marked until it is edited.
 * @param {string} [status] @param {TagKind} [kind] @param {{ error?: boolean, drop?: Set<string>, refused?: string }} [options]
 */
export function showTagManager(status = '', kind, options = {}) {
  if (kind === 'mistake' || kind === 'context' || kind === 'exit') {
    if (kind !== manager.kind) manager.refused.clear();
    manager.kind = kind;
  }
  const open = managerDialog();
  for (const key of options.drop || []) manager.refused.delete(key);
  // A merge list asked for a choice holds nothing typed: its mark lasts until the next action.
  for (const key of [...manager.refused.keys()]) if (key.startsWith('merge:')) manager.refused.delete(key);
  if (options.refused) manager.refused.set(options.refused, status);
  const content = managerHtml(manager.kind, status, Boolean(options.error));
  if (open) {
    const kept = typedState(open);
    // The control pressed keeps the focus; a row that went hands it to the next row, else the list's heading.
    keepFocus(open, () => {
      setHtml(open, content);
      restoreTyped(open, kept, options.drop || new Set());
    });
    return open;
  }
  manager.counted = false;
  manager.refused.clear();
  const dialog = openDialog({
    className: 'appearance-dialog tag-manager-dialog',
    labelledBy: 'tag-manager-title',
    replace: false,
    focus: '.tm-new-input',
    content,
    onClose: () => {
      for (const fn of manager.closeListeners) fn();
    },
  });
  dialog.id = 'tag-manager-dialog';
  dialog.addEventListener('input', editedField);
  dialog.addEventListener('change', editedField);
  const counting = countUses(status, Boolean(options.error)).finally(() => {
    if (manager.counting === counting) manager.counting = null;
  });
  manager.counting = counting;
  return dialog;
}

/**
 * Reads the lists again as the manager opens, so a tag saved on a trade moments ago shows its trades
 * and is offered for archiving or merging, not for deleting.
 * @param {string} status @param {boolean} isError
 */
async function countUses(status, isError) {
  try {
    await reloadTags();
    // The lists read may hold changes made elsewhere: what is drawn from them follows.
    for (const fn of manager.changeListeners) fn();
  } catch (error) {
    status = errorText(error);
    isError = true;
  }
  manager.counted = true;
  if (managerDialog()) showTagManager(status, manager.kind, { error: isError });
}

/**
 * Runs one action: its command, then the lists again and the manager with the success sentence; a
 * refusal redraws it with the command's sentence and every typed text kept, the field whose text was
 * refused (`field`, its key, when the command sent one) marked.
 * The pressed control is held meanwhile, and a press on any of the manager's controls does nothing.
 * @param {Element | null | undefined} control
 * @param {() => Promise<unknown>} command @param {string} done @param {Set<string>} drop @param {string} [field]
 */
function act(control, command, done, drop, field) {
  return holdWhile(control, () => actNow(command, done, drop, field), 'tag-manager');
}

/** @param {() => Promise<unknown>} command @param {string} done @param {Set<string>} drop @param {string} [field] */
async function actNow(command, done, drop, field) {
  if (manager.busy) return;
  manager.busy = true;
  try {
    // An action pressed while the lists are being read waits for them.
    if (manager.counting) await manager.counting;
    try {
      await command();
    } catch (error) {
      showTagManager(errorText(error), manager.kind, { error: true, refused: field });
      return;
    }
    try {
      await reloadTags();
    } catch (error) {
      showTagManager(errorText(error), manager.kind, { error: true, drop });
      return;
    }
    showTagManager(done, manager.kind, { drop });
    for (const fn of manager.changeListeners) fn();
  } finally {
    manager.busy = false;
  }
}

/** @param {HTMLElement} el @param {string} selector */
function fieldValue(el, selector) {
  const dialog = el.closest('dialog');
  const field = /** @type {HTMLInputElement | HTMLSelectElement | null} */ (dialog ? dialog.querySelector(selector) : null);
  return field ? field.value : '';
}

/** What a new tag's field says when it is added without a name. */
export const NO_TAG_NAME = 'Enter a name for the tag.';

function addTag() {
  const dialog = managerDialog();
  if (!dialog) return undefined;
  const label = fieldValue(dialog, '.tm-new-input');
  const kind = manager.kind;
  // A tag needs a name: an empty one is not sent, and the field says why.
  if (!label.trim()) {
    showTagManager(NO_TAG_NAME, kind, { error: true, refused: 'new' });
    return undefined;
  }
  return act(dialog.querySelector('[data-action="tm-add"]'), () => invoke('create_journal_tag', { label, kind }), 'Tag added.', new Set(['new']), 'new');
}

defineActions({
  'tm-close': (el) => /** @type {HTMLDialogElement | null} */ (el.closest('dialog'))?.close(),
  'tm-add': () => addTag(),
  'tm-new-key': (_el, event) => {
    const key = /** @type {KeyboardEvent} */ (event);
    if (key.key !== 'Enter' || key.isComposing) return undefined;
    event.preventDefault();
    return addTag();
  },
  'tm-rename': (el) => {
    const id = el.dataset.tmId || '';
    const label = fieldValue(el, `[data-tm-key="${CSS.escape('label:' + id)}"]`);
    const kind = manager.kind;
    return act(el, () => invoke('update_journal_tag', { id, label, kind }), 'Tag renamed. Past trades keep it.', new Set(['label:' + id]), 'label:' + id);
  },
  'tm-update': (el) => {
    const id = el.dataset.tmId || '';
    const archived = el.dataset.tmArchived === 'true';
    const kind = manager.kind;
    return act(el, () => invoke('update_journal_tag', { id, archived, kind }),
      archived ? 'Tag archived. Its history stays in your statistics.' : 'Tag restored.', new Set());
  },
  'tm-merge': (el) => {
    const source = el.dataset.tmId || '';
    const target = fieldValue(el, `[data-tm-key="${CSS.escape('merge:' + source)}"]`);
    if (!target) {
      showTagManager('Choose a tag to merge into.', manager.kind, { error: true, refused: 'merge:' + source });
      return undefined;
    }
    const kind = manager.kind;
    return act(el, () => invoke('merge_journal_tags', { source, target, kind }), 'Tags merged.', new Set(['merge:' + source]), 'merge:' + source);
  },
  'tm-delete': (el) => {
    const id = el.dataset.tmId || '';
    const kind = manager.kind;
    return act(el, () => invoke('delete_journal_tag', { id, kind }), el.dataset.tmDone || 'Tag deleted.', new Set());
  },
});

defineEntry('showTagManager', showTagManager);
