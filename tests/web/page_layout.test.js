/**
 * @file page_layout.test.js  The picture on pages of every shape: the largest whole number
 * of device pixels per game pixel that fits (the device-pixel ratio counted, 3 and 2.625 on
 * phones among them), centred and never cropped, scaled down where not even one fits; every
 * game pixel the same square of device pixels in a screenshot at the device's ratio; on
 * touch screens the buttons below it in portrait and beside it in landscape; and at every
 * scale a press lands on the game pixel under it.
 */
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const h = require('./harness.js');

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

const PAGES = [
  { name: 'phone, portrait', width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, scale: 4 },
  { name: 'phone, ratio 2.625', width: 393, height: 852, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true, scale: 4 },
  { name: 'small phone', width: 360, height: 780, deviceScaleFactor: 3, isMobile: true, hasTouch: true, scale: 4 },
  { name: 'large phone, ratio 2.625', width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true, scale: 4 },
  { name: 'phone, landscape', width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, scale: 3 },
  { name: 'desktop', width: 1280, height: 900, deviceScaleFactor: 1, scale: 2 },
  { name: 'desktop, HiDPI', width: 1000, height: 700, deviceScaleFactor: 2, scale: 4 },
  { name: 'desktop, small window', width: 300, height: 340, deviceScaleFactor: 1, scale: 1 },
  { name: 'tiny', width: 200, height: 250, deviceScaleFactor: 1, scale: null },
];

/**
 * What the page shows, device pixel by device pixel (a screenshot at the device-pixel
 * ratio), against the presented frame: every game pixel must come out as `scale` x `scale`
 * device pixels of its colour, from the device pixel at the canvas's corner on. Resolves to
 * the count of device pixels that differ and the first of them (the frame must not change
 * meanwhile: a menu at rest).
 */
async function deviceMismatch(page, scale) {
  for (;;) {
    const before = await page.evaluate(() => Module._web_upload_count());
    const png = await page.screenshot({ encoding: 'base64' });
    const result = await page.evaluate(async (data, s) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const surface = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = surface.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      const shot = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const ratio = window.devicePixelRatio;
      const box = document.getElementById('screen').getBoundingClientRect();
      const left = Math.round(box.left * ratio);
      const top = Math.round(box.top * ratio);
      const at = Module._web_presented_frame() >> 1;
      const frame = Module.HEAPU16.subarray(at, at + 240 * 320);
      let differ = 0;
      let first = null;
      for (let y = 0; y < 320 * s; y++) {
        for (let x = 0; x < 240 * s; x++) {
          const p = frame[Math.floor(y / s) * 240 + Math.floor(x / s)];
          const r = (p >> 11) & 31, gr = (p >> 5) & 63, b = p & 31;
          const want = [(r << 3) | (r >> 2), (gr << 2) | (gr >> 4), (b << 3) | (b >> 2)];
          const i = 4 * ((top + y) * bitmap.width + left + x);
          if (shot[i] !== want[0] || shot[i + 1] !== want[1] || shot[i + 2] !== want[2]) {
            if (differ++ === 0) {
              first = { gameX: Math.floor(x / s), gameY: Math.floor(y / s), deviceX: left + x,
                        deviceY: top + y, seen: [shot[i], shot[i + 1], shot[i + 2]], want };
            }
          }
        }
      }
      return { differ, first };
    }, png, scale);
    if (await page.evaluate(() => Module._web_upload_count()) === before) return result;
  }
}

const POINTS = [[0, 0], [239, 319], [5, 200], [200, 5], [77, 33]];
/** A finger at the picture's bottom edge may be moved onto the button below it by the
 *  browser's touch adjustment, as on a real phone; fingers test the inside and the top. */
const TOUCH_POINTS = [[0, 0], [238, 0], [238, 290], [5, 200], [200, 5], [77, 33]];

