// Draws the six built-in backdrops (our own artwork: gradients, soft light and marble veins on
// Chromium's canvas) with their previews, as JPEG files:  node tools/draw_backdrops.mjs
// (writes into frontend/backdrops/; the files are committed). A seeded random keeps every run alike.
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../frontend/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const folder = new URL('../frontend/backdrops/', import.meta.url).pathname;
mkdirSync(folder, { recursive: true });

// Each picture: its key, size and the drawing, which runs in the page on a 2D context.
const BACKDROPS = [
  ['aurora', 1920, 1080], ['dusk', 1920, 1080], ['mist', 1920, 1080], ['meadow', 1920, 1080],
  ['marble-dark', 1672, 941], ['marble-light', 1672, 941],
];

function drawInPage({ key, width: w, height: h }) {
  let seed = [...key].reduce((s, c) => (s * 31 + c.charCodeAt(0)) >>> 0, 7);
  const rand = () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 4294967296;
  };
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  const linear = (x0, y0, x1, y1, stops) => {
    const g = ctx.createLinearGradient(x0, y0, x1, y1);
    for (const [at, colour] of stops) g.addColorStop(at, colour);
    return g;
  };
  const glow = (x, y, r, colour, alpha) => {
    const g = ctx.createRadialGradient(x, y, 0, x, y, r);
    g.addColorStop(0, colour.replace('A', String(alpha)));
    g.addColorStop(1, colour.replace('A', '0'));
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, w, h);
  };
  // A soft ridge of hills across the picture at height `base`, in one colour.
  const hills = (base, amplitude, colour, blur) => {
    ctx.save();
    ctx.filter = `blur(${blur}px)`;
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.moveTo(-50, h + 50);
    const phase = rand() * 10;
    for (let x = -50; x <= w + 50; x += 20) {
      const y = base + Math.sin(x / (w * 0.18) + phase) * amplitude + Math.sin(x / (w * 0.07) + phase * 2) * amplitude * 0.3;
      ctx.lineTo(x, y);
    }
    ctx.lineTo(w + 50, h + 50);
    ctx.closePath();
    ctx.fill();
    ctx.restore();
  };
  // Marble: a wandering vein drawn a few times, wide and faint under narrow and brighter.
  const veins = (count, colour, widths) => {
    for (let v = 0; v < count; v += 1) {
      const points = [];
      let x = rand() * w * 1.4 - w * 0.5;
      let y = -40;
      let angle = Math.PI * 0.32 + rand() * Math.PI * 0.3;
      while (y < h + 40 && x > -w && x < w + 200) {
        points.push([x, y]);
        angle += (rand() - 0.5) * 0.35;
        angle = Math.min(Math.PI * 0.7, Math.max(Math.PI * 0.08, angle));
        x += Math.cos(angle) * 18;
        y += Math.sin(angle) * 18;
      }
      for (const [lineWidth, alpha, blur] of widths) {
        ctx.save();
        ctx.filter = `blur(${blur}px)`;
        ctx.strokeStyle = colour.replace('A', String(alpha * (0.5 + rand() * 0.5)));
        ctx.lineWidth = lineWidth * (0.6 + rand() * 0.8);
        ctx.lineJoin = 'round';
        ctx.beginPath();
        points.forEach(([px, py], i) => (i ? ctx.lineTo(px, py) : ctx.moveTo(px, py)));
        ctx.stroke();
        ctx.restore();
      }
    }
  };
  const grain = (amount) => {
    const image = ctx.getImageData(0, 0, w, h);
    for (let i = 0; i < image.data.length; i += 4) {
      const n = (rand() - 0.5) * amount;
      image.data[i] += n;
      image.data[i + 1] += n;
      image.data[i + 2] += n;
    }
    ctx.putImageData(image, 0, 0);
  };

  if (key === 'aurora') {
    ctx.fillStyle = linear(0, 0, 0, h, [[0, '#020611'], [0.55, '#061428'], [1, '#0b1f2e']]);
    ctx.fillRect(0, 0, w, h);
    for (let i = 0; i < 260; i += 1) {
      ctx.fillStyle = `rgba(235, 245, 255, ${0.2 + rand() * 0.6})`;
      ctx.fillRect(rand() * w, rand() * h * 0.6, 1.6, 1.6);
    }
    // Curtains: rays rising from a swaying base line, bright at the foot and fading upwards.
    const curtains = [['80, 230, 170', 0.5, 0.9], ['60, 200, 220', 0.42, 0.6], ['160, 120, 240', 0.34, 0.45]];
    for (const [rgb, base, strength] of curtains) {
      ctx.save();
      ctx.filter = 'blur(10px)';
      const phase = rand() * 6;
      for (let x = -40; x < w + 40; x += 3) {
        const foot = h * base + Math.sin(x / 260 + phase) * h * 0.08 + Math.sin(x / 97 + phase) * h * 0.02;
        const tall = h * (0.18 + 0.12 * Math.sin(x / 180 + phase * 2) ** 2);
        const alpha = strength * (0.25 + 0.75 * Math.sin(x / 140 + phase) ** 2) * (0.7 + rand() * 0.3);
        ctx.strokeStyle = linear(0, foot, 0, foot - tall, [[0, `rgba(${rgb}, ${alpha})`], [0.25, `rgba(${rgb}, ${alpha * 0.6})`], [1, `rgba(${rgb}, 0)`]]);
        ctx.lineWidth = 3;
        ctx.beginPath();
        ctx.moveTo(x, foot + 10);
        ctx.lineTo(x + tall * 0.08, foot - tall);
        ctx.stroke();
      }
      ctx.restore();
    }
    glow(w * 0.5, h * 0.95, h * 0.6, 'rgba(40, 120, 130, A)', 0.25);
    hills(h * 0.86, 28, '#030a12', 2);
  } else if (key === 'dusk') {
    ctx.fillStyle = linear(0, 0, 0, h, [[0, '#140c2e'], [0.45, '#4a2354'], [0.68, '#c2574a'], [0.8, '#f0a05a'], [1, '#f6c27a']]);
    ctx.fillRect(0, 0, w, h);
    glow(w * 0.62, h * 0.74, h * 0.5, 'rgba(255, 200, 130, A)', 0.55);
    hills(h * 0.74, 40, 'rgba(58, 26, 58, 0.9)', 6);
    hills(h * 0.82, 34, 'rgba(34, 15, 38, 0.95)', 3);
    hills(h * 0.9, 26, '#12081a', 1);
  } else if (key === 'mist') {
    ctx.fillStyle = linear(0, 0, 0, h, [[0, '#dfe8ef'], [0.6, '#eef2f4'], [1, '#f7f8f6']]);
    ctx.fillRect(0, 0, w, h);
    glow(w * 0.3, h * 0.28, h * 0.7, 'rgba(255, 253, 245, A)', 0.9);
    hills(h * 0.58, 46, 'rgba(170, 188, 200, 0.55)', 14);
    hills(h * 0.68, 38, 'rgba(190, 204, 212, 0.6)', 10);
    for (let i = 0; i < 4; i += 1) {
      ctx.save();
      ctx.filter = 'blur(40px)';
      ctx.fillStyle = 'rgba(255, 255, 255, 0.55)';
      ctx.fillRect(-100, h * (0.55 + i * 0.08), w + 200, 50);
      ctx.restore();
    }
    hills(h * 0.82, 30, 'rgba(205, 215, 220, 0.8)', 8);
  } else if (key === 'meadow') {
    ctx.fillStyle = linear(0, 0, 0, h, [[0, '#cfe6f2'], [0.5, '#eef5e6'], [1, '#dde9c4']]);
    ctx.fillRect(0, 0, w, h);
    glow(w * 0.75, h * 0.2, h * 0.8, 'rgba(255, 248, 220, A)', 0.8);
    hills(h * 0.6, 50, 'rgba(178, 206, 150, 0.9)', 8);
    hills(h * 0.7, 42, 'rgba(160, 196, 128, 0.95)', 5);
    hills(h * 0.82, 36, '#a9c98a', 3);
    hills(h * 0.93, 22, '#9cbd7c', 2);
  } else if (key === 'marble-dark') {
    ctx.fillStyle = linear(0, 0, w, h, [[0, '#0d0f12'], [0.5, '#16191d'], [1, '#0b0c0e']]);
    ctx.fillRect(0, 0, w, h);
    glow(w * 0.3, h * 0.3, w * 0.5, 'rgba(60, 66, 74, A)', 0.5);
    veins(9, 'rgba(220, 226, 232, A)', [[26, 0.08, 14], [6, 0.22, 3], [1.6, 0.55, 0.4]]);
    veins(5, 'rgba(196, 170, 120, A)', [[4, 0.18, 2], [1.2, 0.45, 0.3]]);
    grain(10);
  } else {
    ctx.fillStyle = linear(0, 0, w, h, [[0, '#f6f5f2'], [0.5, '#eeece8'], [1, '#f8f7f4']]);
    ctx.fillRect(0, 0, w, h);
    glow(w * 0.7, h * 0.6, w * 0.5, 'rgba(226, 222, 214, A)', 0.6);
    veins(9, 'rgba(110, 116, 124, A)', [[26, 0.06, 14], [6, 0.16, 3], [1.6, 0.45, 0.4]]);
    veins(4, 'rgba(176, 150, 110, A)', [[4, 0.14, 2], [1.2, 0.35, 0.3]]);
    grain(6);
  }
  const picture = canvas.toDataURL('image/jpeg', 0.86);
  const thumb = document.createElement('canvas');
  thumb.width = 240;
  thumb.height = 135;
  const t = thumb.getContext('2d');
  t.imageSmoothingQuality = 'high';
  t.drawImage(canvas, 0, 0, w, h, 0, 0, 240, 135);
  return { picture, thumb: thumb.toDataURL('image/jpeg', 0.86) };
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage();
for (const [key, width, height] of BACKDROPS) {
  const { picture, thumb } = await page.evaluate(drawInPage, { key, width, height });
  const bytes = (url) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  writeFileSync(`${folder}${key}.jpg`, bytes(picture));
  writeFileSync(`${folder}${key}-thumb.jpg`, bytes(thumb));
}
await browser.close();
