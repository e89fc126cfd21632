// The settings of one account, rebuilt from the current reply each time it opens: display name,
// starting balance, currency, breakeven, contracts and commissions, trade times, the set-up link and
// the rules editor. Each section saves on its own and says so in its own status line.

import { defineActions } from '../../core/actions.js';
import { errorText, openDialog, setStatusLine } from '../../core/dialogs.js';
import { holdWhile, markFocus, removeRow, restoreFocus } from '../../core/focus.js';
import { currencySymbol, fmtCount, parseTypedNumber, readTypedNumber } from '../../core/format.js';
import { appendHtml, html, raw, setHtml } from '../../core/html.js';
import { prefs, savePrefs } from '../../core/prefs.js';
import { accountDisplayName, render, snapshot } from '../../core/state.js';
import { invoke } from '../../core/transport.js';
import { defineEntry, openEntry } from '../../core/registry.js';
import { refreshSnapshot } from '../../frame/frame.js';
import {
  COMMON_CURRENCIES, IMPORT_ZONES, accountBalance, accountCode, accountEntry, accountNameOf, currencyName, fmtMoney, otherZonesHtml,
} from './records.js';
import { loadAccountRulesEditor, updateRuleCard } from './rules-editor.js';

const QM_WORD = raw('<b class="qm-word">Quillmark</b>');

async function reloadAndDraw() {
  await refreshSnapshot();
  render();
}

/** @param {string} id @param {number | null} value */
async function saveAccountBalance(id, value) {
  await invoke('save_account_settings', { accountId: id, startingBalance: value });
  await refreshSnapshot();
  render();
}

// The older single-balance entry point lives with the dashboard's filters.
export { updateStartingBalance } from '../../pages/dashboard/filters.js';

/** @param {Element} el @returns {{ dialog: HTMLDialogElement, id: string }} */
function settingsOf(el) {
  const dialog = /** @type {HTMLDialogElement} */ (el.closest('dialog'));
  const form = /** @type {HTMLElement} */ (dialog.querySelector('[data-account-id]'));
  return { dialog, id: form.dataset.accountId || '' };
}

/** @param {Element} root @param {string} selector */
function input(root, selector) {
  return /** @type {HTMLInputElement} */ (root.querySelector(selector));
}

// ---- Display name and starting balance ----

/** @param {HTMLElement} el */
function saveName(el) {
  const { dialog, id } = settingsOf(el);
  const nameStatus = dialog.querySelector('.account-name-status');
  const next = accountNameOf(input(dialog, '.account-name-input').value);
  if (next === null) {
    setStatusLine(nameStatus, 'Use a name between 1 and 32 characters.', true);
    return;
  }
  // A stored value that is not a map of names (a list, a text) starts again empty.
  const names = prefs.accountNames;
  prefs.accountNames = names && typeof names === 'object' && !Array.isArray(names) ? names : {};
  prefs.accountNames[id] = next;
  savePrefs();
  render();
  const title = /** @type {HTMLElement} */ (dialog.querySelector('#account-settings-title'));
  title.textContent = accountDisplayName(String(id));
  title.title = title.textContent;
  setStatusLine(nameStatus, 'Account name saved.');
}

/** @param {HTMLElement} el @param {number | null} value */
async function saveBalance(el, value) {
  const { dialog, id } = settingsOf(el);
  const balanceStatus = dialog.querySelector('#account-settings-status');
  setStatusLine(balanceStatus, 'Saving…');
  try {
    await saveAccountBalance(id, value);
    if (value === null) input(dialog, '#account-balance-input').value = '';
    followStoredSettings(dialog, id);
    setStatusLine(balanceStatus, value === null ? 'Starting balance removed.' : `Starting balance saved: ${fmtMoney(value, accountCode(id))}.`);
  } catch (error) {
    setStatusLine(balanceStatus, errorText(error), true);
  }
}

function legacyBalance() {
  const full = snapshot.full;
  return full && full.balance && full.balance.legacy ? full.balance.legacy.legacyBalance : null;
}

/**
 * What the Starting balance section says of the stored balance: the equity note, the offer of the older
 * workspace balance, and the buttons (Remove only while a balance is stored).
 * @param {string} id
 */
