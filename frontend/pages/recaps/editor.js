// The recap dialog with its one-page form: a recap's figures, the day's trades and scores, the rating and
// the four answers, saved with `save_recap`; ‹ › step to the previous and next period, and a written
// recap can be undone. Drafts are kept per period and key over every close of the dialog (its close
// button, Cancel, Escape or a click beside it) until that recap is saved or undone, so a stray click
// never throws away what was typed.

import { defineActions } from '../../core/actions.js';
import { focusControl, focusScreen, holdWhile, isShown, keepFocus } from '../../core/focus.js';
import { errorText, messageDialog, openDialog, setStatusLine, showError } from '../../core/dialogs.js';
import { fmtCount, formatDate, outcomeTone } from '../../core/format.js';
import { classes, html, setHtml } from '../../core/html.js';
import { figureCurrencyNoteHtml } from '../../frame/notices.js';
import { figureCurrency, knownAccounts, money, render } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { defineEntry, openEntry } from '../../core/registry.js';
import { refreshSnapshot } from '../../frame/frame.js';
import { breakevenBadge, findTrade } from '../../shared/trade-row.js';
import { setRecapOpener } from '../goals/rows.js';
import { pageToday, refreshGoals } from '../goals/state.js';
import { dateKeyOf } from '../goals/model.js';
import { dayScoresHtml } from '../journal/day.js';
import { PERIOD_INFO, RECAP_TEXT_MAX, draftChanged, draftFrom, draftKey, hasContent, isPeriod, lateness, recapPayload, relockDay } from './model.js';

/** @typedef {import('./model.js').RecapDraft} RecapDraft */
/** @typedef {import('./model.js').Period} Period */

export const DIALOG_ID = 'recap-dialog';

export const recapEditor = {
  /** @type {Period} */
  period: 'daily',
  key: '',
  /** @type {any} the `read_recap` reply, null while loading */
  data: null,
  /** @type {string | null} */
  error: null,
  /** raised on every read; a reply to an older one is dropped */
  request: 0,
  saving: false,
  /** @type {Map<string, RecapDraft>} */
  drafts: new Map(),
};

/** What other recap surfaces do after a save or an undo (the Notes timeline reloads). */
const changeListeners = /** @type {Array<() => void>} */ ([]);

/** @param {() => void} fn */
export function onRecapsChanged(fn) {
  changeListeners.push(fn);
}

export function recapsChanged() {
  for (const fn of changeListeners) fn();
}

/**
 * @typedef {(host: HTMLDialogElement, period: Period, key: string, data: any, options: { keepDrafts?: boolean, edit?: boolean }) => boolean} FlowRenderer
 */

/** @type {FlowRenderer} */
let flowRenderer = () => false;
/** @type {() => void} */
let flowEnder = () => {};

/**
 * Lets the guided recap take over the dialog for a recap with a story (it answers false to leave the form).
 * @param {FlowRenderer} renderer @param {() => void} ender  called when the dialog closes
 */
export function setFlowRenderer(renderer, ender) {
  flowRenderer = renderer;
  flowEnder = ender;
}

/** @type {(day: string) => string} */
let dailyRecapDay = (day) => day;

/**
 * Lets another feature choose the day a daily recap opens on (the recap guide keeps to days with trades).
 * @param {(day: string) => string} fn  the day asked for → the day to open
 */
export function setDailyRecapDay(fn) {
  dailyRecapDay = fn;
}

/** @param {string} period @param {string} key */
export function dropDraft(period, key) {
  recapEditor.drafts.delete(draftKey(period, key));
}

/** The open recap dialog. One that is closing (its close event still to come) no longer counts, so a recap
 * opened in that moment gets a dialog of its own instead of one about to be removed. */
function dialog() {
  const host = document.getElementById(DIALOG_ID);
  return host instanceof HTMLDialogElement && host.open ? host : null;
}

/** The draft of the recap shown, made from the stored recap the first time it is shown. */
function currentDraft() {
  const key = draftKey(recapEditor.period, recapEditor.key);
  let draft = recapEditor.drafts.get(key);
  if (!draft) {
    draft = draftFrom(recapEditor.data && recapEditor.data.recap);
    recapEditor.drafts.set(key, draft);
  }
  return draft;
}

/**
 * Opens the recap dialog for one recap. Drafts are kept whatever the options say; `keepDrafts` marks a
 * reload of the recap shown (the guided recap then keeps its place) and `edit` starts the guided recap at
 * its first step.
 * @param {string} period @param {string} key @param {{ keepDrafts?: boolean, edit?: boolean }} [options]
 */
