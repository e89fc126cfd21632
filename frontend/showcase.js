// The Showcase page.

wrapGlobal('renderDashboard', 'showcase', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'showcase') return inner.apply(this, args);
  if (state.data) renderPageFrame('showcase');
  return undefined;
});

wrapGlobal('refreshSnapshot', 'showcase', (inner) => function refreshSnapshot(...args) {
  return inner.apply(this, args);
});
