// The dashboard's two replies of the selected account (the full one every page reads, and the
// filtered view of the Dashboard and Journal pages), the account switch and the first accounts dialog.

function isWorkspaceTab() {
  return state.tab === 'overview' || state.tab === 'journal';
}

// A reply stored before this script ran becomes the full reply.
(() => {
  let full = state.data;
  let view = null;
  delete state.data;
  delete state.startingBalance;
  Object.defineProperty(state, 'full', { get: () => full, set: (value) => { full = value; }, enumerable: true });
  Object.defineProperty(state, 'view', { get: () => view, set: (value) => { view = value; }, enumerable: true });
  Object.defineProperty(state, 'data', {
    get: () => (isWorkspaceTab() && view ? view : full),
    set: (value) => { full = value; view = null; },
    enumerable: true,
  });
  Object.defineProperty(state, 'startingBalance', {
    get: () => {
      const balance = state.data && state.data.balance;
      return balance && balance.startingBalance !== undefined ? balance.startingBalance : null;
    },
    set: () => {},
    enumerable: true,
  });
  state.filterError = '';
  state.viewLoading = false;
  state.restoreFocus = null;
})();

function fmtCount(n, word) {
  return `${n} ${word}${Number(n) === 1 ? '' : 's'}`;
}

let viewRequest = 0;

// The filtered reply; the filter bar and its requests come with the dashboard page.
async function loadView() {
  viewRequest += 1;
  state.filterError = '';
  state.view = null;
}

let accountRequest = 0;

wrapGlobal('refreshSnapshot', 'dashboard-filters', () => async function refreshSnapshot() {
  const reply = await desktop.invoke('dashboard', { accountId: prefs.account || 'all' });
  state.data = reply;
  state.strategies = reply ? reply.strategies : undefined;
  await loadView();
  return reply;
});

function closeAccounts() {
  document.querySelectorAll('dialog.accounts-dialog').forEach((dialog) => dialog.close());
}

selectAccount = async function selectAccount(id) {
  const request = ++accountRequest;
  closeAccounts();
  const previous = prefs.account;
  prefs.account = id;
  try {
    const reply = await desktop.invoke('dashboard', { accountId: id });
    if (request !== accountRequest) return;
    state.data = reply;
    state.strategies = reply ? reply.strategies : undefined;
    delete state.stratView;
    closeDrawer();
    savePrefs();
    await loadView();
    if (request === accountRequest) renderDashboard();
  } catch (error) {
    if (request !== accountRequest) return;
    prefs.account = previous;
    desktop.showError(error);
  }
};

wrapGlobal('renderDashboard', 'dashboard-filters', (inner) => function renderDashboard(...args) {
  const result = inner.apply(this, args);
  if (state.restoreFocus) {
    const target = document.querySelector(state.restoreFocus);
    state.restoreFocus = null;
    if (target) target.focus({ preventScroll: true });
  }
  return result;
});

// ---- The account dialogs: the list, a new account, the delete confirmation and the settings ----

const GEAR_ICON = '<svg viewBox="0 0 24 24" aria-hidden="true" class="acct-icon"><circle cx="12" cy="12" r="3"/>' +
  '<path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/></svg>';
const TRASH_ICON = '<svg viewBox="0 0 24 24" aria-hidden="true" class="acct-icon"><path d="M3 6h18M8 6V4h8v2m-9 0 1 14h8l1-14"/></svg>';
const ACCOUNT_NAME_LIMIT = 32;

function knownAccountList() {
  const source = state.full || state.data;
  return source && Array.isArray(source.accounts) ? source.accounts.filter((a) => a && a.id) : [];
}

function accountEntry(id) {
  return knownAccountList().find((a) => String(a.id) === String(id)) || null;
}

function accountBalance(id) {
  const entry = accountEntry(id);
  return entry && entry.startingBalance !== undefined && entry.startingBalance !== null ? Number(entry.startingBalance) : null;
}

function accountCode(id) {
  const entry = accountEntry(id);
  return entry && entry.currency ? String(entry.currency) : 'USD';
}

function fmtMoney(n, currency) {
  return formatMoney(n, { currency });
}

function currencyName(code) {
  try {
    const name = new Intl.DisplayNames(['en'], { type: 'currency' }).of(code);
    return name || code;
  } catch (_) {
    return code;
  }
}

function setStatusLine(element, text, isError) {
  if (!element) return;
  element.textContent = text || '';
  element.classList.toggle('is-error', Boolean(isError));
}

function errorText(error) {
  return error && error.message ? error.message : String(error);
}

function closeAccounts() {
  document.querySelectorAll('dialog.accounts-dialog').forEach((dialog) => dialog.close());
}

function accountChoiceHtml(id, name, detail, logo, selected) {
  return `<button type="button" class="account-choice${selected ? ' selected' : ''}" aria-pressed="${selected}"` +
    ` onclick="selectAccount('${escapeJs(id)}')"><span class="account-logo" aria-hidden="true">${escapeHtml(logo)}</span>` +
    `<span class="account-choice-text"><span class="account-choice-name" title="${escapeAttr(name)}">${escapeHtml(name)}</span>` +
    `<small>${escapeHtml(detail)}</small></span>${selected ? '<span class="account-check" aria-hidden="true">✓</span>' : ''}</button>`;
}

function addAccountButtonHtml() {
  return '<li class="account-add-item"><button type="button" class="account-choice account-add" aria-expanded="false" onclick="openNewAccountForm()">' +
    '<span class="account-logo" aria-hidden="true">+</span><span class="account-choice-text"><span class="account-add-name">Add account</span>' +
    '<small>A new, empty account to import trades into</small></span></button></li>';
}

// The accounts dialog: every account together, one row per account with its settings and delete
// buttons, and the entry that adds an account.
function showAccounts(notice) {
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
    return `<li class="account-row">${accountChoiceHtml(id, name, detail, Array.from(name).slice(0, 2).join(''), selected === id)}` +
      `<button type="button" class="icon-btn account-gear" title="Account settings" aria-label="${escapeAttr('Settings for ' + name)}"` +
      ` onclick="showAccountSettings('${escapeJs(id)}')">${GEAR_ICON}</button>` +
      `<button type="button" class="icon-btn account-delete" data-account="${escapeAttr(id)}" title="Delete account" aria-label="${escapeAttr('Delete ' + name)}"` +
      ` onclick="confirmDeleteAccount('${escapeJs(id)}')">${TRASH_ICON}</button></li>`;
  });
  const dialog = document.createElement('dialog');
  dialog.id = 'accounts-dialog';
  dialog.className = 'accounts-dialog appearance-dialog';
  dialog.setAttribute('aria-labelledby', 'accounts-title');
  dialog.innerHTML = '<form method="dialog" onsubmit="event.preventDefault()"><div class="appearance-head"><h2 id="accounts-title">Trading accounts</h2>' +
    '<button type="button" class="icon-btn" aria-label="Close accounts" onclick="closeAccounts()">×</button></div>' +
    '<p class="accounts-help">Select an account. Use the settings button to set its name and starting balance.</p>' +
    (notice ? `<p class="accounts-notice" role="status">${escapeHtml(notice)}</p>` : '') +
    `<ul class="account-choices"><li class="account-row">${accountChoiceHtml('all', 'All accounts', allNote, '⊞', selected === 'all')}</li>` +
    rows.join('') + addAccountButtonHtml() + '</ul></form>';
  dialog.addEventListener('click', (event) => { if (event.target === dialog) dialog.close(); });
  dialog.addEventListener('close', () => dialog.remove());
  document.body.appendChild(dialog);
  dialog.showModal();
  return dialog;
}