export async function openRecap(period, key, options = {}) {
  if (!isPeriod(period) || typeof key !== 'string' || !key) return;
  if (period === 'daily') key = dailyRecapDay(key) || key;
  openEntry('closeWidgetDetail');
  recapEditor.period = period;
  recapEditor.key = key;
  recapEditor.data = null;
  recapEditor.error = null;
  recapEditor.saving = false;
  recapEditor.request += 1;
  const request = recapEditor.request;
  if (!dialog()) {
    const opened = openDialog({
      className: 'recap-dialog appearance-dialog',
      labelledBy: 'recap-title',
      content: html``,
      // A recap opened while this one was closing has its own flow: only the last dialog ends it.
      onClose: () => {
        if (!dialog()) flowEnder();
      },
    });
    opened.id = DIALOG_ID;
  }
  const host = /** @type {HTMLDialogElement} */ (dialog());
  const same = host.dataset.period === period && host.dataset.key === key;
  host.dataset.period = period;
  host.dataset.key = key;
  if (!(same && options.keepDrafts && host.classList.contains('is-flow'))) {
    host.classList.remove('is-flow', 'is-full');
    renderRecapEditor();
  }
  let reply;
  try {
    reply = await invoke('read_recap', { period, periodKey: key });
  } catch (error) {
    if (request !== recapEditor.request || !dialog()) return;
    dialog()?.classList.remove('is-flow', 'is-full');
    recapEditor.error = errorText(error);
    renderRecapEditor();
    return;
  }
  if (request !== recapEditor.request || !dialog()) return;
  recapEditor.data = reply;
  if (flowRenderer(/** @type {HTMLDialogElement} */ (dialog()), recapEditor.period, key, reply, same ? options : { ...options, keepDrafts: false })) return;
  renderRecapEditor();
}

/** Opens the daily recap of a date (its first ten characters). @param {string} date */
export function openDayRecap(date) {
  return openRecap('daily', String(date).slice(0, 10));
}

/** The head: the eyebrow, the title with the step buttons, and the close button. */
function headHtml() {
  const info = PERIOD_INFO[recapEditor.period];
  const data = recapEditor.data;
  const unit = recapEditor.period === 'daily' ? 'trading day' : info.unit;
  const title = recapEditor.error || (data ? data.label : 'Loading…');
  /** @param {string} which @param {unknown} target */
  const step = (which, target) => {
    const label = `${which === 'prev' ? 'Previous' : 'Next'} ${unit}`;
    const usable = typeof target === 'string' && target !== '';
    return html`<button type="button" class="cal-nav-btn rc-step" aria-label="${label}" title="${label}" data-action="rc-step" data-key="${usable ? target : ''}"${usable ? '' : html` disabled`}>${which === 'prev' ? '‹' : '›'}</button>`;
  };
  return html`<header class="rc-head"><div class="rc-heading"><p class="rc-eyebrow">${info.title.toUpperCase()}</p><div class="rc-title-row">${
    data ? step('prev', data.previous) : ''}<h2 id="recap-title" class="${classes('rc-title', recapEditor.error && 'is-error')}">${title}</h2>${
    data ? step('next', data.next) : ''}</div></div><button type="button" class="icon-btn rc-close" data-action="rc-close" aria-label="Close recap">×</button></header>`;
}

/** @param {any} data */
function lateHtml(data) {
  const kind = lateness(data, dateKeyOf(new Date()));
  const due = formatDate(data.due, 'longNoYear');
  if (kind === 'written') return html`<p class="rc-late"><b>Written late.</b> ${`Kept in your journal, but it does not count toward your goals or Commitment score (it was due ${due}).`}</p>`;
  if (kind === 'late') return html`<p class="rc-late"><b>Late recap.</b> ${`It was due ${due}. You can still write it for your journal, but it will not count toward your goals or Commitment score.`}</p>`;
  return '';
}

/** @param {string} label @param {unknown} value @param {string} [cls] */
function figure(label, value, cls = '') {
  return html`<div class="rc-figure"><span>${label}</span><b class="${cls}">${value}</b></div>`;
}

/** @param {any} t */
function summaryTradeText(t) {
  if (!t || typeof t !== 'object') return '—';
  const pnl = typeof t.pnl === 'number' ? money(t.pnl, { sign: true, currency: figureCurrency(t.currency) }) : '—';
  return `${pnl} · ${t.symbol || 'Unknown'} · ${formatDate(t.date, 'short')}`;
}

