// The rows part of the `dashboard` reply put back together from the pieces it was sent in. A large
// journal's rows come a piece a line (see frame.js), each parsed in a task of its own; the part
// gathered from them is the one the native side would have sent whole, and is patched in as one.

/**
 * Gathers the pieces of one rows part. `add` takes each piece in the order sent and answers false when
 * the pieces do not make up one part (a piece of another data version, or a run of a list out of
 * place). `part` answers the part once the last piece is in.
 */
export function rowsAssembly() {
  /** @type {any} */
  let first = null;
  /** @type {any[]} */
  const rows = [];
  /** each list of the part by its path, as JSON text, in the order the lists come @type {Map<string, any>} */
  const lists = new Map();
  return {
    /** @param {any} piece @returns {boolean} */
    add(piece) {
      if (!piece || !Array.isArray(piece.rows) || !Array.isArray(piece.lists)) return false;
      if (!first) first = piece;
      else if (piece.dataVersion !== first.dataVersion) return false;
      for (const row of piece.rows) rows.push(row);
      for (const entry of piece.lists) {
        const key = JSON.stringify(entry.path);
        if (entry.from == null) {
          lists.set(key, entry);
          continue;
        }
        // A list sent whole comes as runs of its entries, one after another.
        let list = lists.get(key);
        if (entry.from === 0) {
          list = { path: entry.path, length: entry.length, at: null, entries: [] };
          lists.set(key, list);
        }
        if (!list || list.at !== null || list.entries.length !== entry.from) return false;
        for (const value of entry.entries) list.entries.push(value);
      }
      return true;
    },
    /** The part the pieces make: {dataVersion, since, days, rows, sections, lists}. */
    part() {
      if (!first) return null;
      return {
        dataVersion: first.dataVersion,
        since: first.since,
        days: first.days,
        rows,
        sections: first.sections,
        lists: [...lists.values()],
      };
    },
  };
}
