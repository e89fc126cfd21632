// The reader of the bridge's line replies, run as a worker so that a large reply is fetched, inflated
// (when it comes deflated) and cut into lines off the page's thread. Each call comes as
// {id, url, headers, body}; its messages back are {id, sent} once its request is on its way, then
// {id, failed} when the command could not be sent or was refused, else {id, answered}, then {id, line}
// for each line (its text, decoded here so the page's thread only parses it), then {id, end}.
// {cancel: id} stops a call. A reply that breaks off ends with its last whole line, and what was left is
// sent as a line of its own, for the page to take or drop.
const readers = new Map();
const decoder = new TextDecoder();
// Calls whose reply has not come yet, and those of them already cancelled.
const awaiting = new Set();
const cancelled = new Set();

self.onmessage = ({ data }) => {
  if (data.cancel != null) {
    const reader = readers.get(data.cancel);
    readers.delete(data.cancel);
    if (reader) reader.cancel().catch(() => {});
    else if (awaiting.has(data.cancel)) cancelled.add(data.cancel);
    return;
  }
  read(data);
};

async function read({ id, url, headers, body }) {
  let response;
  awaiting.add(id);
  try {
    const fetching = fetch(url, { method: 'POST', headers, body });
    // The request is on its way: the page may now hold its own thread for a while without keeping it back.
    self.postMessage({ id, sent: true });
    response = await fetching;
  } catch (error) {
    self.postMessage({ id, failed: (error && error.message) || 'The command could not be sent' });
    return;
  } finally {
    awaiting.delete(id);
  }
  if (cancelled.delete(id)) {
    response.body.cancel().catch(() => {});
    return;
  }
  if (!response.ok) {
    self.postMessage({ id, failed: await response.text().catch(() => '') });
    return;
  }
  self.postMessage({ id, answered: true });
  let stream = response.body;
  if (response.headers.get('X-Quillmark-Encoding') === 'deflate-raw') {
    stream = stream.pipeThrough(new DecompressionStream('deflate-raw'));
  }
  const reader = stream.getReader();
  readers.set(id, reader);
  /** @type {Uint8Array[]} */
  let held = [];
  let heldBytes = 0;
  const send = () => {
    // A line in one chunk is decoded in place; one split over chunks is first put together.
    let bytes = held[0];
    if (held.length > 1) {
      bytes = new Uint8Array(heldBytes);
      let at = 0;
      for (const chunk of held) { bytes.set(chunk, at); at += chunk.length; }
    }
    held = [];
    heldBytes = 0;
    self.postMessage({ id, line: decoder.decode(bytes) });
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      let from = 0;
      for (let end = value.indexOf(10); end !== -1; end = value.indexOf(10, from)) {
        held.push(value.subarray(from, end));
        heldBytes += end - from;
        from = end + 1;
        send();
      }
      if (from < value.length) {
        held.push(value.subarray(from));
        heldBytes += value.length - from;
      }
    }
  } catch {
    // A connection lost or a deflated stream cut short: the lines so far stand.
  }
  if (!readers.has(id)) return;
  readers.delete(id);
  if (heldBytes > 0) send();
  self.postMessage({ id, end: true });
}