/** @param {any} data */
function figuresHtml(data) {
  const s = data.summary && typeof data.summary === 'object' ? data.summary : {};
  const trades = Number(s.trades) || 0;
  const resolved = Number(s.resolved) || 0;
  const net = typeof s.netPnl === 'number' && resolved > 0 ? s.netPnl : null;
  const netCls = net === null ? '' : outcomeTone(net > 0 ? 'win' : net < 0 ? 'loss' : 'breakeven');
  const currency = figureCurrency(s.currency);
  const note = net === null ? html`` : figureCurrencyNoteHtml(s.currency);
  if (recapEditor.period === 'daily') {
    const unresolved = Number(s.unresolved) || 0;
    return html`<div class="rc-figures">${figure('Day P&L', net === null ? '—' : money(net, { sign: true, currency }), netCls)}${figure('Trades', String(trades))}</div>${note}${
      unresolved > 0 ? html`<p class="rc-note">${`${fmtCount(unresolved, 'trade')} with unresolved P&L not included`}</p>` : ''}`;
  }
  const rate = typeof s.winRate === 'number' ? `${s.winRate}%` : '—';
  const mistake = s.topMistake && typeof s.topMistake === 'object' ? `${s.topMistake.label} · ${fmtCount(Number(s.topMistake.count) || 0, 'trade')}` : '—';
  return html`<div class="rc-figures">${figure('Net P&L', net === null ? '—' : money(net, { sign: true, currency }), netCls)}${figure('Trades', String(trades))}${figure('Win rate', rate)}${
    figure('Best trade', summaryTradeText(s.best))}${figure('Worst trade', summaryTradeText(s.worst))}${figure('Most common mistake', mistake)}</div>${note}`;
}

/** @param {any} data */
function tradesHtml(data) {
  const trades = Array.isArray(data.trades) ? data.trades : [];
  const unjournalled = trades.filter((t) => !t.journalled).length;
  const accounts = new Set(trades.map((t) => t.accountId));
  const names = new Map(knownAccounts().map((a) => [a.id, a.name]));
  const rows = trades.map((t) => {
    const pnl = typeof t.pnl === 'number'
      ? html`<span class="${'rc-pnl ' + outcomeTone(t.outcome)}">${money(t.pnl, { sign: true, currency: figureCurrency(t.currency) })}</span>${breakevenBadge(t.outcome)}`
      : html`<span class="rc-pnl needs-review">Needs review</span>`;
    const inner = html`<span class="rc-time">${t.time || '—'}</span><span class="rc-sym">${t.symbol || 'Unknown'} ${t.side || ''}</span>${
      accounts.size > 1 ? html`<span class="rc-acct">${names.get(t.accountId) || t.accountId}</span>` : ''}<span class="rc-jr">${t.journalled ? 'Journalled' : 'Not journalled'}</span>${pnl}`;
    return findTrade(t.rowIndex)
      ? html`<li><button type="button" class="rc-trade" data-action="rc-trade" data-row="${String(t.rowIndex)}">${inner}</button></li>`
      : html`<li><span class="rc-trade is-plain" title="Switch to All accounts to open this trade">${inner}</span></li>`;
  });
  return html`<section class="rc-trades"><header><h3>Trades <span class="rc-count">${String(trades.length)}</span></h3>${
    unjournalled ? html`<button type="button" class="btn rc-journal" data-action="rc-journal">${'Journal ' + fmtCount(unjournalled, 'trade')}</button>` : ''}</header>${
    rows.length ? html`<ul>${rows}</ul>` : ''}</section>`;
}

/** @param {RecapDraft} draft */
function starsHtml(draft) {
  const stars = [1, 2, 3, 4, 5].map((n) => html`<button type="button" class="${classes('rc-star', draft.rating !== null && n <= draft.rating && 'is-on')}" data-action="rc-rate" data-rating="${String(n)}" aria-label="${`${n} of 5`}" aria-pressed="${String(draft.rating === n)}">★</button>`);
  return html`<div class="rc-rating"><span>How was the day?</span><span class="rc-stars">${stars}</span>${
    draft.rating !== null ? html`<button type="button" class="link-btn rc-clear" data-action="rc-rate" data-rating="0">Clear</button>` : ''}</div>`;
}

