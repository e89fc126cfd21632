// What My workspace, the backup, update and feedback dialogs say and check, as pure functions: the
// name and its initials, the trading-day start, the backup counts, the backup's export time, the
// download progress and the feedback address rule.

export const NAME_MAX = 40;
export const RESET_WORD = 'RESET';
export const FEEDBACK_MAX = 5000;

/** A name as it is stored: trimmed, inner white space made one space. @param {unknown} text */
export function cleanName(text) {
  return String(text ?? '').trim().replace(/\s+/g, ' ');
}

/** What the trading-day field holds as the stored start: "HH:MM", anything else "00:00". @param {unknown} value */
export function tradingDayValue(value) {
  const text = String(value ?? '');
  return /^\d{2}:\d{2}$/.test(text) ? text : '00:00';
}

/** @param {string} start */
export function tradingDaySavedText(start) {
  return start === '00:00' ? 'Saved. Days follow the calendar.' : `Saved. Trading days start at ${start}.`;
}

/** The stored start of the snapshot's settings, else "00:00". @param {unknown} settings */
export function tradingDayStart(settings) {
  const value = settings && typeof settings === 'object' ? /** @type {any} */ (settings).tradingDayStart : null;
  return typeof value === 'string' && /^\d{2}:\d{2}$/.test(value) ? value : '00:00';
}

/** The kinds of backed-up item in display order: [key, singular, plural]. */
export const BACKUP_KINDS = /** @type {ReadonlyArray<readonly [string, string, string]>} */ ([
  ['trades', 'trade', 'trades'],
  ['screenshots', 'screenshot', 'screenshots'],
  ['journalDays', 'journal day', 'journal days'],
  ['recaps', 'recap', 'recaps'],
  ['goals', 'goal', 'goals'],
  ['goalChecks', 'goal check', 'goal checks'],
  ['strategies', 'strategy', 'strategies'],
  ['accounts', 'account', 'accounts'],
  ['tags', 'tag', 'tags'],
  ['settings', 'setting', 'settings'],
  ['showcaseCards', 'Showcase card', 'Showcase cards'],
]);

/** @param {unknown} value */
function count(value) {
  const n = Number(value);
  return typeof value === 'number' && Number.isFinite(n) && n > 0 ? n : 0;
}

/** "1 trade, 2 strategies": every kind counted above 0; empty when none. @param {unknown} counts */
export function backupCountText(counts) {
  const source = counts && typeof counts === 'object' ? /** @type {Record<string, unknown>} */ (counts) : {};
  return BACKUP_KINDS.filter(([key]) => count(source[key]) > 0)
    .map(([key, one, many]) => {
      const n = count(source[key]);
      return `${n} ${n === 1 ? one : many}`;
    }).join(', ');
}

/** The count text of one side ("added" or "existing") of a merge summary. @param {unknown} merge @param {string} side */
export function backupMergeText(merge, side) {
  const source = merge && typeof merge === 'object' ? /** @type {Record<string, any>} */ (merge) : {};
  /** @type {Record<string, unknown>} */
  const counts = {};
  for (const [key] of BACKUP_KINDS) {
    const pair = source[key];
    counts[key] = pair && typeof pair === 'object' ? pair[side] : 0;
  }
  return backupCountText(counts);
}

// An RFC 3339 time as export writes it: the date, T, the time to the second, an optional fraction, an offset.
const EXPORT_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$/;

/**
 * A backup's `exported` as "when" for the summary, or null when it is not a time (it is any JSON value
 * the backup carried).
 * @param {unknown} exported
 */
export function exportedWhen(exported) {
  if (typeof exported !== 'string' || !EXPORT_TIME.test(exported)) return null;
  const date = new Date(exported);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleString('en-GB');
}

/** The summary paragraph of a chosen backup. @param {string} fileName @param {any} reply */
export function backupSummaryText(fileName, reply) {
  const when = exportedWhen(reply && reply.exported);
  const counts = backupCountText(reply && reply.summary) || 'no data';
  return `${fileName}${when ? `, exported ${when}` : ''}: ${counts}.`;
}

/** What the dry run says is already in the app and what is new. @param {unknown} merge */
export function backupExistingText(merge) {
  const existing = backupMergeText(merge, 'existing');
  if (!existing) return 'None of it is in the app yet.';
  const added = backupMergeText(merge, 'added');
  return `Already in the app: ${existing}.${added ? ` New: ${added}.` : ' Nothing new to add.'}`;
}

/** The status after a merge import. @param {unknown} merge @param {string} mode */
export function backupMergedText(merge, mode) {
  const added = backupMergeText(merge, 'added');
  const existing = backupMergeText(merge, 'existing');
  let text = added ? `Added ${added}.` : 'Nothing new to add.';
  if (existing) text += ` ${mode === 'overwrite' ? 'Overwrote' : 'Kept'} ${existing} already in the app.`;
  return text;
}

/** Whether the reset field holds the reset word. @param {unknown} text */
export function resetWordTyped(text) {
  return String(text ?? '').trim().toUpperCase() === RESET_WORD;
}

/** The local date as "YYYY-MM-DD" (en-CA writes it so). @param {Date} [date] */
export function localDateKey(date = new Date()) {
  const pad = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/**
 * What an `update-progress` event changes: null when it has no usable total (the bar stays
 * indeterminate), else the bar's value and maximum and the text.
 * @param {unknown} payload
 */
export function updateProgress(payload) {
  const p = payload && typeof payload === 'object' ? /** @type {any} */ (payload) : {};
  const total = Number(p.total);
  const downloaded = Number(p.downloaded);
  if (p.total === null || p.total === undefined || !Number.isFinite(total) || total <= 0 || !Number.isFinite(downloaded)) return null;
  if (downloaded >= total) return { value: total, max: total, text: 'Installing… Quillmark will restart.' };
  const percent = Math.max(0, Math.floor((downloaded / total) * 100));
  return { value: Math.max(0, downloaded), max: total, text: `Downloading… ${percent}%` };
}

/**
 * The feedback address rule: a non-empty local part, one @, and a domain with a dot that has a
 * character on each side; no white space, second @, <, > or double quote anywhere.
 * @param {string} address
 */
export function feedbackAddressValid(address) {
  if (/[\s<>"]/.test(address)) return false;
  const parts = address.split('@');
  if (parts.length !== 2 || !parts[0]) return false;
  const domain = parts[1];
  const dot = domain.slice(1, -1).indexOf('.');
  return domain.length >= 3 && dot >= 0;
}

/** "123 / 5,000". @param {number} length */
export function feedbackCountText(length) {
  const format = new Intl.NumberFormat('en-US');
  return `${format.format(length)} / ${format.format(FEEDBACK_MAX)}`;
}

/**
 * The media type of a picture from its first bytes, or null when it is none the page uses.
 * @param {Uint8Array} bytes
 */
export function imageTypeOf(bytes) {
  const at = (/** @type {number} */ i, /** @type {number[]} */ sig) => sig.every((b, k) => bytes[i + k] === b);
  if (at(0, [0x89, 0x50, 0x4e, 0x47])) return 'image/png';
  if (at(0, [0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (at(0, [0x47, 0x49, 0x46, 0x38])) return 'image/gif';
  if (at(0, [0x52, 0x49, 0x46, 0x46]) && at(8, [0x57, 0x45, 0x42, 0x50])) return 'image/webp';
  return null;
}
