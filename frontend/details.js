// Widget details and the names the page shows for accounts.

// The device's own name for an account, else its stored name, else a readable stand-in.
function accountDisplayName(id) {
  const names = prefs.accountNames;
  const own = names && typeof names === 'object' && typeof names[id] === 'string' ? names[id].trim() : '';
  if (own) return own;
  const source = state.data || state.full;
  const account = source && Array.isArray(source.accounts) ? source.accounts.find((a) => a && a.id === id) : null;
  if (account && account.name) return String(account.name);
  if (id === 'all') return 'All accounts';
  if (id) return String(id);
  return 'Unassigned';
}
