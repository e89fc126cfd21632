// The day drawer: a panel that slides in over the page, closed by its dimming layer.

function openDrawer() {
  document.getElementById('day-drawer')?.classList.add('open');
  document.getElementById('drawer-overlay')?.classList.add('open');
}

function closeDrawer() {
  document.getElementById('day-drawer')?.classList.remove('open');
  document.getElementById('drawer-overlay')?.classList.remove('open');
}
