// The recap share cards on a 1080 × 1350 canvas: the frame (background, tone glow, border, logo, eyebrow
// pill), the Results card (headline, chart, statistics, best trade, pills), the Process card (streak,
// tiles, mistake band, scores) and the footer with the user's name. The walk only uses what a 2D context
// offers and answers where it put things, so node tests lay cards out with a measuring stand-in.

import { cardAlpha, cardDrawRuns, cardFit, cardFont, cardRound, cardSpaced, cardSpacedWidth } from '../../recap-card.js';
import { cardColors, cardInitials } from './card-model.js';

export const CARD_W = 1080;
export const CARD_H = 1350;
export const CARD_PAD = 80;
const RADIUS = 48;
const INNER = CARD_W - 2 * CARD_PAD;
/** The footer's middle line, 88 pixels above the bottom. */
export const FOOTER_Y = CARD_H - 88;
/** Where the statistics block may start and must end. */
export const BLOCK_TOP = 846;
export const BLOCK_END = FOOTER_Y - 52;
const STATS_H = 150;
const BEST_H = 96;
const PILLS_H = 56;
const GAP = 24;

/**
 * @typedef {object} CardAssets
 * @property {{ width: number, height: number } | null} [mark]
 * @property {{ width: number, height: number } | null} [name]
 */

/**
 * Where the walk put things (for tests and the page).
 * @typedef {object} CardPlaces
 * @property {{ text: string, size: number }} title
 * @property {{ text: string, size: number }} headline
 * @property {{ top: number, bottom: number }} block
 * @property {{ text: string, size: number } | null} name
 */

/** @param {any} img */
function imageSize(img) {
  if (!img) return null;
  const w = Number(img.naturalWidth || img.width);
  const h = Number(img.naturalHeight || img.height);
  return w > 0 && h > 0 ? { w, h } : null;
}

/** @param {ReturnType<typeof cardColors>} c @param {string} tone */
function toneColor(c, tone) {
  return tone === 'green' ? c.green : tone === 'red' ? c.red : c.accent;
}

/** @param {ReturnType<typeof cardColors>} c @param {string | undefined} tone */
function runColor(c, tone) {
  if (tone === 'green') return c.green;
  if (tone === 'red') return c.red;
  if (tone === 'faint') return c.faint;
  if (tone === 'sub') return c.sub;
  return c.text;
}

/**
 * The background, glow, border, logo and eyebrow pill.
 * @param {CanvasRenderingContext2D} ctx @param {any} data @param {CardAssets} assets @param {boolean} draw
 */
function frame(ctx, data, assets, draw) {
  if (!draw) return;
  const c = cardColors(data);
  const tone = toneColor(c, data.tone);
  ctx.clearRect(0, 0, CARD_W, CARD_H);
  cardRound(ctx, 0, 0, CARD_W, CARD_H, RADIUS);
  ctx.save();
  ctx.clip();
  const bg = ctx.createLinearGradient(0, 0, 0, CARD_H);
  bg.addColorStop(0, c.bg);
  bg.addColorStop(1, c.bgEnd);
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, CARD_W, CARD_H);
  const glow = ctx.createRadialGradient(540, 400, 40, 540, 400, 560);
  glow.addColorStop(0, cardAlpha(tone, 0.2));
  glow.addColorStop(1, cardAlpha(tone, 0));
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, CARD_W, CARD_H);
  ctx.restore();
  cardRound(ctx, 1, 1, CARD_W - 2, CARD_H - 2, RADIUS - 1);
  ctx.strokeStyle = c.line;
  ctx.lineWidth = 2;
  ctx.stroke();
  // logo: mark, 14 pixels, name; the product name in bold text without the name image
  const mark = imageSize(assets.mark);
  const name = imageSize(assets.name);
  let x = CARD_PAD;
  if (mark) {
    const w = (44 * mark.w) / mark.h;
    ctx.drawImage(/** @type {CanvasImageSource} */ (/** @type {unknown} */ (assets.mark)), x, 72, w, 44);
    x += w + 14;
  }
  if (name) ctx.drawImage(/** @type {CanvasImageSource} */ (/** @type {unknown} */ (assets.name)), x, 72, (44 * name.w) / name.h, 44);
  else {
    ctx.font = cardFont(700, 40);
    ctx.fillStyle = c.text;
    ctx.textAlign = 'left';
    ctx.fillText('Quillmark', x, 110);
  }
  // the eyebrow pill at the top right
  ctx.font = cardFont(700, 22);
  const text = String(data.eyebrow || '');
  const w = cardSpacedWidth(ctx, text, 3) + 48;
  const px = CARD_W - CARD_PAD - w;
  cardRound(ctx, px, 70, w, 48, 24);
  ctx.fillStyle = cardAlpha(tone, 0.12);
  ctx.fill();
  ctx.strokeStyle = cardAlpha(tone, 0.5);
  ctx.lineWidth = 2;
  ctx.stroke();
  ctx.fillStyle = tone;
  cardSpaced(ctx, text, px + 24, 102, 3);
}

