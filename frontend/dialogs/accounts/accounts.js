// The accounts dialog: every account together, one row per account with its settings and delete
// buttons, the entry that adds an account, and the confirmation that deletes one.

import { defineActions } from '../../core/actions.js';
import { errorText, openDialog, setStatusLine, showError } from '../../core/dialogs.js';
import { holdDisabled } from '../../core/focus.js';
import { fmtCount, parseTypedNumber } from '../../core/format.js';
import { html, raw, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { accountDisplayName, render } from '../../core/state.js';
import { actionToast } from '../../core/toast.js';
import { invoke } from '../../core/transport.js';
import { defineEntry, openEntry } from '../../core/registry.js';
import { refreshSnapshot, selectAccount } from '../../frame/frame.js';
import { accountEntry, accountNameOf, fmtMoney, knownAccountList } from './records.js';

const GEAR_ICON = raw('<svg viewBox="0 0 24 24" aria-hidden="true" class="acct-icon"><circle cx="12" cy="12" r="3"/>' +
  '<path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/></svg>');
const TRASH_ICON = raw('<svg viewBox="0 0 24 24" aria-hidden="true" class="acct-icon"><path d="M3 6h18M8 6V4h8v2m-9 0 1 14h8l1-14"/></svg>');

/** Closes the accounts dialog. */
export function closeAccounts() {
  document.querySelectorAll('dialog.accounts-dialog').forEach((dialog) => /** @type {HTMLDialogElement} */ (dialog).close());
}

/** The accounts dialog closes, then the account is selected. @param {string} id */
function chooseAccount(id) {
  closeAccounts();
  return selectAccount(id);
}

/** @param {string} id @param {string} name @param {string} detail @param {string} logo @param {boolean} selected */
function accountChoiceHtml(id, name, detail, logo, selected) {
  return html`<button type="button" class="account-choice${selected ? ' selected' : ''}" aria-pressed="${String(selected)}" data-action="account-select" data-id="${
    id}"><span class="account-logo" aria-hidden="true">${logo}</span><span class="account-choice-text"><span class="account-choice-name" title="${name}">${
    name}</span><small>${detail}</small></span>${selected ? html`<span class="account-check" aria-hidden="true">✓</span>` : ''}</button>`;
}

function addAccountButtonHtml() {
  return html`<li class="account-add-item"><button type="button" class="account-choice account-add" aria-expanded="false" data-action="account-new"><span class="account-logo" aria-hidden="true">+</span><span class="account-choice-text"><span class="account-add-name">Add account</span><small>A new, empty account to import trades into</small></span></button></li>`;
}

/**
 * Opens the accounts dialog, with a notice line when one is given.
 * @param {string} [notice]
 * @returns {HTMLDialogElement}
 */
export function showAccounts(notice) {
  document.querySelectorAll('dialog.accounts-dialog, #accounts-dialog').forEach((old) => old.remove());
  const accounts = knownAccountList();
  const selected = prefs.account || 'all';
  const withBalance = accounts.filter((a) => a.startingBalance !== null && a.startingBalance !== undefined).length;
  const allNote = 'Combined performance' + (accounts.length ? ` · balances set for ${withBalance} of ${accounts.length}` : '');
  const rows = accounts.map((a) => {
    const id = String(a.id);
    const name = accountDisplayName(id);
    const balance = a.startingBalance === null || a.startingBalance === undefined ? null : Number(a.startingBalance);
    const detail = `${fmtCount(Number(a.tradeCount) || 0, 'trade')} · ` +
      (balance === null ? 'No starting balance' : 'Starting balance ' + fmtMoney(balance, a.currency || 'USD'));
    return html`<li class="account-row">${accountChoiceHtml(id, name, detail, Array.from(name).slice(0, 2).join(''), selected === id)}<button type="button" class="icon-btn account-gear" title="Account settings" aria-label="${
      'Settings for ' + name}" data-action="account-settings" data-id="${id}">${GEAR_ICON}</button><button type="button" class="icon-btn account-delete" data-account="${
      id}" title="Delete account" aria-label="${'Delete ' + name}" data-action="account-delete" data-id="${id}">${TRASH_ICON}</button></li>`;
  });
  const dialog = openDialog({
    className: 'accounts-dialog appearance-dialog',
    labelledBy: 'accounts-title',
    content: html`<div class="appearance-head"><h2 id="accounts-title">Trading accounts</h2><button type="button" class="icon-btn" aria-label="Close accounts" data-action="account-dialog-close">×</button></div><form method="dialog" data-on-submit="account-form-submit"><p class="accounts-help">Select an account. Use the settings button to set its name and starting balance.</p>${
      notice ? html`<p class="accounts-notice" role="status">${notice}</p>` : ''}<ul class="account-choices"><li class="account-row">${
      accountChoiceHtml('all', 'All accounts', allNote, '⊞', selected === 'all')}</li>${rows}${addAccountButtonHtml()}</ul></form>`,
  });
  dialog.id = 'accounts-dialog';
  return dialog;
}

function openNewAccountForm() {
  const item = document.querySelector('#accounts-dialog .account-add-item');
  if (!item) return;
  setHtml(item, html`<div class="account-new" role="group" aria-labelledby="new-account-title" data-on-keydown="account-new-key"><h3 id="new-account-title">New account</h3><label for="new-account-name">Account name</label><input id="new-account-name" type="text" placeholder="e.g. Funded 50K" autocomplete="off"><label for="new-account-balance">Starting balance <small>(optional)</small></label><input id="new-account-balance" type="text" inputmode="decimal" placeholder="e.g. 50,000" autocomplete="off"><p class="account-status" role="status"></p><div class="dialog-actions"><button type="button" class="btn" data-action="account-new-cancel">Cancel</button><button type="button" class="btn accent-btn account-create" data-action="account-create">Create account</button></div></div>`);
  const box = /** @type {HTMLElement} */ (item.querySelector('.account-new'));
  /** @type {HTMLElement} */ (document.getElementById('new-account-name')).focus();
  box.scrollIntoView({ block: 'nearest' });
}

function cancelNewAccount() {
  const item = document.querySelector('#accounts-dialog .account-add-item');
  if (!item) return;
  item.outerHTML = addAccountButtonHtml().text;
  /** @type {HTMLElement | null} */ (document.querySelector('#accounts-dialog .account-add'))?.focus();
}

/** @param {HTMLElement} box */
async function createAccount(box) {
  const nameField = /** @type {HTMLInputElement} */ (box.querySelector('#new-account-name'));
  const balanceField = /** @type {HTMLInputElement} */ (box.querySelector('#new-account-balance'));
  const status = box.querySelector('.account-status');
  const button = /** @type {HTMLButtonElement} */ (box.querySelector('.account-create'));
  if (button.disabled || button.getAttribute('aria-disabled') === 'true') return;  // one on its way already
  const name = accountNameOf(nameField.value, { collapse: true });
  const balance = parseTypedNumber(balanceField.value);
  if (name === null) {
    setStatusLine(status, 'Use a name between 1 and 32 characters.', true);
    nameField.focus();
    return;
  }
  const lower = name.toLowerCase();
  if (knownAccountList().some((a) => accountDisplayName(String(a.id)).toLowerCase() === lower)) {
    setStatusLine(status, `An account called “${name}” already exists.`, true);
    nameField.focus();
    return;
  }
  if (balance !== null && !(Number.isFinite(balance) && balance > 0)) {
    setStatusLine(status, 'Enter a starting balance above zero, or leave it empty.', true);
    balanceField.focus();
    return;
  }
  // Held, not disabled, while it has the focus: a refusal leaves the focus on it.
  holdDisabled(button, true);
  setStatusLine(status, 'Creating…');
  try {
    const reply = await invoke('create_account', { name, startingBalance: balance });
    accountCreatedStep(box, String(reply.accountId), name);
  } catch (error) {
    holdDisabled(button, false);
    setStatusLine(status, errorText(error), true);
  }
}

/** @param {HTMLElement} box @param {string} id @param {string} name */
function accountCreatedStep(box, id, name) {
  box.removeAttribute('data-on-keydown');
  setHtml(box, html`<h3 id="new-account-title">${`“${name}” is ready`}</h3><p>Set rules like a daily loss limit or profit target, and <b class="qm-word">Quillmark</b> tracks them as you trade.</p><div class="dialog-actions"><button type="button" class="btn account-not-now" data-action="account-created-later" data-id="${
    id}" data-name="${name}">Not now</button><button type="button" class="btn accent-btn account-add-rules" data-action="account-created-rules" data-id="${id}">Add account rules</button></div>`);
  /** @type {HTMLElement} */ (box.querySelector('.account-add-rules')).focus();
}

/**
 * Asks before an account and everything in it is deleted.
 * @param {string} id
 * @returns {HTMLDialogElement}
 */
export function confirmDeleteAccount(id) {
  document.getElementById('delete-account-dialog')?.remove();
  const name = accountDisplayName(String(id));
  const entry = accountEntry(id);
  const count = entry ? Number(entry.tradeCount) || 0 : 0;
  const trades = fmtCount(count, 'trade');
  const dialog = openDialog({
    className: 'appearance-dialog app-message-dialog',
    role: 'alertdialog',
    labelledBy: 'delete-account-title',
    replace: false,
    closeOnBackdrop: false,
    focus: '.account-cancel',
    content: html`<h2 id="delete-account-title">${`Delete “${name}”?`}</h2><div id="delete-account-body"><p>This permanently deletes the account and everything in it:</p><ul>${
      count ? html`<li><b>${trades}</b>, with their journal answers and screenshots</li>` : html`<li>No trades</li>`}<li>Its starting balance and account rules</li></ul><p>Goals and recaps are shared by all accounts and are kept. <b>This can’t be undone.</b>${
      count ? ' To keep a copy of the trades, export them from the Trades page first.' : ''}</p></div><p class="account-status" role="status"></p><div class="dialog-actions"><button type="button" class="btn account-cancel" data-action="account-dialog-close">Cancel</button><button type="button" class="btn danger-btn danger-solid account-confirm-delete" data-action="account-delete-confirm" data-id="${
      id}">${count ? `Delete account and ${trades}` : 'Delete account'}</button></div>`,
    onClose: () => {
      const back = /** @type {HTMLElement | undefined} */ ([...document.querySelectorAll('#accounts-dialog .account-delete')]
        .find((b) => /** @type {HTMLElement} */ (b).dataset.account === String(id)));
      if (back) back.focus();
    },
  });
  dialog.id = 'delete-account-dialog';
  dialog.setAttribute('aria-describedby', 'delete-account-body');
  return dialog;
}

/** @param {HTMLElement} button */
async function deleteAccount(button) {
  const dialog = /** @type {HTMLDialogElement} */ (button.closest('dialog'));
  const id = button.dataset.id || '';
  const name = accountDisplayName(id);
  const entry = accountEntry(id);
  const count = entry ? Number(entry.tradeCount) || 0 : 0;
  const status = dialog.querySelector('.account-status');
  holdDisabled(button, true);
  setStatusLine(status, 'Deleting…');
  try {
    await invoke('delete_account', { accountId: id });
  } catch (error) {
    holdDisabled(button, false);
    setStatusLine(status, errorText(error), true);
    return;
  }
  if (prefs.accountNames && typeof prefs.accountNames === 'object') delete prefs.accountNames[id];
  if (prefs.journalNoticeDismissed && typeof prefs.journalNoticeDismissed === 'object') delete prefs.journalNoticeDismissed[id];
  if (prefs.tradesView && prefs.tradesView.account === id) prefs.tradesView.account = 'all';
  savePrefs();
  dialog.close();
  if ((prefs.account || 'all') === id) {
    await chooseAccount('all');
  } else {
    try {
      await refreshSnapshot();
      render();
    } catch (error) {
      showError(error);
    }
  }
  showAccounts(count ? `Deleted “${name}” and ${fmtCount(count, 'trade')}.` : `Deleted “${name}”.`);
}

defineActions({
  'account-show': () => showAccounts(),
  'account-select': (el) => chooseAccount(el.dataset.id || 'all'),
  'account-settings': (el) => openEntry('showAccountSettings', el.dataset.id || ''),
  'account-delete': (el) => confirmDeleteAccount(el.dataset.id || ''),
  'account-delete-confirm': (el) => deleteAccount(el),
  'account-new': () => openNewAccountForm(),
  'account-new-cancel': () => cancelNewAccount(),
  'account-create': (el) => createAccount(/** @type {HTMLElement} */ (el.closest('.account-new'))),
  'account-new-key': (el, event) => {
    if (/** @type {KeyboardEvent} */ (event).key !== 'Enter' || !(event.target instanceof HTMLInputElement)) return undefined;
    event.preventDefault();
    return createAccount(el);
  },
  'account-created-rules': async (el) => {
    const id = el.dataset.id || '';
    await chooseAccount(id);
    return openEntry('openAccountRules', id);
  },
  'account-created-later': async (el) => {
    await chooseAccount(el.dataset.id || '');
    actionToast(`Created “${el.dataset.name || ''}”. Add trades to it with Add trades.`, 'Add trades', () => openEntry('openImporter', 'csv'));
  },
});

defineEntry('showAccounts', showAccounts);
defineEntry('closeAccounts', closeAccounts);
