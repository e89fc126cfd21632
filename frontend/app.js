// The page frame: the page-wide state, the ordered layers of the shared render functions, the base
// of renderDashboard, page switching, the toast, and the boot that fetches the first dashboard reply.

const state = {
  data: null,
  tab: 'overview',
  currentDate: new Date(),
  equityMode: 'pnl',
  startingBalance: 10000,
};

// Later scripts extend these functions by wrapping them, each exactly once per listed place and in
// exactly this order (innermost first). The order decides how the layers compose, so a wrapper that
// is installed out of turn stops the page at load rather than drawing in the wrong order.
const WRAP_ORDER = {
  renderDashboard: ['dashboard', 'dashboard-filters', 'dashboard-widgets', 'dashboard-widgets', 'appearance', 'trades',
    'workspace-v4', 'journal-workspace', 'goals', 'strategies-page', 'showcase', 'achievements', 'mistakes-page',
    'widget-enter', 'onboarding', 'layout-undo', 'getting-started', 'widget-settings'],
  headerHtml: ['dashboard', 'dashboard-layouts', 'workspace-v4', 'achievements', 'getting-started'],
  refreshSnapshot: ['dashboard-filters', 'goals', 'showcase'],
  savePrefs: ['journal-workspace', 'layout-undo'],
};
const installedWraps = { renderDashboard: [], headerHtml: [], refreshSnapshot: [], savePrefs: [] };

// Installs the next layer of a shared function: `make` gets the current function and returns the new
// one, which calls the previous one (same this and arguments) where it does not take the call over.
function wrapGlobal(name, script, make) {
  const order = WRAP_ORDER[name];
  const installed = installedWraps[name];
  if (!order) throw new Error(`${name} is not a shared render function`);
  if (order[installed.length] !== script) {
    throw new Error(`${script} wraps ${name} out of order: expected ${order[installed.length] || 'no further layer'}`);
  }
  const next = make(window[name]);
  if (typeof next !== 'function') throw new Error(`${script} gave ${name} no function`);
  window[name] = next;
  installed.push(script);
  return next;
}

// Under tracing the page writes its milestones to the console, which the window copies to its output.
function pageTrace(text) {
  const bridge = window.__QUILLMARK__;
  if (bridge && bridge.trace) console.info('[page] ' + text);
}

// The base of the render chain: each page is drawn by an outer layer.
function renderDashboard() {
  if (!state.data) return undefined;
  return undefined;
}

// The frame's first form; the dashboard script replaces it with the sidebar and the top bar.
function headerHtml() {
  return '';
}

// A page whose own drawing comes with a later script: the frame around an empty page body.
function renderPageFrame(tab) {
  const app = document.getElementById('app');
  if (!app) return;
  app.innerHTML = headerHtml() + `<main class="qm-main qm-page" data-page="${escapeAttr(tab)}"></main>`;
}

function switchTab(tab) {
  state.tab = tab;
  return renderDashboard();
}

function changeMonth(delta) {
  const current = state.currentDate instanceof Date ? state.currentDate : new Date();
  state.currentDate = new Date(current.getFullYear(), current.getMonth() + Math.trunc(Number(delta) || 0), 1);
  return renderDashboard();
}

function toggleEquityMode() {
  state.equityMode = state.equityMode === 'equity' ? 'pnl' : 'equity';
  desktop.invoke('save_user_setting', { key: 'equityMode', value: state.equityMode }).catch((error) => desktop.showError(error));
  return renderDashboard();
}

// The frame's first form: re-reads the reply for the selected account (the transport adds it).
async function refreshSnapshot() {
  const reply = await desktop.invoke('dashboard');
  state.data = reply;
  state.strategies = reply && reply.strategies;
  return reply;
}

// The frame's first form of the account switch; the dashboard filters replace it.
async function selectAccount(id) {
  prefs.account = id;
  savePrefs();
  await refreshSnapshot();
  return renderDashboard();
}

let toastTimer = null;

function showToast(message, duration = 1800) {
  let toast = document.getElementById('qm-toast');
  if (!toast) {
    toast = document.createElement('div');
    toast.id = 'qm-toast';
    toast.className = 'qm-toast';
    toast.setAttribute('role', 'status');
    document.body.appendChild(toast);
  }
  toast.textContent = message === null || message === undefined ? '' : String(message);
  clearTimeout(toastTimer);
  // One frame in the hidden state first, so a newly made toast slides in.
  requestAnimationFrame(() => toast.classList.add('show'));
  toastTimer = setTimeout(() => toast.classList.remove('show'), duration);
}

// The reply's latest trade day, at local noon, so the calendar opens on that month.
function latestTradeDate(reply) {
  const days = Object.keys((reply && reply.calendarTrades) || {}).sort();
  if (!days.length) return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(days[days.length - 1]);
  if (!match) return null;
  return new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12);
}

function takeFirstReply(reply) {
  state.data = reply;
  state.strategies = reply ? reply.strategies : undefined;
  const mode = reply && reply.settings ? reply.settings.equityMode : null;
  state.equityMode = mode ? String(mode) : 'pnl';
  const latest = latestTradeDate(reply);
  if (latest) state.currentDate = latest;
}

const documentParsed = new Promise((resolve) => {
  if (document.readyState !== 'loading') resolve();
  else document.addEventListener('DOMContentLoaded', () => resolve(), { once: true });
});

// Asked while the later scripts still load; drawn once, one task after parsing ends. A layer that
// throws while drawing is not caught here: it stops that render as it would any other.
const boot = (async () => {
  try {
    takeFirstReply(await desktop.invoke('dashboard'));
  } catch (error) {
    pageTrace('first render skipped: ' + (error && error.message ? error.message : String(error)));
    desktop.showError(error);
    return;
  }
  await documentParsed;
  await new Promise((resolve) => setTimeout(resolve, 0));
  renderDashboard();
  pageTrace('first render');
})();
