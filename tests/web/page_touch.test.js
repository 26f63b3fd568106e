/**
 * @file page_touch.test.js  The game on an emulated phone, with touch only: the on-screen
 * buttons sit outside the picture and are large enough for a finger; touches never scroll,
 * zoom, select or open a menu; taps take the game through the menus into play, a drag aims,
 * the buttons fire and pause and follow a rebinding; and a whole game is played to its end
 * and its score entered, kept over a reload.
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

/** Taps from the Intro through the main menu into a new game, running. */
async function tapIntoGame(page) {
  await h.until(page, 'p.running');
  await h.tap(page, 120, 160); // a tap ends the Intro
  await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
  await h.tap(page, 130, 96); // Play Game
  await h.until(page, `p.mode === ${h.Mode.Playing}`);
  await h.tap(page, 120, 108); // New Game in the pause menu
  await h.until(page, 'p.gameRunning && p.paused');
  await h.touchButton(page, PAUSE);
  return h.until(page, '!p.paused');
}

/** A drag on the picture: down at `from`, through `to`, resting there for `rest` frames. */
async function drag(page, from, to, rest) {
  const a = await h.pagePoint(page, from[0], from[1]);
  const b = await h.pagePoint(page, to[0], to[1]);
  await page.touchscreen.touchStart(a.x, a.y);
  await h.frames(page, 2);
  for (let i = 1; i <= 4; i++) {
    await page.touchscreen.touchMove(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4);
    await h.frames(page, 1);
  }
  await h.frames(page, rest);
  await page.touchscreen.touchEnd();
  await h.frames(page, 2);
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
    await drag(page, [120, 300], [120, 10], 1);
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
    const start = await tapIntoGame(page);
    // Aim at the right edge, then at the bottom: the turret turns towards the finger.
    await drag(page, [120, 60], [230, 120], 20);
    const right = await h.probe(page);
    assert.ok(Math.abs(right.aimAngle - Math.PI / 2) < 0.2, `aim ${right.aimAngle}`);
    await drag(page, [230, 120], [120, 300], 30);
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

/** Plays the running game to its end with touch only: for the first 36 seconds the turret
 *  is dragged onto each coil in turn and fires at it (a disarmed coil cannot discharge), so
 *  that the game lasts beyond the tenth best time; then it fires between the coils until
 *  the ball is gone. Resolves to the state after the end. */
async function playToTheEnd(page) {
  const coils = [[24, 26], [215, 24], [215, 210], [26, 214]];
  const between = [[120, 300], [10, 120], [120, 10], [230, 120]];
  const start = Date.now();
  let state = await h.probe(page);
  for (let round = 0; state.gameRunning && round < 1000; round++) {
    const defend = Date.now() - start < 36000;
    const [x, y] = (defend ? coils : between)[round % 4];
    await drag(page, [120, 160], [x, y], defend ? 20 : 10);
    await h.touchButton(page, FIRE);
    state = await h.probe(page);
  }
  await h.frames(page, 5);
  return h.probe(page);
}

test('a whole game with touch only, its score entered and kept over a reload', async () => {
  const { page, errors } = await phone();
  try {
    await tapIntoGame(page);
    // A game whose time is not among the ten best ends on the play screen; another one
    // starts from the pause menu.
    let end = await playToTheEnd(page);
    for (let attempt = 1; end.mode !== h.Mode.NameEntry && attempt < 3; attempt++) {
      assert.equal(end.gameRunning, false, 'the game ended');
      await h.tap(page, 120, 108); // New Game
      await h.until(page, 'p.gameRunning && p.paused');
      await h.touchButton(page, PAUSE);
      await h.until(page, '!p.paused');
      end = await playToTheEnd(page);
    }
    assert.equal(end.gameRunning, false, 'the game ended');
    assert.equal(end.mode, h.Mode.NameEntry, 'a time among the ten best');
    // The name: two taps on the letter sheet, then Done.
    await h.tap(page, 57, 30);
    await h.tap(page, 71, 30);
    await h.tap(page, 38, 170);
    const table = await h.until(page, `p.mode !== ${h.Mode.NameEntry}`);
    const score = table.scores.find((s) => !end.scores.includes(s));
    assert.ok(score > 30000, `a new score in ${table.scores}`);

    await page.reload({ waitUntil: 'load' });
    const again = await h.until(page, 'p.running');
    assert.deepEqual(again.scores, table.scores);
    assert.deepEqual(errors, []);
  } finally {
    await page.browserContext().close();
  }
});
