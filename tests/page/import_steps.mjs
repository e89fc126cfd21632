// Steps through the import dialog that several page tests take. They read the dialog's state through the
// globals that reachModules (modules.mjs) sets.

/** Chooses a file on the file tab and waits until the dialog has read it. */
export async function chooseImportFile(page, file) {
  await page.setInputFiles('#import-file', file);
  await page.waitForFunction(() => !imp.busy && imp.csvText);
}

/** Goes on from the chosen file to the review and waits until the trades are worked out. */
export async function reviewImport(page) {
  await page.click('#importer-dialog .importer-actions .accent-btn');
  await page.waitForSelector('#import-commit');
  await page.waitForFunction(() => !imp.busy);
}