/**
 * Draws the footer: the initials and name on the left with the credit on the right, or the credit
 * centred without a name.
 * @param {CanvasRenderingContext2D} ctx @param {any} data @param {boolean} draw
 * @returns {{ text: string, size: number } | null}
 */
function footer(ctx, data, draw) {
  const c = cardColors(data);
  const name = String(data.name || '').trim();
  const runs = [
    { text: 'Journalled with ', weight: 400, color: c.sub },
    { text: 'quill', weight: 700, color: c.text },
    { text: 'mark', weight: 700, color: c.accent },
  ];
  if (!name) {
    if (draw) cardDrawRuns(ctx, runs, CARD_W / 2, FOOTER_Y + 10, 28, INNER);
    return null;
  }
  const fit = cardFit(ctx, name, 520, 30, 600);
  if (draw) {
    ctx.beginPath();
    ctx.arc(CARD_PAD + 30, FOOTER_Y, 30, 0, Math.PI * 2);
    ctx.fillStyle = cardAlpha(c.accent, 0.18);
    ctx.fill();
    ctx.font = cardFont(700, 24);
    ctx.fillStyle = c.accent;
    ctx.textAlign = 'center';
    ctx.fillText(cardInitials(name), CARD_PAD + 30, FOOTER_Y + 9);
    ctx.font = cardFont(600, fit.size);
    ctx.fillStyle = c.text;
    ctx.textAlign = 'left';
    ctx.fillText(fit.text, CARD_PAD + 76, FOOTER_Y + 10);
    // the credit takes the room the name leaves
    const room = INNER - 76 - Math.min(520, ctx.measureText(fit.text).width) - 32;
    const credit = runsWidth(ctx, runs, 24);
    const scale = Math.min(1, room / Math.max(1, credit));
    cardDrawRuns(ctx, runs, CARD_W - CARD_PAD - (credit * scale) / 2, FOOTER_Y + 9, Math.max(14, Math.floor(24 * scale)), room);
  }
  return fit;
}

/** @param {CanvasRenderingContext2D} ctx @param {Array<{ text: string, weight: number | string }>} runs @param {number} size */
function runsWidth(ctx, runs, size) {
  return runs.reduce((sum, run) => {
    ctx.font = cardFont(run.weight, size);
    return sum + ctx.measureText(run.text).width;
  }, 0);
}

/**
 * Text centred at x, fitted to a width.
 * @param {CanvasRenderingContext2D} ctx @param {string} text @param {number} y @param {number} size @param {number | string} weight
 * @param {string} color @param {boolean} draw @param {number} [x] @param {number} [width]
 */
function centred(ctx, text, y, size, weight, color, draw, x = CARD_W / 2, width = INNER) {
  const fit = cardFit(ctx, text, width, size, weight);
  if (draw) {
    ctx.font = cardFont(weight, fit.size);
    ctx.fillStyle = color;
    ctx.textAlign = 'center';
    ctx.fillText(fit.text, x, y);
  }
  return fit;
}

