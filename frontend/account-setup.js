// Account set-up after an import that created accounts.

// Called when the import dialog closes, with the ids of the accounts its commits created and what to
// do afterwards (journal the trades), which runs once nothing is left to set up.
function afterImporterClosed(created, then) {
  if (typeof then === 'function') then();
}
