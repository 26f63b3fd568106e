/**
 * @file load_times.js  How soon the page shows something (a figure, not a test):
 *   node load_times.js [SITE...]
 * For each site folder (the built site unless told; two folders are measured side by side,
 * load after load, in one run), in headless Chromium from the harness's static host (with
 * the build's compressed copies):
 *   - the time from navigation to the loading bar (the first animation frame that displays
 *     it; none where the first frame came first) and to the first frame the
 *     backend puts on the canvas (its 'vemra-first-frame' mark) and the first lit frame
 *     (a frame with a pixel that is not black), on loopback and on emulated 3G
 *     (Chromium's "Fast 3G": 180 kB/s, 562.5 ms latency), each a first visit (median);
 *   - on loopback, the first frame and the first lit frame of a warm load (the service
 *     worker holds the site, the compiled module is the browser's; median).
 * COLD=... and WARM=... set the number of loads (3 and 7 unless told).
 */
'use strict';

const path = require('node:path');
const h = require('../../tests/web/harness.js');
// puppeteer-core as the browser tests install it (tests/web, npm ci).
const { PredefinedNetworkConditions } = require(require.resolve('puppeteer-core',
  { paths: [path.join(__dirname, '..', '..', 'tests', 'web')] }));

const COLD = Number(process.env.COLD || 3);
const WARM = Number(process.env.WARM || 7);

/** Runs in the page before its scripts: marks 'vemra-loading-shown' at the first animation
 *  frame in which the loading bar is displayed. */
function markLoadingShown() {
  const check = () => {
    const bar = document.getElementById('loading');
    if (bar && bar.hidden) return;
    if (bar && getComputedStyle(bar).display !== 'none') {
      performance.mark('vemra-loading-shown');
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

/** One load of `url` in `context`; resolves to its times (ms from navigation). */
async function load(context, url, network) {
  const page = await context.newPage();
  try {
    await page.setViewport(h.DESKTOP);
    await page.evaluateOnNewDocument(h.markFirstLitFrame);
    await page.evaluateOnNewDocument(markLoadingShown);
    if (network) await page.emulateNetworkConditions(network);
    await page.goto(url, { waitUntil: 'load', timeout: 120000 });
    await page.waitForFunction(
      () => performance.getEntriesByName('vemra-first-lit-frame').length > 0,
      { timeout: 120000, polling: 20 });
    return await page.evaluate(() => {
      const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
      return {
        indicator: at('vemra-loading-shown'),
        frame: at('vemra-first-frame'),
        lit: at('vemra-first-lit-frame'),
      };
    });
  } finally {
    await page.close();
  }
}

const median = (values) => {
  const v = values.filter((x) => x !== null).sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : null;
};
const ms = (v) => (v === null ? '-' : `${v.toFixed(0)} ms`);

async function main() {
  const sites = process.argv.length > 2 ? process.argv.slice(2).map((s) => path.resolve(s)) : [h.SITE];
  const servers = await Promise.all(sites.map((dir) => h.serve(dir)));
  const browser = await h.launch();
  try {
    for (const [name, network] of [['loopback', null], ['Fast 3G', PredefinedNetworkConditions['Fast 3G']]]) {
      const seen = sites.map(() => []);
      for (let i = 0; i < COLD; i++) {
        for (let s = 0; s < sites.length; s++) {
          const context = await browser.createBrowserContext();
          try {
            seen[s].push(await load(context, servers[s].url, network));
          } finally {
            await context.close();
          }
        }
      }
      for (let s = 0; s < sites.length; s++) {
        const t = seen[s];
        console.log(`${name.padEnd(8)} first visit  ${sites[s]}: loading bar ` +
                    `${ms(median(t.map((x) => x.indicator)))}, first frame ` +
                    `${ms(median(t.map((x) => x.frame)))}, first lit frame ` +
                    `${ms(median(t.map((x) => x.lit)))}`);
      }
    }
    // Warm loads: one context per site, the first load fills its service worker.
    const contexts = await Promise.all(sites.map(() => browser.createBrowserContext()));
    try {
      for (let s = 0; s < sites.length; s++) {
        const page = await contexts[s].newPage();
        await page.goto(servers[s].url, { waitUntil: 'load' });
        await page.evaluate(() => navigator.serviceWorker.ready);
        await h.until(page, 'p.running');
        await page.close();
      }
      const warm = sites.map(() => []);
      for (let i = 0; i < WARM; i++) {
        for (let s = 0; s < sites.length; s++) warm[s].push(await load(contexts[s], servers[s].url, null));
      }
      for (let s = 0; s < sites.length; s++) {
        const lit = warm[s].map((x) => x.lit);
        console.log(`loopback warm loads ${sites[s]}: first frame median ` +
                    `${ms(median(warm[s].map((x) => x.frame)))}, first lit frame median ` +
                    `${ms(median(lit))} (${lit.map((v) => v.toFixed(0)).join(' ')})`);
      }
    } finally {
      await Promise.all(contexts.map((c) => c.close()));
    }
  } finally {
    await browser.close();
    await Promise.all(servers.map((s) => s.close()));
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
