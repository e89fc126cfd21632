// The import dialog. Its steps come with the import pages.

function openImporter() {
  showToast('This feature is not available yet');
}
