// The strategy builder: a full-screen dialog that asks one question per screen (the name and colour,
// the entry model's conditions, and, when editing, a review card), checks the name on the page, and
// saves through the Strategies page's save step. A changed draft closed without saving is kept in memory
// under its key and restored on the next opening of the same strategy.

import { openDialog } from '../../core/dialogs.js';
import { focusControl, focusScreen, holdWhile } from '../../core/focus.js';
import { fmtCount, STRAT_COLORS } from '../../core/format.js';
import { attrs, classes, html, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { defineEntry } from '../../core/registry.js';
import { reducedMotion } from '../../core/motion.js';
import { NAME_LIMIT, SB_STEPS, confluenceSuggestions, moveItem, strategyColor, strategyNameProblem, withCondition } from './model.js';
import { currentPageObject, renderStrategiesPage, spSave, strategyPrefs, strategyRecords } from './page.js';

/** @typedef {{ name: string, description: string, confluences: string[], color: string, examples: string[], originalName: string | null }} Draft */

/** Unsaved drafts by key, until the page is reloaded. @type {Map<string, { draft: Draft, step: string, furthest: number }>} */
const drafts = new Map();

/**
 * @typedef {object} Builder
 * @property {HTMLDialogElement} dialog
 * @property {string} key
 * @property {boolean} editing
 * @property {Draft} draft
 * @property {Draft} start
 * @property {string} step
 * @property {number} furthest
 * @property {boolean} restored
 * @property {boolean} saving
 * @property {boolean} done
 * @property {boolean} finale
 * @property {string} error
 * @property {string} [held]   the move button ("up:0", "down:5") that reached the end of the list with the
 *                             focus on it: held with aria-disabled, not disabled, so it keeps the focus
 */

/** @type {Builder | null} */
let builder = null;

const COLOR_NAMES = ['Green', 'Blue', 'Orange', 'Red', 'Purple', 'Cyan', 'Yellow', 'Grey'];

/** @param {Draft} d @returns {Draft} */
function cloneDraft(d) {
  return { ...d, confluences: d.confluences.slice(), examples: d.examples.slice() };
}

/** @param {Draft} a @param {Draft} b */
function sameDraft(a, b) {
  return a.name === b.name && a.color === b.color && a.confluences.join('\u0000') === b.confluences.join('\u0000') && a.confluences.length === b.confluences.length;
}

/** @param {Builder} b */
function steps(b) {
  return b.editing ? SB_STEPS.slice() : SB_STEPS.slice(0, 2);
}

/**
 * Opens the builder: on a strategy to edit (found by its exact name), else for a new one that may start
 * with a preset name.
 * @param {string} [name] @param {string} [step] @param {string} [preset]
 */
export function openStrategyEditor(name, step, preset) {
  document.querySelectorAll('dialog.sb-dialog').forEach((d) => d.remove());
  const records = strategyRecords();
  const index = name === undefined ? -1 : records.findIndex((s) => s.name === name);
  const editing = index >= 0 ? records[index] : null;
  const key = editing ? `edit:${editing.name}` : `new:${preset || ''}`;
  // A stored colour that the native side would refuse starts as the palette's colour instead, so the save is accepted.
  const storedColor = editing ? (typeof editing.color === 'string' && editing.color === '' ? '' : strategyColor(editing.color) || STRAT_COLORS[index % STRAT_COLORS.length]) : '';
  /** @type {Draft} */
  const start = {
    name: editing ? editing.name : preset || '',
    description: editing && typeof editing.description === 'string' ? editing.description : '',
    confluences: editing && Array.isArray(editing.confluences) ? editing.confluences.map(String) : [],
    color: editing ? storedColor : STRAT_COLORS[records.length % STRAT_COLORS.length],
    examples: editing && Array.isArray(editing.examples) ? editing.examples.map(String) : [],
    originalName: editing ? editing.name : null,
  };
  const held = drafts.get(key);
  const all = editing ? SB_STEPS.slice() : SB_STEPS.slice(0, 2);
  const asked = step && /** @type {readonly string[]} */ (all).includes(step) ? step : null;
  const first = editing ? asked || 'review' : asked || 'name';
  const dialog = openDialog({ className: 'sb-dialog appearance-dialog', labelledBy: 'sb-title', content: html``, closeOnBackdrop: false, onClose: () => closed(b) });
  /** @type {Builder} */
  const b = {
    dialog, key, editing: Boolean(editing), start, draft: held ? cloneDraft(held.draft) : cloneDraft(start),
    step: held ? held.step : first, furthest: held ? held.furthest : editing ? 2 : all.indexOf(first), restored: Boolean(held),
    saving: false, done: false, finale: false, error: '',
  };
  builder = b;
  dialog.addEventListener('click', (event) => onClick(b, event));
  dialog.addEventListener('keydown', (event) => onKey(b, event));
  dialog.addEventListener('input', (event) => onInput(b, event));
  dialog.addEventListener('dragstart', (event) => onDrag(b, event));
  dialog.addEventListener('dragover', (event) => {
    if (/** @type {Element} */ (event.target).closest('.sb-condition')) event.preventDefault();
  });
  dialog.addEventListener('drop', (event) => onDrop(b, event));
  draw(b, 0, opening(b));
}

/** @param {Builder} b */
function closed(b) {
  if (builder === b) builder = null;
  if (b.done) return;
  takeTypedCondition(b);
  if (!sameDraft(b.draft, b.start)) drafts.set(b.key, { draft: cloneDraft(b.draft), step: b.step, furthest: b.furthest });
}

/** @param {Builder} b */
function titleText(b) {
  const trimmed = b.draft.name.trim();
  if (trimmed) return trimmed;
  if (b.editing && b.draft.originalName) return b.draft.originalName;
  return 'New strategy';
}

/** The rename hint's trade count: the edited strategy's trades in the page object on show. @param {Builder} b */
function renamedTrades(b) {
  if (!b.editing || b.draft.name.trim() === b.draft.originalName) return 0;
  const page = currentPageObject().page;
  const rows = page && Array.isArray(page.rows) ? page.rows : [];
  const row = rows.find((/** @type {any} */ r) => r && r.name === b.draft.originalName);
  return row ? Number(row.trades) || 0 : 0;
}

/** @param {Builder} b */
function nameHint(b) {
  const n = renamedTrades(b);
  return n > 0 ? `Renaming updates the tag on ${fmtCount(n, 'trade')}` : 'Short and memorable. It is the tag written onto each trade.';
}

/** @param {Builder} b */
function nameStep(b) {
  const swatches = STRAT_COLORS.map((c, i) => {
    const on = b.draft.color.toLowerCase() === c;
    const focusable = on || (!STRAT_COLORS.includes(b.draft.color.toLowerCase()) && i === 0);
    return html`<button type="button" role="radio" class="${classes('sb-swatch', on && 'is-on')}"${attrs({ 'aria-checked': String(on), tabindex: focusable ? '0' : '-1', 'aria-label': COLOR_NAMES[i], 'data-sb': 'color', 'data-color': c })}></button>`;
  });
  const preview = b.draft.name.trim() || 'Your strategy';
  return html`<h3 class="sb-question">What do you call this setup?</h3><input type="text" class="sb-name" maxlength="${NAME_LIMIT}" placeholder="e.g. Liquidity sweep OTE" aria-label="Strategy name" value="${b.draft.name}"><p class="sb-hint">${nameHint(b)}</p><div class="sb-colors" role="radiogroup" aria-label="Colour">${swatches}</div><div class="sb-preview"><span class="sb-tag"><span class="sb-tag-dot"></span><span class="sb-tag-name">${preview}</span></span><small>How the tag looks on a trade</small></div>`;
}

/** A move button at the end of the list: disabled, or held when it has just got there with the focus. @param {Builder} b @param {string} kind @param {number} i @param {boolean} end */
function moveOff(b, kind, i, end) {
  if (!end) return '';
  return b.held === `${kind}:${i}` ? attrs({ 'aria-disabled': 'true' }) : attrs({ disabled: true });
}

/** @param {Builder} b */
function modelStep(b) {
  const list = b.draft.confluences;
  const items = list.length
    ? html`<ol class="sb-conditions">${list.map((c, i) => html`<li class="sb-condition" draggable="true" data-index="${i}"><span class="sb-num">${i + 1}</span><span class="sb-handle" aria-hidden="true">⠿</span><span class="sb-cond-text">${c}</span><button type="button" class="icon-btn" data-sb="up" data-index="${i}" aria-label="${`Move ${c} up`}"${moveOff(b, 'up', i, i === 0)}>↑</button><button type="button" class="icon-btn" data-sb="down" data-index="${i}" aria-label="${`Move ${c} down`}"${moveOff(b, 'down', i, i === list.length - 1)}>↓</button><button type="button" class="icon-btn" data-sb="remove" data-index="${i}" aria-label="${`Remove ${c}`}">×</button></li>`)}</ol>`
    : html`<p class="sb-empty">Nothing yet. Type a condition below or pick a suggestion.</p>`;
  const taken = new Set(list.map((c) => c.toLowerCase()));
  const suggestions = confluenceSuggestions(b.draft.name).filter((s) => !taken.has(s.toLowerCase()));
  return html`<h3 class="sb-question" data-focus-key="sb-model">What's your entry model?</h3><p class="sb-hint">The conditions that have to line up before you take it. You tick them on each trade's journal card, and the Strategies page shows which ones lift your win rate.</p>${items}<div class="sb-add"><input type="text" class="sb-condition-input" maxlength="${NAME_LIMIT}" placeholder="Add a condition and press Enter" aria-label="Condition"><button type="button" class="btn" data-sb="add">Add</button></div>${
    suggestions.length ? html`<div class="sb-suggestions">${suggestions.map((s) => html`<button type="button" class="sb-chip" data-sb="suggest" data-text="${s}"><span class="qm-plus">＋</span> ${s}</button>`)}</div>` : ''}`;
}

/** @param {Builder} b */
function reviewStep(b) {
  const list = b.draft.confluences;
  return html`<h3 class="sb-question">${b.editing ? 'Your setup' : "Here's your setup"}</h3><p class="sb-hint">${b.editing ? 'Select any part to change it.' : 'Check it over, then add it. Select any part to change it.'}</p><div class="sb-review"><button type="button" class="sb-part sb-part-name" data-sb="goto" data-step="name"><span class="sb-tag-dot"></span><b>${b.draft.name.trim() || 'Untitled strategy'}</b></button><button type="button" class="sb-part" data-sb="goto" data-step="model"><span class="sb-part-label">Entry model</span>${
    list.length ? html`<ol>${list.map((c) => html`<li>${c}</li>`)}</ol>` : html`<span class="sb-empty">Add the conditions to check</span>`}</button></div>`;
}

/** @param {Builder} b */
function finaleHtml(b) {
  return html`<div class="sb-finale"><div class="sb-burst" aria-hidden="true">✓</div><span class="sb-pill">Strategy added</span><h3>${b.draft.name.trim()}</h3><p>Tag trades with it on the journal card and tick the conditions that were there. Its figures and which conditions pay off build up on the Strategies page.</p><button type="button" class="btn accent-btn" data-sb="done">Done</button></div>`;
}

/** @param {Builder} b */
function footerHtml(b) {
  const list = steps(b);
  const at = list.indexOf(b.step);
  const back = at > 0 && !(b.editing && b.step === 'review');
  let forward;
  if (!b.editing && b.step === 'model') forward = html`<button type="button" class="btn accent-btn" data-sb="save"${attrs({ disabled: b.saving })}>${b.draft.confluences.length ? 'Add strategy' : 'Add without conditions'}</button>`;
  else if (b.step === 'review') forward = html`<button type="button" class="btn accent-btn" data-sb="save"${attrs({ disabled: b.saving })}>${b.editing ? 'Save changes' : 'Add strategy'}</button>`;
  else forward = html`<button type="button" class="btn accent-btn" data-sb="next">${b.editing ? 'Review' : 'Next'}</button>`;
  const dots = list.map((s, i) => html`<button type="button" class="${classes('sb-dot', s === b.step && 'is-on')}" data-sb="dot"${
    attrs({ 'data-step': s, 'aria-label': `Step ${i + 1}`, 'aria-current': s === b.step ? 'step' : null, disabled: s === b.step || i > b.furthest })}></button>`);
  return html`<footer class="sb-foot"><div>${back ? html`<button type="button" class="btn" data-sb="back">Back</button>` : ''}</div><div class="sb-dots">${dots}</div><div>${forward}</div></footer>`;
}

/**
 * Draws the builder on its step; direction 1 slides the step in from below, -1 from above.
 * @param {Builder} b @param {number} direction @param {string} [focus]
 */
function draw(b, direction, focus) {
  const color = strategyColor(b.draft.color);
  if (color) b.dialog.style.setProperty('--sb-tint', color);
  else b.dialog.style.removeProperty('--sb-tint');
  const body = b.finale ? finaleHtml(b) : b.step === 'name' ? nameStep(b) : b.step === 'model' ? modelStep(b) : reviewStep(b);
  const restored = b.restored && !b.finale
    ? html`<p class="sb-restored" role="status">Picked up where you left off. <button type="button" class="link-btn" data-sb="over">Start over</button></p>` : '';
  setHtml(b.dialog, html`<div class="sb-box"><header class="sb-head"><div><p class="sb-eyebrow">${b.editing ? 'EDIT STRATEGY' : 'NEW STRATEGY'}</p><h2 id="sb-title">${titleText(b)}</h2></div><button type="button" class="icon-btn sb-close" data-sb="close" aria-label="Close">×</button></header>${restored}<div class="${
    classes('sb-step', direction > 0 && !reducedMotion() && 'sb-in-down', direction < 0 && !reducedMotion() && 'sb-in-up')}" data-step="${b.step}">${body}</div><p class="${classes('sb-error', b.error && 'is-shown')}" role="alert">${b.error}</p>${b.finale ? '' : footerHtml(b)}</div>`);
  for (const el of b.dialog.querySelectorAll('.sb-swatch')) {
    const c = strategyColor(/** @type {HTMLElement} */ (el).dataset.color);
    if (c) /** @type {HTMLElement} */ (el).style.setProperty('--sw', c);
  }
  b.held = '';
  // A step, the review card or the finale that a press brought up opens on its heading: its field or
  // button would take the next Enter for "Add strategy", "Save changes" or "Done".
  if (focus) focusControl(b.dialog.querySelector(focus));
  else focusScreen(b.dialog.querySelector('.sb-step'));
}

/**
 * Where the builder opens: a draft picked up again on the line that says so, a new strategy in its name
 * field, a strategy to edit on its review card's heading.
 * @param {Builder} b
 */
function opening(b) {
  if (b.restored) return '.sb-restored';
  return b.step === 'name' ? '.sb-name' : undefined;
}

/** @param {Builder} b @param {string} step @param {string} [focus] */
function goTo(b, step, focus) {
  const list = steps(b);
  const from = list.indexOf(b.step);
  const to = list.indexOf(step);
  if (to < 0) return;
  b.step = step;
  b.error = '';
  b.furthest = Math.max(b.furthest, to);
  draw(b, to >= from ? 1 : -1, focus);
}

/** Text typed into the condition field but not added is added before the step is left. @param {Builder} b */
function takeTypedCondition(b) {
  const input = /** @type {HTMLInputElement | null} */ (b.dialog.querySelector('.sb-condition-input'));
  if (!input || !input.value.trim()) return;
  const next = withCondition(b.draft.confluences, input.value);
  if (next) b.draft.confluences = next;
  input.value = '';
}

/** Shows a name problem with a shake and the focus on the name. @param {Builder} b @param {string} problem */
function showNameProblem(b, problem) {
  b.error = problem;
  if (b.step !== 'name') {
    goTo(b, 'name');
    b.error = problem;
  }
  const line = b.dialog.querySelector('.sb-error');
  if (line) {
    line.textContent = problem;
    line.classList.add('is-shown');
    line.classList.remove('sb-shake');
    if (!reducedMotion()) {
      void (/** @type {HTMLElement} */ (line).offsetWidth);
      line.classList.add('sb-shake');
    }
  }
  /** @type {HTMLElement | null} */ (b.dialog.querySelector('.sb-name'))?.focus();
}

/** @param {Builder} b */
function forward(b) {
  takeTypedCondition(b);
  const list = steps(b);
  if (b.step === 'name') {
    const problem = strategyNameProblem(b.draft.name, b.draft.originalName, strategyRecords());
    if (problem) {
      showNameProblem(b, problem);
      return;
    }
  }
  if ((!b.editing && b.step === 'model') || b.step === 'review') {
    save(b);
    return;
  }
  if (b.editing) goTo(b, 'review');
  else goTo(b, list[list.indexOf(b.step) + 1]);
}

/** @param {Builder} b */
/**
 * Adds or saves the strategy with its Save held meanwhile: a second press while it runs does nothing.
 * @param {Builder} b
 */
function save(b) {
  return holdWhile(b.dialog.querySelector('[data-sb="save"]'), () => saveNow(b), 'sb-save');
}

/** @param {Builder} b */
async function saveNow(b) {
  if (b.saving) return;
  takeTypedCondition(b);
  const problem = strategyNameProblem(b.draft.name, b.draft.originalName, strategyRecords());
  if (problem) {
    showNameProblem(b, problem);
    return;
  }
  b.saving = true;
  const name = b.draft.name.trim();
  const ok = await spSave({ ...b.draft, name }, b.editing ? 'Strategy saved' : undefined);
  b.saving = false;
  if (!ok) return;
  drafts.delete(b.key);
  b.done = true;
  const sp = strategyPrefs(prefs);
  sp.selected = name;
  sp.comparing = false;
  savePrefs();
  renderStrategiesPage();
  if (b.editing) {
    b.dialog.close();
    focusRow(name);
    return;
  }
  b.finale = true;
  draw(b, 0);
}

/** @param {string} name */
function focusRow(name) {
  const row = document.querySelector(`main[data-page="strategies"] .sp-row[data-key="${CSS.escape(name)}"]`);
  if (row instanceof HTMLElement) row.focus({ preventScroll: true });
}

/** @param {Builder} b @param {MouseEvent} event */
function onClick(b, event) {
  const el = /** @type {Element} */ (event.target).closest('[data-sb]');
  if (!(el instanceof HTMLElement) || (el instanceof HTMLButtonElement && el.disabled) || el.getAttribute('aria-disabled') === 'true') return;
  const index = Number(el.dataset.index);
  switch (el.dataset.sb) {
    case 'close': b.dialog.close(); break;
    case 'done': {
      const name = b.draft.name.trim();
      b.dialog.close();
      focusRow(name);
      break;
    }
    case 'over':
      drafts.delete(b.key);
      b.draft = cloneDraft(b.start);
      b.restored = false;
      b.error = '';
      b.furthest = b.editing ? 2 : 0;
      b.step = b.editing ? 'review' : 'name';
      draw(b, 0, opening(b));
      break;
    case 'color':
      b.draft.color = el.dataset.color || '';
      draw(b, 0, `.sb-swatch[data-color="${b.draft.color}"]`);
      break;
    case 'next': forward(b); break;
    case 'save': save(b); break;
    case 'back': {
      takeTypedCondition(b);
      const list = steps(b);
      goTo(b, list[Math.max(0, list.indexOf(b.step) - 1)]);
      break;
    }
    case 'dot':
    case 'goto': {
      takeTypedCondition(b);
      const target = el.dataset.step || 'name';
      if (b.step === 'name' && target !== 'name') {
        const problem = strategyNameProblem(b.draft.name, b.draft.originalName, strategyRecords());
        if (problem) {
          showNameProblem(b, problem);
          break;
        }
      }
      goTo(b, target);
      break;
    }
    // The pressed "Add" keeps the focus; a suggestion's chip goes with its press, and the condition it
    // added takes the focus as a whole. The condition field would not do: Enter there, empty, moves on.
    case 'add': addTyped(b, '[data-sb="add"]'); break;
    case 'suggest': {
      const next = withCondition(b.draft.confluences, el.dataset.text);
      if (next) b.draft.confluences = next;
      const added = next ? b.draft.confluences.length - 1 : -1;
      redrawModel(b, added >= 0 ? `.sb-condition[data-index="${added}"]` : '[data-focus-key="sb-model"]');
      break;
    }
    case 'up':
    case 'down':
    case 'remove': {
      const list = b.draft.confluences;
      if (el.dataset.sb === 'remove') {
        // The condition after the removed one, now in its place, takes the focus as a whole, else the
        // list's heading: never the condition field, whose Enter would add the strategy.
        b.draft.confluences = list.filter((_, i) => i !== index);
        redrawModel(b, index < b.draft.confluences.length ? `.sb-condition[data-index="${index}"]` : '[data-focus-key="sb-model"]');
        break;
      }
      const moved = el.dataset.sb === 'up' ? index - 1 : index + 1;
      b.draft.confluences = moveItem(list, index, moved);
      // The move button follows its condition; at the end of the list it is held there.
      if (moved === 0 || moved === list.length - 1) b.held = `${el.dataset.sb}:${moved}`;
      redrawModel(b, `[data-sb="${el.dataset.sb}"][data-index="${moved}"]`);
      break;
    }
    default: break;
  }
}

/** Redraws the model step in place, keeping what is typed in the condition field. @param {Builder} b @param {string} [focus] */
function redrawModel(b, focus) {
  const typed = /** @type {HTMLInputElement | null} */ (b.dialog.querySelector('.sb-condition-input'))?.value ?? '';
  draw(b, 0, focus || '.sb-condition-input');
  const input = /** @type {HTMLInputElement | null} */ (b.dialog.querySelector('.sb-condition-input'));
  if (input) input.value = typed;
}

/** Adds the condition typed in the field. @param {Builder} b @param {string} [focus]  where the focus goes then (the field when left out) */
function addTyped(b, focus) {
  const input = /** @type {HTMLInputElement | null} */ (b.dialog.querySelector('.sb-condition-input'));
  if (!input) return;
  const next = withCondition(b.draft.confluences, input.value);
  if (next) {
    b.draft.confluences = next;
    input.value = '';
  }
  redrawModel(b, focus);
}

/** @param {Builder} b @param {KeyboardEvent} event */
function onKey(b, event) {
  const target = /** @type {HTMLElement} */ (event.target);
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && b.step !== 'review' && !b.finale) {
    event.preventDefault();
    forward(b);
    return;
  }
  if (event.key === 'Enter' && target.classList.contains('sb-name')) {
    event.preventDefault();
    forward(b);
    return;
  }
  if (event.key === 'Enter' && target.classList.contains('sb-condition-input')) {
    event.preventDefault();
    if (/** @type {HTMLInputElement} */ (target).value.trim()) addTyped(b);
    else forward(b);
    return;
  }
  if (target.classList.contains('sb-swatch') && ['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp'].includes(event.key)) {
    event.preventDefault();
    const at = STRAT_COLORS.indexOf(target.dataset.color || '');
    const step = event.key === 'ArrowRight' || event.key === 'ArrowDown' ? 1 : -1;
    const next = STRAT_COLORS[(at + step + STRAT_COLORS.length) % STRAT_COLORS.length];
    b.draft.color = next;
    draw(b, 0, `.sb-swatch[data-color="${next}"]`);
  }
}

