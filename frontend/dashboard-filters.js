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

function accountChoiceHtml(id, name, detail) {
  const on = (prefs.account || 'all') === id;
  return `<li><button type="button" class="account-choice${on ? ' selected' : ''}" aria-pressed="${on}"` +
    ` onclick="selectAccount('${escapeJs(id)}')"><span class="account-choice-name" title="${escapeAttr(name)}">${escapeHtml(name)}</span>` +
    `<small>${escapeHtml(detail)}</small></button></li>`;
}

// The accounts dialog: All accounts and one choice per account.
function showAccounts(notice) {
  document.querySelectorAll('dialog.accounts-dialog').forEach((old) => old.remove());
  const accounts = (state.full && Array.isArray(state.full.accounts) ? state.full.accounts : []).filter((a) => a && a.id);
  const total = accounts.reduce((sum, a) => sum + (Number(a.tradeCount) || 0), 0);
  const choices = [accountChoiceHtml('all', 'All accounts', fmtCount(total, 'trade'))]
    .concat(accounts.map((a) => accountChoiceHtml(String(a.id), accountDisplayName(String(a.id)), fmtCount(Number(a.tradeCount) || 0, 'trade'))));
  const dialog = document.createElement('dialog');
  dialog.className = 'appearance-dialog accounts-dialog';
  dialog.setAttribute('aria-labelledby', 'accounts-title');
  dialog.innerHTML = '<div class="appearance-head"><h2 id="accounts-title">Trading accounts</h2>' +
    '<button type="button" class="icon-btn" aria-label="Close trading accounts" onclick="closeAccounts()">×</button></div>' +
    (notice ? `<p class="accounts-notice" role="status">${escapeHtml(notice)}</p>` : '') +
    `<ul class="account-choices">${choices.join('')}</ul>`;
  dialog.addEventListener('click', (event) => { if (event.target === dialog) dialog.close(); });
  dialog.addEventListener('close', () => dialog.remove());
  document.body.appendChild(dialog);
  dialog.showModal();
  return dialog;
}

wrapGlobal('renderDashboard', 'dashboard-filters', (inner) => function renderDashboard(...args) {
  const result = inner.apply(this, args);
  if (state.restoreFocus) {
    const target = document.querySelector(state.restoreFocus);
    state.restoreFocus = null;
    if (target) target.focus({ preventScroll: true });
  }
  return result;
});