/**
 * The chart area: bars on a zero line or a line filled beneath.
 * @param {CanvasRenderingContext2D} ctx @param {import('./card-model.js').ResultsCard} data @param {boolean} draw
 */
function chart(ctx, data, draw) {
  const ch = data.chart;
  if (!draw || !ch) return;
  const c = cardColors(data);
  const top = 510;
  const height = 280;
  if (ch.type === 'line') {
    const values = ch.values.length > 1 ? ch.values : [0, ...ch.values];
    const lo = Math.min(...values);
    const hi = Math.max(...values);
    const span = hi - lo || 1;
    const xAt = (/** @type {number} */ i) => CARD_PAD + (i / (values.length - 1)) * INNER;
    const yAt = (/** @type {number} */ v) => top + 16 + (1 - (v - lo) / span) * (height - 32);
    const tone = toneColor(c, data.tone);
    ctx.beginPath();
    values.forEach((v, i) => (i ? ctx.lineTo(xAt(i), yAt(v)) : ctx.moveTo(xAt(i), yAt(v))));
    ctx.lineTo(xAt(values.length - 1), top + height);
    ctx.lineTo(xAt(0), top + height);
    ctx.closePath();
    const fill = ctx.createLinearGradient(0, top, 0, top + height);
    fill.addColorStop(0, cardAlpha(tone, 0.3));
    fill.addColorStop(1, cardAlpha(tone, 0));
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.beginPath();
    values.forEach((v, i) => (i ? ctx.lineTo(xAt(i), yAt(v)) : ctx.moveTo(xAt(i), yAt(v))));
    ctx.strokeStyle = tone;
    ctx.lineWidth = 5;
    ctx.lineJoin = 'round';
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(xAt(values.length - 1), yAt(values[values.length - 1]), 12, 0, Math.PI * 2);
    ctx.fillStyle = tone;
    ctx.fill();
    return;
  }
  const bars = ch.bars;
  if (!bars.length) return;
  const labelRoom = 34;
  const amountRoom = data.hideMoney ? 8 : 34;
  const up = Math.max(0, ...bars.map((b) => b.value));
  const down = Math.max(0, ...bars.map((b) => -b.value));
  const usable = height - labelRoom - 2 * amountRoom;
  const scale = up + down > 0 ? usable / (up + down) : 0;
  const zero = top + amountRoom + up * scale;
  const slot = INNER / bars.length;
  const bw = Math.min(96, slot * 0.56);
  ctx.strokeStyle = c.line;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(CARD_PAD, zero);
  ctx.lineTo(CARD_W - CARD_PAD, zero);
  ctx.stroke();
  bars.forEach((b, i) => {
    const cx = CARD_PAD + slot * (i + 0.5);
    const h = Math.max(6, Math.abs(b.value) * scale);
    const color = b.value > 0 ? c.green : b.value < 0 ? c.red : c.faint;
    const y = b.value >= 0 ? zero - h : zero;
    cardRound(ctx, cx - bw / 2, y, bw, h, Math.min(8, bw / 4));
    ctx.fillStyle = color;
    ctx.fill();
    const best = i === ch.best;
    if (b.amount) {
      const fit = cardFit(ctx, b.amount, slot - 6, 22, best ? 700 : 500);
      ctx.font = cardFont(best ? 700 : 500, fit.size);
      ctx.fillStyle = best ? c.green : c.sub;
      ctx.textAlign = 'center';
      ctx.fillText(fit.text, cx, b.value >= 0 ? y - 10 : y + h + 26);
    }
    const label = cardFit(ctx, b.label.toUpperCase(), slot - 6, 20, best ? 700 : 500);
    ctx.font = cardFont(best ? 700 : 500, label.size);
    ctx.fillStyle = best ? c.green : c.faint;
    ctx.textAlign = 'center';
    ctx.fillText(label.text, cx, top + height + 4);
    if (best) {
      ctx.font = cardFont(700, 16);
      ctx.fillText(ch.bestLabel || 'BEST DAY', cx, top + height + 26);
    }
  });
}

