// The Journal page and its own widget grid.

wrapGlobal('renderDashboard', 'journal-workspace', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'journal') return inner.apply(this, args);
  if (state.data) renderPageFrame('journal');
  return undefined;
});

wrapGlobal('savePrefs', 'journal-workspace', (inner) => function savePrefs(...args) {
  return inner.apply(this, args);
});

// The migrated preferences are stored once the journal layouts are in place.
savePrefs();