function openNewAccountForm() {
  const item = document.querySelector('#accounts-dialog .account-add-item');
  if (!item) return;
  item.innerHTML = '<div class="account-new" role="group" aria-labelledby="new-account-title"><h3 id="new-account-title">New account</h3>' +
    '<label for="new-account-name">Account name</label><input id="new-account-name" type="text" maxlength="32" placeholder="e.g. Funded 50K" autocomplete="off">' +
    '<label for="new-account-balance">Starting balance <small>(optional)</small></label>' +
    '<input id="new-account-balance" type="text" inputmode="decimal" placeholder="e.g. 50,000" autocomplete="off">' +
    '<p class="account-status" role="status"></p><div class="dialog-actions">' +
    '<button type="button" class="btn" onclick="cancelNewAccount()">Cancel</button>' +
    '<button type="button" class="btn accent-btn account-create" onclick="createAccount(this.closest(\'.account-new\'))">Create account</button></div></div>';
  const box = item.querySelector('.account-new');
  box.querySelectorAll('input').forEach((input) => input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      createAccount(box);
    }
  }));
  const name = document.getElementById('new-account-name');
  name.focus();
  box.scrollIntoView({ block: 'nearest' });
}

function cancelNewAccount() {
  const item = document.querySelector('#accounts-dialog .account-add-item');
  if (!item) return;
  item.outerHTML = addAccountButtonHtml();
  const button = document.querySelector('#accounts-dialog .account-add');
  if (button) button.focus();
}

