// Figures and counts shown whole: a page function (it runs in the page, so it holds everything it uses)
// that lists, as readable lines, every amount, count or rate on the workspace's cards that is cut:
// - an ellipsis that falls inside a figure or a count ("+$1…", "2 trades · 2 d…"), or that hides the
//   figures after those it shows ("15 trades · …"); a name cut short is left alone;
// - a "…" written right after a digit, a sign or a currency sign (a figure shortened mid-way);
// - a sign that the line breaks away from its amount ("Gross loss −" over "$424").
export function figureCutsOnPage() {
  const out = [];
  const cards = document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget, .qm-workspace .rail-list > .qm-widget');
  const shown = (el) => {
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.display === 'none' || style.visibility === 'hidden' || e.matches('.sr-only, .visually-hidden, .widget-settings-panel')) return false;
    }
    return el.getClientRects().length > 0;
  };
  const short = (text) => text.replace(/\s+/g, ' ').trim().slice(0, 48);
  // A figure or a count with its word: "+$1,260.00", "−$1.3K", "60.0%", "11:21", "15 trades".
  const FIGURE = /[+−-]?[$€£¥]?\d[\d,.:]*(?:\s?[A-Za-z%]+)?/g;
  const charBox = (node, i) => {
    const range = document.createRange();
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    return range.getBoundingClientRect();
  };
  // How many characters of an element cut by an ellipsis still show.
  const shownLength = (el) => {
    const edge = el.getBoundingClientRect().right - (parseFloat(getComputedStyle(el).paddingRight) || 0) - (parseFloat(getComputedStyle(el).fontSize) || 12) * 0.8;
    let count = 0;
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.length; i += 1) {
        const box = charBox(node, i);
        if (box.width && box.right > edge + 0.5) return count;
        count += 1;
      }
    }
    return count;
  };
  for (const card of cards) {
    const id = card.dataset.widget;
    for (const el of card.querySelectorAll('*')) {
      if (getComputedStyle(el).textOverflow !== 'ellipsis' || el.scrollWidth <= el.clientWidth + 1) continue;
      const text = el.textContent;
      if (!/\d/.test(text) || !shown(el)) continue;
      const cut = shownLength(el);
      const inside = [...text.matchAll(FIGURE)].some((m) => m.index < cut && cut < m.index + m[0].trimEnd().length);
      if (inside || (/\d/.test(text.slice(0, cut)) && /\d/.test(text.slice(cut)))) out.push(`${id}: "${short(text)}" is cut by an ellipsis at "${short(text.slice(0, cut))}…"`);
    }
    const walker = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent;
      if (!/\d/.test(text) || !node.parentElement || !shown(node.parentElement)) continue;
      if (/[\d$€£¥+−][.,]?…/.test(text)) out.push(`${id}: "${short(text)}" is a figure cut short`);
      for (const m of text.matchAll(/[−+-](?=\s?[$€£¥]?\s?\d)/g)) {
        const a = charBox(node, m.index);
        const b = charBox(node, text.slice(m.index).search(/\d/) + m.index);
        if (a.height && b.height && Math.abs(a.top - b.top) > Math.min(a.height, b.height) / 2) out.push(`${id}: "${short(text)}" breaks its sign from its amount`);
      }
    }
  }
  return [...new Set(out)];
}
