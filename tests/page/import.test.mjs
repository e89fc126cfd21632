// The import road through the real binary: a statement previewed, committed, listed and undone.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startServer } from './support.mjs';

async function invoke(server, name, args = {}) {
  const res = await fetch(`http://127.0.0.1:${server.port}/ipc/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillmark-Token': server.token },
    body: JSON.stringify(args),
  });
  const body = await res.text();
  if (res.status !== 200) throw new Error(`${name} answered ${res.status}: ${body}`);
  return JSON.parse(body);
}

const FILLS = [
  'Time,Symbol,Side,Qty,Price,Fill ID',
  '2024-01-02 09:30:00,NQ,Buy,2,17000,1',
  '2024-01-02 09:31:00,NQ,Sell,1,17010,2',
  '2024-01-02 09:35:00,NQ,Sell,1,17020,3',
].join('\n');

describe('import through the command layer', () => {
  let server;
  before(async () => { server = await startServer(); });
  after(async () => { await server.stop(); });

  test('a fills file is previewed, committed as one batch, listed and undone', async () => {
    const fields = await invoke(server, 'import_fields');
    assert.deepEqual(Object.keys(fields), ['fields', 'fillFields', 'patterns']);

    const preview = await invoke(server, 'import_preview', { csvText: FILLS, timezone: 'UTC', skipCommissions: true });
    assert.equal(typeof preview.previewId, 'string');

    const receipt = await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: true });
    assert.equal(receipt.success, true);
    assert.equal(receipt.count, 1, JSON.stringify(receipt));

    const again = await invoke(server, 'import_commit', { previewId: preview.previewId, skipDuplicates: true });
    assert.deepEqual(again, receipt, 'a second commit answers the same receipt');

    const trades = await invoke(server, 'read_trades', {});
    const list = Array.isArray(trades) ? trades : trades.trades;
    assert.equal(list.length, 1);
    assert.equal(list[0].symbol, 'NQ');

    const undone = await invoke(server, 'undo_import_batch', { batchId: receipt.batchId });
    assert.equal(undone.deleted, 1);
  });

  test('arguments of the wrong kind are refused before anything runs', async () => {
    await assert.rejects(invoke(server, 'import_commit', { previewId: 'x' }),
      /400: invalid args `skipDuplicates` for command `import_commit`: command import_commit missing required key skipDuplicates/);
    await assert.rejects(invoke(server, 'import_preview', { csvText: 'a,b', commissions: 'lots' }),
      /400: invalid args `commissions` for command `import_preview`/);
  });
});
