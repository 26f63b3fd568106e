/**
 * @file page_input.test.js  The page's own controls: the right mouse button fires during a
 * running, unpaused game and does nothing anywhere else; a game controller drives the keys
 * as on the desktop (D-pad = arrows, A = Enter, Start = P), and a page that has seen none
 * listens for one everywhere but in an unpaused game; the cover after the program's end
 * has the focus, says what continues on this device, and continues at a key.
 */
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const h = require('./harness.js');

const KEY_DOWN = 0x0100;
const KEY_UP = 0x0101;
const FIRE_BUTTON = 0x8003; // the port's fire button: wparam 1 down, 0 up

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

/** The key messages the page's script posted since the last call. */
async function takePosted(page) {
  return page.evaluate(() => window.posted.splice(0));
}

/** A right click on game pixel (x, y), the mouse held for a few frames. */
async function rightClick(page, x, y) {
  const p = await h.pagePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down({ button: 'right' });
  await h.frames(page, 3);
  await page.mouse.up({ button: 'right' });
  await h.frames(page, 3);
}

test('the right button fires only during a running, unpaused game', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    await h.spyOnPosts(page);
    await h.press(page, 'Enter');
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);

    // The page sends the button to the program as the desktop does (the port's fire
    // button); the program decides. In the main menu it chooses nothing.
    await rightClick(page, 120, 160);
    assert.deepEqual(await takePosted(page), [[FIRE_BUTTON, 1], [FIRE_BUTTON, 0]]);
    await h.frames(page, 10);
    assert.equal((await h.probe(page)).mode, h.Mode.MainMenu);

    // In the pause menu (its cursor on New Game, which Enter would choose) neither.
    await h.press(page, 'Enter');
    await h.until(page, `p.mode === ${h.Mode.Playing}`);
    await h.press(page, 'Enter'); // New Game: the game waits paused
    const waiting = await h.until(page, 'p.gameRunning && p.paused');
    for (let i = 0; i < 2; i++) await rightClick(page, 120, 160);
    await h.frames(page, 10);
    const still = await h.probe(page);
    assert.deepEqual([still.gameRunning, still.paused, still.energy],
      [true, true, waiting.energy]);

    // In play it holds the key bound to Fire, and a bolt flies.
    await h.press(page, 'KeyP');
    await h.until(page, '!p.paused');
    await takePosted(page);
    await rightClick(page, 120, 160);
    assert.deepEqual(await takePosted(page), [[FIRE_BUTTON, 1], [FIRE_BUTTON, 0]]);
    await h.until(page, 'p.bolts > 0');

    // With the left button held (aiming by dragging), a right press fires as well.
    const p = await h.pagePoint(page, 200, 160);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.down({ button: 'right' });
    await h.frames(page, 3);
    await page.mouse.up({ button: 'right' });
    await page.mouse.up();
    await h.frames(page, 3);
    assert.deepEqual(await takePosted(page), [[FIRE_BUTTON, 1], [FIRE_BUTTON, 0]]);

    // Pressed in play, released after a pause: the key it pressed is let go.
    await page.mouse.down({ button: 'right' });
    await h.press(page, 'KeyP');
    await h.until(page, 'p.paused');
    await page.mouse.up({ button: 'right' });
    await h.frames(page, 3);
    assert.deepEqual(await takePosted(page), [[FIRE_BUTTON, 1], [FIRE_BUTTON, 0]]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

/** A standard-layout controller that the page's script reads through the Gamepad API. */
function installController(page) {
  return page.evaluateOnNewDocument(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    const pad = { id: 'Test controller (STANDARD GAMEPAD)', index: 0, connected: true,
                  mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0], buttons };
    let pads = [null, null, null, null];
    Object.defineProperty(Navigator.prototype, 'getGamepads',
      { configurable: true, value: () => pads.slice() });
    window.controller = {
      connect() {
        pads[0] = pad;
        const event = new Event('gamepadconnected');
        event.gamepad = pad;
        window.dispatchEvent(event);
      },
      disconnect() {
        pads = [null, null, null, null];
        pad.connected = false;
        window.dispatchEvent(new Event('gamepaddisconnected'));
      },
      set(button, pressed) {
        buttons[button].pressed = pressed;
        buttons[button].value = pressed ? 1 : 0;
        pad.timestamp = performance.now();
      },
    };
  });
}