function balanceStateHtml(id) {
  const currency = accountCode(id);
  const balance = accountBalance(id);
  const legacy = legacyBalance();
  return html`<p id="account-balance-note" class="account-note">${balance === null
    ? 'No starting balance yet. Equity for this account, and for All accounts, stays hidden until you enter one; it is never assumed. '
    : `Equity = ${fmtMoney(balance, currency)} + net P&L. `}Stored in your local ${QM_WORD} database.</p>${
    legacy !== null && legacy !== undefined && balance === null
      ? html`<p class="account-note">${`Before balances were per account, one workspace balance of ${fmtMoney(legacy, currency)} was saved.`} <button type="button" class="link-btn account-legacy" data-action="account-balance-legacy">${
        `Use ${fmtMoney(legacy, currency)} for this account`}</button></p>` : ''}<div class="account-line"><button type="button" class="btn accent-btn account-balance-save" data-action="account-balance-save">Save balance</button>${
    balance === null ? '' : html`<button type="button" class="btn account-balance-remove" data-action="account-balance-remove">Remove balance</button>`}</div>`;
}

/**
 * After a save, the parts of the dialog drawn from the stored balance, currency or breakeven default
 * show what is stored now rather than what was stored when the dialog opened: the balance section's note
 * and buttons, the breakeven default, and the amounts previewed under the money rules.
 * @param {HTMLDialogElement} dialog @param {string} id
 */
function followStoredSettings(dialog, id) {
  const currency = accountCode(id);
  const state = dialog.querySelector('.account-balance-state');
  if (state) {
    // A button that the new state no longer offers (Remove after a removal) hands the focus to the field.
    const focused = document.activeElement;
    const had = focused instanceof HTMLElement && state.contains(focused) ? focused.dataset.action : '';
    setHtml(state, balanceStateHtml(id));
    if (had) /** @type {HTMLElement} */ (state.querySelector(`[data-action="${had}"]`) || input(dialog, '#account-balance-input')).focus();
  }
  const select = /** @type {HTMLSelectElement | null} */ (dialog.querySelector('#be-mode'));
  if (select) {
    select.options[0].textContent = breakevenDefaultText(currency);
    if (select.value === 'default') showBreakevenDefault(dialog);
  }
  const balance = accountBalance(id);
  dialog.querySelectorAll('#account-rule-editor .rule-card').forEach((el) => {
    const card = /** @type {HTMLElement} */ (el);
    card.dataset.balance = balance === null ? '' : String(balance);
    card.dataset.currency = currency;
    updateRuleCard(card);
  });
}

// ---- Currency ----

/** @param {string} currency */
function accountCurrencyFieldHtml(currency) {
  const code = (currency || 'USD').toUpperCase();
  const common = COMMON_CURRENCIES.includes(code);
  return html`<fieldset class="account-section"><legend>Currency</legend><label for="account-currency-select">Show this account's amounts in</label><div class="account-line"><select id="account-currency-select" data-on-change="account-currency-pick">${
    COMMON_CURRENCIES.map((c) => html`<option value="${c}"${c === code ? html` selected` : ''}>${`${c} · ${currencyName(c)}`}</option>`)}<option value="other"${
    common ? '' : html` selected`}>Other…</option></select><label class="sr-only" for="account-currency-other">Currency code</label><input id="account-currency-other" type="text" maxlength="3" spellcheck="false" placeholder="e.g. SEK" value="${
    code}" data-on-keydown="account-currency-key"${common ? html` hidden` : ''}><button type="button" class="btn account-currency-save" data-action="account-currency-save">Save currency</button></div><p class="account-note">Display only: amounts are never converted, and imported trades keep their own currency.</p><p id="account-currency-status" class="account-status" role="status"></p></fieldset>`;
}

