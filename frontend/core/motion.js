// Whether the user asked for reduced motion: every animation of the page (the dashboard's, the journal's,
// the celebrations') is skipped then.

export function reducedMotion() {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}
