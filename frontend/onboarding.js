// Onboarding on the first run.

wrapGlobal('renderDashboard', 'onboarding', (inner) => function renderDashboard(...args) {
  return inner.apply(this, args);
});
