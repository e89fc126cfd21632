// What the workspace's cards cut, as readable lines, one per fault; none when every widget shows whole.
// Each is a page function (it runs in the page, so it holds everything it uses), read by the layout tests
// after the cards have settled:
// - `cutsOnPage`: a card's content past its bottom or side, a box inside it that clips or hides its
//   content, a title cut;
// - `figureCutsOnPage`: a figure, count, date, time or short label cut by an ellipsis or clipped by a box
//   around it, a name cut without its whole text as title, text drawn below the smallest readable size,
//   a sign broken from its amount, and markup from a name turned into an element;
// - `cutTickLabels`: a chart tick label cut by its canvas or card, shortened with "…", drawn too small, or
//   touching another label of its chart.

/**
 * Content cut by its card or by a box inside it that clips (one line for each box, with the farthest it
 * runs past and what runs there), a box that scrolls part of its content out of sight (unless it shows
 * the scroll cue there), and cut titles.
 * Two lists show only the rows that fit by design, and are left out: Recent trades' rows and Account
 * rules' recent violations (which take the height the rules leave). A row they show cut is judged by
 * `figureCutsOnPage`.
 */
export function cutsOnPage() {
  const out = [];
  const FITS_ROWS = '.rt-list, .account-rule-recent, .ar-violations';
  const name = (el) => `${el.tagName.toLowerCase()}${el.classList.length ? `.${el.classList[0]}` : ''}`;
  // The box an element shows its content in: inside its border, less what its scale shrinks.
  const inner = (el) => {
    const r = el.getBoundingClientRect();
    const scale = el.offsetWidth ? r.width / el.offsetWidth || 1 : 1;
    const left = r.left + el.clientLeft * scale;
    const top = r.top + el.clientTop * scale;
    return { left, top, right: left + el.clientWidth * scale, bottom: top + el.clientHeight * scale };
  };
  const styles = new Map();
  const styleOf = (el) => {
    if (!styles.has(el)) styles.set(el, getComputedStyle(el));
    return styles.get(el);
  };
  // Whether a box that scrolls holds the element (its hidden part is the box's, reported once).
  const scrolled = new Map();
  const inScroller = (el, card) => {
    const parent = el.parentElement;
    if (!parent || parent === card) return false;
    if (!scrolled.has(parent)) {
      const s = styleOf(parent);
      scrolled.set(parent, ['auto', 'scroll'].includes(s.overflowY) || ['auto', 'scroll'].includes(s.overflowX) || inScroller(parent, card));
    }
    return scrolled.get(parent);
  };
  for (const card of document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget, .qm-workspace .rail-list > .qm-widget')) {
    const id = card.dataset.widget;
    const title = card.querySelector('.widget-top h2');
    if (title && title.scrollWidth > title.clientWidth + 1) out.push(`${id}: its title "${title.textContent}" is cut`);
    // The boxes that cut what leaves them, the card first; what each cuts, as [pixels, name].
    // A grid card cuts what runs past it; a sidebar card lets it show.
    const cardCuts = styleOf(card).overflowX !== 'visible' || styleOf(card).overflowY !== 'visible';
    const cutters = new Map(cardCuts ? [[card, []]] : []);
    for (const el of card.querySelectorAll('*')) {
      if (el.closest('.widget-settings-panel') || el.closest(FITS_ROWS)) continue;
      const style = styleOf(el);
      if (style.display === 'none' || style.visibility === 'hidden') continue;
      const r = el.getBoundingClientRect();
      if (!r.width || !r.height) continue;
      if (inScroller(el, card)) continue;
      // A body made to scroll past the tallest row shows the cue at each edge its content runs past.
      const more = el.scrollTop < el.scrollHeight - el.clientHeight - 1 ? 'has-more-below' : 'has-more-above';
      const cued = el.classList.contains('scroll-cue') && el.classList.contains(more);
      if (['auto', 'scroll'].includes(style.overflowY) && el.scrollHeight > el.clientHeight + 1 && !cued) out.push(`${id}: ${name(el)} hides ${el.scrollHeight - el.clientHeight} px of its content`);
      if (['hidden', 'clip'].includes(style.overflowY) || ['hidden', 'clip'].includes(style.overflowX)) {
        if (!el.matches('.sr-only, .visually-hidden') && style.textOverflow !== 'ellipsis') cutters.set(el, []);
      }
      // Measured against every box around it that cuts, up to the card.
      for (let e = el.parentElement; e; e = e.parentElement) {
        if (cutters.has(e)) {
          const box = inner(e);
          const s = styleOf(e);
          const x = ['hidden', 'clip'].includes(s.overflowX);
          const y = ['hidden', 'clip'].includes(s.overflowY);
          const beyond = Math.max(y ? r.bottom - box.bottom : 0, x ? r.right - box.right : 0, x ? box.left - r.left : 0);
          // Two pixels of a box (a cell's padding past its table's box) cut no text; text cut by less is
          // judged by figureCutsOnPage.
          if (beyond > 2) cutters.get(e).push([beyond, name(el)]);
        }
        if (e === card) break;
      }
    }
    for (const [box, cut] of cutters) {
      if (!cut.length) continue;
      cut.sort((a, b) => b[0] - a[0]);
      const names = [...new Set(cut.map((c) => c[1]))];
      const what = `${names.slice(0, 4).join(', ')}${names.length > 4 ? ', …' : ''}`;
      out.push(box === card ? `${id}: its content runs ${Math.round(cut[0][0])} px past the card (${what})` : `${id}: ${name(box)} cuts ${Math.round(cut[0][0])} px of its content (${what})`);
    }
  }
  return [...new Set(out)];
}

