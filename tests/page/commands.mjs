// The commands a page test calls from its own side, over the same loopback transport as the page, and
// a record of the page's `dashboard` requests.

import { connect } from 'node:net';

// A command's answer as it comes: its status and its text, a refusal included.
export async function answer(server, name, args = {}) {
  const res = await fetch(`${server.origin}/ipc/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token },
    body: JSON.stringify(args),
  });
  return { status: res.status, body: await res.text() };
}

// The answer in the bytes read so far, once it is whole: its status and its text. A body of stated
// length or in chunks is whole when all of it has come; one of neither ends with the connection.
function wholeAnswer(bytes, closed) {
  const end = bytes.indexOf('\r\n\r\n');
  if (end < 0) return null;
  const [statusLine, ...lines] = bytes.subarray(0, end).toString('latin1').split('\r\n');
  const status = Number((/^HTTP\/1\.[01] (\d{3})/.exec(statusLine) || [])[1]);
  const field = (name) => lines.find((l) => l.toLowerCase().startsWith(`${name}:`))?.slice(name.length + 1).trim();
  let rest = bytes.subarray(end + 4);
  const length = field('content-length');
  if (length !== undefined) return rest.length >= Number(length) ? { status, body: rest.subarray(0, Number(length)).toString('utf8') } : null;
  if (/chunked/i.test(field('transfer-encoding') || '')) {
    const parts = [];
    for (;;) {
      const line = rest.indexOf('\r\n');
      if (line < 0) return null;
      const size = parseInt(rest.subarray(0, line).toString('latin1'), 16);
      if (size === 0) return { status, body: Buffer.concat(parts).toString('utf8') };
      if (rest.length < line + 2 + size + 2) return null;
      parts.push(rest.subarray(line + 2, line + 2 + size));
      rest = rest.subarray(line + 2 + size + 2);
    }
  }
  return closed ? { status, body: rest.toString('utf8') } : null;
}

// A body of any bytes posted as a command on a connection of its own, as many clients at once would
// send it (and none is left idle for the server to close under a later call): its status and text.
// The whole body is sent even when the answer comes first. A server that refuses a request from its
// headers may end the connection while the body is still being sent: the write then fails, and the
// answer that came before is still the answer; only a connection that ends without one fails.
export function postRaw(server, name, body, headers = {}) {
  const data = Buffer.isBuffer(body) ? body : Buffer.from(body, 'utf8');
  const fields = { Host: `127.0.0.1:${server.port}`, 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token, ...headers,
    'Content-Length': String(data.length), Connection: 'close' };
  const head = [`POST /ipc/${encodeURIComponent(name)} HTTP/1.1`, ...Object.entries(fields).map(([k, v]) => `${k}: ${v}`), '', ''].join('\r\n');
  return new Promise((resolve, reject) => {
    const socket = connect(server.port, '127.0.0.1');
    const chunks = [];
    let sent = false;
    let failure = null;
    let settled = false;
    const settle = (closed) => {
      if (settled) return;
      const answer = wholeAnswer(Buffer.concat(chunks), closed);
      if (answer && (sent || closed)) {
        settled = true;
        socket.destroy();
        resolve(answer);
      } else if (closed) {
        settled = true;
        reject(failure || new Error(`${name}: the connection ended without an answer`));
      }
    };
    socket.on('data', (chunk) => { chunks.push(chunk); settle(false); });
    // A write into a connection the server has ended: the answer, if one came, is already read.
    socket.on('error', (error) => { failure = error; });
    socket.on('close', () => settle(true));
    socket.write(head);
    socket.end(data, () => { sent = true; settle(false); });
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
