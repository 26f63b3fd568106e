/**
 * @file bench.js  The web version's figures (a benchmark, not a test): node bench.js
 *   - every frame kind of vemraball-bench (the floor and each screen, the same set-ups) and
 *     the busiest play frame of the WebAssembly build against the native one, in the same
 *     run (vemra-frame-timer of build/web/host and of build/web/wasm), with each native
 *     frame kind's time over a frame's memcpy;
 *   - what recording the replay costs a pass, natively and in WebAssembly, against the
 *     median play frame and against a frame's time at 60 frames a second;
 *   - the page's total transfer size, gzip-compressed (every file the page loads);
 *   - the time from navigation to the first lit frame (the first frame on the canvas with a
 *     pixel that is not black; the display's clear at start-up is black) in headless
 *     Chromium, first load and loads after it (median).
 */
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('../../tests/web/harness.js');

function frameTimer(command, args) {
  const r = spawnSync(command, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${command}: ${r.stderr}`);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

async function main() {
  const build = path.join(h.ROOT, 'build', 'web');
  const native = frameTimer(path.join(build, 'host', 'web', 'vemra-frame-timer'), ['3000']);
  const wasm = frameTimer(process.execPath,
    ['--no-experimental-fetch', path.join(build, 'wasm', 'vemra-frame-timer.js'), '3000']);
  const { kinds: nativeKinds, ...nativePlay } = native;
  const { kinds: wasmKinds, ...wasmPlay } = wasm;
  console.log('play frames, native      ', JSON.stringify(nativePlay));
  console.log('play frames, WebAssembly ', JSON.stringify(wasmPlay));
  console.log('frame kind    native us  x memcpy   wasm us   wasm / native (median; fastest batch)');
  for (const name of Object.keys(nativeKinds)) {
    const n = nativeKinds[name];
    const w = wasmKinds[name];
    console.log(`${name.padEnd(12)} ${n.medianUs.toFixed(2).padStart(9)} ` +
                `${(n.medianUs / native.memcpyUs).toFixed(1).padStart(9)} ` +
                `${w.medianUs.toFixed(2).padStart(9)}   ${(w.medianUs / n.medianUs).toFixed(2)}; ` +
                `${(w.minUs / n.minUs).toFixed(2)}`);
  }
  console.log(`busiest play frame: WebAssembly / native = ${(wasm.maxUs / native.maxUs).toFixed(2)}` +
              ` (99th percentile ${(wasm.p99Us / native.p99Us).toFixed(2)}, median ${(wasm.medianUs / native.medianUs).toFixed(2)})`);

  for (const [name, figures] of [['native', native], ['WebAssembly', wasm]]) {
    console.log(`recording a pass, ${name.padEnd(11)}: ${figures.recordPassNs.toFixed(1)} ns = ` +
                `${(100 * figures.recordPassNs / (1000 * figures.medianUs)).toFixed(3)} % of the median play ` +
                `frame's work, ${(100 * figures.recordPassNs / 16.667e6).toFixed(4)} % of a 60 Hz frame`);
  }

  const server = await h.serve();
  const browser = await h.launch();
  try {
    const times = [];
    let loaded = [];
    for (let i = 0; i < 6; i++) {
      const context = browser.defaultBrowserContext();
      const page = await context.newPage();
      await page.setViewport(h.PHONE);
      await page.evaluateOnNewDocument(h.markFirstLitFrame);
      const before = server.requests.length;
      await page.goto(server.url, { waitUntil: 'load' });
      await page.waitForFunction(() => performance.getEntriesByName('vemra-first-lit-frame').length > 0,
        { timeout: h.LIMIT });
      times.push(await page.evaluate(() => performance.getEntriesByName('vemra-first-lit-frame')[0].startTime));
      if (i === 0) {
        await page.evaluate(() => navigator.serviceWorker.ready);
        await h.frames(page, 30);
        loaded = [...new Set(server.requests.slice(before))];
      }
      await page.close();
    }
    let raw = 0;
    let gzip = 0;
    for (const url of loaded) {
      const file = path.join(h.SITE, url.endsWith('/') ? url + 'index.html' : url);
      if (!fs.existsSync(file)) continue;
      const bytes = fs.readFileSync(file);
      raw += bytes.length;
      gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    }
    const later = times.slice(1).sort((a, b) => a - b);
    console.log(`transfer: ${loaded.length} files, ${(raw / 1024).toFixed(0)} kB, ` +
                `gzip ${(gzip / 1024).toFixed(0)} kB (${loaded.join(' ')})`);
    console.log(`navigation to first lit frame: first load ${times[0].toFixed(0)} ms, ` +
                `later loads median ${later[Math.floor(later.length / 2)].toFixed(0)} ms`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
