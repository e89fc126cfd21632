// Openings that work through the trade rows: the summary of a reply is drawn before its rows arrive, and a
// view of trades opened in between would show none.
import { rowsPending, whenRowsHeld } from './state.js';
import { showToast } from './toast.js';

let waitingOpen = 0;

/**
 * Runs an opening once the trade rows are held. Before they arrive the opening waits and a toast says the
 * trades are loading; of several openings asked meanwhile only the latest runs. Should the load bringing
 * the rows fail, the opening is dropped and a toast says so.
 * @param {() => void} open
 */
export function openWithRows(open) {
  const ticket = ++waitingOpen;
  if (!rowsPending()) {
    open();
    return;
  }
  showToast('Loading the trades…', 3000);
  whenRowsHeld().then((held) => {
    if (ticket !== waitingOpen) return;
    if (held) open();
    else showToast('The trades could not be loaded.', 4000);
  });
}
