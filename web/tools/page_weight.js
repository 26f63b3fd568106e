/**
 * @file page_weight.js  What the page costs to load (a measurement, not a test):
 *   node web/tools/page_weight.js [LOADS] [br|gzip|plain]
 *   - every file the page loads on a first visit (each address once: the page's own
 *     requests and the service worker's), its size raw, gzip-compressed and
 *     brotli-compressed as the build's .gz and .br files beside it hold it (or as
 *     compressed here, where the site has none), and the totals;
 *   - the time from navigation to the first lit frame (the first frame the page puts on
 *     the canvas that is not all black) in headless Chromium, on the first load and on the
 *     warm loads after it (min / median / max of LOADS, 7 unless told), with the site
 *     served as its brotli copies (br, the default), its gzip ones, or as it is (plain).
 */
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('../../tests/web/harness.js');

/** Size of `file` as served with each encoding. A site with compressed copies is served
 *  as they are: a file's copy, else the file itself (the build writes none where it saves
 *  little). Without copies, the file compressed here at the highest level. */
function sizes(file, withCopies) {
  const bytes = fs.readFileSync(file);
  const served = (ext, pack) => {
    if (fs.existsSync(file + ext)) return fs.statSync(file + ext).size;
    return withCopies ? bytes.length : pack(bytes).length;
  };
  return {
    raw: bytes.length,
    gzip: served('.gz', (b) => zlib.gzipSync(b, { level: 9 })),
    brotli: served('.br', (b) => zlib.brotliCompressSync(b, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: b.length },
    })),
  };
}

async function main() {
  const loads = Math.max(2, Number(process.argv[2] || 7));
  const served = process.argv[3] || 'br';
  const offers = { br: ['br', 'gzip'], gzip: ['gzip'], plain: [] };
  if (!offers[served]) throw new Error(`serve as br, gzip or plain, not ${served}`);
  const server = await h.serve(h.SITE, { offer: offers[served] });
  const browser = await h.launch();
  const times = [];
  let loaded = [];
  try {
    const context = await browser.createBrowserContext();
    for (let i = 0; i < loads; i++) {
      const page = await context.newPage();
      await page.evaluateOnNewDocument(h.markFirstLitFrame);
      await page.setViewport(h.PHONE);
      const before = server.requests.length;
      await page.goto(server.url, { waitUntil: 'load' });
      await page.waitForFunction(() => performance.getEntriesByName('vemra-first-lit-frame').length > 0,
        { timeout: h.LIMIT });
      times.push(await page.evaluate(() => performance.getEntriesByName('vemra-first-lit-frame')[0].startTime));
      if (i === 0) {
        // Everything of the first visit: the page's files and the service worker's copies.
        await page.evaluate(() => navigator.serviceWorker.ready);
        await h.frames(page, 30);
        loaded = [...new Set(server.requests.slice(before))];
      }
      await page.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }

  const total = { raw: 0, gzip: 0, brotli: 0 };
  const rows = [];
  const withCopies = fs.existsSync(path.join(h.SITE, 'vemraball.wasm.br'));
  for (const url of loaded) {
    const file = path.join(h.SITE, url.endsWith('/') ? url + 'index.html' : url);
    if (!fs.existsSync(file)) continue;
    const s = sizes(file, withCopies);
    rows.push([url, s]);
    for (const k of Object.keys(total)) total[k] += s[k];
  }
  const kB = (n) => (n / 1000).toFixed(1).padStart(8);
  console.log(`${'file'.padEnd(26)}${'raw kB'.padStart(8)}${'gzip kB'.padStart(9)}${'br kB'.padStart(9)}`);
  for (const [url, s] of rows) console.log(`${url.padEnd(26)}${kB(s.raw)} ${kB(s.gzip)} ${kB(s.brotli)}`);
  console.log(`${`total (${rows.length} files)`.padEnd(26)}${kB(total.raw)} ${kB(total.gzip)} ${kB(total.brotli)}`);
  console.log(withCopies ? 'compressed sizes: the .gz and .br copies of the build (the file where it has none)'
    : 'compressed sizes: compressed here (the site has no .gz and .br copies)');
  const warm = times.slice(1).sort((a, b) => a - b);
  console.log(`navigation to first lit frame: first load ${times[0].toFixed(0)} ms; warm loads ` +
              `min ${warm[0].toFixed(0)} / median ${warm[Math.floor(warm.length / 2)].toFixed(0)} / ` +
              `max ${warm[warm.length - 1].toFixed(0)} ms (${warm.length} loads, served ${served})`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