/** @param {RecapDraft} draft */
function fieldsHtml(draft) {
  const fields = /** @type {Array<[keyof RecapDraft, string, number]>} */ ([
    ['wentWell', 'What went well', 3], ['improve', 'What to improve', 3], ['focus', PERIOD_INFO[recapEditor.period].focus, 3], ['notes', 'Notes', 4],
  ]);
  return fields.map(([key, label, lines]) => html`<label class="rc-field"><span>${label}</span><textarea rows="${String(lines)}" maxlength="${String(RECAP_TEXT_MAX)}" data-field="${key}" data-on-input="rc-input">${String(draft[key] ?? '')}</textarea></label>`);
}

/** Draws the form (or its loading or failed state). @param {string} [status] @param {boolean} [isError] */
export function renderRecapEditor(status = '', isError = false) {
  const host = dialog();
  if (!host) return;
  const data = recapEditor.data;
  let body = html``;
  let foot = html``;
  if (data) {
    const draft = currentDraft();
    const daily = recapEditor.period === 'daily';
    const legacy = data.recap && typeof data.recap.legacyEmotionalState === 'string' && data.recap.legacyEmotionalState.trim() ? data.recap.legacyEmotionalState : '';
    body = html`<div class="rc-body">${lateHtml(data)}${figuresHtml(data)}${
      daily && data.story && data.story.scores ? dayScoresHtml(data.story.scores, 'is-compact') : ''}${daily ? tradesHtml(data) : ''}${daily ? starsHtml(draft) : ''}${fieldsHtml(draft)}${
      legacy ? html`<p class="rc-note rc-legacy">${`Emotional state from your earlier day note: ${legacy}`}</p>` : ''}</div>`;
    foot = html`<footer class="rc-foot">${hasContent(data.recap) && !data.recap.legacy ? html`<button type="button" class="btn danger-btn rc-undo" data-action="rc-undo">Undo</button>` : ''}<p class="${classes('rc-status', isError && 'is-error')}" role="status" aria-live="polite">${status}</p><span class="rc-foot-actions"><button type="button" class="btn rc-discard" data-action="rc-discard"${draftChanged(draft, data.recap) ? '' : html` hidden`}>Discard</button><button type="button" class="btn rc-cancel" data-action="rc-close">Cancel</button><button type="button" class="btn accent-btn rc-save" data-action="rc-save"${recapEditor.saving ? html` disabled` : ''}>Save recap</button></span></footer>`;
  }
  host.dataset.period = recapEditor.period;
  host.dataset.key = recapEditor.key;
  keepFocus(host, () => setHtml(host, html`${headHtml()}${body}${foot}`));
}

function statusLine() {
  return dialog()?.querySelector('.rc-status') || null;
}

async function saveRecap() {
  if (recapEditor.saving || !recapEditor.data) return;
  const { period, key } = recapEditor;
  const draft = currentDraft();
  recapEditor.saving = true;
  setStatusLine(statusLine(), 'Saving…');
  try {
    await invoke('save_recap', { recap: recapPayload(period, key, draft) });
  } catch (error) {
    recapEditor.saving = false;
    setStatusLine(statusLine(), errorText(error), true);
    return;
  }
  recapEditor.saving = false;
  dropDraft(period, key);
  const host = dialog();
  if (host && host.dataset.period === period && host.dataset.key === key) host.close();
  recapsChanged();
  await afterRecapChange(period === 'daily');
}

/** After a save or undo: the day's note lives in the reply, so a daily change refreshes it; goals read again. @param {boolean} snapshotToo */
async function afterRecapChange(snapshotToo) {
  try {
    if (snapshotToo) await refreshSnapshot();
    else await refreshGoals();
  } catch (error) {
    showError(error);
  }
  render('refresh');
}

/**
 * Asks, then deletes a written recap. A week's or month's recap of the current period, undone before its
 * opening day, locks again; "today" is the goals status's trading date.
 * @param {string} period @param {string} key
 */