/** @param {HTMLElement} el */
function saveCurrency(el) {
  const { dialog, id } = settingsOf(el);
  const select = input(dialog, '#account-currency-select');
  const other = input(dialog, '#account-currency-other');
  const status = dialog.querySelector('#account-currency-status');
  const code = (select.value === 'other' ? other.value : select.value).trim().toUpperCase();
  if (!/^[A-Z]{3}$/.test(code)) {
    setStatusLine(status, 'Enter a three-letter currency code, for example SEK.', true);
    (select.value === 'other' ? other : select).focus();
    return undefined;
  }
  return saveAccountCurrency(id, code, dialog);
}

/** @param {string} id @param {string} code @param {HTMLDialogElement} dialog */
async function saveAccountCurrency(id, code, dialog) {
  const status = dialog.querySelector('#account-currency-status');
  setStatusLine(status, 'Saving…');
  try {
    await invoke('save_account_currency', { accountId: id, currency: code });
    await reloadAndDraw();
    dialog.querySelectorAll('[data-currency-code]').forEach((el) => { el.textContent = code; });
    dialog.querySelectorAll('[data-currency-symbol]').forEach((el) => { el.textContent = currencySymbol(code); });
    followStoredSettings(dialog, id);
    setStatusLine(status, `Saved. Amounts for this account show in ${code}.`);
  } catch (error) {
    setStatusLine(status, errorText(error), true);
  }
}

// ---- Breakeven ----

const BREAKEVEN_DEFAULT = { mode: 'dollar', amount: 0, r: 0.1 };

/** @returns {{ default: { mode: string, amount: number, r: number }, accounts: Record<string, any> }} */
function breakevenSettings() {
  const source = (snapshot.full && snapshot.full.settings) || {};
  const stored = source.breakeven && typeof source.breakeven === 'object' ? source.breakeven : {};
  return {
    default: { ...BREAKEVEN_DEFAULT, ...(stored.default && typeof stored.default === 'object' ? stored.default : {}) },
    accounts: stored.accounts && typeof stored.accounts === 'object' ? stored.accounts : {},
  };
}

/** @param {{ mode: string, amount: number, r: number }} rule @param {string} currency */
function breakevenRuleText(rule, currency) {
  if (rule.mode === 'r') return `within ±${rule.r}R (±${fmtMoney(rule.amount, currency)} without a stop)`;
  return `within ±${fmtMoney(rule.amount, currency)}`;
}

/** The choice of the default rule, which names it. @param {string} currency */
function breakevenDefaultText(currency) {
  return 'Default for all accounts: ' + breakevenRuleText(breakevenSettings().default, currency);
}

/** @param {string} id @param {string} currency */
function accountBreakevenFieldHtml(id, currency) {
  const s = breakevenSettings();
  const own = s.accounts[id];
  const shown = own || s.default;
  const opt = (/** @type {string} */ value, /** @type {string} */ text, /** @type {boolean} */ on) =>
    html`<option value="${value}"${on ? html` selected` : ''}>${text}</option>`;
  return html`<fieldset class="account-section account-breakeven"><legend>Breakeven</legend><label for="be-mode">A trade is breakeven when its net P&amp;L is</label><select id="be-mode" data-on-change="account-be-mode">${
    opt('default', breakevenDefaultText(currency), !own)}${
    opt('dollar', 'Within a dollar amount', Boolean(own && own.mode === 'dollar'))}${opt('r', 'Within an R multiple', Boolean(own && own.mode === 'r'))}</select><div class="account-line"><label>Amount (<span data-currency-code>${
    currency}</span>) <input id="be-amount" type="text" inputmode="decimal" value="${shown.amount ?? ''}"></label><label class="be-r-label"${
    shown.mode === 'r' ? '' : html` hidden`}>R multiple <input id="be-r" type="text" inputmode="decimal" value="${shown.r ?? ''}"></label></div><div class="account-line"><button type="button" class="btn accent-btn be-save" data-action="account-be-save">Save for this account</button><button type="button" class="btn be-default" data-action="account-be-default">Use as default for all accounts</button></div><p class="account-note">Breakeven trades count in P&amp;L, profit factor and drawdown, but not in win rates, streaks or average win and loss. In R mode, trades without a stop use the amount. A day is flat (grey) when its net P&amp;L is within the amount. To mark one trade, use Result on the journal card. Brokers that export each partial exit as its own row can show a breakeven piece of a winning position.</p><p class="account-status be-status" role="status"></p></fieldset>`;
}