/** @param {Builder} b @param {Event} event */
function onInput(b, event) {
  const target = /** @type {HTMLInputElement} */ (event.target);
  if (!target.classList.contains('sb-name')) return;
  b.draft.name = target.value;
  const title = b.dialog.querySelector('#sb-title');
  if (title) title.textContent = titleText(b);
  const tag = b.dialog.querySelector('.sb-tag-name');
  if (tag) tag.textContent = b.draft.name.trim() || 'Your strategy';
  const hint = b.dialog.querySelector('.sb-hint');
  if (hint) hint.textContent = nameHint(b);
}

/** @param {Builder} b @param {DragEvent} event */
function onDrag(b, event) {
  const item = /** @type {Element} */ (event.target).closest('.sb-condition');
  if (!(item instanceof HTMLElement) || !event.dataTransfer) return;
  event.dataTransfer.setData('text/plain', item.dataset.index || '');
  event.dataTransfer.effectAllowed = 'move';
  void b;
}

/** @param {Builder} b @param {DragEvent} event */
function onDrop(b, event) {
  const item = /** @type {Element} */ (event.target).closest('.sb-condition');
  if (!(item instanceof HTMLElement) || !event.dataTransfer) return;
  event.preventDefault();
  const from = Number(event.dataTransfer.getData('text/plain'));
  const to = Number(item.dataset.index);
  if (!Number.isInteger(from) || !Number.isInteger(to)) return;
  b.draft.confluences = moveItem(b.draft.confluences, from, to);
  redrawModel(b);
}

defineEntry('openStrategyEditor', openStrategyEditor);
