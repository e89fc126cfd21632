// Menus stay inside the window: a menu panel that opens past the right edge is anchored to its
// opener's right side instead (class opens-left, in styles/base.css). It covers the menus built from
// <details> (the panel is the element after the summary) and popovers that open beside an anchor.

const EDGE = 8;

/** @param {Element} panel */
function keepInside(panel) {
  panel.classList.remove('opens-left');
  const box = panel.getBoundingClientRect();
  if (box.width > 0 && box.right > window.innerWidth - EDGE) panel.classList.add('opens-left');
}

/** @param {Event} event */
function opened(event) {
  const target = event.target;
  if (target instanceof HTMLDetailsElement) {
    if (!target.open) return;
    for (const panel of target.children) {
      if (panel.tagName === 'SUMMARY') continue;
      if (getComputedStyle(panel).position === 'absolute') keepInside(panel);
    }
  } else if (target instanceof HTMLElement && target.hasAttribute('popover') && target.matches(':popover-open')) {
    if (getComputedStyle(target).position === 'absolute') keepInside(target);
  }
}

let installed = false;

export function installPopoverPlacement() {
  if (installed) return;
  installed = true;
  document.addEventListener('toggle', opened, true);
}
