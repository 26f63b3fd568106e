/**
 * @file page_keys.test.js  The game in a desktop-sized page, with the keyboard and the
 * mouse: it loads without a console error, the Intro runs into the main menu, real key
 * presses take it through the menus into play, fire and pause; the canvas shows exactly
 * the presented frame, and a menu at rest puts nothing on it again; the sound device
 * queues, resets and sets its volume, and rests in silence; and settings survive a reload.
 */
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const h = require('./harness.js');

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

/** The canvas pixels and the presented frame, read in one task (no frame in between). */
function canvasAndFrame(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, 240, 320).data;
    const at = Module._web_presented_frame() >> 1;
    const frame = Module.HEAPU16.subarray(at, at + 240 * 320);
    let differ = 0;
    let first = -1;
    for (let i = 0; i < 240 * 320; i++) {
      const p = frame[i];
      const r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      const want = [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255];
      for (let c = 0; c < 4; c++) {
        if (rgba[4 * i + c] !== want[c]) { differ++; if (first < 0) first = i; break; }
      }
    }
    let distinct = new Set(frame).size;
    return { differ, first, distinct, presents: Module._web_present_count(),
             width: canvas.width, height: canvas.height };
  });
}

test('loads without errors, the Intro runs into the main menu, the canvas is the frame', async () => {
  const { page, errors } = await h.open(await browser.createBrowserContext(), server.url, h.DESKTOP);
  try {
    const intro = await h.until(page, 'p.running');
    assert.equal(intro.mode, h.Mode.Intro);
    // Mid-Intro and in the menu: the canvas holds exactly the presented frame.
    for (const when of ['p.mode === 6 && p.tick > 1500', 'p.mode === 2']) {
      await h.until(page, when);
      const seen = await canvasAndFrame(page);
      assert.equal(seen.width, 240);
      assert.equal(seen.height, 320);
      assert.ok(seen.presents > 0);
      if (when === 'p.mode === 2') assert.ok(seen.distinct > 16, 'a real picture, not a blank one');
      assert.equal(seen.differ, 0, `pixel ${seen.first} of the canvas differs from the frame`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});

test('a menu at rest puts no frame on the canvas again; the sound device rests in silence', async () => {
  const { page, errors } = await h.open(await browser.createBrowserContext(), server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    await h.press(page, 'Enter');
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    await h.frames(page, 10);
    const counts = () => page.evaluate(() => ({
      presents: Module._web_present_count(), uploads: Module._web_upload_count(),
    }));
    const before = await counts();
    await h.frames(page, 60);
    const after = await counts();
    assert.ok(after.presents - before.presents >= 55, 'the game runs a pass every frame');
    assert.equal(after.uploads, before.uploads, 'an unchanged frame is not put on the canvas');
    assert.equal((await canvasAndFrame(page)).differ, 0);

    // A second of silence: the audio context rests; the next sound wakes it and plays.
    await page.waitForFunction(() => Module.webAudio.resting &&
      Module.webAudio.context.state === 'suspended', { timeout: h.LIMIT });
    const written = await page.evaluate(() => Module.webAudio.written);
    await h.press(page, 'ArrowDown'); // the menu's cursor moves, with its sound
    await page.waitForFunction((w) => Module.webAudio.written > w &&
      Module.webAudio.context.state === 'running', { timeout: h.LIMIT }, written);
    // Moving the cursor changes the picture: that frame is put on the canvas.
    assert.ok((await counts()).uploads > after.uploads);
    assert.equal((await canvasAndFrame(page)).differ, 0);
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});

test('keys take the game into play, fire, pause; the sound device follows the game', async () => {
  const { page, errors } = await h.open(await browser.createBrowserContext(), server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    await h.press(page, 'Enter'); // the Intro ends at a key
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    await h.press(page, 'Enter'); // Play Game
    await h.until(page, `p.mode === ${h.Mode.Playing}`);
    await h.press(page, 'Enter'); // New Game in the pause menu
    await h.until(page, 'p.gameRunning && p.paused');
    await h.press(page, 'KeyP');
    await h.until(page, '!p.paused');

    const audio = () => page.evaluate(() => {
      const a = Module.webAudio;
      return {
        unlocked: a.unlocked,
        gain: a.gain && a.gain.gain.value,
        written: a.written,
        queue: a.queue.map((e) => [e.start, e.end]),
      };
    });
    const before = await audio();
    assert.equal(before.unlocked, true, 'the first key unlocked the audio');
    // Device volume = min(255 * 255, 65535) of 65535.
    assert.ok(Math.abs(before.gain - 65025 / 65535) < 1e-6, `gain ${before.gain}`);

    await h.press(page, 'Enter'); // Fire
    const fired = await h.until(page, 'p.bolts > 0');
    assert.equal(fired.paused, false);
    const after = await audio();
    assert.ok(after.written > before.written, 'the fire effect was queued');

    // Buffers written one after another play in order, each from the end of the one
    // before; a reset stops them all at once.
    const order = await page.evaluate(() => {
      const a = Module.webAudio;
      // The samples of the effect just played, as the device decoded them.
      const data = Number(Object.keys(a.buffers)[0]);
      const length = a.buffers[data].length;
      // Three more writes of the same samples, as waveOutWrite makes them.
      for (let i = 0; i < 3; i++) a.write(data, length);
      const q = a.queue.map((e) => [e.start, e.end]);
      a.reset();
      return { q, left: a.queue.length, end: a.queueEnd };
    });
    for (let i = 1; i < order.q.length; i++) {
      assert.ok(Math.abs(order.q[i][0] - order.q[i - 1][1]) < 1e-9 || order.q[i][0] > order.q[i - 1][1],
        `buffer ${i} starts when the one before it ends`);
    }
    assert.equal(order.left, 0, 'the reset emptied the queue');
    assert.equal(order.end, 0);

    await h.press(page, 'KeyP');
    const paused = await h.until(page, 'p.paused');
    assert.equal(paused.gameRunning, true);
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});

test('Escape while a key is captured cancels the capture; the next Escape ends the program', async () => {
  const { page, errors } = await h.open(await browser.createBrowserContext(), server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    await h.click(page, 120, 160); // a tap ends the Intro
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    await h.click(page, 150, 215); // Options
    await h.until(page, `p.mode === ${h.Mode.Options}`);
    const before = await h.probe(page);
    await h.click(page, 100, 195); // the Fire binding waits for a key
    await h.until(page, 'p.capturing');
    await h.press(page, 'Escape');
    const after = await h.until(page, '!p.capturing');
    await h.frames(page, 10);
    const still = await h.probe(page);
    assert.equal(still.running, true, 'the program goes on');
    assert.equal(still.mode, h.Mode.Options);
    assert.deepEqual(after.keys, before.keys, 'the binding keeps its key');
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});

test('a setting changed with the mouse is still there after a reload', async () => {
  const { page, errors } = await h.open(await browser.createBrowserContext(), server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    await h.click(page, 120, 160); // a tap ends the Intro
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    await h.click(page, 150, 215); // Options
    await h.until(page, `p.mode === ${h.Mode.Options}`);
    const before = await h.probe(page);
    await h.click(page, 100, 85); // Sound on/off
    await h.until(page, `p.soundOn === ${before.soundOn ? 0 : 1}`);
    await page.reload({ waitUntil: 'load' });
    const again = await h.until(page, 'p.running');
    assert.equal(again.soundOn, before.soundOn ? 0 : 1);
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});
