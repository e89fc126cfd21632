// The activity sidebar on the right of the Dashboard and Journal pages. Its widgets are drawn by
// the sidebar layout; until then the rail is left out and the page takes the full width.

function rightSidebar() {
  return '';
}
