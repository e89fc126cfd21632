// Layout presets and the docked widget library.

wrapGlobal('headerHtml', 'dashboard-layouts', (inner) => function headerHtml(...args) {
  return inner.apply(this, args);
});
