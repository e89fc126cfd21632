// Draws the page's logos and icon (our own artwork) from SVG through Chromium, as PNG files with a
// transparent background:  node tools/draw_logos.mjs   (writes into frontend/; the files are committed)
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../frontend/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const out = (name) => new URL('../frontend/' + name, import.meta.url).pathname;
const outfit = readFileSync(require.resolve('@fontsource/outfit/files/outfit-latin-700-normal.woff2')).toString('base64');

// The symbol: an open ring with a quill stroke through its tail, on a given ink and accent.
function mark(ink, accent) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="101" height="96" viewBox="0 0 101 96">
    <path d="M74 70 A31 31 0 1 1 79 44" fill="none" stroke="${ink}" stroke-width="10" stroke-linecap="round"/>
    <path d="M58 56 C70 62 80 72 92 88" fill="none" stroke="${accent}" stroke-width="10" stroke-linecap="round"/>
    <circle cx="50" cy="48" r="7" fill="${accent}"/>
  </svg>`;
}

function name(ink) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="462" height="96" viewBox="0 0 462 96">
    <text x="2" y="72" font-family="QMOutfit" font-weight="700" font-size="80" letter-spacing="-1.5" fill="${ink}">Quillmark</text>
  </svg>`;
}

function favicon() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
    <rect width="32" height="32" rx="8" fill="#0b1017"/>
    <g transform="translate(4.5 5) scale(0.23)">
      <path d="M74 70 A31 31 0 1 1 79 44" fill="none" stroke="#eaf0f6" stroke-width="12" stroke-linecap="round"/>
      <path d="M58 56 C70 62 80 72 92 88" fill="none" stroke="#9bc9ee" stroke-width="12" stroke-linecap="round"/>
    </g>
  </svg>`;
}

const pictures = [
  ['logo-mark.png', mark('#eaf0f6', '#9bc9ee'), 101, 96],
  ['logo-mark-dark.png', mark('#152338', '#397caf'), 101, 96],
  ['logo-name.png', name('#eaf0f6'), 462, 96],
  ['logo-name-dark.png', name('#152338'), 462, 96],
  ['favicon.png', favicon(), 32, 32],
];

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN || '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage();
for (const [file, svg, width, height] of pictures) {
  await page.setViewportSize({ width, height });
  await page.setContent(`<style>@font-face{font-family:QMOutfit;font-weight:700;src:url(data:font/woff2;base64,${outfit})}
    html,body{margin:0;background:transparent}</style>${svg}`);
  await page.evaluate(() => document.fonts.ready);
  writeFileSync(out(file), await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width, height } }));
}
await browser.close();