/** The default rule in the breakeven fields, the R multiple shown only when the default is in R. @param {HTMLDialogElement} dialog */
function showBreakevenDefault(dialog) {
  const rule = breakevenSettings().default;
  input(dialog, '#be-amount').value = String(rule.amount);
  input(dialog, '#be-r').value = String(rule.r);
  /** @type {HTMLElement} */ (dialog.querySelector('.be-r-label')).hidden = rule.mode !== 'r';
}

/** @param {HTMLDialogElement} dialog */
function readBreakevenRule(dialog) {
  const select = input(dialog, '#be-mode');
  const amount = input(dialog, '#be-amount');
  const r = input(dialog, '#be-r');
  const status = dialog.querySelector('.be-status');
  const a = parseTypedNumber(amount.value);
  if (a === null || !Number.isFinite(a) || a < 0) {
    setStatusLine(status, 'Enter an amount of zero or more, for example 10.', true);
    amount.focus();
    return null;
  }
  const rv = r.value.trim() === '' ? 0 : parseTypedNumber(r.value);
  if (rv === null || !Number.isFinite(rv) || rv < 0 || rv > 1) {
    setStatusLine(status, 'Enter an R multiple between 0 and 1, for example 0.1.', true);
    r.focus();
    return null;
  }
  return { mode: select.value === 'default' ? breakevenSettings().default.mode : select.value, amount: a, r: rv };
}

/** @param {HTMLElement} el @param {any} args @param {string} done */
async function sendBreakeven(el, args, done) {
  const { dialog, id } = settingsOf(el);
  const status = dialog.querySelector('.be-status');
  setStatusLine(status, 'Saving…');
  try {
    await invoke('save_breakeven_rule', args);
    await reloadAndDraw();
    followStoredSettings(dialog, id);
    setStatusLine(status, done);
  } catch (error) {
    setStatusLine(status, errorText(error), true);
  }
}

// ---- Contracts and commissions ----

/** @param {string} id */
function accountCosts(id) {
  const e = accountEntry(id) || {};
  const before = Number(e.tradesBeforeCommissions) || 0;
  return {
    commission: e.commissionPerContract ?? null,
    perRoot: e.commissionPerRoot && typeof e.commissionPerRoot === 'object' ? e.commissionPerRoot : {},
    points: e.pointValues && typeof e.pointValues === 'object' ? e.pointValues : {},
    skipped: Boolean(e.commissionsSkipped),
    before,
    recalculable: before + (Number(e.tradesWithRateCommissions) || 0),
  };
}

/** @param {string} kind @param {string} symbol @param {unknown} value */
function contractRowHtml(kind, symbol, value) {
  const point = kind === 'point';
  return html`<div class="contract-row" data-kind="${kind}"><label>Contract <input type="text" class="contract-symbol" maxlength="12" placeholder="e.g. NQ" autocapitalize="characters" value="${
    symbol}"></label><label>${point ? 'Point value' : 'Commission'} <input type="text" class="contract-value" inputmode="decimal" placeholder="e.g. ${
    point ? '20' : '1.50'}" value="${value === null || value === undefined ? '' : value}"></label><button type="button" class="btn contract-remove" data-action="account-contract-remove" aria-label="${
    'Remove ' + (symbol || 'contract')}">Remove</button></div>`;
}

