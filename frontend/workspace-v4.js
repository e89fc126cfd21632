// My workspace, the page heading and the top bar greeting.

wrapGlobal('renderDashboard', 'workspace-v4', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});

wrapGlobal('headerHtml', 'workspace-v4', (inner) => function headerHtml(...args) {
  return inner.apply(this, args);
});