for (const viewport of PAGES) {
  test(`${viewport.name}: ${viewport.width} x ${viewport.height} @${viewport.deviceScaleFactor}`, async () => {
    const context = await browser.createBrowserContext();
    try {
      const { page, errors } = await h.open(context, server.url, viewport);
      await h.until(page, 'p.running');
      const box = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
      const ratio = viewport.deviceScaleFactor;
      // Inside the page, the shape of the game's screen.
      assert.ok(box.left >= -0.01 && box.top >= -0.01, JSON.stringify(box));
      assert.ok(box.right <= viewport.width + 0.01 && box.bottom <= viewport.height + 0.01,
        JSON.stringify(box));
      assert.ok(Math.abs(box.width / box.height - 0.75) < 0.002, JSON.stringify(box));
      if (viewport.scale !== null) {
        assert.ok(Math.abs(box.width * ratio - 240 * viewport.scale) < 0.01,
          `${box.width} CSS pixels wide at ratio ${ratio}: ${viewport.scale}x wanted`);
        // Its corner on a device pixel, so every game pixel is a crisp square (the browser
        // keeps positions in 1/64 CSS pixels: a third of a pixel comes out a hair off).
        const offGrid = (v) => Math.abs(v * ratio - Math.round(v * ratio));
        assert.ok(offGrid(box.left) < ratio / 64 + 1e-6, `left ${box.left}`);
        assert.ok(offGrid(box.top) < ratio / 64 + 1e-6, `top ${box.top}`);
      } else {
        assert.ok(box.width < 240 && (box.width >= viewport.width - 1 || box.height >= viewport.height - 1),
          `scaled down to fit: ${JSON.stringify(box)}`);
      }
      const style = await page.$eval('#screen', (c) => getComputedStyle(c).imageRendering);
      assert.equal(style, 'pixelated');

      if (viewport.scale !== null) {
        // Every game pixel is scale x scale device pixels of its colour (in the main menu,
        // which rests).
        if (viewport.hasTouch) await h.tap(page, 120, 160); else await h.click(page, 120, 160);
        await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
        const seen = await deviceMismatch(page, viewport.scale);
        assert.equal(seen.differ, 0, `device pixels differ from the game's: ${JSON.stringify(seen.first)}`);
      }

      if (viewport.hasTouch) {
        const pads = await page.$$eval('.pad', (list) => list.map((p) => p.getBoundingClientRect().toJSON()));
        const landscape = viewport.width > viewport.height;
        for (const pad of pads) {
          if (landscape) {
            assert.ok(pad.right <= box.left + 0.5 || pad.left >= box.right - 0.5, 'beside the picture');
          } else {
            assert.ok(pad.top >= box.bottom - 0.5, 'below the picture');
          }
          assert.ok(pad.bottom <= viewport.height + 0.5 && pad.right <= viewport.width + 0.5);
        }
      } else {
        assert.equal(await page.$$eval('.pad', (list) => list.every((p) => p.hidden)), true);
      }

      // A press (a finger on a touch screen, else the mouse) at the centre of a game pixel
      // reaches the game as that pixel.
      for (let [x, y] of viewport.hasTouch ? TOUCH_POINTS : POINTS) {
        const p = await h.pagePoint(page, x, y);
        if (viewport.hasTouch) {
          // Touch points go to the browser in whole CSS pixels: the game pixel under the
          // point that is really touched.
          p.x = Math.round(p.x);
          p.y = Math.round(p.y);
          x = Math.floor((p.x - box.left) * 240 / box.width);
          y = Math.floor((p.y - box.top) * 320 / box.height);
        }
        if (viewport.hasTouch) {
          await page.touchscreen.touchStart(p.x, p.y);
        } else {
          await page.mouse.move(p.x, p.y);
          await page.mouse.down();
        }
        // The page handles the event in a task of its own: wait for it to arrive.
        let last = null;
        for (let i = 0; i < 100; i++) {
          last = await page.evaluate(() => Module.webInput.last);
          if (last && last.message === 0x0201 && last.x === x && last.y === y) break;
          await h.frames(page, 1);
        }
        if (viewport.hasTouch) await page.touchscreen.touchEnd(); else await page.mouse.up();
        await h.frames(page, 2);
        assert.deepEqual({ x: last.x, y: last.y }, { x, y }, `game pixel (${x}, ${y})`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
