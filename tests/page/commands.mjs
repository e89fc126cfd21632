// The commands a page test calls from its own side, over the same loopback transport as the page, and
// a record of the page's `dashboard` requests.

import { request } from 'node:http';

// A command's answer as it comes: its status and its text, a refusal included.
export async function answer(server, name, args = {}) {
  const res = await fetch(`${server.origin}/ipc/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token },
    body: JSON.stringify(args),
  });
  return { status: res.status, body: await res.text() };
}

// A body of any bytes posted as a command on a connection of its own, as many clients at once would
// send it (and none is left idle for the server to close under a later call): its status and text.
export function postRaw(server, name, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port: server.port, method: 'POST', path: '/ipc/' + encodeURIComponent(name), agent: false,
      headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token, ...headers },
    }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

async function send(server, name, args = {}) {
  const { status, body } = await answer(server, name, args);
  if (status !== 200) throw new Error(body);
  return JSON.parse(body);
}

// Commands that change nothing the achievements are drawn from.
const READS = /^(read_|get_|list_|dashboard$|sync_xp$|mark_achievements_seen$|app_version$|check_update$|journal_session$|journal_cards$|trade_risk$)/;

// A real command, from the test's side. A test's journal is one whose unlocks were already celebrated:
// after a command that may change data, the unlocks it brought are marked seen with the commands a page
// that celebrated them sends, so a page opened on it has no celebration waiting.
async function call(server, name, args = {}) {
  const reply = await send(server, name, args);
  if (!READS.test(name)) await markUnlocksSeen(server);
  return reply;
}

export const invoke = call;

// Marks seen what a page of an earlier test unlocked (a tag it tracked, say), so the next page opened
// has no celebration waiting to take the focus.
export async function markUnlocksSeen(server) {
  const showcase = await send(server, 'read_showcase');
  if (showcase.new.length) await send(server, 'mark_achievements_seen', { ids: showcase.new });
}

// A real command that leaves the unlocks it brings waiting to be celebrated.
export const invokeLeavingUnlocks = send;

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