/** @param {string} id @param {string} currency */
function accountCostsFieldHtml(id, currency) {
  const c = accountCosts(id);
  let first = null;
  if (c.before > 0) first = html`P&amp;L shown before commissions for ${fmtCount(c.before, 'trade')}. Fill in your rates below, then recalculate.`;
  else if (c.skipped) first = html`P&amp;L shown before commissions: imports into this account skipped them. Fill in your rates below.`;
  return html`<fieldset class="account-section account-costs"><legend data-focus-key="account-costs">Contracts and commissions</legend>${
    first ? html`<p class="account-note costs-before">${first}</p>` : ''}<p class="account-note">Commission per contract, round trip (<span data-currency-code>${
    currency}</span>). Used when a file has no commission, fee or net P&amp;L column, like Tradovate's report.</p><div class="contract-list" data-kind="rate">${
    Object.entries(c.perRoot).map(([k, v]) => contractRowHtml('rate', k, v))}</div><label>Default for other contracts and symbols <input id="costs-commission" type="text" inputmode="decimal" placeholder="e.g. 4.50" value="${
    c.commission === null ? '' : c.commission}"></label><button type="button" class="btn costs-add-rate" data-action="account-costs-add" data-kind="rate">Add commission</button><p class="account-note">Point values: money per 1.0 move in price. Common futures are built in (ES 50, NQ 20, CL 1,000…). Add a contract here to use your own value for this account.</p><div class="contract-list" data-kind="point">${
    Object.entries(c.points).map(([k, v]) => contractRowHtml('point', k, v))}</div><div class="account-line"><button type="button" class="btn costs-add-point" data-action="account-costs-add" data-kind="point">Add point value</button><button type="button" class="btn accent-btn costs-save" data-action="account-costs-save">Save</button><button type="button" class="btn costs-recalc" data-action="account-costs-recalc" data-focus-successor="account-costs"${
    c.recalculable ? '' : html` hidden`}>${'Recalculate ' + fmtCount(c.recalculable, 'trade')}</button></div><p class="account-note">Saved values apply to future imports. Recalculate to apply them to trades already imported whose commission came from a rate or was missing; trades with their broker's commission or net P&amp;L, or edited by hand, keep theirs.</p><p class="account-status costs-status" role="status"></p></fieldset>`;
}

/**
 * The contracts of one list, by upper-cased symbol; null (with the reason in the status line) when a
 * value cannot be read.
 * @param {Element} box @param {string} kind
 * @returns {Record<string, number> | null}
 */
function readContracts(box, kind) {
  const status = box.querySelector('.costs-status');
  /** @type {Record<string, number>} */
  const out = {};
  for (const row of box.querySelectorAll(`.contract-list[data-kind="${kind}"] .contract-row`)) {
    const symbol = input(row, '.contract-symbol').value.trim().toUpperCase();
    if (!symbol) continue;
    const field = input(row, '.contract-value');
    const value = parseTypedNumber(field.value);
    const ok = value !== null && Number.isFinite(value) && (kind === 'rate' ? value >= 0 : value > 0);
    if (!ok) {
      setStatusLine(status, kind === 'rate' ? `Enter a commission of 0 or more for ${symbol}.` : `Enter a point value above zero for ${symbol}.`, true);
      field.focus();
      return null;
    }
    out[symbol] = /** @type {number} */ (value);
  }
  return out;
}

/** @param {HTMLElement} el */
async function saveCosts(el) {
  const { dialog, id } = settingsOf(el);
  const box = /** @type {HTMLElement} */ (dialog.querySelector('.account-costs'));
  const status = box.querySelector('.costs-status');
  const recalc = /** @type {HTMLButtonElement} */ (box.querySelector('.costs-recalc'));
  const field = input(box, '#costs-commission');
  const commission = parseTypedNumber(field.value);
  if (commission !== null && !(Number.isFinite(commission) && commission >= 0)) {
    setStatusLine(status, 'Enter a commission of 0 or more, for example 4.50, or leave it empty.', true);
    field.focus();
    return;
  }
  const perRoot = readContracts(box, 'rate');
  if (!perRoot) return;
  const points = readContracts(box, 'point');
  if (!points) return;
  setStatusLine(status, 'Saving…');
  try {
    await invoke('save_account_costs', { accountId: id, costs: { commissionPerContract: commission, commissionPerRoot: perRoot, pointValues: points } });
    await refreshSnapshot();
    box.querySelector('.costs-before')?.remove();
    const n = accountCosts(id).recalculable;
    recalc.hidden = n === 0;
    recalc.textContent = 'Recalculate ' + fmtCount(n, 'trade');
    delete recalc.dataset.confirm;
    setStatusLine(status, n > 0 ? `Saved. Recalculate to apply the rates to ${fmtCount(n, 'trade')} already imported.`
      : 'Saved. The next import into this account uses these values.');
  } catch (error) {
    setStatusLine(status, errorText(error), true);
  }
}

