// Updates: the application version for the About section. The update check and install come with
// the update pages.

const updater = {
  version: null,
  settingsSectionHtml() {
    return '';
  },
  bindSettings() {},
};

desktop.invoke('app_version').then((version) => { updater.version = version; }, () => {});