/** The height of the block under the chart. @param {import('./card-model.js').ResultsCard} data */
export function blockHeight(data) {
  return STATS_H + (data.best ? GAP + BEST_H : 0) + (data.pills.length ? GAP + PILLS_H : 0);
}

/**
 * The statistics row, the best-trade band and the pills, centred together between y 846 and the footer.
 * @param {CanvasRenderingContext2D} ctx @param {import('./card-model.js').ResultsCard} data @param {boolean} draw
 */
function block(ctx, data, draw) {
  const c = cardColors(data);
  const h = blockHeight(data);
  const top = BLOCK_TOP + Math.max(0, (BLOCK_END - BLOCK_TOP - h) / 2);
  if (draw) {
    const col = INNER / data.stats.length;
    data.stats.forEach((s, i) => {
      const x = CARD_PAD + col * i;
      const cx = x + col / 2;
      if (i > 0) {
        ctx.fillStyle = c.line;
        ctx.fillRect(x, top + 10, 2, STATS_H - 20);
      }
      ctx.font = cardFont(600, 18);
      ctx.fillStyle = c.faint;
      const label = s.label.toUpperCase();
      cardSpaced(ctx, label, cx - cardSpacedWidth(ctx, label, 2) / 2, top + 30, 2);
      if (s.parts) {
        cardDrawRuns(ctx, s.parts.map((p) => ({ text: p.text, shorter: p.shorter, weight: 700, color: runColor(c, p.tone) })), cx, top + 84, 44, col - 16);
      } else {
        centred(ctx, s.value, top + 84, 44, 700, c.text, true, cx, col - 16);
      }
      if (s.sub) centred(ctx, s.sub, top + 118, 20, 400, c.sub, true, cx, col - 16);
      if (s.split) {
        const total = s.split.win + s.split.even + s.split.loss;
        const bw = Math.min(160, col - 40);
        let at = cx - bw / 2;
        cardRound(ctx, at, top + 134, bw, 8, 4);
        ctx.fillStyle = c.tile;
        ctx.fill();
        if (total > 0) {
          for (const [n, color] of /** @type {Array<[number, string]>} */ ([[s.split.win, c.green], [s.split.even, c.faint], [s.split.loss, c.red]])) {
            if (!n) continue;
            const w = (n / total) * bw;
            ctx.fillStyle = color;
            ctx.fillRect(at, top + 134, w, 8);
            at += w;
          }
        }
      }
    });
  }
  let y = top + STATS_H;
  if (data.best) {
    y += GAP;
    if (draw) {
      cardRound(ctx, CARD_PAD, y, INNER, BEST_H, 24);
      ctx.fillStyle = cardAlpha(c.green, 0.1);
      ctx.fill();
      ctx.strokeStyle = cardAlpha(c.green, 0.3);
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.font = cardFont(700, 18);
      ctx.fillStyle = c.green;
      cardSpaced(ctx, 'BEST TRADE', CARD_PAD + 32, y + 40, 2);
      const value = cardFit(ctx, data.best.value, 300, 44, 700);
      const sub = cardFit(ctx, data.best.sub, INNER - 64 - 320, 24, 400);
      ctx.font = cardFont(400, sub.size);
      ctx.fillStyle = c.sub;
      ctx.textAlign = 'left';
      ctx.fillText(sub.text, CARD_PAD + 32, y + 74);
      ctx.font = cardFont(700, value.size);
      ctx.fillStyle = c.green;
      ctx.textAlign = 'right';
      ctx.fillText(value.text, CARD_W - CARD_PAD - 32, y + 64);
    }
    y += BEST_H;
  }
  if (data.pills.length) {
    y += GAP;
    if (draw) {
      const pills = data.pills.map((p) => [
        { text: `${p.label}  `, weight: 500, color: c.sub },
        { text: p.value, weight: 700, color: c.text },
        ...(p.delta ? [{ text: `  ${p.delta}`, weight: 500, color: p.delta.startsWith('+') ? c.green : c.red }] : []),
      ]);
      const room = (INNER - 16 * (pills.length - 1)) / pills.length;
      const widths = pills.map((runs) => Math.min(room, runsWidth(ctx, runs, 24) + 48));
      let x = CARD_W / 2 - (widths.reduce((a, b) => a + b, 0) + 16 * (pills.length - 1)) / 2;
      pills.forEach((runs, i) => {
        cardRound(ctx, x, y, widths[i], PILLS_H, PILLS_H / 2);
        ctx.fillStyle = c.tile;
        ctx.fill();
        ctx.strokeStyle = c.line;
        ctx.lineWidth = 2;
        ctx.stroke();
        cardDrawRuns(ctx, runs, x + widths[i] / 2, y + 37, 24, widths[i] - 40);
        x += widths[i] + 16;
      });
    }
    y += PILLS_H;
  }
  return { top, bottom: y };
}