/** @param {HTMLElement} el */
async function recalculate(el) {
  const { dialog, id } = settingsOf(el);
  const recalc = /** @type {HTMLButtonElement} */ (el);
  const status = dialog.querySelector('.costs-status');
  // The first press asks; the second recalculates.
  if (!recalc.dataset.confirm) {
    recalc.dataset.confirm = '1';
    recalc.textContent = 'Confirm recalculation';
    setStatusLine(status, `Net P&L of ${fmtCount(accountCosts(id).recalculable, 'trade')} will be worked out again with the saved commission rates.`);
    return;
  }
  delete recalc.dataset.confirm;
  const mark = markFocus(recalc);
  try {
    const reply = await invoke('recalculate_account_commissions', { accountId: id });
    await reloadAndDraw();
    recalc.hidden = true;
    const count = Number(reply && reply.count) || 0;
    setStatusLine(status, count > 0 ? `${fmtCount(count, 'trade')} recalculated.` : 'All trades were already up to date.');
  } catch (error) {
    setStatusLine(status, errorText(error), true);
  }
  // Once done the button hides: the section's heading takes the focus (its successor), not the Save
  // beside it, whose Enter would save.
  if (recalc.hidden && (document.activeElement === recalc || document.activeElement === document.body)) restoreFocus(mark);
}

// ---- Trade times ----

/** @param {string} id */
function accountTimesFieldHtml(id) {
  const entry = accountEntry(id);
  const count = entry ? Number(entry.tradeCount) || 0 : 0;
  if (!count) return '';
  const listed = IMPORT_ZONES.filter(([v]) => v !== 'local');
  const known = new Set(listed.map(([v]) => v));
  return html`<fieldset class="account-section account-times"><legend>Trade times</legend><label for="account-times-zone">If this account's trades show the wrong times, choose the time zone they were written in. They are converted to this computer's time.</label><div class="account-line"><select id="account-times-zone" data-on-change="account-times-zone">${
    listed.map(([v, l]) => html`<option value="${v}">${l}</option>`)}${otherZonesHtml(known)}</select><button type="button" class="btn account-times-convert" data-action="account-times-convert">${
    'Convert ' + fmtCount(count, 'trade')}</button></div><p class="account-note">Only this account changes. You can undo it right after.</p><p id="account-times-status" class="account-status" role="status"></p></fieldset>`;
}

/** @param {HTMLElement} el */
async function convertTimes(el) {
  const { dialog, id } = settingsOf(el);
  const select = /** @type {HTMLSelectElement} */ (dialog.querySelector('#account-times-zone'));
  const button = /** @type {HTMLButtonElement} */ (el);
  const status = /** @type {HTMLElement} */ (dialog.querySelector('#account-times-status'));
  const label = select.options[select.selectedIndex].text;
  // The first press of a zone asks; a second press of the same zone converts.
  if (button.dataset.pending !== select.value) {
    button.dataset.pending = select.value;
    button.textContent = 'Confirm conversion';
    setStatusLine(status, `Times will be read as ${label} and moved to this computer's time.`);
    return;
  }
  delete button.dataset.pending;
  try {
    const reply = await invoke('reinterpret_account_times', { accountId: id, timezone: select.value });
    await reloadAndDraw();
    status.classList.remove('is-error');
    status.textContent = `${fmtCount(Number(reply && reply.count) || 0, 'trade')} converted from ${label}. `;
    const undo = document.createElement('button');
    undo.type = 'button';
    undo.className = 'link-btn account-times-undo';
    undo.dataset.action = 'account-times-undo';
    undo.textContent = 'Undo';
    status.appendChild(undo);
  } catch (error) {
    setStatusLine(status, errorText(error), true);
  }
  button.textContent = 'Convert trades';
}

