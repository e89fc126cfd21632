// Menus open wholly inside the window and beside the page body, never under the sidebar or past an
// edge, wherever their opener sits (a toolbar that wraps can put it anywhere). A menu panel that opens
// past the right edge is anchored to its opener's right side instead (class opens-left, in
// styles/base.css), and moved back in where that takes it past the left edge of the page body; one too
// tall for the room below opens upwards (class opens-up) when the room above is enough, and otherwise
// scrolls within the larger room. It covers the menus built from <details> (the panel is the element
// after the summary) and popovers that open beside an anchor.

const EDGE = 8;

/**
 * The box a menu may take, in the window's pixels: the window less a small margin, from the left edge
 * of the page body's content (the sidebar's room is the body's padding) and below the fixed top bar.
 * @param {Element} panel
 */
function roomFor(panel) {
  let left = EDGE;
  const main = panel.closest('main');
  if (main instanceof HTMLElement && main.offsetWidth > 0) {
    const box = main.getBoundingClientRect();
    const scale = box.width / main.offsetWidth || 1;
    left = Math.max(left, box.left + (parseFloat(getComputedStyle(main).paddingLeft) || 0) * scale);
  }
  let top = EDGE;
  const bar = panel.closest('dialog') ? null : document.querySelector('.qm-topbar');
  if (bar) {
    const box = bar.getBoundingClientRect();
    if (box.height > 0 && getComputedStyle(bar).position === 'fixed') top = Math.max(top, box.bottom + EDGE);
  }
  return { left, right: window.innerWidth - EDGE, top, bottom: window.innerHeight - EDGE };
}

/** @param {HTMLElement} panel @param {Element | null} anchor */
function keepInside(panel, anchor) {
  panel.classList.remove('opens-left', 'opens-up');
  panel.style.removeProperty('translate');
  panel.style.removeProperty('max-height');
  panel.style.removeProperty('overflow-y');
  let box = panel.getBoundingClientRect();
  if (box.width <= 0) return;
  // Style lengths are in the page's own pixels, which the Larger and Smaller scales zoom.
  const scale = box.width / panel.offsetWidth || 1;
  const room = roomFor(panel);
  if (box.bottom > room.bottom && anchor) {
    const at = anchor.getBoundingClientRect();
    const below = room.bottom - box.top;
    const above = at.top - EDGE - room.top;
    if (above >= box.height || above > below) panel.classList.add('opens-up');
    const space = above >= box.height ? box.height : Math.max(above, below);
    if (space < box.height) {
      panel.style.maxHeight = `${Math.max(0, space) / scale}px`;
      panel.style.overflowY = 'auto';
    }
  }
  box = panel.getBoundingClientRect();
  if (box.right > room.right) {
    panel.classList.add('opens-left');
    box = panel.getBoundingClientRect();
  }
  let shift = 0;
  if (box.right > room.right) shift = room.right - box.right;
  if (box.left + shift < room.left) shift = room.left - box.left;
  if (shift) panel.style.translate = `${shift / scale}px 0`;
}

/** @param {Event} event */
function opened(event) {
  const target = event.target;
  if (target instanceof HTMLDetailsElement) {
    if (!target.open) return;
    const summary = target.querySelector(':scope > summary');
    for (const panel of target.children) {
      if (panel.tagName === 'SUMMARY' || !(panel instanceof HTMLElement)) continue;
      if (getComputedStyle(panel).position === 'absolute') keepInside(panel, summary);
    }
  } else if (target instanceof HTMLElement && target.hasAttribute('popover') && target.matches(':popover-open')) {
    if (getComputedStyle(target).position === 'absolute') keepInside(target, null);
  }
}

let installed = false;

export function installPopoverPlacement() {
  if (installed) return;
  installed = true;
  document.addEventListener('toggle', opened, true);
}