/**
 * A card's walk, run to its end at once.
 * @param {Generator<void, CardPlaces, void>} walk
 */
function walked(walk) {
  for (;;) {
    const step = walk.next();
    if (step.done) return step.value;
  }
}

/**
 * Walks the Results card in parts, pausing between them with no state saved on the context, so a page
 * can draw one part a task; draws only with `draw`.
 * @param {CanvasRenderingContext2D} ctx @param {import('./card-model.js').ResultsCard} data @param {CardAssets} assets @param {boolean} draw
 * @returns {Generator<void, CardPlaces, void>}
 */
export function* resultsCardWalk(ctx, data, assets, draw) {
  const c = cardColors(data);
  ctx.textBaseline = 'alphabetic';
  frame(ctx, data, assets, draw);
  yield;
  const title = centred(ctx, data.title, 232, 36, 500, c.sub, draw);
  const tone = toneColor(c, data.tone);
  if (draw) {
    ctx.save();
    ctx.shadowColor = cardAlpha(tone, 0.45);
    ctx.shadowBlur = 40;
  }
  const headline = centred(ctx, data.pnl, 392, 150, 700, tone, draw);
  if (draw) ctx.restore();
  centred(ctx, data.sub, 452, 30, 400, c.sub, draw);
  yield;
  chart(ctx, data, draw);
  yield;
  const placed = block(ctx, data, draw);
  const name = footer(ctx, data, draw);
  return { title, headline, block: placed, name };
}

/**
 * Walks the Results card; draws only with `draw`.
 * @param {CanvasRenderingContext2D} ctx @param {import('./card-model.js').ResultsCard} data @param {CardAssets} assets @param {boolean} draw
 * @returns {CardPlaces}
 */
export function layoutResultsCard(ctx, data, assets, draw) {
  return walked(resultsCardWalk(ctx, data, assets, draw));
}

/** Execution dots: five, filled to a level. @param {CanvasRenderingContext2D} ctx @param {number} x @param {number} y @param {number} level @param {ReturnType<typeof cardColors>} c */
function dots(ctx, x, y, level, c) {
  for (let i = 0; i < 5; i += 1) {
    ctx.beginPath();
    ctx.arc(x + i * 22, y, 7, 0, Math.PI * 2);
    ctx.fillStyle = i < level ? c.accent : c.tile;
    ctx.fill();
  }
}

/**
 * Walks the Process card; draws only with `draw`.
 * @param {CanvasRenderingContext2D} ctx @param {import('./card-model.js').ProcessCard} data @param {CardAssets} assets @param {boolean} draw
 * @returns {CardPlaces}
 */
export function layoutProcessCard(ctx, data, assets, draw) {
  return walked(processCardWalk(ctx, data, assets, draw));
}

/**
 * Walks the Process card in parts, as the Results card's walk does; draws only with `draw`.
 * @param {CanvasRenderingContext2D} ctx @param {import('./card-model.js').ProcessCard} data @param {CardAssets} assets @param {boolean} draw
 * @returns {Generator<void, CardPlaces, void>}
 */