/** @param {HTMLElement} el */
async function undoTimes(el) {
  const status = el.closest('.account-status');
  const convert = el.closest('.account-times')?.querySelector('.account-times-convert');
  try {
    await invoke('undo_reinterpret_times');
    await reloadAndDraw();
    setStatusLine(status, 'Times put back.');
  } catch (error) {
    setStatusLine(status, errorText(error), true);
  }
  // The Undo link goes with the line it stood in: the Convert button takes the focus.
  if (!el.isConnected && convert instanceof HTMLElement && (document.activeElement === el || document.activeElement === document.body)) convert.focus();
}

// ---- The dialog ----

/**
 * Opens the settings of one account (closing the accounts list).
 * @param {string} id
 * @returns {HTMLDialogElement}
 */
export function showAccountSettings(id) {
  openEntry('closeAccounts');
  document.getElementById('account-settings-dialog')?.remove();
  const name = accountDisplayName(String(id));
  const currency = accountCode(id);
  const balance = accountBalance(id);
  const content = html`<div class="appearance-head"><div><div class="importer-eyebrow">ACCOUNT SETTINGS</div><h2 id="account-settings-title" title="${
    name}">${name}</h2></div><button type="button" class="icon-btn" aria-label="Close account settings" data-action="account-dialog-close">×</button></div><form data-on-submit="account-form-submit" data-account-id="${id}"><fieldset class="account-section"><legend>Display name</legend><label for="${
    `account-name-${id}`}">Name shown in ${QM_WORD}</label><div class="account-line"><input id="${`account-name-${id}`}" class="account-name-input" type="text" value="${
    name}"><button type="button" class="btn account-name-save" data-action="account-name-save">Save name</button></div><p class="account-note">Saved on this device. The account ID and its trades are unchanged.</p><p class="account-status account-name-status" role="status"></p></fieldset><fieldset class="account-section"><legend>Starting balance</legend><label for="account-balance-input">Amount in the account before its first trade (<span data-currency-code>${
    currency}</span>)</label><div class="account-line"><span data-currency-symbol>${currencySymbol(currency)}</span><input id="account-balance-input" type="text" inputmode="decimal" placeholder="e.g. 25000" value="${
    balance === null ? '' : balance}"></div><div class="account-balance-state">${balanceStateHtml(id)}</div><p id="account-settings-status" class="account-status" role="status"></p></fieldset>${
    accountCurrencyFieldHtml(currency)}${accountBreakevenFieldHtml(id, currency)}${accountCostsFieldHtml(id, currency)}${accountTimesFieldHtml(id)}<div class="account-section account-setup-link"><button type="button" class="btn account-setup-open" data-action="account-setup-open">Set up this account</button><p class="account-note">Balance, currency, trading day and suggested rules in one step.</p></div><fieldset class="account-section account-rules-fieldset"><legend>Account rules</legend><div id="account-rule-editor" data-on-input="account-rules-input" data-on-change="account-rules-change"><p class="account-note">Loading account rules…</p></div></fieldset></form>`;
  const dialog = openDialog({
    className: 'account-settings-dialog appearance-dialog',
    labelledBy: 'account-settings-title',
    content,
    focus: '#account-balance-input',
  });
  dialog.id = 'account-settings-dialog';
  loadAccountRulesEditor(id, dialog);
  return dialog;
}

/**
 * Opens the settings of an account at its rules, with focus on the first rule's switch.
 * @param {string} id
 */
