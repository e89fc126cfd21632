// Chart.js instances belong to the element they were drawn in: made through makeChart, destroyed when
// the element's region is replaced or its page is left, so no chart outlives its canvas.

/** @type {Map<HTMLCanvasElement, any>} */
const charts = new Map();

/** The Chart.js constructor, loaded as a classic script before the page's modules. */
function chartLibrary() {
  return /** @type {any} */ (globalThis).Chart;
}

/**
 * Draws a chart on a canvas, replacing the one it held.
 * @param {HTMLCanvasElement} canvas
 * @param {object} config  a Chart.js configuration
 */
export function makeChart(canvas, config) {
  const Chart = chartLibrary();
  if (!Chart) return null;
  charts.get(canvas)?.destroy();
  const chart = new Chart(canvas, config);
  charts.set(canvas, chart);
  return chart;
}

/** @param {HTMLCanvasElement} canvas */
export function chartOn(canvas) {
  return charts.get(canvas) || null;
}

/**
 * Destroys the charts drawn inside an element (the element itself included), and those whose canvas left
 * the page; the charts inside `spared` elements stay.
 * @param {Element | null | undefined} root
 * @param {Element[]} [spared]
 */
export function destroyChartsIn(root, spared = []) {
  if (!root) return;
  for (const [canvas, chart] of charts) {
    if (spared.some((element) => element.contains(canvas))) continue;
    if (root === canvas || root.contains(canvas) || !canvas.isConnected) {
      chart.destroy();
      charts.delete(canvas);
    }
  }
}

/** How many charts are alive (for tests that check none leak). */
export function liveChartCount() {
  return charts.size;
}
