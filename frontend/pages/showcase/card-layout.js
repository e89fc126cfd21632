// The trade share card on a canvas 1080 pixels wide. The card is laid out twice by the same walk: a
// first pass only measures and gives the height, the canvas takes that height, and a second pass draws.
// The walk reads only what a 2D context offers, so node tests can lay a card out with a measuring stand-in.

import { cardAlpha, cardDrawRuns, cardFit, cardFont, cardRound, cardSpaced, cardSpacedWidth } from '../../recap-card.js';

export const CARD_WIDTH = 1080;
export const CARD_PAD = 72;
const INNER = CARD_WIDTH - 2 * CARD_PAD;
const SPACING = 2;

/**
 * The images a card draws: the logo pair and the chosen screenshot, each null when missing.
 * @typedef {object} CardAssets
 * @property {{ width: number, height: number } | null} [mark]
 * @property {{ width: number, height: number } | null} [name]
 * @property {{ width: number, height: number } | null} [shot]
 */

/** @param {any} img @returns {{ w: number, h: number } | null} */
function imageSize(img) {
  if (!img) return null;
  const w = Number(img.naturalWidth || img.width);
  const h = Number(img.naturalHeight || img.height);
  return w > 0 && h > 0 ? { w, h } : null;
}

/**
 * The height of the screenshot box for an image: the inner width at the image's shape, held between
 * 320 and 520 pixels.
 * @param {{ w: number, h: number }} size
 */
export function shotBoxHeight(size) {
  return Math.round(Math.min(520, Math.max(320, (INNER * size.h) / size.w)));
}

/**
 * Breaks text at spaces into at most `maxLines` lines of a width; a cut text ends its last line in "…",
 * shortened until it fits. The font must be set.
 * @param {CanvasRenderingContext2D} ctx @param {string} text @param {number} width @param {number} maxLines
 */
export function cardWrap(ctx, text, width, maxLines) {
  // Words longer than a line are broken at the width first, then the pieces are packed greedily.
  /** @type {string[]} */
  const pieces = [];
  for (const word of String(text || '').split(/\s+/).filter(Boolean)) {
    let piece = '';
    for (const c of word) {
      if (piece && ctx.measureText(piece + c).width > width) {
        pieces.push(piece);
        piece = '';
      }
      piece += c;
    }
    if (piece) pieces.push(piece);
  }
  /** @type {string[]} */
  const lines = [];
  let line = '';
  let used = 0;
  for (; used < pieces.length; used += 1) {
    const next = line ? `${line} ${pieces[used]}` : pieces[used];
    if (!line || ctx.measureText(next).width <= width) {
      line = next;
      continue;
    }
    lines.push(line);
    line = '';
    if (lines.length === maxLines) break;
    line = pieces[used];
  }
  if (line && lines.length < maxLines) lines.push(line);
  if (used < pieces.length && lines.length) {
    let last = lines[lines.length - 1];
    while (last && ctx.measureText(last + '…').width > width) last = last.slice(0, -1).trimEnd();
    lines[lines.length - 1] = last + '…';
  }
  return lines;
}

/**
 * Walks the card's layout; draws only with `draw`. Answers the card's height.
 * @param {CanvasRenderingContext2D} ctx @param {import('./share-model.js').TradeCardData} data @param {CardAssets} assets @param {boolean} draw
 * @param {number} [height]  the canvas height (the drawing pass)
 */