export async function openAccountRules(id) {
  const dialog = showAccountSettings(id);
  const section = dialog.querySelector('.account-rules-fieldset');
  if (section) section.scrollIntoView({ block: 'start' });
  for (let i = 0; i < 40 && dialog.isConnected && !dialog.querySelector('[data-rule-enabled]'); i += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const first = /** @type {HTMLElement | null} */ (dialog.querySelector('[data-rule-enabled]'));
  if (section) section.scrollIntoView({ block: 'start' });
  if (first) first.focus();
}

defineActions({
  'account-form-submit': (el, event) => event.preventDefault(),
  'account-dialog-close': (el) => el.closest('dialog')?.close(),
  'account-name-save': (el) => saveName(el),
  // Each command below runs with its button held: a second press while it runs does nothing. The three
  // balance buttons share one command, the currency's Save and Enter in its field another.
  'account-balance-save': (el) => holdWhile(el, () => {
    const { dialog } = settingsOf(el);
    const balanceInput = input(dialog, '#account-balance-input');
    const value = readTypedNumber(balanceInput);
    if (value === null || !Number.isFinite(value) || value <= 0) {
      setStatusLine(dialog.querySelector('#account-settings-status'), 'Enter a positive amount, for example 25000.', true);
      balanceInput.focus();
      return undefined;
    }
    return saveBalance(el, value);
  }, 'account-balance'),
  'account-balance-remove': (el) => holdWhile(el, () => saveBalance(el, null), 'account-balance'),
  'account-balance-legacy': (el) => holdWhile(el, () => {
    const legacy = legacyBalance();
    input(settingsOf(el).dialog, '#account-balance-input').value = String(legacy);
    return saveBalance(el, Number(legacy));
  }, 'account-balance'),
  'account-currency-pick': (el) => {
    const select = /** @type {HTMLSelectElement} */ (el);
    const other = input(settingsOf(el).dialog, '#account-currency-other');
    other.hidden = select.value !== 'other';
    if (!other.hidden) other.focus();
  },
  'account-currency-save': (el) => holdWhile(el, () => saveCurrency(el), 'account-currency'),
  'account-currency-key': (el, event) => {
    if (/** @type {KeyboardEvent} */ (event).key !== 'Enter') return undefined;
    event.preventDefault();
    return holdWhile(settingsOf(el).dialog.querySelector('[data-action="account-currency-save"]'), () => saveCurrency(el), 'account-currency');
  },
  'account-be-mode': (el) => {
    const { dialog } = settingsOf(el);
    const select = /** @type {HTMLSelectElement} */ (el);
    if (select.value === 'default') showBreakevenDefault(dialog);
    else /** @type {HTMLElement} */ (dialog.querySelector('.be-r-label')).hidden = select.value !== 'r';
  },
  'account-be-save': (el) => holdWhile(el, () => {
    const { dialog, id } = settingsOf(el);
    if (input(dialog, '#be-mode').value === 'default') {
      return sendBreakeven(el, { accountId: id, rule: null }, 'Saved. This account uses the default for all accounts.');
    }
    const rule = readBreakevenRule(dialog);
    return rule && sendBreakeven(el, { accountId: id, rule }, 'Saved. Trades in this account are reclassified.');
  }),
  'account-be-default': (el) => holdWhile(el, () => {
    const { dialog } = settingsOf(el);
    const rule = readBreakevenRule(dialog);
    return rule && sendBreakeven(el, { accountId: null, rule }, 'Saved as the default for every account without its own rule.');
  }),
  'account-contract-remove': (el) => {
    const row = el.closest('.contract-row');
    if (row) removeRow(row, () => row.remove());
  },
  'account-costs-add': (el) => {
    const kind = el.dataset.kind || 'rate';
    const list = /** @type {HTMLElement} */ (settingsOf(el).dialog.querySelector(`.account-costs .contract-list[data-kind="${kind}"]`));
    appendHtml(list, contractRowHtml(kind, '', null));
    /** @type {HTMLElement | null} */ (list.lastElementChild?.querySelector('.contract-symbol') || null)?.focus();
  },
  'account-costs-save': (el) => holdWhile(el, () => saveCosts(el)),
  'account-costs-recalc': (el) => holdWhile(el, () => recalculate(el)),
  'account-times-zone': (el) => {
    const { dialog } = settingsOf(el);
    const button = /** @type {HTMLElement} */ (dialog.querySelector('.account-times-convert'));
    delete button.dataset.pending;
    button.textContent = 'Convert trades';
    setStatusLine(dialog.querySelector('#account-times-status'), '');
  },
  'account-times-convert': (el) => holdWhile(el, () => convertTimes(el)),
  'account-times-undo': (el) => holdWhile(el, () => undoTimes(el)),
  'account-setup-open': (el) => {
    const { dialog, id } = settingsOf(el);
    dialog.close();
    openEntry('openAccountSetup', [id]);
  },
});

defineEntry('showAccountSettings', showAccountSettings);
defineEntry('openAccountRules', openAccountRules);
