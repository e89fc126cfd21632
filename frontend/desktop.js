// The page transport: the one place that knows how commands travel to the native side.
(() => {
  const ACCOUNT_COMMANDS = new Set(['dashboard', 'read_trades', 'pick_insight']);
  const PREFS_KEY = 'quillmark.dashboard.v1';

  function storedAccount() {
    try {
      const prefs = JSON.parse(localStorage.getItem(PREFS_KEY));
      return prefs && prefs.account ? prefs.account : 'all';
    } catch (_) {
      return 'all';
    }
  }

  function escape(value) {
    if (value === null || value === undefined) return '';
    return String(value)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  async function invoke(command, args = {}) {
    if (ACCOUNT_COMMANDS.has(command) && (args === null || args === undefined || args.accountId === undefined)) {
      args = { ...(args || {}), accountId: storedAccount() };
    }
    const bridge = window.__QUILLMARK__;
    if (!bridge || typeof bridge.invoke !== 'function') {
      throw new Error('Open Quillmark in the desktop application.');
    }
    try {
      return await bridge.invoke(command, args);
    } catch (error) {
      let message = 'Operation failed';
      if (typeof error === 'string') message = error;
      else if (error && error.message) message = error.message;
      throw new Error(message);
    }
  }

  function dialogs() {
    return typeof HTMLDialogElement === 'function' && typeof HTMLDialogElement.prototype.showModal === 'function';
  }

  function paragraphs(text) {
    return String(text ?? '')
      .split(/(?:\r?\n){2,}/)
      .map((part) => `<p>${escape(part).replace(/\r?\n/g, '<br>')}</p>`)
      .join('');
  }

  function dialog({ title, text, ok, cancel, danger } = {}) {
    return new Promise((resolve) => {
      const box = document.createElement('dialog');
      box.className = 'appearance-dialog delete-account-dialog app-message-dialog';
      box.setAttribute('role', 'alertdialog');
      box.setAttribute('aria-labelledby', 'app-message-title');
      const cancelButton = cancel ? `<button type="button" class="btn" data-cancel>${escape(cancel)}</button>` : '';
      const okClass = danger ? 'btn danger-btn danger-solid' : 'btn';
      box.innerHTML =
        `<h2 id="app-message-title">${escape(title)}</h2>${paragraphs(text)}` +
        `<div class="dialog-actions">${cancelButton}<button type="button" class="${okClass}" data-ok>${escape(ok)}</button></div>`;
      let answer = false;
      box.querySelector('[data-ok]').addEventListener('click', () => {
        answer = true;
        box.close();
      });
      const cancelEl = box.querySelector('[data-cancel]');
      if (cancelEl) cancelEl.addEventListener('click', () => box.close());
      box.addEventListener('close', () => {
        box.remove();
        resolve(answer);
      });
      document.body.appendChild(box);
      box.showModal();
      (cancelEl || box.querySelector('[data-ok]')).focus();
    });
  }

  function showError(error) {
    const text = error && error.message ? error.message : String(error);
    if (!dialogs()) {
      window.alert(text);
      return;
    }
    dialog({ title: 'Something went wrong', text, ok: 'OK' });
  }

  function confirm(text, { title = 'Are you sure?', ok = 'OK', danger = false } = {}) {
    if (!dialogs()) return Promise.resolve(window.confirm(text));
    return dialog({ title, text, ok, cancel: 'Cancel', danger });
  }

  function openReview() {
    return window.openPnlReview();
  }

  window.desktop = { invoke, escape, showError, confirm, dialogs, dialog, openReview };

  // Escape on Mac platforms closes the topmost dialog, or else the last open popover.
  const platform = (navigator.platform || navigator.userAgent || '').toLowerCase();
  if (platform.includes('mac')) {
    window.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
      event.preventDefault();
      const open = document.querySelectorAll('dialog[open]');
      if (open.length) {
        const top = open[open.length - 1];
        if (top.dispatchEvent(new Event('cancel', { cancelable: true }))) top.close();
        return;
      }
      const popovers = document.querySelectorAll(':popover-open');
      if (popovers.length) popovers[popovers.length - 1].hidePopover();
    });
  }
})();