export function layoutTradeCard(ctx, data, assets, draw, height = 0) {
  const c = data.colors;
  const toneColor = data.tone === 'result' ? c.result : data.tone === 'green' ? c.green : data.tone === 'red' ? c.red : c.accent;
  const P = CARD_PAD;
  const w = INNER;
  const W = CARD_WIDTH;
  ctx.textBaseline = 'alphabetic';

  if (draw) {
    ctx.clearRect(0, 0, W, height);
    const gradient = ctx.createLinearGradient(0, 0, 0, height);
    gradient.addColorStop(0, c.bg);
    gradient.addColorStop(1, c.bgEnd);
    cardRound(ctx, 0, 0, W, height, 44);
    ctx.fillStyle = gradient;
    ctx.fill();
    cardRound(ctx, 1, 1, W - 2, height - 2, 43);
    ctx.strokeStyle = c.line;
    ctx.lineWidth = 2;
    ctx.stroke();
    cardRound(ctx, 0, 0, W, height, 44);
    ctx.clip();
  }

  // header
  let y = P;
  if (draw) {
    const mark = imageSize(assets.mark);
    const name = imageSize(assets.name);
    let x = P;
    if (mark) {
      const mw = (40 * mark.w) / mark.h;
      ctx.drawImage(/** @type {CanvasImageSource} */ (/** @type {unknown} */ (assets.mark)), x, y, mw, 40);
      x += mw + 12;
    }
    if (name) {
      ctx.drawImage(/** @type {CanvasImageSource} */ (/** @type {unknown} */ (assets.name)), x, y, (40 * name.w) / name.h, 40);
    } else {
      ctx.font = cardFont(700, 34);
      ctx.fillStyle = c.text;
      ctx.textAlign = 'left';
      ctx.fillText('Quillmark', x, y + 32);
    }
    if (data.date) {
      const fit = cardFit(ctx, data.date, w * 0.55, 28, 500);
      ctx.fillStyle = c.sub;
      ctx.textAlign = 'right';
      ctx.fillText(fit.text, W - P, y + 30);
    }
  }
  y += 104;

  if (draw) {
    const glow = ctx.createRadialGradient(540, y + 130, 30, 540, y + 130, 520);
    glow.addColorStop(0, cardAlpha(toneColor, 0.16));
    glow.addColorStop(1, cardAlpha(toneColor, 0));
    ctx.fillStyle = glow;
    ctx.fillRect(0, 0, W, height);
  }

  // symbol and side
  if (draw) {
    const symbol = cardFit(ctx, data.symbol, w - 220, 64, 700);
    const symbolWidth = ctx.measureText(symbol.text).width;
    let pillWidth = 0;
    const sideText = data.side ? data.side.toUpperCase() : '';
    if (sideText) {
      ctx.font = cardFont(700, 24);
      pillWidth = cardSpacedWidth(ctx, sideText, SPACING) + 40;
    }
    const group = symbolWidth + (sideText ? 22 + pillWidth : 0);
    let x = (W - group) / 2;
    ctx.font = cardFont(700, symbol.size);
    ctx.fillStyle = c.text;
    ctx.textAlign = 'left';
    ctx.fillText(symbol.text, x, y + 56);
    if (sideText) {
      x += symbolWidth + 22;
      const sideColor = /long|buy/i.test(data.side) ? c.green : c.red;
      cardRound(ctx, x, y + 14, pillWidth, 50, 25);
      ctx.fillStyle = cardAlpha(sideColor, 0.14);
      ctx.fill();
      ctx.strokeStyle = cardAlpha(sideColor, 0.5);
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.font = cardFont(700, 24);
      ctx.fillStyle = sideColor;
      cardSpaced(ctx, sideText, x + 20, y + 48, SPACING);
    }
  }
  y += 64;

  // result
  if (draw) {
    const fit = cardFit(ctx, data.pnl, w, 140, 700);
    ctx.save();
    ctx.fillStyle = toneColor;
    ctx.shadowColor = cardAlpha(toneColor, 0.45);
    ctx.shadowBlur = 48;
    ctx.textAlign = 'center';
    ctx.fillText(fit.text, W / 2, y + 150);
    ctx.restore();
  }
  y += 150;
  if (data.sub) {
    if (draw) {
      const fit = cardFit(ctx, data.sub, w, 56, 700);
      ctx.fillStyle = cardAlpha(toneColor, 0.85);
      ctx.textAlign = 'center';
      ctx.fillText(fit.text, W / 2, y + 72);
    }
    y += 78;
  }
  y += 56;

  // screenshot
  const shot = data.shot ? imageSize(assets.shot) : null;
  if (shot) {
    const boxH = shotBoxHeight(shot);
    if (draw) {
      ctx.save();
      cardRound(ctx, P, y, w, boxH, 24);
      ctx.clip();
      const scale = Math.max(w / shot.w, boxH / shot.h);
      const dw = shot.w * scale;
      const dh = shot.h * scale;
      ctx.drawImage(/** @type {CanvasImageSource} */ (/** @type {unknown} */ (assets.shot)), P + (w - dw) / 2, y + (boxH - dh) / 2, dw, dh);
      ctx.restore();
      cardRound(ctx, P, y, w, boxH, 24);
      ctx.strokeStyle = c.line;
      ctx.lineWidth = 2;
      ctx.stroke();
    }
    y += boxH + 40;
  }

  // details
  if (data.details.length) {
    if (draw) {
      cardRound(ctx, P, y, w, 112, 22);
      ctx.fillStyle = c.tile;
      ctx.fill();
      ctx.strokeStyle = c.line;
      ctx.lineWidth = 2;
      ctx.stroke();
      const n = data.details.length;
      const colW = w / n;
      for (let i = 0; i < n; i += 1) {
        const x = P + i * colW;
        if (i > 0) {
          ctx.beginPath();
          ctx.moveTo(x, y + 22);
          ctx.lineTo(x, y + 112 - 22);
          ctx.strokeStyle = c.line;
          ctx.lineWidth = 2;
          ctx.stroke();
        }
        const label = cardFit(ctx, data.details[i].label.toUpperCase(), colW - 24, 16, 600);
        ctx.fillStyle = c.faint;
        const lw = cardSpacedWidth(ctx, label.text, SPACING);
        cardSpaced(ctx, label.text, x + (colW - lw) / 2, y + 42, SPACING);
        const value = cardFit(ctx, data.details[i].value, colW - 24, 32, 700);
        ctx.fillStyle = c.text;
        ctx.textAlign = 'center';
        ctx.fillText(value.text, x + colW / 2, y + 84);
      }
    }
    y += 152;
  }

  // journal
  const j = data.journal;
  if (j) {
    const tiles = [];
    if (j.strategy) tiles.push('strategy');
    if (j.execution) tiles.push('execution');
    if (tiles.length) {
      if (draw) {
        const tileW = (w - 16 * (tiles.length - 1)) / tiles.length;
        tiles.forEach((kind, i) => {
          const x = P + i * (tileW + 16);
          cardRound(ctx, x, y, tileW, 108, 20);
          ctx.fillStyle = c.tile;
          ctx.fill();
          ctx.strokeStyle = c.line;
          ctx.lineWidth = 2;
          ctx.stroke();
          const label = cardFit(ctx, kind === 'strategy' ? 'STRATEGY' : 'EXECUTION', tileW - 48, 17, 600);
          ctx.fillStyle = c.faint;
          cardSpaced(ctx, label.text, x + 24, y + 38, SPACING);
          if (kind === 'execution') {
            for (let k = 0; k < 5; k += 1) {
              ctx.beginPath();
              ctx.arc(x + 38 + 40 * k, y + 72, 14, 0, Math.PI * 2);
              ctx.fillStyle = k < j.execution ? c.accent : c.line;
              ctx.fill();
            }
            const level = cardFit(ctx, `${j.execution} of 5`, tileW - 260, 26, 600);
            ctx.fillStyle = c.sub;
            ctx.textAlign = 'left';
            ctx.fillText(level.text, x + 240, y + 81);
          } else {
            const text = cardFit(ctx, j.strategy, tileW - 48, 34, 700);
            ctx.fillStyle = c.text;
            ctx.textAlign = 'left';
            ctx.fillText(text.text, x + 24, y + 84);
          }
        });
      }
      y += 144;
    }
    /** @param {string} text */
    const sectionLabel = (text) => {
      if (!draw) return;
      ctx.font = cardFont(600, 17);
      ctx.fillStyle = c.faint;
      cardSpaced(ctx, text, P, y + 12, SPACING);
    };
    /** @param {string[]} labels @param {string} color */
    const chips = (labels, color) => {
      y += 14;
      let x = P;
      for (const text of labels) {
        const fit = cardFit(ctx, text, w - 48, 24, 600);
        const chipW = ctx.measureText(fit.text).width + 44;
        if (x > P && x + chipW > P + w) {
          x = P;
          y += 60;
        }
        if (draw) {
          cardRound(ctx, x, y, chipW, 48, 24);
          ctx.fillStyle = cardAlpha(color, 0.12);
          ctx.fill();
          ctx.strokeStyle = cardAlpha(color, 0.45);
          ctx.lineWidth = 2;
          ctx.stroke();
          ctx.font = cardFont(600, fit.size);
          ctx.fillStyle = color;
          ctx.textAlign = 'left';
          ctx.fillText(fit.text, x + 22, y + 32);
        }
        x += chipW + 12;
      }
      y += 84;
    };
    if (j.mistakes.length || j.clean) {
      y += 6;
      sectionLabel('MISTAKES');
      y += 12;
      if (j.mistakes.length) chips(j.mistakes, c.red);
      else chips(['None, plan followed'], c.green);
    }
    if (j.context.length) {
      y += 6;
      sectionLabel('MARKET CONDITION');
      y += 12;
      chips(j.context, c.accent);
    }
    if (j.notes) {
      ctx.font = cardFont(400, 30);
      const lines = cardWrap(ctx, j.notes, w - 40, 4);
      if (draw && lines.length) {
        cardRound(ctx, P, y, 5, lines.length * 44 - 6, 3);
        ctx.fillStyle = c.accent;
        ctx.fill();
        ctx.font = cardFont(400, 30);
        ctx.fillStyle = c.sub;
        ctx.textAlign = 'left';
        lines.forEach((line, i) => ctx.fillText(line, P + 32, y + 32 + i * 44));
      }
      y += lines.length * 44 + 30;
    }
  }

  // lesson
  if (data.lesson) {
    ctx.font = cardFont(500, 30);
    const lines = cardWrap(ctx, data.lesson, w - 64, 4);
    const boxH = 70 + 42 * lines.length;
    if (draw) {
      cardRound(ctx, P, y, w, boxH, 24);
      ctx.fillStyle = cardAlpha(c.gold, 0.07);
      ctx.fill();
      ctx.strokeStyle = cardAlpha(c.gold, 0.35);
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.font = cardFont(700, 17);
      ctx.fillStyle = c.gold;
      cardSpaced(ctx, 'LESSON', P + 32, y + 42, SPACING);
      ctx.font = cardFont(500, 30);
      ctx.fillStyle = c.text;
      ctx.textAlign = 'left';
      lines.forEach((line, i) => ctx.fillText(line, P + 32, y + 86 + i * 42));
    }
    y += boxH + 30;
  }

  // footer
  y += 18;
  if (draw) {
    ctx.beginPath();
    ctx.moveTo(P, y);
    ctx.lineTo(W - P, y);
    ctx.strokeStyle = c.line;
    ctx.lineWidth = 2;
    ctx.stroke();
    cardDrawRuns(ctx, [
      { text: 'quill', weight: 700, color: c.text },
      { text: 'mark', weight: 700, color: c.accent },
      { text: '.app', weight: 500, color: c.sub },
    ], W / 2, y + 56, 24, w);
  }
  return y + 100;
}
