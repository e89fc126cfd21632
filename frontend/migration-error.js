// The migration-error page: shows the start-up failure, and offers the update check, the support
// link and the backup folder through the bridge when the application serves the page.
(() => {
  const bridge = () => window.__QUILLMARK__;
  const support = document.getElementById('support');
  const note = document.getElementById('note');
  // The application serves this page with the start-up failure's own text. The upgrade failure
  // already reads as the sentence below; any other failure is shown as it is, above the way to
  // reach support.
  const NEWER = 'Database is newer than this application. Please update Quillmark.';
  // Another program holds the journal file: the application tries to open it every few seconds.
  const IN_USE = 'Another program is using your journal file.';
  const RETRY_MS = 3000;
  const given = document.querySelector('meta[name="quillmark-start-error"]');
  const reason = given ? given.getAttribute('content') : '';
  if (bridge() && reason && !reason.startsWith('Something went wrong updating your data.')) {
    const shown = document.getElementById('reason');
    shown.textContent = reason;
    shown.hidden = false;
    document.getElementById('advice-lead').textContent = 'Nothing was lost. If this keeps happening, please contact ';
    if (reason.startsWith(IN_USE)) waitForJournal();
    if (reason === NEWER) {
      const update = document.getElementById('update');
      update.hidden = false;
      update.addEventListener('click', async () => {
        note.textContent = '';
        try {
          const found = await bridge().invoke('check_update', {});
          if (found && found.version) note.textContent = 'Quillmark ' + found.version + ' is available.';
          else if (found && found.configured === false) note.textContent = 'This build has no update server. Updates come with a new download.';
          else note.textContent = 'This is the latest version of Quillmark.';
        } catch (error) {
          note.textContent = typeof error === 'string' ? error : (error && error.message) || 'The update check failed.';
        }
      });
    }
  }
  // The page asks for the data every few seconds (each ask also makes the application try the file
  // again); once it answers, the application carries on in this window. A different failure once the
  // file is free is shown as the page shows any other.
  function waitForJournal() {
    document.querySelector('h1').textContent = 'Your journal file is in use';
    document.getElementById('advice-lead').textContent =
      'Close the other program, or let it finish, and Quillmark carries on by itself. Nothing was lost. If this keeps happening, please contact ';
    document.getElementById('folder').hidden = true;
    const retry = document.getElementById('retry');
    retry.hidden = false;
    let timer = 0;
    const ask = async (pressed) => {
      clearTimeout(timer);
      try {
        await bridge().invoke('get_user_settings', {});
        const next = new URL('index.html', window.location.href);
        next.search = window.location.search;
        window.location.replace(next.href);
        return;
      } catch (error) {
        const text = typeof error === 'string' ? error : (error && error.message) || '';
        if (text && !text.startsWith(IN_USE)) {
          window.location.reload();
          return;
        }
        if (pressed) note.textContent = 'The file is still in use. Quillmark tries again every few seconds.';
      }
      timer = window.setTimeout(() => ask(false), RETRY_MS);
    };
    retry.addEventListener('click', () => {
      note.textContent = '';
      // The press makes the application try the file now; its answer is asked for a moment later.
      bridge().invoke('get_user_settings', {}).catch(() => {});
      clearTimeout(timer);
      timer = window.setTimeout(() => ask(true), 1000);
    });
    timer = window.setTimeout(() => ask(false), RETRY_MS);
  }
  support.addEventListener('click', (event) => {
    if (!bridge()) return;
    event.preventDefault();
    bridge().invoke('open_feedback', { target: 'migration' }).catch(() => {
      window.location.href = support.href;
    });
  });
  document.getElementById('folder').addEventListener('click', async () => {
    note.textContent = '';
    try {
      if (!bridge()) throw new Error('no bridge');
      await bridge().invoke('show_backup_folder', {});
    } catch (_) {
      note.textContent = 'The backup folder could not be opened.';
    }
  });
})();