/**
 * Figures, counts, dates, times and labels shown whole:
 * - an ellipsis that falls inside a figure or a count ("+$1…", "2 trad…"), or that hides a figure after
 *   what it shows ("NV… · +$1,234.56", "15 trades · …");
 * - a "…" written right after a digit, a sign or a currency sign (a figure shortened mid-way);
 * - a short label (a symbol, a session: seven characters at most) cut, or any text cut to fewer than
 *   eight characters ("V…", "NV…", "Syd…", "Chased…"), too little to tell it by, title or not;
 * - a name cut by an ellipsis without its whole text as the title of it or of a box around it;
 * - text clipped by a box around it that cuts its content (the card included): a clipped figure, date or
 *   label reads as a different one, or not at all;
 * - text drawn below the smallest size the page uses for text (10 px), its card's scale counted;
 * - a sign that the line breaks away from its amount ("Gross loss −" over "$424");
 * - an element made from a name's markup (`<img src=x onerror=…>` must stay text).
 */
export function figureCutsOnPage() {
  const MIN_TEXT_PX = 10;
  // Drawn below that size by design: the calendar's "W1" week label and the execution-level dots.
  const TINY_BY_DESIGN = '.cal-week-label, .exec-dots';
  const out = [];
  const cards = document.querySelectorAll('.qm-workspace .dashboard-grid > .qm-widget, .qm-workspace .rail-list > .qm-widget');
  // Styles and visibility read once for each element in a reading.
  const styles = new Map();
  const styleOf = (el) => {
    if (!styles.has(el)) styles.set(el, getComputedStyle(el));
    return styles.get(el);
  };
  const visible = new Map();
  const seen = (e) => {
    if (!e || e === document.body) return true;
    if (!visible.has(e)) {
      const style = styleOf(e);
      visible.set(e, !(style.display === 'none' || style.visibility === 'hidden' || Number(style.opacity) === 0
        || e.matches('.sr-only, .visually-hidden, .widget-settings-panel')) && seen(e.parentElement));
    }
    return visible.get(e);
  };
  const shown = (el) => seen(el) && el.getClientRects().length > 0;
  const flat = (text) => text.replace(/\s+/g, ' ').trim();
  const short = (text) => flat(text).slice(0, 48);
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
    const edge = el.getBoundingClientRect().right - (parseFloat(styleOf(el).paddingRight) || 0) - (parseFloat(styleOf(el).fontSize) || 12) * 0.8;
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
  // Whether an element's text is wider than its box: by a whole pixel, or by a fraction that its rounded
  // widths hide (a cell read 49 px wide for 48.5 still shows "2 trad…").
  const overflows = (el, style) => {
    if (el.scrollWidth > el.clientWidth + 1) return true;
    if (style.overflowX === 'visible' || !el.firstChild) return false;
    const range = document.createRange();
    range.selectNodeContents(el);
    const r = el.getBoundingClientRect();
    const room = r.width - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0)
      - (parseFloat(style.borderLeftWidth) || 0) - (parseFloat(style.borderRightWidth) || 0);
    return r.width > 0 && range.getBoundingClientRect().width > room + 0.05;
  };
  // Whether the element or a box around it inside the card carries the whole text as its title.
  const titled = (el, card, text) => {
    for (let e = el; e && card.contains(e); e = e.parentElement) {
      const title = e.getAttribute('title') || '';
      if (title && flat(title).includes(text)) return true;
    }
    return false;
  };
  const clips = (style) => ['hidden', 'clip'].includes(style.overflowX) || ['hidden', 'clip'].includes(style.overflowY);
  const scrolls = (style) => ['auto', 'scroll'].includes(style.overflowX) || ['auto', 'scroll'].includes(style.overflowY);
  for (const card of cards) {
    const id = card.dataset.widget;
    const scale = card.offsetHeight ? card.getBoundingClientRect().height / card.offsetHeight || 1 : 1;
    const cutByEllipsis = [];
    for (const el of card.querySelectorAll('*')) {
      const style = styleOf(el);
      const clamped = style.webkitLineClamp && style.webkitLineClamp !== 'none' && el.scrollHeight > el.clientHeight + 1;
      if (!clamped && !(style.textOverflow === 'ellipsis' && overflows(el, style))) continue;
      if (!shown(el)) continue;
      const text = el.textContent;
      if (!flat(text)) continue;
      cutByEllipsis.push(el);
      // A cut card title is reported by cutsOnPage.
      if (el.closest('.widget-top h2')) continue;
      if (clamped) {
        if (!titled(el, card, flat(text))) out.push(`${id}: "${short(text)}" is cut to its first lines with no title holding its whole text`);
        continue;
      }
      const cut = shownLength(el);
      const figures = [...text.matchAll(FIGURE)].filter((m) => m.index === 0 || /[\s·:/–—-]/.test(text[m.index - 1]) || /[$€£¥+−-]/.test(text[m.index]));
      const inside = figures.some((m) => m.index < cut && cut < m.index + m[0].trimEnd().length);
      const before = text.slice(0, cut);
      const hidden = figures.some((m) => m.index >= cut);
      if (inside || (hidden && figures.some((m) => m.index < cut))) out.push(`${id}: "${short(text)}" is cut by an ellipsis at "${short(before)}…"`);
      else if (hidden) out.push(`${id}: "${short(text)}" hides a figure behind an ellipsis at "${short(before)}…"`);
      else if (flat(before).length < 8 || flat(text).length <= 7) out.push(`${id}: "${short(text)}" is cut to "${flat(before)}…"`);
      else if (!titled(el, card, flat(text))) out.push(`${id}: "${short(text)}" is cut to "${short(before)}…" with no title holding its whole text`);
    }
    const clipped = new Map();
    const small = [];
    const walker = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent;
      const parent = node.parentElement;
      if (!flat(text) || !parent || !shown(parent)) continue;
      if (/\d/.test(text)) {
        if (/[\d$€£¥+−][.,]?…/.test(text)) out.push(`${id}: "${short(text)}" is a figure cut short`);
        for (const m of text.matchAll(/[−+-](?=\s?[$€£¥]?\s?\d)/g)) {
          const a = charBox(node, m.index);
          const b = charBox(node, text.slice(m.index).search(/\d/) + m.index);
          if (a.height && b.height && Math.abs(a.top - b.top) > Math.min(a.height, b.height) / 2) out.push(`${id}: "${short(text)}" breaks its sign from its amount`);
        }
      }
      const size = (parseFloat(styleOf(parent).fontSize) || 0) * scale;
      if (size && size < MIN_TEXT_PX - 0.05 && !parent.closest(TINY_BY_DESIGN)) small.push(`"${short(text)}" (${Math.round(size * 10) / 10} px)`);
      // Clipped by a box around it that cuts what leaves it (a box cut by an ellipsis is judged above; a
      // box that scrolls shows the rest on scrolling, and its hidden part is reported by cutsOnPage).
      if (cutByEllipsis.some((el) => el.contains(parent))) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
      if (!rects.length) continue;
      // What shows of the text: its boxes cut down by each box around it that cuts, from the nearest out.
      let shownRects = rects;
      for (let e = parent; e; e = e.parentElement) {
        const style = styleOf(e);
        if (scrolls(style) && e !== card) break;
        if (clips(style)) {
          const r = e.getBoundingClientRect();
          const x = ['hidden', 'clip'].includes(style.overflowX);
          const y = ['hidden', 'clip'].includes(style.overflowY);
          const left = x ? r.left + e.clientLeft * scale : -Infinity;
          const top = y ? r.top + e.clientTop * scale : -Infinity;
          const right = !x ? Infinity : e === card ? r.right : r.left + (e.clientLeft + e.clientWidth) * scale;
          const bottom = !y ? Infinity : e === card ? r.bottom : r.top + (e.clientTop + e.clientHeight) * scale;
          const past = Math.max(0, ...shownRects.map((t) => Math.max(left - t.left, t.right - right, top - t.top, t.bottom - bottom)));
          shownRects = shownRects.filter((t) => t.right > left + 0.5 && t.left < right - 0.5 && t.bottom > top + 0.5 && t.top < bottom - 0.5)
            .map((t) => ({ left: Math.max(t.left, left), right: Math.min(t.right, right), top: Math.max(t.top, top), bottom: Math.min(t.bottom, bottom) }));
          // Text wholly out of sight is left out (a list showing the rows that fit); text partly in sight is cut.
          if (!shownRects.length) break;
          if (past > 1) {
            const by = e === card ? 'its card' : `${e.tagName.toLowerCase()}${e.classList.length ? `.${e.classList[0]}` : ''}`;
            if (!clipped.has(by)) clipped.set(by, []);
            clipped.get(by).push(`"${short(text)}" (${Math.round(past)} px)`);
            break;
          }
        }
        if (e === card) break;
      }
    }
    const some = (list) => (list.length > 6 ? [...list.slice(0, 6), `and ${list.length - 6} more`] : list).join('; ');
    for (const [by, texts] of clipped) out.push(`${id}: text clipped by ${by}: ${some(texts)}`);
    if (small.length) out.push(`${id}: text below ${MIN_TEXT_PX} px: ${some(small)}`);
    for (const img of card.querySelectorAll('img[onerror], img[src="x"]')) out.push(`${id}: a name's markup became an element: ${img.outerHTML.slice(0, 60)}`);
  }
  return [...new Set(out)];
}

