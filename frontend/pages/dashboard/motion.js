// Whether the user asked for reduced motion: animations of the dashboard are skipped then.

export function reducedMotion() {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}
