// Layout undo.

wrapGlobal('renderDashboard', 'layout-undo', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});

wrapGlobal('savePrefs', 'layout-undo', (inner) => function savePrefs(...args) {
  return inner.apply(this, args);
});