/**
 * The chart tick labels drawn past what shows of their canvas (the canvas itself, its card, and every box
 * between them that clips its content), shortened with "…", drawn below the smallest readable size, or
 * touching another label of the same chart. Each label's box is measured in its own font as the chart
 * drew it.
 */
export function cutTickLabels() {
  const MIN_TEXT_PX = 10;
  const out = [];
  const clips = (el) => getComputedStyle(el).overflow !== 'visible';
  for (const canvas of document.querySelectorAll('.qm-workspace .qm-widget[data-widget] canvas')) {
    const chart = globalThis.Chart && globalThis.Chart.getChart(canvas);
    const card = canvas.closest('.qm-widget[data-widget]');
    if (!chart || !chart.ctx || !canvas.offsetHeight) continue;
    const id = card.dataset.widget;
    const box = canvas.getBoundingClientRect();
    const sx = box.width / chart.width;
    const sy = box.height / chart.height;
    let shown = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    for (let el = canvas.parentElement; el; el = el.parentElement) {
      if (el === card || clips(el)) {
        const r = el.getBoundingClientRect();
        shown = { left: Math.max(shown.left, r.left), top: Math.max(shown.top, r.top), right: Math.min(shown.right, r.right), bottom: Math.min(shown.bottom, r.bottom) };
      }
      if (el === card) break;
    }
    const { ctx } = chart;
    const labels = [];
    const cut = [];
    const shortened = [];
    const small = [];
    for (const scale of Object.values(chart.scales)) {
      if (!scale.options.display || !scale.options.ticks || !scale.options.ticks.display || typeof scale.getLabelItems !== 'function') continue;
      for (const item of scale.getLabelItems()) {
        const lines = Array.isArray(item.label) ? item.label : [item.label];
        const [x, y] = item.options.translation;
        ctx.save();
        ctx.font = item.font.string;
        ctx.textAlign = item.options.textAlign;
        ctx.textBaseline = item.options.textBaseline;
        lines.forEach((line, i) => {
          const text = String(line ?? '');
          if (!text.trim()) return;
          const m = ctx.measureText(text);
          const at = item.textOffset + i * item.font.lineHeight;
          // The text's corners around the point it is drawn at, turned as the chart turns the label.
          const turn = item.options.rotation || 0;
          const corners = [[-m.actualBoundingBoxLeft, at - m.actualBoundingBoxAscent], [m.actualBoundingBoxRight, at + m.actualBoundingBoxDescent],
            [-m.actualBoundingBoxLeft, at + m.actualBoundingBoxDescent], [m.actualBoundingBoxRight, at - m.actualBoundingBoxAscent]]
            .map(([cx, cy]) => [box.left + (x + cx * Math.cos(turn) - cy * Math.sin(turn)) * sx, box.top + (y + cx * Math.sin(turn) + cy * Math.cos(turn)) * sy]);
          const label = {
            text, scale: scale.id,
            left: Math.min(...corners.map((c) => c[0])), right: Math.max(...corners.map((c) => c[0])),
            top: Math.min(...corners.map((c) => c[1])), bottom: Math.max(...corners.map((c) => c[1])),
          };
          labels.push(label);
          if (label.left < shown.left - 0.5 || label.right > shown.right + 0.5 || label.top < shown.top - 0.5 || label.bottom > shown.bottom + 0.5) {
            cut.push(`${scale.id} "${text}"`);
          }
          if (text.includes('…')) shortened.push(`${scale.id} "${text}"`);
          if (item.font.size * sy < MIN_TEXT_PX - 0.05) small.push(`${scale.id} "${text}" (${Math.round(item.font.size * sy * 10) / 10} px)`);
        });
        ctx.restore();
      }
    }
    if (cut.length) out.push(`${id}: chart ticks cut by what shows of their chart: ${cut.join(', ')}`);
    if (shortened.length) out.push(`${id}: chart ticks shortened with "…": ${shortened.join(', ')}`);
    if (small.length) out.push(`${id}: chart ticks below ${MIN_TEXT_PX} px: ${small.join(', ')}`);
    // Two labels closer than a pixel read as one.
    for (let i = 0; i < labels.length; i += 1) {
      for (let j = i + 1; j < labels.length; j += 1) {
        const a = labels[i];
        const b = labels[j];
        if (a.left < b.right + 1 && b.left < a.right + 1 && a.top < b.bottom + 1 && b.top < a.bottom + 1) {
          out.push(`${id}: its ${a.scale} tick "${a.text}" touches its ${b.scale} tick "${b.text}"`);
        }
      }
    }
  }
  return [...new Set(out)];
}