export async function confirmUndoRecap(period, key) {
  if (!isPeriod(period)) return;
  const info = PERIOD_INFO[period];
  const today = pageToday();
  const relock = relockDay(period, key, today);
  const deleted = period === 'daily'
    ? "Everything you wrote in it, the rating and the day's notes, is deleted"
    : 'Everything you wrote in it is deleted';
  const opens = relock ? ` It locks again until ${formatDate(relock, period === 'weekly' ? 'weekday' : 'weekdayShort')}.` : '';
  const text = `Are you sure? ${deleted}, and the ${info.unit}'s recap goal is open again. This can't be undone.${opens}`;
  const alert = openDialog({
    className: 'recap-undo-dialog appearance-dialog',
    role: 'alertdialog',
    labelledBy: 'recap-undo-title',
    replace: true,
    closeOnBackdrop: false,
    focus: '[data-cancel]',
    content: html`<h2 id="recap-undo-title">${`Undo this ${info.title.toLowerCase()}?`}</h2><p>${text}</p><p class="rc-status" role="status" aria-live="polite"></p><div class="dialog-actions"><button type="button" class="btn" data-cancel>Cancel</button><button type="button" class="btn danger-btn danger-solid" data-ok>Undo recap</button></div>`,
  });
  alert.querySelector('[data-cancel]')?.addEventListener('click', () => alert.close());
  const ok = /** @type {HTMLButtonElement} */ (alert.querySelector('[data-ok]'));
  // Held while it deletes: a second press deletes nothing more.
  ok.addEventListener('click', () => holdWhile(ok, async () => {
    const line = alert.querySelector('.rc-status');
    setStatusLine(line, 'Undoing…');
    try {
      await invoke('delete_recap', { period, periodKey: key });
    } catch (error) {
      setStatusLine(line, errorText(error), true);
      return;
    }
    if (relock) forgetUnlock(period, key);
    dropDraft(period, key);
    alert.close();
    const host = dialog();
    if (host && host.dataset.period === period && host.dataset.key === key) host.close();
    recapsChanged();
    try {
      await refreshSnapshot();
    } catch (error) {
      showError(error);
    }
    await refreshGoals();
    render('refresh');
    focusUndoneCard(period, key);
  }, 'recap-undo'));
}

/**
 * After an undo, the recap's card takes the focus as a whole, where the focus stood on the card or fell
 * with the dialogs: not its new "Write recap", whose next Enter would open again the recap just deleted.
 * @param {string} period @param {string} key
 */
function focusUndoneCard(period, key) {
  const card = [...document.querySelectorAll('.rcp-card')]
    .find((c) => c instanceof HTMLElement && c.dataset.period === period && c.dataset.key === key && isShown(c));
  const active = document.activeElement;
  if (card && (!active || active === document.body || card.contains(active))) focusControl(card);
}

/** @type {(period: string, key: string) => void} */
let unlockForgetter = () => {};

/** Sets what forgets an early unlock when an undo relocks (the Recaps column). @param {(period: string, key: string) => void} fn */
export function setUnlockForgetter(fn) {
  unlockForgetter = fn;
}

/** @param {string} period @param {string} key */
function forgetUnlock(period, key) {
  unlockForgetter(period, key);
}

defineActions({
  'rc-close': () => dialog()?.close(),
  'rc-step': (element) => {
    const key = element.dataset.key || '';
    if (key) openRecap(recapEditor.period, key, { keepDrafts: true });
  },
  'rc-rate': (element) => {
    if (!recapEditor.data) return;
    const n = Number(element.dataset.rating);
    currentDraft().rating = n >= 1 && n <= 5 ? n : null;
    renderRecapEditor();
  },
  'rc-input': (element) => {
    if (!recapEditor.data || !(element instanceof HTMLTextAreaElement)) return;
    const field = /** @type {'wentWell' | 'improve' | 'focus' | 'notes'} */ (element.dataset.field || '');
    const draft = currentDraft();
    if (field in draft && field !== /** @type {string} */ ('rating')) draft[field] = element.value;
    const discard = /** @type {HTMLElement | null} */ (dialog()?.querySelector('.rc-discard') || null);
    if (discard) discard.hidden = !draftChanged(draft, recapEditor.data.recap);
  },
  // Held while it saves: a second press saves nothing more.
  'rc-save': (element) => holdWhile(element, saveRecap),
  // Closing keeps what was typed; Discard is the one way to throw it away, back to the stored recap.
  'rc-discard': () => {
    dropDraft(recapEditor.period, recapEditor.key);
    renderRecapEditor();
    // Discard went with the draft: the editor, back on the stored recap, takes the focus on its heading,
    // never on Cancel, whose Enter would close it.
    focusScreen(dialog());
  },
  'rc-undo': () => confirmUndoRecap(recapEditor.period, recapEditor.key),
  'rc-trade': (element) => openEntry('openTradeDetail', Number(element.dataset.row)),
  'rc-journal': () => {
    const trades = recapEditor.data && Array.isArray(recapEditor.data.trades) ? recapEditor.data.trades : [];
    const rows = trades.filter((/** @type {any} */ t) => !t.journalled).map((/** @type {any} */ t) => Number(t.rowIndex));
    if (rows.length) openEntry('openJournalList', rows);
  },
});

setRecapOpener((period, key) => openRecap(period, key));

defineEntry('openDayRecap', openDayRecap);
defineEntry('openRecap', openRecap);