export function* processCardWalk(ctx, data, assets, draw) {
  const c = cardColors(data);
  ctx.textBaseline = 'alphabetic';
  frame(ctx, data, assets, draw);
  yield;
  const title = centred(ctx, data.title, 232, 36, 500, c.sub, draw);
  const headline = centred(ctx, String(data.streak), 392, 150, 700, c.accent, draw);
  centred(ctx, data.streakLine, 452, 30, 400, c.sub, draw);
  const tileW = (INNER - 16) / 2;
  const top = 500;
  data.tiles.forEach((t, i) => {
    const x = CARD_PAD + (i % 2) * (tileW + 16);
    const y = top + Math.floor(i / 2) * (150 + 16);
    if (!draw) return;
    cardRound(ctx, x, y, tileW, 150, 24);
    ctx.fillStyle = c.tile;
    ctx.fill();
    ctx.strokeStyle = c.line;
    ctx.lineWidth = 2;
    ctx.stroke();
    ctx.font = cardFont(600, 18);
    ctx.fillStyle = c.faint;
    cardSpaced(ctx, t.label.toUpperCase(), x + 28, y + 40, 2);
    const value = cardFit(ctx, t.value, tileW - 56 - (t.dots !== undefined ? 120 : 0), 44, 700);
    ctx.font = cardFont(700, value.size);
    ctx.fillStyle = t.tone === 'green' ? c.green : c.text;
    ctx.textAlign = 'left';
    ctx.fillText(value.text, x + 28, y + 96);
    if (t.dots !== undefined) dots(ctx, x + tileW - 28 - 4 * 22 - 7, y + 82, t.dots, c);
    if (t.sub) {
      const sub = cardFit(ctx, t.sub, tileW - 56, 22, 400);
      ctx.font = cardFont(400, sub.size);
      ctx.fillStyle = c.sub;
      ctx.fillText(sub.text, x + 28, y + 130);
    }
  });
  yield;
  const bandY = top + 2 * 150 + 16 + 24;
  if (draw) {
    const tone = data.mistake.tone === 'green' ? c.green : c.red;
    cardRound(ctx, CARD_PAD, bandY, INNER, 110, 24);
    ctx.fillStyle = cardAlpha(tone, 0.1);
    ctx.fill();
    ctx.strokeStyle = cardAlpha(tone, 0.35);
    ctx.lineWidth = 2;
    ctx.stroke();
    const head = cardFit(ctx, data.mistake.title, INNER - 64, 34, 700);
    ctx.font = cardFont(700, head.size);
    ctx.fillStyle = tone;
    ctx.textAlign = 'left';
    ctx.fillText(head.text, CARD_PAD + 32, bandY + 48);
    const sub = cardFit(ctx, data.mistake.sub, INNER - 64, 22, 400);
    ctx.font = cardFont(400, sub.size);
    ctx.fillStyle = c.sub;
    ctx.fillText(sub.text, CARD_PAD + 32, bandY + 84);
  }
  yield;
  const scoresY = bandY + 110 + 40;
  const col = INNER / data.scores.length;
  if (draw) {
    data.scores.forEach((s, i) => {
      const cx = CARD_PAD + col * (i + 0.5);
      ctx.font = cardFont(600, 18);
      ctx.fillStyle = c.faint;
      const label = s.label.toUpperCase();
      cardSpaced(ctx, label, cx - cardSpacedWidth(ctx, label, 2) / 2, scoresY + 20, 2);
      centred(ctx, s.value, scoresY + 76, 52, 700, c.text, true, cx, col - 16);
      centred(ctx, s.change, scoresY + 110, 20, 500, s.trend === 'up' ? c.green : s.trend === 'down' ? c.red : c.faint, true, cx, col - 16);
    });
  }
  const name = footer(ctx, data, draw);
  return { title, headline, block: { top: scoresY, bottom: scoresY + 110 }, name };
}
