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
  const given = document.querySelector('meta[name="quillmark-start-error"]');
  const reason = given ? given.getAttribute('content') : '';
  if (bridge() && reason && !reason.startsWith('Something went wrong updating your data.')) {
    const shown = document.getElementById('reason');
    shown.textContent = reason;
    shown.hidden = false;
    document.getElementById('advice-lead').textContent = 'Nothing was lost. If this keeps happening, please contact ';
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
