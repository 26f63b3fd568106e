/**
 * @file page_touch.test.js  The game on an emulated phone, with touch only: the on-screen
 * buttons sit outside the picture and are large enough for a finger; touches never scroll,
 * zoom, select or open a menu; taps take the game through the menus into play, a drag aims,
 * the buttons fire and pause and follow a rebinding. A whole game played with touch is in
 * page_roundtrip.test.js.
 */
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const h = require('./harness.js');

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

const FIRE = 0;
const PAUSE = 1;

async function phone() {
  const context = await browser.createBrowserContext();
  return h.open(context, server.url, h.PHONE);
}

test('buttons beside the picture; no scrolling, zooming, selecting or menus', async () => {
  const { page, errors } = await phone();
  try {
    await h.until(page, 'p.running');
    const screen = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
    for (const action of [0, 1, 2, 3]) {
      const b = await h.buttonCentre(page, action);
      assert.ok(b.width >= 44 && b.height >= 44, `button ${action}: ${b.width} x ${b.height}`);
      assert.ok(b.y - b.height / 2 >= screen.bottom - 0.5, `button ${action} is below the picture`);
      assert.ok(b.y + b.height / 2 <= h.PHONE.height, `button ${action} is on the page`);
    }
    const page1 = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      canvas.dispatchEvent(menu);
      return {
        touchAction: getComputedStyle(canvas).touchAction,
        bodyTouchAction: getComputedStyle(document.body).touchAction,
        userSelect: getComputedStyle(document.body).userSelect,
        menuPrevented: menu.defaultPrevented,
      };
    });
    assert.equal(page1.touchAction, 'none');
    assert.equal(page1.bodyTouchAction, 'none');
    assert.equal(page1.userSelect, 'none');
    assert.equal(page1.menuPrevented, true);
    // A long swipe and a double tap leave the page where it was, unzoomed, nothing selected.
    await h.drag(page, [120, 300], [120, 10], 1);
    await h.tap(page, 60, 60);
    await h.tap(page, 60, 60);
    const after = await page.evaluate(() => ({
      x: window.scrollX, y: window.scrollY, zoom: window.visualViewport.scale,
      selected: String(window.getSelection()),
    }));
    assert.deepEqual(after, { x: 0, y: 0, zoom: 1, selected: '' });
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});

test('taps into play; a drag aims; the buttons fire and pause', async () => {
  const { page, errors } = await phone();
  try {
    const start = await h.tapIntoGame(page);
    // Aim at the right edge, then at the bottom: the turret turns towards the finger.
    await h.drag(page, [120, 60], [230, 120], 20);
    const right = await h.probe(page);
    assert.ok(Math.abs(right.aimAngle - Math.PI / 2) < 0.2, `aim ${right.aimAngle}`);
    await h.drag(page, [230, 120], [120, 300], 30);
    const down = await h.probe(page);
    assert.ok(Math.abs(Math.abs(down.aimAngle) - Math.PI) < 0.2, `aim ${down.aimAngle}`);
    assert.notEqual(down.aimAngle, start.aimAngle);

    await h.touchButton(page, FIRE);
    await h.until(page, 'p.bolts > 0');
    await h.touchButton(page, PAUSE);
    const paused = await h.until(page, 'p.paused');
    assert.equal(paused.gameRunning, true);
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});

test('the Fire button sends the key bound to Fire after a rebinding', async () => {
  const { page, errors } = await phone();
  try {
    await h.until(page, 'p.running');
    await h.tap(page, 120, 160);
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    await h.tap(page, 150, 215); // Options
    await h.until(page, `p.mode === ${h.Mode.Options}`);
    await h.tap(page, 100, 195); // the Fire binding: waits for a key
    await h.frames(page, 3);
    await h.press(page, 'KeyF');
    await h.until(page, 'p.keys[0] === 70');
    await h.tap(page, 85, 280); // Back
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    await h.tap(page, 130, 96);
    await h.until(page, `p.mode === ${h.Mode.Playing}`);
    await h.tap(page, 120, 108);
    await h.until(page, 'p.gameRunning && p.paused');
    await h.touchButton(page, PAUSE);
    await h.until(page, '!p.paused');
    await h.touchButton(page, FIRE);
    await h.until(page, 'p.bolts > 0');
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});
