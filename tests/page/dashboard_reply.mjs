// The page's `dashboard` reply in page tests. Until the native command is built, a reply of the same
// shape stands in for it, made from what the test stored through the real commands (its trades, its
// settings, the accounts it created); every other command is real. Set this to false to use the
// real reply instead: nothing else in the tests changes.
export const STAND_IN_DASHBOARD = true;

async function call(server, name, args = {}) {
  const res = await fetch(`${server.origin}/ipc/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token },
    body: JSON.stringify(args),
  });
  const body = await res.text();
  if (res.status !== 200) throw new Error(body);
  return JSON.parse(body);
}

// A real command, from the test's side.
export const invoke = call;

// Creates an account through the real command and remembers it for the stand-in reply.
export async function createAccount(server, name) {
  const created = await call(server, 'create_account', { name });
  (server.accounts ||= []).push({ id: created.accountId, name: name.trim() });
  return created.accountId;
}

async function standInReply(server, accountId) {
  const settings = await call(server, 'get_user_settings');
  const trades = await call(server, 'read_trades', { accountId });
  const all = accountId === 'all' ? trades : await call(server, 'read_trades', { accountId: 'all' });
  const calendarTrades = {};
  const dailyTrades = {};
  for (const t of trades) {
    const day = t.day || String(t.date).slice(0, 10);
    calendarTrades[day] = Math.round(((calendarTrades[day] || 0) + Number(t.netPnl || 0)) * 100) / 100;
    (dailyTrades[day] ||= []).push({ symbol: t.symbol, pnl: t.netPnl, outcome: t.outcome, accountId: t.account ?? null, account: t.account ?? null });
  }
  // Accounts that an import created are known from their trades; their id stands in for their name.
  const known = [...(server.accounts || [])];
  for (const t of all) {
    if (t.account && !known.some((a) => a.id === t.account)) known.push({ id: t.account, name: t.account });
  }
  const accounts = known.map((a) => ({
    id: a.id, name: a.name, currency: 'USD', fileTimezone: null,
    tradeCount: all.filter((t) => t.account === a.id).length, startingBalance: (server.balances && server.balances[a.id]) ?? null,
  }));
  return {
    settings, accounts, strategies: [], calendarTrades, dailyTrades, reviewTrades: [],
    journalStatus: { unjournalled: trades.length, days: Object.keys(calendarTrades).length },
    balance: { startingBalance: null },
    filter: { active: false, label: 'All time', matchedTrades: trades.length, accountTrades: trades.length },
  };
}

// Saves a starting balance through the real command and lets the stand-in reply report it.
export async function setBalance(server, accountId, startingBalance) {
  await call(server, 'save_account_settings', { accountId, startingBalance });
  (server.balances ||= {})[accountId] = startingBalance;
}

// Answers the page's `dashboard` requests with the stand-in (when it is in use) and counts them.
export async function serveDashboard(page, server) {
  const asked = [];
  await page.route('**/ipc/dashboard', async (route) => {
    const args = JSON.parse(route.request().postData() || '{}');
    asked.push(args);
    if (!STAND_IN_DASHBOARD) return route.continue();
    try {
      const reply = await standInReply(server, args.accountId || 'all');
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(reply) });
    } catch (error) {
      return route.fulfill({ status: 400, contentType: 'text/plain', body: error.message });
    }
  });
  return asked;
}
