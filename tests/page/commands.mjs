// The commands a page test calls from its own side, over the same loopback transport as the page, and
// a record of the page's `dashboard` requests.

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

// Creates an account and remembers it on the server handle (`server.accounts`, in creation order).
export async function createAccount(server, name) {
  const created = await call(server, 'create_account', { name });
  (server.accounts ||= []).push({ id: created.accountId, name: name.trim() });
  return created.accountId;
}

// Saves an account's starting balance.
export async function setBalance(server, accountId, startingBalance) {
  await call(server, 'save_account_settings', { accountId, startingBalance });
}

// The arguments of each `dashboard` request the page sends, in order.
export function watchDashboard(page) {
  const asked = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/ipc/dashboard') asked.push(JSON.parse(request.postData() || '{}'));
  });
  return asked;
}