/** Presses a controller button for a few frames, waiting until the page has posted its
 *  key's press and then its release. */
async function padPress(page, button) {
  const from = await page.evaluate(() => window.posted.length);
  const posted = (message) => page.waitForFunction(
    (start, m) => window.posted.slice(start).some((entry) => entry[0] === m),
    { timeout: h.LIMIT }, from, message);
  await page.evaluate((b) => window.controller.set(b, true), button);
  await posted(KEY_DOWN);
  await h.frames(page, 3);
  await page.evaluate((b) => window.controller.set(b, false), button);
  await posted(KEY_UP);
  await h.frames(page, 3);
}

test('a game controller drives the keys as on the desktop', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = h.watchErrors(page);
  await installController(page);
  await page.setViewport(h.DESKTOP);
  try {
    await page.goto(server.url, { waitUntil: 'load' });
    await h.until(page, 'p.running');
    await h.spyOnPosts(page);
    await page.evaluate(() => window.controller.connect());

    // Each button of the standard layout sends its key once, down and then up.
    const BUTTONS = [[12, 38, 'D-pad up'], [13, 40, 'D-pad down'], [14, 37, 'D-pad left'],
                     [15, 39, 'D-pad right'], [0, 13, 'A'], [9, 80, 'Start']];
    for (const [button, code, name] of BUTTONS) {
      await padPress(page, button);
      assert.deepEqual(await takePosted(page), [[KEY_DOWN, code], [KEY_UP, code]], name);
    }
    const other = [1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 16];
    for (const button of other) await page.evaluate((b) => window.controller.set(b, true), button);
    await h.frames(page, 5);
    for (const button of other) await page.evaluate((b) => window.controller.set(b, false), button);
    assert.deepEqual(await takePosted(page), [], 'the other buttons send nothing');

    // A game played with the controller alone, from the start of a new page.
    await page.reload({ waitUntil: 'load' });
    await h.until(page, `p.running && p.mode === ${h.Mode.Intro}`);
    await h.spyOnPosts(page);
    await page.evaluate(() => window.controller.connect());
    await padPress(page, 0); // A ends the Intro
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    await padPress(page, 0); // Play Game
    await h.until(page, `p.mode === ${h.Mode.Playing}`);
    await padPress(page, 0); // New Game
    await h.until(page, 'p.gameRunning && p.paused');
    await padPress(page, 9); // Start resumes
    const playing = await h.until(page, '!p.paused');
    await page.evaluate(() => window.controller.set(14, true)); // hold left: the turret turns
    await h.until(page, `p.aimAngle !== ${playing.aimAngle}`);
    await takePosted(page);

    // Held when the page loses the focus: let go, and not pressed again until released.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await h.frames(page, 5);
    assert.deepEqual(await takePosted(page), [[KEY_UP, 37]]);
    await page.evaluate(() => window.controller.set(14, false));
    await h.frames(page, 3);
    await page.evaluate(() => window.controller.set(14, true));
    await page.waitForFunction(() => window.posted.length > 0, { timeout: h.LIMIT });
    assert.deepEqual(await takePosted(page), [[KEY_DOWN, 37]]);

    // Unplugged while held: let go.
    await page.evaluate(() => window.controller.disconnect());
    await page.waitForFunction(() => window.posted.length > 0, { timeout: h.LIMIT });
    assert.deepEqual(await takePosted(page), [[KEY_UP, 37]]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a page that has seen no controller stops listening for one in an unpaused game', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = h.watchErrors(page);
  await installController(page);
  // How many listeners the page keeps for a controller to show itself: while one listens,
  // the browser polls every controller device at the display's rate.
  await page.evaluateOnNewDocument(() => {
    window.padListeners = 0;
    const add = window.addEventListener;
    const remove = window.removeEventListener;
    window.addEventListener = function(type, ...rest) {
      if (type === 'gamepadconnected') window.padListeners++;
      return add.call(this, type, ...rest);
    };
    window.removeEventListener = function(type, ...rest) {
      if (type === 'gamepadconnected') window.padListeners--;
      return remove.call(this, type, ...rest);
    };
  });
  await page.setViewport(h.DESKTOP);
  const listeners = () => page.evaluate(() => window.padListeners);
  try {
    await page.goto(server.url, { waitUntil: 'load' });
    await h.until(page, 'p.running');
    assert.equal(await listeners(), 1, 'the Intro listens');
    await h.keysIntoGame(page);
    assert.equal(await listeners(), 0, 'an unpaused game played with keys does not');
    await h.spyOnPosts(page);
    await page.evaluate(() => window.controller.connect());
    await page.evaluate(() => window.controller.set(0, true));
    await h.frames(page, 10);
    await page.evaluate(() => window.controller.set(0, false));
    assert.deepEqual(await takePosted(page), [], 'a controller is not read in play before it is seen');

    // Paused with a key, the page listens again; the controller shows itself and from then
    // on drives the game everywhere, in play too.
    await h.press(page, 'KeyP');
    await h.until(page, 'p.paused');
    assert.equal(await listeners(), 1, 'a paused game listens');
    await takePosted(page);
    await page.evaluate(() => window.controller.connect());
    await padPress(page, 9); // Start resumes
    const playing = await h.until(page, '!p.paused && p.gameRunning');
    assert.equal(await listeners(), 1, 'once a controller is seen the page listens in play');
    await page.evaluate(() => window.controller.set(14, true)); // hold left: the turret turns
    await h.until(page, `p.aimAngle !== ${playing.aimAngle}`);
    await page.evaluate(() => window.controller.set(14, false));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the cover has the focus, says what continues here, and continues at a key', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    // Keys that continue, and keys that do not: a modifier alone, Tab (the focus moves on),
    // a function key (the browser's), Escape (the key that left the game).
    const KEYS = [
      ['Enter', true], ['Space', true], ['KeyA', true], ['ArrowLeft', true], ['Digit7', true],
      ['Escape', false], ['ShiftLeft', false], ['ControlLeft', false], ['Tab', false], ['F2', false],
    ];
    for (const [key, continues] of KEYS) {
      await h.press(page, 'Escape');
      await h.until(page, '!p.running');
      assert.deepEqual(await h.layers(page), {
        cover: true, text: 'Click or press a key to continue', focused: true, notice: null,
      });
      await page.keyboard.down(key);
      const shown = (await h.layers(page)).cover;
      await page.keyboard.up(key);
      if (continues) {
        assert.equal(shown, false, `${key} continues`);
        await h.until(page, 'p.running');
      } else {
        assert.equal(shown, true, `${key} does not continue`);
        assert.equal((await h.probe(page)).running, false);
        await page.focus('#continue');
        await h.press(page, 'Enter');
        await h.until(page, 'p.running');
      }
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('on a touch screen the cover says "Tap to continue"', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.PHONE);
  try {
    await h.until(page, 'p.running');
    await h.tap(page, 120, 160);
    await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
    // The phone switches to another app: the page is hidden, then shown again.
    const other = await context.newPage();
    await other.bringToFront();
    await other.close();
    await page.bringToFront();
    await h.until(page, '!p.running');
    assert.deepEqual(await h.layers(page), {
      cover: true, text: 'Tap to continue', focused: true, notice: null,
    });
    await page.tap('#continue');
    await h.until(page, 'p.running');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