async function createAccount(box) {
  const nameField = box.querySelector('#new-account-name');
  const balanceField = box.querySelector('#new-account-balance');
  const status = box.querySelector('.account-status');
  const button = box.querySelector('.account-create');
  const name = nameField.value.trim().replace(/\s+/g, ' ');
  const balance = parseTypedNumber(balanceField.value);
  if (!name || name.length > ACCOUNT_NAME_LIMIT) {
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
  button.disabled = true;
  setStatusLine(status, 'Creating…');
  try {
    const reply = await desktop.invoke('create_account', { name, startingBalance: balance });
    accountCreatedStep(box, reply.accountId, name);
  } catch (error) {
    button.disabled = false;
    setStatusLine(status, errorText(error), true);
  }
}

function accountCreatedStep(box, id, name) {
  box.innerHTML = `<h3 id="new-account-title">${escapeHtml(`“${name}” is ready`)}</h3>` +
    '<p>Set rules like a daily loss limit or profit target, and <b class="qm-word">Quillmark</b> tracks them as you trade.</p>' +
    '<div class="dialog-actions"><button type="button" class="btn account-not-now">Not now</button>' +
    '<button type="button" class="btn accent-btn account-add-rules">Add account rules</button></div>';
  box.querySelector('.account-add-rules').addEventListener('click', async () => {
    await selectAccount(id);
    openAccountRules(id);
  });
  box.querySelector('.account-not-now').addEventListener('click', async () => {
    await selectAccount(id);
    const text = `Created “${name}”. Add trades to it with Add trades.`;
    if (typeof tradesToast === 'function') tradesToast(text, 'Add trades', () => openImporter('csv'));
    else showToast(text, 4000);
  });
  box.querySelector('.account-add-rules').focus();
}

async function openAccountRules(id) {
  const dialog = showAccountSettings(id);
  const section = dialog.querySelector('.account-rules-fieldset');
  if (section) section.scrollIntoView({ block: 'start' });
  for (let i = 0; i < 40 && dialog.isConnected && !dialog.querySelector('[data-rule-enabled]'); i += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const first = dialog.querySelector('[data-rule-enabled]');
  if (section) section.scrollIntoView({ block: 'start' });
  if (first) first.focus();
}

function confirmDeleteAccount(id) {
  document.getElementById('delete-account-dialog')?.remove();
  const name = accountDisplayName(String(id));
  const entry = accountEntry(id);
  const count = entry ? Number(entry.tradeCount) || 0 : 0;
  const trades = fmtCount(count, 'trade');
  const dialog = document.createElement('dialog');
  dialog.id = 'delete-account-dialog';
  dialog.className = 'appearance-dialog app-message-dialog';
  dialog.setAttribute('role', 'alertdialog');
  dialog.setAttribute('aria-labelledby', 'delete-account-title');
  dialog.setAttribute('aria-describedby', 'delete-account-body');
  dialog.innerHTML = `<h2 id="delete-account-title">${escapeHtml(`Delete “${name}”?`)}</h2>` +
    '<div id="delete-account-body"><p>This permanently deletes the account and everything in it:</p><ul>' +
    (count ? `<li><b>${escapeHtml(trades)}</b>, with their journal answers and screenshots</li>` : '<li>No trades</li>') +
    '<li>Its starting balance and account rules</li></ul><p>Goals and recaps are shared by all accounts and are kept. ' +
    '<b>This can’t be undone.</b>' + (count ? ' To keep a copy of the trades, export them from the Trades page first.' : '') + '</p></div>' +
    '<p class="account-status" role="status"></p><div class="dialog-actions"><button type="button" class="btn account-cancel">Cancel</button>' +
    `<button type="button" class="btn danger-btn danger-solid account-confirm-delete">${escapeHtml(count ? `Delete account and ${trades}` : 'Delete account')}</button></div>`;
  dialog.addEventListener('close', () => {
    dialog.remove();
    const back = [...document.querySelectorAll('#accounts-dialog .account-delete')].find((b) => b.dataset.account === String(id));
    if (back) back.focus();
  });
  dialog.querySelector('.account-cancel').addEventListener('click', () => dialog.close());
  dialog.querySelector('.account-confirm-delete').addEventListener('click', () => deleteAccount(id, name, count, dialog));
  document.body.appendChild(dialog);
  dialog.showModal();
  dialog.querySelector('.account-cancel').focus();
  return dialog;
}

async function deleteAccount(id, name, count, dialog) {
  const button = dialog.querySelector('.account-confirm-delete');
  const status = dialog.querySelector('.account-status');
  button.disabled = true;
  setStatusLine(status, 'Deleting…');
  try {
    await desktop.invoke('delete_account', { accountId: id });
  } catch (error) {
    button.disabled = false;
    setStatusLine(status, errorText(error), true);
    return;
  }
  if (prefs.accountNames && typeof prefs.accountNames === 'object') delete prefs.accountNames[id];
  if (prefs.journalNoticeDismissed && typeof prefs.journalNoticeDismissed === 'object') delete prefs.journalNoticeDismissed[id];
  if (prefs.tradesView && prefs.tradesView.account === id) prefs.tradesView.account = 'all';
  savePrefs();
  if (typeof shotState === 'object' && shotState) shotState.loaded = false;
  dialog.close();
  if ((prefs.account || 'all') === id) {
    await selectAccount('all');
  } else {
    try {
      await refreshSnapshot();
      renderDashboard();
    } catch (error) {
      desktop.showError(error);
    }
  }
  showAccounts(count ? `Deleted “${name}” and ${fmtCount(count, 'trade')}.` : `Deleted “${name}”.`);
}

async function reloadAndDraw() {
  await refreshSnapshot();
  renderDashboard();
}

async function saveAccountBalance(id, value) {
  await desktop.invoke('save_account_settings', { accountId: id, startingBalance: value });
  await refreshSnapshot();
  if (typeof refreshAccountRuleWidget === 'function') await refreshAccountRuleWidget(true);
  renderDashboard();
}

// The older single-balance entry point: saves a typed amount for the selected account.
function updateStartingBalance(value) {
  const id = prefs.account || 'all';
  if (id === 'all') return undefined;
  const amount = parseTypedNumber(value);
  if (!(Number.isFinite(amount) && amount > 0)) return undefined;
  return saveAccountBalance(id, amount);
}

function accountCurrencyFieldHtml(currency) {
  const code = (currency || 'USD').toUpperCase();
  const common = COMMON_CURRENCIES.includes(code);
  const options = COMMON_CURRENCIES.map((c) => `<option value="${c}"${c === code ? ' selected' : ''}>${escapeHtml(`${c} · ${currencyName(c)}`)}</option>`);
  options.push(`<option value="other"${common ? '' : ' selected'}>Other…</option>`);
  return '<fieldset class="account-section"><legend>Currency</legend>' +
    '<label for="account-currency-select">Show this account\'s amounts in</label><div class="account-line">' +
    `<select id="account-currency-select">${options.join('')}</select>` +
    '<label class="sr-only" for="account-currency-other">Currency code</label>' +
    `<input id="account-currency-other" type="text" maxlength="3" spellcheck="false" placeholder="e.g. SEK" value="${escapeAttr(code)}"${common ? ' hidden' : ''}>` +
    '<button type="button" class="btn account-currency-save">Save currency</button></div>' +
    '<p class="account-note">Display only: amounts are never converted, and imported trades keep their own currency.</p>' +
    '<p id="account-currency-status" class="account-status" role="status"></p></fieldset>';
}

function bindAccountCurrency(dialog, id) {
  const select = dialog.querySelector('#account-currency-select');
  const other = dialog.querySelector('#account-currency-other');
  const status = dialog.querySelector('#account-currency-status');
  select.addEventListener('change', () => {
    other.hidden = select.value !== 'other';
    if (!other.hidden) other.focus();
  });
  const save = () => {
    const code = (select.value === 'other' ? other.value : select.value).trim().toUpperCase();
    if (!/^[A-Z]{3}$/.test(code)) {
      setStatusLine(status, 'Enter a three-letter currency code, for example SEK.', true);
      (select.value === 'other' ? other : select).focus();
      return;
    }
    saveAccountCurrency(id, code, dialog);
  };
  dialog.querySelector('.account-currency-save').addEventListener('click', save);
  other.addEventListener('keydown', (event) => { if (event.key === 'Enter') { event.preventDefault(); save(); } });
}

async function saveAccountCurrency(id, code, dialog) {
  const status = dialog.querySelector('#account-currency-status');
  setStatusLine(status, 'Saving…');
  try {
    await desktop.invoke('save_account_currency', { accountId: id, currency: code });
    await reloadAndDraw();
    dialog.querySelectorAll('[data-currency-code]').forEach((el) => { el.textContent = code; });
    dialog.querySelectorAll('[data-currency-symbol]').forEach((el) => { el.textContent = currencySymbol(code); });
    setStatusLine(status, `Saved. Amounts for this account show in ${code}.`);
  } catch (error) {
    setStatusLine(status, errorText(error), true);
  }
}

const BREAKEVEN_DEFAULT = { mode: 'dollar', amount: 0, r: 0.1 };

function breakevenSettings() {
  const source = (state.full && state.full.settings) || (state.data && state.data.settings) || {};
  const stored = source.breakeven && typeof source.breakeven === 'object' ? source.breakeven : {};
  return {
    default: { ...BREAKEVEN_DEFAULT, ...(stored.default && typeof stored.default === 'object' ? stored.default : {}) },
    accounts: stored.accounts && typeof stored.accounts === 'object' ? stored.accounts : {},
  };
}

function breakevenRuleText(rule, currency) {
  if (rule.mode === 'r') return `within ${rule.r}R (${fmtMoney(rule.amount, currency)} without a stop)`;
  return `within ${fmtMoney(rule.amount, currency)}`;
}

function accountBreakevenFieldHtml(id, currency) {
  const s = breakevenSettings();
  const own = s.accounts[id];
  const shown = own || s.default;
  const opt = (value, text, on) => `<option value="${value}"${on ? ' selected' : ''}>${escapeHtml(text)}</option>`;
  return '<fieldset class="account-section account-breakeven"><legend>Breakeven</legend>' +
    '<label for="be-mode">A trade is breakeven when its net P&amp;L is</label><select id="be-mode">' +
    opt('default', 'Default for all accounts: ' + breakevenRuleText(s.default, currency), !own) +
    opt('dollar', 'Within a dollar amount', own && own.mode === 'dollar') + opt('r', 'Within an R multiple', own && own.mode === 'r') +
    '</select><div class="account-line">' +
    `<label>Amount (<span data-currency-code>${escapeHtml(currency)}</span>) <input id="be-amount" type="text" inputmode="decimal" value="${escapeAttr(shown.amount ?? '')}"></label>` +
    `<label class="be-r-label"${shown.mode === 'r' ? '' : ' hidden'}>R multiple <input id="be-r" type="text" inputmode="decimal" value="${escapeAttr(shown.r ?? '')}"></label></div>` +
    '<div class="account-line"><button type="button" class="btn accent-btn be-save">Save for this account</button>' +
    '<button type="button" class="btn be-default">Use as default for all accounts</button></div>' +
    '<p class="account-note">Breakeven trades count in P&amp;L, profit factor and drawdown, but not in win rates, streaks or average win and loss. ' +
    'In R mode, trades without a stop use the amount. A day is flat (grey) when its net P&amp;L is within the amount. To mark one trade, ' +
    'use Result on the journal card. Brokers that export each partial exit as its own row can show a breakeven piece of a winning position.</p>' +
    '<p class="account-status be-status" role="status"></p></fieldset>';
}

function bindAccountBreakeven(dialog, id) {
  const select = dialog.querySelector('#be-mode');
  if (!select) return;
  const amount = dialog.querySelector('#be-amount');
  const r = dialog.querySelector('#be-r');
  const rLabel = dialog.querySelector('.be-r-label');
  const status = dialog.querySelector('.be-status');
  select.addEventListener('change', () => {
    const s = breakevenSettings();
    if (select.value === 'default') {
      amount.value = s.default.amount;
      r.value = s.default.r;
      rLabel.hidden = s.default.mode !== 'r';
    } else {
      rLabel.hidden = select.value !== 'r';
    }
  });
  const readRule = () => {
    const a = parseTypedNumber(amount.value);
    if (a === null || !Number.isFinite(a) || a < 0) {
      setStatusLine(status, 'Enter an amount of zero or more, for example 10.', true);
      amount.focus();
      return null;
    }
    const rv = r.value.trim() === '' ? 0 : parseTypedNumber(r.value);
    if (!Number.isFinite(rv) || rv < 0 || rv > 1) {
      setStatusLine(status, 'Enter an R multiple between 0 and 1, for example 0.1.', true);
      r.focus();
      return null;
    }
    return { mode: select.value === 'default' ? breakevenSettings().default.mode : select.value, amount: a, r: rv };
  };
  const send = async (args, done) => {
    setStatusLine(status, 'Saving…');
    try {
      await desktop.invoke('save_breakeven_rule', args);
      await reloadAndDraw();
      setStatusLine(status, done);
    } catch (error) {
      setStatusLine(status, errorText(error), true);
    }
  };
  dialog.querySelector('.be-save').addEventListener('click', () => {
    if (select.value === 'default') return send({ accountId: id, rule: null }, 'Saved. This account uses the default for all accounts.');
    const rule = readRule();
    return rule && send({ accountId: id, rule }, 'Saved. Trades in this account are reclassified.');
  });
  dialog.querySelector('.be-default').addEventListener('click', () => {
    const rule = readRule();
    return rule && send({ accountId: null, rule }, 'Saved as the default for every account without its own rule.');
  });
}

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

function contractRowHtml(kind, symbol, value) {
  const point = kind === 'point';
  return `<div class="contract-row" data-kind="${kind}"><label>Contract <input type="text" class="contract-symbol" maxlength="12" placeholder="e.g. NQ"` +
    ` autocapitalize="characters" value="${escapeAttr(symbol)}"></label>` +
    `<label>${point ? 'Point value' : 'Commission'} <input type="text" class="contract-value" inputmode="decimal"` +
    ` placeholder="e.g. ${point ? '20' : '1.50'}" value="${value === null || value === undefined ? '' : escapeAttr(value)}"></label>` +
    `<button type="button" class="btn contract-remove" aria-label="${escapeAttr('Remove ' + (symbol || 'contract'))}">Remove</button></div>`;
}

function accountCostsFieldHtml(id, currency) {
  const c = accountCosts(id);
  let first = '';
  if (c.before > 0) first = `P&amp;L shown before commissions for ${escapeHtml(fmtCount(c.before, 'trade'))}. Fill in your rates below, then recalculate.`;
  else if (c.skipped) first = 'P&amp;L shown before commissions: imports into this account skipped them. Fill in your rates below.';
  return '<fieldset class="account-section account-costs"><legend>Contracts and commissions</legend>' +
    (first ? `<p class="account-note costs-before">${first}</p>` : '') +
    `<p class="account-note">Commission per contract, round trip (<span data-currency-code>${escapeHtml(currency)}</span>). Used when a file has no commission, fee or net P&amp;L column, like Tradovate's report.</p>` +
    `<div class="contract-list" data-kind="rate">${Object.entries(c.perRoot).map(([k, v]) => contractRowHtml('rate', k, v)).join('')}</div>` +
    `<label>Default for other contracts and symbols <input id="costs-commission" type="text" inputmode="decimal" placeholder="e.g. 4.50" value="${c.commission === null ? '' : escapeAttr(c.commission)}"></label>` +
    '<button type="button" class="btn costs-add-rate">Add commission</button>' +
    '<p class="account-note">Point values: money per 1.0 move in price. Common futures are built in (ES 50, NQ 20, CL 1,000…). Add a contract here to use your own value for this account.</p>' +
    `<div class="contract-list" data-kind="point">${Object.entries(c.points).map(([k, v]) => contractRowHtml('point', k, v)).join('')}</div>` +
    '<div class="account-line"><button type="button" class="btn costs-add-point">Add point value</button>' +
    '<button type="button" class="btn accent-btn costs-save">Save</button>' +
    `<button type="button" class="btn costs-recalc"${c.recalculable ? '' : ' hidden'}>${escapeHtml('Recalculate ' + fmtCount(c.recalculable, 'trade'))}</button></div>` +
    '<p class="account-note">Saved values apply to future imports. Recalculate to apply them to trades already imported whose commission came from a rate or was missing; trades with their broker\'s commission or net P&amp;L, or edited by hand, keep theirs.</p>' +
    '<p class="account-status costs-status" role="status"></p></fieldset>';
}

function bindAccountCosts(dialog, id) {
  const box = dialog.querySelector('.account-costs');
  if (!box) return;
  const status = box.querySelector('.costs-status');
  const recalc = box.querySelector('.costs-recalc');
  box.addEventListener('click', (event) => {
    const remove = event.target.closest('.contract-remove');
    if (remove) remove.closest('.contract-row').remove();
  });
  const add = (kind) => {
    const list = box.querySelector(`.contract-list[data-kind="${kind}"]`);
    list.insertAdjacentHTML('beforeend', contractRowHtml(kind, '', null));
    list.lastElementChild.querySelector('.contract-symbol').focus();
  };
  box.querySelector('.costs-add-rate').addEventListener('click', () => add('rate'));
  box.querySelector('.costs-add-point').addEventListener('click', () => add('point'));
  const readList = (kind) => {
    const out = {};
    for (const row of box.querySelectorAll(`.contract-list[data-kind="${kind}"] .contract-row`)) {
      const symbol = row.querySelector('.contract-symbol').value.trim().toUpperCase();
      if (!symbol) continue;
      const input = row.querySelector('.contract-value');
      const value = parseTypedNumber(input.value);
      const ok = value !== null && Number.isFinite(value) && (kind === 'rate' ? value >= 0 : value > 0);
      if (!ok) {
        setStatusLine(status, kind === 'rate' ? `Enter a commission of 0 or more for ${symbol}.` : `Enter a point value above zero for ${symbol}.`, true);
        input.focus();
        return null;
      }
      out[symbol] = value;
    }
    return out;
  };
  box.querySelector('.costs-save').addEventListener('click', async () => {
    const field = box.querySelector('#costs-commission');
    const commission = parseTypedNumber(field.value);
    if (commission !== null && !(Number.isFinite(commission) && commission >= 0)) {
      setStatusLine(status, 'Enter a commission of 0 or more, for example 4.50, or leave it empty.', true);
      field.focus();
      return;
    }
    const perRoot = readList('rate');
    if (!perRoot) return;
    const points = readList('point');
    if (!points) return;
    setStatusLine(status, 'Saving…');
    try {
      await desktop.invoke('save_account_costs', { accountId: id, costs: { commissionPerContract: commission, commissionPerRoot: perRoot, pointValues: points } });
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
  });
  recalc.addEventListener('click', async () => {
    if (!recalc.dataset.confirm) {
      recalc.dataset.confirm = '1';
      recalc.textContent = 'Confirm recalculation';
      setStatusLine(status, `Net P&L of ${fmtCount(accountCosts(id).recalculable, 'trade')} will be worked out again with the saved commission rates.`);
      return;
    }
    delete recalc.dataset.confirm;
    recalc.disabled = true;
    try {
      const reply = await desktop.invoke('recalculate_account_commissions', { accountId: id });
      await reloadAndDraw();
      recalc.hidden = true;
      const count = Number(reply && reply.count) || 0;
      setStatusLine(status, count > 0 ? `${fmtCount(count, 'trade')} recalculated.` : 'All trades were already up to date.');
    } catch (error) {
      setStatusLine(status, errorText(error), true);
    }
    recalc.disabled = false;
  });
}

function accountTimesFieldHtml(id) {
  const entry = accountEntry(id);
  const count = entry ? Number(entry.tradeCount) || 0 : 0;
  if (typeof IMPORT_ZONES === 'undefined' || !count) return '';
  const listed = IMPORT_ZONES.filter(([v]) => v !== 'local');
  const known = new Set(listed.map(([v]) => v));
  let extra = [];
  try {
    extra = (Intl.supportedValuesOf ? Intl.supportedValuesOf('timeZone') : []).filter((z) => !known.has(z));
  } catch (_) {
    extra = [];
  }
  return '<fieldset class="account-section account-times"><legend>Trade times</legend>' +
    '<label for="account-times-zone">If this account\'s trades show the wrong times, choose the time zone they were written in. They are converted to this computer\'s time.</label>' +
    '<div class="account-line"><select id="account-times-zone">' + listed.map(([v, l]) => `<option value="${escapeAttr(v)}">${escapeHtml(l)}</option>`).join('') +
    (extra.length ? `<optgroup label="All time zones">${extra.map((z) => `<option value="${escapeAttr(z)}">${escapeHtml(z.replace(/_/g, ' '))}</option>`).join('')}</optgroup>` : '') +
    `</select><button type="button" class="btn account-times-convert">${escapeHtml('Convert ' + fmtCount(count, 'trade'))}</button></div>` +
    '<p class="account-note">Only this account changes. You can undo it right after.</p>' +
    '<p id="account-times-status" class="account-status" role="status"></p></fieldset>';
}

function bindAccountTimes(dialog, id) {
  const select = dialog.querySelector('#account-times-zone');
  if (!select) return;
  const button = dialog.querySelector('.account-times-convert');
  const status = dialog.querySelector('#account-times-status');
  let pending = null;
  const label = () => select.options[select.selectedIndex].text;
  select.addEventListener('change', () => {
    pending = null;
    button.textContent = 'Convert trades';
    setStatusLine(status, '');
  });
  button.addEventListener('click', async () => {
    if (pending !== select.value) {
      pending = select.value;
      button.textContent = 'Confirm conversion';
      setStatusLine(status, `Times will be read as ${label()} and moved to this computer's time.`);
      return;
    }
    pending = null;
    button.disabled = true;
    const zoneLabel = label();
    try {
      const reply = await desktop.invoke('reinterpret_account_times', { accountId: id, timezone: select.value });
      await reloadAndDraw();
      status.classList.remove('is-error');
      status.textContent = `${fmtCount(Number(reply && reply.count) || 0, 'trade')} converted from ${zoneLabel}. `;
      const undo = document.createElement('button');
      undo.type = 'button';
      undo.className = 'link-btn account-times-undo';
      undo.textContent = 'Undo';
      undo.addEventListener('click', async () => {
        try {
          await desktop.invoke('undo_reinterpret_times');
          await reloadAndDraw();
          setStatusLine(status, 'Times put back.');
        } catch (error) {
          setStatusLine(status, errorText(error), true);
        }
      });
      status.appendChild(undo);
    } catch (error) {
      setStatusLine(status, errorText(error), true);
    }
    button.disabled = false;
    button.textContent = 'Convert trades';
  });
}

// The settings of one account, rebuilt from the current reply each time it opens.
function showAccountSettings(id) {
  closeAccounts();
  document.getElementById('account-settings-dialog')?.remove();
  const name = accountDisplayName(String(id));
  const currency = accountCode(id);
  const balance = accountBalance(id);
  const legacy = state.full && state.full.balance && state.full.balance.legacy ? state.full.balance.legacy.legacyBalance : null;
  const dialog = document.createElement('dialog');
  dialog.id = 'account-settings-dialog';
  dialog.className = 'appearance-dialog account-settings-dialog';
  dialog.setAttribute('aria-labelledby', 'account-settings-title');
  const word = '<b class="qm-word">Quillmark</b>';
  dialog.innerHTML = '<form onsubmit="event.preventDefault()"><div class="appearance-head"><div><div class="importer-eyebrow">ACCOUNT SETTINGS</div>' +
    `<h2 id="account-settings-title" title="${escapeAttr(name)}">${escapeHtml(name)}</h2></div>` +
    '<button type="button" class="icon-btn" aria-label="Close account settings" onclick="this.closest(\'dialog\').close()">×</button></div>' +
    `<fieldset class="account-section"><legend>Display name</legend><label for="account-name-${escapeAttr(id)}">Name shown in ${word}</label>` +
    `<div class="account-line"><input id="account-name-${escapeAttr(id)}" class="account-name-input" type="text" maxlength="32" value="${escapeAttr(name)}">` +
    '<button type="button" class="btn account-name-save">Save name</button></div>' +
    '<p class="account-note">Saved on this device. The account ID and its trades are unchanged.</p><p class="account-status account-name-status" role="status"></p></fieldset>' +
    '<fieldset class="account-section"><legend>Starting balance</legend>' +
    `<label for="account-balance-input">Amount in the account before its first trade (<span data-currency-code>${escapeHtml(currency)}</span>)</label>` +
    `<div class="account-line"><span data-currency-symbol>${escapeHtml(currencySymbol(currency))}</span>` +
    `<input id="account-balance-input" type="number" min="0.01" step="0.01" placeholder="e.g. 25000" value="${balance === null ? '' : escapeAttr(balance)}"></div>` +
    `<p id="account-balance-note" class="account-note">${balance === null
      ? 'No starting balance yet. Equity for this account, and for All accounts, stays hidden until you enter one; it is never assumed. '
      : escapeHtml(`Equity = ${fmtMoney(balance, currency)} + net P&L. `)}Stored in your local ${word} database.</p>` +
    (legacy !== null && legacy !== undefined && balance === null
      ? `<p class="account-note">${escapeHtml(`Before balances were per account, one workspace balance of ${fmtMoney(legacy, currency)} was saved.`)} ` +
        `<button type="button" class="link-btn account-legacy">${escapeHtml(`Use ${fmtMoney(legacy, currency)} for this account`)}</button></p>` : '') +
    '<div class="account-line"><button type="button" class="btn accent-btn account-balance-save">Save balance</button>' +
    (balance === null ? '' : '<button type="button" class="btn account-balance-remove">Remove balance</button>') + '</div>' +
    '<p id="account-settings-status" class="account-status" role="status"></p></fieldset>' +
    accountCurrencyFieldHtml(currency) + accountBreakevenFieldHtml(id, currency) + accountCostsFieldHtml(id, currency) + accountTimesFieldHtml(id) +
    '<div class="account-section account-setup-link"><button type="button" class="btn account-setup-open">Set up this account</button>' +
    '<p class="account-note">Balance, currency, trading day and suggested rules in one step.</p></div>' +
    '<fieldset class="account-section account-rules-fieldset"><legend>Account rules</legend>' +
    '<div id="account-rule-editor"><p class="account-note">Loading account rules…</p></div></fieldset></form>';
  dialog.addEventListener('click', (event) => { if (event.target === dialog) dialog.close(); });
  dialog.addEventListener('close', () => dialog.remove());
  document.body.appendChild(dialog);

  const nameInput = dialog.querySelector('.account-name-input');
  const nameStatus = dialog.querySelector('.account-name-status');
  dialog.querySelector('.account-name-save').addEventListener('click', () => {
    const next = nameInput.value.trim();
    if (!next || next.length > ACCOUNT_NAME_LIMIT) return setStatusLine(nameStatus, 'Use a name between 1 and 32 characters.', true);
    if (typeof renameAccount === 'function') renameAccount(id, next);
    else {
      prefs.accountNames = prefs.accountNames && typeof prefs.accountNames === 'object' ? prefs.accountNames : {};
      prefs.accountNames[id] = next;
      savePrefs();
      renderDashboard();
    }
    const title = dialog.querySelector('#account-settings-title');
    title.textContent = accountDisplayName(String(id));
    title.title = title.textContent;
    return setStatusLine(nameStatus, 'Account name saved.');
  });

  const balanceInput = dialog.querySelector('#account-balance-input');
  const balanceStatus = dialog.querySelector('#account-settings-status');
  const saveBalance = async (value) => {
    setStatusLine(balanceStatus, 'Saving…');
    try {
      await saveAccountBalance(id, value);
      setStatusLine(balanceStatus, value === null ? 'Starting balance removed.' : `Starting balance saved: ${fmtMoney(value, accountCode(id))}.`);
    } catch (error) {
      setStatusLine(balanceStatus, errorText(error), true);
    }
  };
  dialog.querySelector('.account-balance-save').addEventListener('click', () => {
    const value = readTypedNumber(balanceInput);
    if (value === null || !Number.isFinite(value) || value <= 0) {
      setStatusLine(balanceStatus, 'Enter a positive amount, for example 25000.', true);
      balanceInput.focus();
      return;
    }
    saveBalance(value);
  });
  dialog.querySelector('.account-balance-remove')?.addEventListener('click', () => saveBalance(null));
  dialog.querySelector('.account-legacy')?.addEventListener('click', () => {
    balanceInput.value = String(legacy);
    saveBalance(Number(legacy));
  });
  bindAccountCurrency(dialog, id);
  bindAccountBreakeven(dialog, id);
  bindAccountCosts(dialog, id);
  bindAccountTimes(dialog, id);
  dialog.querySelector('.account-setup-open').addEventListener('click', () => {
    dialog.close();
    if (typeof openAccountSetup === 'function') openAccountSetup([id]);
  });
  dialog.showModal();
  balanceInput.focus();
  if (typeof loadAccountRulesEditor === 'function') loadAccountRulesEditor(id, dialog);
  return dialog;
}

// ---- The account rules editor: the rule settings and one card per rule kind ----

const RULE_EDITOR_TYPES = {
  dailyLossLimit: 'Daily loss limit',
  maxDrawdown: 'Max drawdown',
  maxLossPerTrade: 'Max loss per trade',
  maxTradesPerDay: 'Max trades per day',
  lossStreak: 'Losses in a row',
  tradingHours: 'Trading hours',
  profitTarget: 'Profit target',
  minimumTradingDays: 'Minimum trading days',
};
const MONEY_RULE_TYPES = ['dailyLossLimit', 'maxDrawdown', 'maxLossPerTrade', 'profitTarget'];
const COUNT_RULE_TYPES = ['maxTradesPerDay', 'lossStreak', 'minimumTradingDays'];
const GOAL_RULE_TYPES = ['profitTarget', 'minimumTradingDays'];
const LIMIT_RULE_CARDS = ['dailyLossLimit', 'maxDrawdown', 'maxLossPerTrade', 'maxTradesPerDay', 'lossStreak', 'tradingHours'];
const GOAL_RULE_CARDS = ['profitTarget', 'minimumTradingDays'];
const DRAWDOWN_MODES = [
  ['static', 'Static'],
  ['trailing', 'Intraday trailing'],
  ['trailingUntilBuffer', 'Intraday trailing until buffer'],
  ['eodTrailing', 'EOD trailing'],
  ['eodTrailingUntilBuffer', 'EOD trailing until buffer'],
];
const DRAWDOWN_BUFFER_MODES = ['trailingUntilBuffer', 'eodTrailingUntilBuffer'];
const RULE_DESCRIPTIONS = {
  dailyLossLimit: 'Most you can lose in one trading day.',
  maxDrawdown: 'Largest drop allowed from the starting balance, or from its peak (after each trade, or at each day\'s close).',
  maxLossPerTrade: 'Largest loss allowed on a single trade.',
  maxTradesPerDay: 'Maximum entries per trading day.',
  lossStreak: 'Losing trades in a row. A win resets it; breakeven is ignored.',
  tradingHours: 'Trades entered outside these windows are recorded.',
  profitTarget: 'Net profit to reach.',
  minimumTradingDays: 'Days with at least one trade.',
};
const RULE_STAGES = [['none', 'None'], ['personal', 'Personal'], ['challenge', 'Challenge'], ['verification', 'Verification'], ['funded', 'Funded']];
const NEW_TRADING_WINDOW = { start: '15:30', end: '22:00' };

// The rule a switched-off card shows and starts from.
function defaultAccountRule(kind) {
  const base = { kind, limit: 1, unit: 'amount', severity: 'hard', mode: '', windows: [], buffer: 0 };
  switch (kind) {
    case 'dailyLossLimit': return { ...base, limit: 5, unit: 'percent' };
    case 'maxDrawdown': return { ...base, limit: 10, unit: 'percent', mode: 'static', buffer: 100 };
    case 'maxLossPerTrade': return { ...base, limit: 2, unit: 'percent' };
    case 'maxTradesPerDay': return { ...base, limit: 3 };
    case 'lossStreak': return { ...base, limit: 2 };
    case 'tradingHours': return { ...base, windows: [{ ...NEW_TRADING_WINDOW }] };
    case 'profitTarget': return { ...base, limit: 10, unit: 'percent', severity: 'goal' };
    case 'minimumTradingDays': return { ...base, limit: 4, severity: 'goal' };
    default: return base;
  }
}

// The rules in force of a read_account_rules reply, by kind.
function currentAccountRules(reply) {
  const out = {};
  for (const item of (reply && Array.isArray(reply.rules) ? reply.rules : [])) {
    if (item && item.kind && item.rule && typeof item.rule === 'object') out[item.kind] = item.rule;
  }
  return out;
}

// A rule as a card shows it: missing members from the kind's default, and the older drawdown mode
// "trailingUntilBreakeven" as the buffer mode with a buffer of 0, so that saving stores that form.
function shownAccountRule(kind, rule) {
  const base = defaultAccountRule(kind);
  if (!rule || typeof rule !== 'object') return base;
  const shown = {
    kind,
    limit: rule.limit ?? base.limit,
    unit: rule.unit || base.unit,
    severity: rule.severity || base.severity,
    mode: rule.mode ?? base.mode,
    windows: Array.isArray(rule.windows) ? rule.windows.map((w) => ({ start: String(w.start ?? ''), end: String(w.end ?? '') })) : base.windows,
    buffer: rule.buffer ?? (kind === 'maxDrawdown' ? 100 : 0),
  };
  if (shown.mode === 'trailingUntilBreakeven') {
    shown.mode = 'trailingUntilBuffer';
    shown.buffer = 0;
  }
  return shown;
}

function ruleMoneyPreview(limit, unit, balance, currency) {
  const amount = Number.isFinite(limit) ? limit : 0;
  if (unit !== 'percent') return '= ' + fmtMoney(amount, currency);
  if (balance === null || balance === undefined || !Number.isFinite(Number(balance))) {
    return `Set a starting balance to see the ${currencySymbol(currency) || 'money'} amount.`;
  }
  return '= ' + fmtMoney((Number(balance) * amount) / 100, currency);
}

function tradingWindowRowHtml(window, n, disabled) {
  const off = disabled ? ' disabled' : '';
  return `<div class="rule-window" data-window="${n - 1}">` +
    `<input type="time" data-field="start" aria-label="Trading window ${n} start" value="${escapeAttr(window.start)}"${off}>` +
    '<span>to</span>' +
    `<input type="time" data-field="end" aria-label="Trading window ${n} end" value="${escapeAttr(window.end)}"${off}>` +
    (n > 1 ? `<button type="button" class="icon-btn rule-window-remove" aria-label="Remove window"${off}>×</button>` : '') + '</div>';
}

// One rule card: on with the given rule, off (showing the kind's default, fields disabled) without one.
// The card carries the account's balance and currency so that its preview line can follow its fields.
function accountRuleRowHtml(kind, rule, balance, currency) {
  const on = Boolean(rule);
  const shown = shownAccountRule(kind, rule);
  const code = currency || 'USD';
  const title = RULE_EDITOR_TYPES[kind] || kind;
  const off = on ? '' : ' disabled';
  const icon = typeof ruleIcon === 'function' ? ruleIcon(kind) : '';
  let body = '';
  if (kind === 'tradingHours') {
    const windows = shown.windows.length ? shown.windows : [{ ...NEW_TRADING_WINDOW }];
    body += `<div class="rule-windows">${windows.map((w, i) => tradingWindowRowHtml(w, i + 1, !on)).join('')}</div>` +
      // The full-width plus of the label has no glyph in the page's fonts: it is the accessible name, and a
      // plain plus is what shows.
      `<button type="button" class="btn rule-window-add" aria-label="＋ Window"${off}><span aria-hidden="true">+</span> Window</button>`;
  } else {
    const step = COUNT_RULE_TYPES.includes(kind) ? '1' : '0.01';
    body += `<input type="number" class="rule-limit" data-field="limit" min="0.01" step="${step}" aria-label="${escapeAttr(title + ' limit')}"` +
      ` value="${escapeAttr(Number.isFinite(Number(shown.limit)) ? String(shown.limit) : '')}"${off}>`;
  }
  if (MONEY_RULE_TYPES.includes(kind)) {
    const symbol = currencySymbol(code) || 'Amount';
    body += `<select data-field="unit" aria-label="${escapeAttr(title + ' unit')}"${off}>` +
      `<option value="amount"${shown.unit === 'percent' ? '' : ' selected'}>${escapeHtml(symbol)}</option>` +
      `<option value="percent"${shown.unit === 'percent' ? ' selected' : ''}>%</option></select>`;
  }
  if (kind === 'maxDrawdown') {
    const buffered = DRAWDOWN_BUFFER_MODES.includes(shown.mode);
    body += `<select data-field="mode" aria-label="Drawdown mode"${off}>` +
      DRAWDOWN_MODES.map(([v, l]) => `<option value="${v}"${v === shown.mode ? ' selected' : ''}>${l}</option>`).join('') + '</select>' +
      '<span class="rule-buffer" title="Once your profit reaches this amount, the drawdown floor stops rising: it stays at the starting balance plus this profit."' +
      `${buffered ? '' : ' hidden'}>Stops trailing at <span>+${escapeHtml(moneyPrefix(code) || '$')}</span>` +
      `<input type="number" data-field="buffer" min="0" step="0.01" aria-label="Profit buffer: the drawdown stops trailing at the starting balance plus this profit"` +
      ` value="${escapeAttr(Number.isFinite(Number(shown.buffer)) ? String(shown.buffer) : '100')}"${off}> profit</span>`;
  }
  const preview = MONEY_RULE_TYPES.includes(kind)
    ? `<p class="rule-preview" aria-live="polite">${escapeHtml(ruleMoneyPreview(Number(shown.limit), shown.unit, balance, code))}</p>` : '';
  return `<div class="rule-card${on ? '' : ' is-off'}" data-rule-kind="${kind}" data-balance="${balance === null || balance === undefined ? '' : escapeAttr(balance)}"` +
    ` data-currency="${escapeAttr(code)}"><label class="rule-head"><input type="checkbox" class="rule-switch" data-rule-enabled${on ? ' checked' : ''}>` +
    `${icon}<span class="rule-title"><b>${escapeHtml(title)}</b><small>${escapeHtml(RULE_DESCRIPTIONS[kind] || '')}</small></span>` +
    (GOAL_RULE_TYPES.includes(kind) ? '<span class="rule-goal">Goal</span>' : '') + '</label>' +
    `<div class="rule-fields">${body}</div>${preview}</div>`;
}

// Follows a card's fields: its preview line and whether the drawdown buffer shows.
function updateRuleCard(card) {
  const limitField = card.querySelector('[data-field="limit"]');
  const unitField = card.querySelector('[data-field="unit"]');
  const preview = card.querySelector('.rule-preview');
  if (preview && limitField) {
    const limit = readTypedNumber(limitField);
    const balance = card.dataset.balance === '' ? null : Number(card.dataset.balance);
    preview.textContent = ruleMoneyPreview(limit === null ? 0 : limit, unitField ? unitField.value : 'amount', balance, card.dataset.currency);
  }
  const mode = card.querySelector('[data-field="mode"]');
  const buffer = card.querySelector('.rule-buffer');
  if (mode && buffer) buffer.hidden = !DRAWDOWN_BUFFER_MODES.includes(mode.value);
  card.classList.toggle('is-off', !card.querySelector('[data-rule-enabled]').checked);
}

// Switches a card's fields on or off without drawing it again.
function setRuleCardEnabled(card, on) {
  card.querySelectorAll('.rule-fields input, .rule-fields select, .rule-fields button').forEach((el) => { el.disabled = !on; });
  updateRuleCard(card);
}

// The pending rule of every ticked card inside `host`, in card order. A limit the browser could not
// read is NaN, never 0, so that the save can refuse it.
function collectAccountRuleDrafts(host) {
  const drafts = [];
  for (const card of host.querySelectorAll('.rule-card')) {
    if (!card.querySelector('[data-rule-enabled]').checked) continue;
    const kind = card.dataset.ruleKind;
    const limitField = card.querySelector('[data-field="limit"]');
    const unit = card.querySelector('[data-field="unit"]');
    const mode = card.querySelector('[data-field="mode"]');
    const bufferField = card.querySelector('[data-field="buffer"]');
    const limit = limitField ? readTypedNumber(limitField) : 1;
    const buffer = bufferField ? readTypedNumber(bufferField) : 0;
    drafts.push({
      kind,
      limit: limit === null ? 0 : limit,
      unit: unit ? unit.value : 'amount',
      severity: GOAL_RULE_TYPES.includes(kind) ? 'goal' : 'hard',
      mode: mode ? mode.value : '',
      windows: [...card.querySelectorAll('.rule-window')].map((row) => ({
        start: row.querySelector('[data-field="start"]').value, end: row.querySelector('[data-field="end"]').value,
      })),
      buffer: buffer === null ? 0 : buffer,
    });
  }
  return drafts;
}

// The page's own check of a pending rule before anything is sent: a number the browser could not read.
function ruleDraftProblem(draft) {
  const title = RULE_EDITOR_TYPES[draft.kind] || draft.kind;
  if (Number.isNaN(draft.limit)) return { text: `Enter a value above zero for ${title}.`, field: 'limit' };
  if (Number.isNaN(draft.buffer)) return { text: 'The buffer must be zero or a positive amount', field: 'buffer' };
  return null;
}

function sameAccountRule(a, b) {
  if (!a || !b) return a === b;
  const windows = (r) => (Array.isArray(r.windows) ? r.windows : []);
  return a.kind === b.kind && a.limit === b.limit && (a.unit || 'amount') === (b.unit || 'amount') &&
    (a.severity || 'hard') === (b.severity || 'hard') && (a.mode || '') === (b.mode || '') && (a.buffer ?? 0) === (b.buffer ?? 0) &&
    windows(a).length === windows(b).length && windows(a).every((w, i) => w.start === windows(b)[i].start && w.end === windows(b)[i].end);
}

let accountRuleEditor = null;

function ruleSettingsOf(reply) {
  const s = reply && reply.settings && typeof reply.settings === 'object' ? reply.settings : null;
  return { tradingDayStart: (s && s.tradingDayStart) || '00:00', stage: (s && s.stage) || 'none' };
}

async function loadAccountRulesEditor(id, dialog) {
  let reply;
  try {
    reply = await desktop.invoke('read_account_rules', { accountId: id });
  } catch (error) {
    const host = dialog.querySelector('#account-rule-editor');
    if (host && dialog.isConnected) {
      host.innerHTML = '';
      const note = document.createElement('p');
      note.className = 'field-note account-note';
      note.textContent = errorText(error);
      host.appendChild(note);
    }
    return;
  }
  if (dialog.isConnected) renderAccountRuleEditor(dialog, { ...reply, accountId: reply && reply.accountId ? reply.accountId : id });
}

function renderAccountRuleEditor(dialog, data, keepPending = false) {
  const host = dialog.querySelector('#account-rule-editor');
  if (!host) return;
  const id = String(data.accountId);
  if (!accountRuleEditor || accountRuleEditor.id !== id) {
    accountRuleEditor = { id, original: {}, originalKinds: [], originalSettings: { tradingDayStart: '00:00', stage: 'none' },
      draft: null, applyAllHistory: false, settingsDraft: null };
  }
  const ed = accountRuleEditor;
  if (!keepPending) {
    ed.original = currentAccountRules(data);
    ed.originalKinds = (Array.isArray(data.rules) ? data.rules : []).filter((r) => r && r.rule).map((r) => r.kind);
    ed.originalSettings = ruleSettingsOf(data);
    ed.draft = null;
    ed.settingsDraft = null;
  }
  const settings = keepPending && ed.settingsDraft ? ed.settingsDraft : ed.originalSettings;
  let shown = ed.original;
  if (keepPending && ed.draft) {
    shown = {};
    for (const rule of ed.draft) shown[rule.kind] = rule;
  }
  const balance = accountBalance(id);
  const currency = accountCode(id);
  const cards = (kinds) => kinds.map((k) => accountRuleRowHtml(k, shown[k] || null, balance, currency)).join('');
  host.innerHTML = '<div class="rule-settings">' +
    `<label>Trading day starts at<input type="time" data-setting="tradingDayStart" value="${escapeAttr(settings.tradingDayStart || '00:00')}"></label>` +
    '<label>Stage<select data-setting="stage">' +
    RULE_STAGES.map(([v, l]) => `<option value="${v}"${v === (settings.stage || 'none') ? ' selected' : ''}>${l}</option>`).join('') + '</select></label></div>' +
    '<div class="rule-group"><h4>Limits</h4><p class="account-note">Breaking any limit marks the account as breached.</p>' + cards(LIMIT_RULE_CARDS) + '</div>' +
    '<div class="rule-group"><h4>Goals</h4><p class="account-note">Targets to reach before the account passes.</p>' + cards(GOAL_RULE_CARDS) + '</div>' +
    '<fieldset class="rule-history"><legend>Rule changes</legend>' +
    `<label><input type="radio" name="rule-history" value="today"${ed.applyAllHistory ? '' : ' checked'}> Apply changes from today</label>` +
    `<label><input type="radio" name="rule-history" value="all"${ed.applyAllHistory ? ' checked' : ''}> Apply to all history</label></fieldset>` +
    '<p class="account-status rule-status" role="status" aria-live="polite"></p>' +
    '<div class="dialog-actions"><button type="button" class="btn rule-cancel">Cancel</button>' +
    '<button type="button" class="btn accent-btn rule-save" disabled>Save</button></div>';
  if (!host.dataset.bound) {
    host.dataset.bound = '1';
    host.addEventListener('input', () => ruleEditorChanged(host));
    host.addEventListener('change', (event) => ruleEditorChange(dialog, host, event));
    host.addEventListener('click', (event) => ruleEditorClick(dialog, host, event));
  }
  host.querySelectorAll('.rule-card').forEach(updateRuleCard);
  // Drawn from the stored rules, Save waits for an edit; drawn again from pending values, it follows them.
  if (keepPending) ruleEditorChanged(host);
}

function shownRuleSettings(host) {
  return {
    tradingDayStart: host.querySelector('[data-setting="tradingDayStart"]').value,
    stage: host.querySelector('[data-setting="stage"]').value,
  };
}

function ruleEditorDiffers(drafts, settings) {
  const ed = accountRuleEditor;
  const kinds = Object.keys(ed.original);
  if (drafts.length !== kinds.length) return true;
  if (drafts.some((d) => !sameAccountRule(d, ed.original[d.kind]))) return true;
  return settings.tradingDayStart !== ed.originalSettings.tradingDayStart || settings.stage !== ed.originalSettings.stage;
}

function ruleEditorChanged(host) {
  if (!accountRuleEditor) return;
  host.querySelectorAll('.rule-card').forEach(updateRuleCard);
  const save = host.querySelector('.rule-save');
  if (save) save.disabled = !ruleEditorDiffers(collectAccountRuleDrafts(host), shownRuleSettings(host));
}

// Keeps what the user entered and draws the editor again from it.
function redrawRuleEditor(dialog, host, drafts) {
  const ed = accountRuleEditor;
  ed.draft = drafts;
  ed.settingsDraft = shownRuleSettings(host);
  ed.applyAllHistory = host.querySelector('input[name="rule-history"]:checked')?.value === 'all';
  renderAccountRuleEditor(dialog, { accountId: ed.id }, true);
}

function ruleEditorChange(dialog, host, event) {
  const target = event.target;
  if (target.matches('input[name="rule-history"]')) {
    accountRuleEditor.applyAllHistory = target.value === 'all';
    return;
  }
  if (target.matches('[data-rule-enabled]')) {
    const kind = target.closest('.rule-card').dataset.ruleKind;
    redrawRuleEditor(dialog, host, collectAccountRuleDrafts(host));
    host.querySelector(`.rule-card[data-rule-kind="${kind}"] [data-rule-enabled]`)?.focus();
    return;
  }
  ruleEditorChanged(host);
}

function ruleEditorClick(dialog, host, event) {
  const add = event.target.closest('.rule-window-add');
  const remove = event.target.closest('.rule-window-remove');
  if (add || remove) {
    const drafts = collectAccountRuleDrafts(host);
    const hours = drafts.find((d) => d.kind === 'tradingHours');
    if (hours) {
      if (add) hours.windows.push({ ...NEW_TRADING_WINDOW });
      else hours.windows.splice(Number(remove.closest('.rule-window').dataset.window), 1);
    }
    redrawRuleEditor(dialog, host, drafts);
    const rows = host.querySelectorAll('.rule-card[data-rule-kind="tradingHours"] .rule-window');
    (add ? rows[rows.length - 1]?.querySelector('input') : host.querySelector('.rule-window-add'))?.focus();
    return;
  }
  if (event.target.closest('.rule-cancel')) {
    dialog.close();
    return;
  }
  if (event.target.closest('.rule-save')) saveAccountRuleEditor(dialog, host);
}

async function saveAccountRuleEditor(dialog, host) {
  const ed = accountRuleEditor;
  const id = ed.id;
  const status = host.querySelector('.rule-status');
  const drafts = collectAccountRuleDrafts(host);
  for (const draft of drafts) {
    const problem = ruleDraftProblem(draft);
    if (problem) {
      setStatusLine(status, problem.text, true);
      host.querySelector(`.rule-card[data-rule-kind="${draft.kind}"] [data-field="${problem.field}"]`)?.focus();
      return;
    }
  }
  const settings = shownRuleSettings(host);
  const applyAllHistory = host.querySelector('input[name="rule-history"]:checked')?.value === 'all';
  const save = host.querySelector('.rule-save');
  save.disabled = true;
  setStatusLine(status, 'Saving…');
  try {
    const pending = new Set(drafts.map((d) => d.kind));
    for (const kind of ed.originalKinds) {
      if (!pending.has(kind)) await desktop.invoke('save_account_rule', { accountId: id, kind, rule: null, applyAllHistory });
    }
    for (const draft of drafts) {
      if (!sameAccountRule(draft, ed.original[draft.kind])) {
        await desktop.invoke('save_account_rule', { accountId: id, kind: draft.kind, rule: draft, applyAllHistory });
      }
    }
    if (settings.tradingDayStart !== ed.originalSettings.tradingDayStart || settings.stage !== ed.originalSettings.stage) {
      await desktop.invoke('save_account_rule_settings', { accountId: id, tradingDayStart: settings.tradingDayStart, stage: settings.stage });
    }
    const reply = await desktop.invoke('read_account_rules', { accountId: id });
    ed.applyAllHistory = applyAllHistory;
    if (dialog.isConnected) renderAccountRuleEditor(dialog, { ...reply, accountId: id });
    await refreshSnapshot();
    renderDashboard();
    if (typeof refreshAccountRuleWidget === 'function') await refreshAccountRuleWidget(true);
    setStatusLine(host.querySelector('.rule-status'), 'Changes saved.');
  } catch (error) {
    setStatusLine(host.querySelector('.rule-status'), errorText(error), true);
    if (host.querySelector('.rule-save') === save) ruleEditorChanged(host);
  }
}
