// The page's module exports that tests reach from their page functions, bound on the test's page to
// the names those functions use (a page function cannot import, and waitForFunction needs a plain
// value, not a promise). Only the test binds them: the page itself publishes nothing but window.desktop.
const EXPORTS = {
  imp: '/dialogs/import/importer.js',
  openImporter: '/dialogs/import/importer.js',
  readImportFile: '/dialogs/import/importer.js',
  showAccounts: '/dialogs/accounts/accounts.js',
  closeAccounts: '/dialogs/accounts/accounts.js',
  confirmDeleteAccount: '/dialogs/accounts/accounts.js',
  showAccountSettings: '/dialogs/accounts/settings.js',
  openAccountRules: '/dialogs/accounts/settings.js',
  openAccountSetup: '/dialogs/account-setup.js',
  useOnboardingRules: '/dialogs/account-setup.js',
  selectAccount: '/frame/frame.js',
  prefs: '/core/prefs.js',
  accountDisplayName: '/core/state.js',
  parseTypedNumber: '/core/format.js',
};

export async function reachModules(page) {
  await page.evaluate(async (exportsByName) => {
    for (const [name, path] of Object.entries(exportsByName)) {
      const value = (await import(path))[name];
      if (value === undefined) throw new Error(`${path} exports no ${name}`);
      window[name] = value;
    }
  }, EXPORTS);
}
