// The getting-started checklist.

wrapGlobal('renderDashboard', 'getting-started', (inner) => function renderDashboard(...args) {
  if (state.tab !== 'getting-started') return inner.apply(this, args);
  if (state.data) renderPageFrame('getting-started');
  return undefined;
});

wrapGlobal('headerHtml', 'getting-started', (inner) => function headerHtml(...args) {
  return inner.apply(this, args);
});
