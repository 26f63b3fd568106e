/**
 * @file page_lifecycle.test.js  The page's life: hiding it during a game, or Escape, suspends
 * the game to its file (in storage before the page could be killed) and ends the program;
 * the cover starts it again and the game resumes paused. The service worker starts the game
 * with the network cut (its painter's worker too). Two tabs never run the game at once, and the second one starts with
 * the files the first one left; a frozen page never keeps the game from another one.
 */
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const h = require('./harness.js');

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

const keysIntoGame = h.keysIntoGame;
const visible = async (page) => {
  const { cover, notice } = await h.layers(page);
  return { cover, notice };
};

test('a hidden page suspends the game; the cover resumes it paused', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    await keysIntoGame(page);
    await h.until(page, 'p.tick > 0');
    // Another tab comes to the front: this page is hidden.
    const other = await context.newPage();
    await other.bringToFront();
    // The suspended game and the settings are in storage right away, the program has ended.
    const stored = await h.storedFiles(page);
    assert.equal(stored['mvemra.dat']?.length, 2132, 'the suspended game is stored');
    assert.equal(stored['svemra.dat']?.length, 96, 'the settings are stored');
    const ended = await h.probe(page);
    assert.equal(ended.running, false);
    await other.close();
    await page.bringToFront();
    assert.deepEqual(await h.layers(page), {
      cover: true, text: 'Click or press a key to continue', focused: true, notice: null,
    });

    await page.click('#continue');
    const resumed = await h.until(page, 'p.running');
    assert.equal(resumed.mode, h.Mode.Playing);
    assert.equal(resumed.gameRunning, true);
    assert.equal(resumed.paused, true);
    await h.frames(page, 5);
    assert.equal((await h.storedFiles(page))['mvemra.dat'], undefined, 'the file was consumed');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('Escape suspends a running game, as on the desktop; the cover resumes it paused', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    const playing = await keysIntoGame(page);
    await h.press(page, 'Escape');
    const ended = await h.until(page, '!p.running');
    assert.equal(ended.mode, h.Mode.Playing);
    const stored = await h.storedFiles(page);
    assert.equal(stored['mvemra.dat']?.length, 2132, 'the suspended game is stored');
    assert.equal(stored['svemra.dat']?.length, 96, 'the settings are stored');
    assert.equal((await h.layers(page)).cover, true);

    await h.press(page, 'Enter'); // a key continues from the cover
    const resumed = await h.until(page, 'p.running');
    assert.equal(resumed.mode, h.Mode.Playing);
    assert.equal(resumed.gameRunning, true);
    assert.equal(resumed.paused, true);
    assert.equal(resumed.energy, playing.energy);

    // In a menu Escape ends the program too, and the settings are kept.
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    await h.press(page, 'Space');
    await h.until(page, 'p.running');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('with the network cut, a reload still starts the game (service worker)', async () => {
  const own = await h.serve();
  const context = await browser.createBrowserContext();
  try {
    const { page } = await h.open(context, own.url, h.DESKTOP);
    await h.until(page, 'p.running');
    // The worker has cached the site and controls the page (it claims it when active).
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null,
      { timeout: h.LIMIT });
    // The server goes away altogether: nothing but the worker's copies is left.
    await own.close();
    const before = own.requests.length;
    await page.reload({ waitUntil: 'load' });
    const again = await h.until(page, 'p.running');
    assert.equal(again.mode === h.Mode.Intro || again.mode === h.Mode.MainMenu, true);
    assert.equal(own.requests.length, before, 'no request reached a server');
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    // The painter's worker starts from the kept copies too.
    await page.waitForFunction(() => vemraPage.painter.done, { timeout: h.LIMIT });
    assert.equal(await page.evaluate(() => vemraPage.painter.taken), 20);
  } finally {
    await context.close();
    await own.close();
  }
});

/** A page of `context` in a window of its own, so that it and the others are all shown. */
async function newWindow(context, url) {
  const session = await browser.target().createCDPSession();
  const { targetId } = await session.send('Target.createTarget',
    { url, newWindow: true, browserContextId: context.id });
  await session.detach();
  const target = await browser.waitForTarget((t) => t._targetId === targetId);
  const page = await target.page();
  const errors = h.watchErrors(page);
  await page.setViewport(h.DESKTOP);
  return { page, errors };
}

test('two tabs: a tab that comes to the front takes over the suspended game', async () => {
  const context = await browser.createBrowserContext();
  try {
    const first = await h.open(context, server.url, h.DESKTOP);
    const playing = await keysIntoGame(first.page);
    // The second tab hides the first one, whose game is suspended; the second one then
    // starts with that file and resumes the game.
    const second = await h.open(context, server.url, h.DESKTOP);
    const resumed = await h.until(second.page, 'p.running');
    assert.equal(resumed.mode, h.Mode.Playing);
    assert.equal(resumed.gameRunning, true);
    assert.equal(resumed.paused, true);
    assert.equal(resumed.energy, playing.energy);
    assert.equal((await h.probe(first.page)).running, false);
    assert.deepEqual(first.errors, []);
    assert.deepEqual(second.errors, []);
  } finally {
    await context.close();
  }
});

test('two windows: one runs the game, the other waits and then starts with its files', async () => {
  const context = await browser.createBrowserContext();
  try {
    const first = await h.open(context, server.url, h.DESKTOP);
    await h.until(first.page, 'p.running');
    await h.click(first.page, 120, 160);
    await h.until(first.page, `p.mode === ${h.Mode.MainMenu}`);
    await h.click(first.page, 150, 215); // Options
    await h.until(first.page, `p.mode === ${h.Mode.Options}`);
    await h.click(first.page, 100, 85); // sound off
    await h.until(first.page, 'p.soundOn === 0');

    // A second window, shown beside the first: it waits with a notice.
    const second = await newWindow(context, server.url);
    await second.page.waitForFunction(() => !document.getElementById('notice').hidden,
      { timeout: h.LIMIT });
    assert.match((await visible(second.page)).notice, /another tab or window/);
    await h.frames(first.page, 10);
    assert.equal((await h.probe(second.page)).running, false);
    assert.equal((await h.probe(first.page)).running, true);

    // The first one ends (Escape): the second starts, with the first one's settings.
    await h.press(first.page, 'Escape');
    await h.until(first.page, '!p.running');
    const started = await h.until(second.page, 'p.running');
    assert.equal(started.soundOn, 0);
    assert.equal((await visible(second.page)).notice, null);
    assert.deepEqual(first.errors, []);
    assert.deepEqual(second.errors, []);
  } finally {
    await context.close();
  }
});

/** Freezes a page as the browser does with a page it keeps in the background (the page
 *  lifecycle's freeze: the page is hidden, then frozen), or resumes it and shows it again. */
async function setFrozen(page, frozen) {
  const session = await page.createCDPSession();
  await session.send('Page.setWebLifecycleState', { state: frozen ? 'frozen' : 'active' });
  await session.detach();
  if (frozen) return;
  // Resumed, the page stays hidden until its window shows it anew: a tab opened over it
  // and closed again does that.
  const opener = page.target();
  await page.evaluate(() => { window.open('about:blank'); });
  const tab = await (await browser.waitForTarget((t) => t.opener() === opener)).page();
  await tab.close();
  await page.waitForFunction(() => document.visibilityState === 'visible', { timeout: h.LIMIT });
}

test('a frozen window lets the game go: the other window starts at once with its game', async () => {
  const context = await browser.createBrowserContext();
  try {
    const first = await h.open(context, server.url, h.DESKTOP);
    const playing = await keysIntoGame(first.page);
    const second = await newWindow(context, server.url);
    await second.page.waitForFunction(() => !document.getElementById('notice').hidden,
      { timeout: h.LIMIT });

    // The first one is frozen while its game runs: the game is suspended to its file and
    // the second window starts with it, while the first one is still frozen.
    await setFrozen(first.page, true);
    const resumed = await h.until(second.page, 'p.running');
    assert.equal(resumed.mode, h.Mode.Playing);
    assert.equal(resumed.gameRunning, true);
    assert.equal(resumed.paused, true);
    assert.equal(resumed.energy, playing.energy);
    assert.equal((await visible(second.page)).notice, null);

    // Unfrozen, the first one shows its cover; it waits for the second one when continued.
    await setFrozen(first.page, false);
    assert.equal((await h.probe(first.page)).running, false);
    assert.deepEqual(await visible(first.page), { cover: true, notice: null });
    await first.page.click('#continue');
    await first.page.waitForFunction(() => !document.getElementById('notice').hidden,
      { timeout: h.LIMIT });
    assert.equal((await h.probe(first.page)).running, false);
    assert.deepEqual(first.errors, []);
    assert.deepEqual(second.errors, []);
  } finally {
    await context.close();
  }
});

test('a window frozen while it waits for the game is not handed the game', async () => {
  const context = await browser.createBrowserContext();
  try {
    const first = await h.open(context, server.url, h.DESKTOP);
    await h.until(first.page, 'p.running');
    const second = await newWindow(context, server.url);
    await second.page.waitForFunction(() => !document.getElementById('notice').hidden,
      { timeout: h.LIMIT });
    await setFrozen(second.page, true);

    // The first one ends and starts again: the game is its own again, not the frozen
    // window's.
    await h.press(first.page, 'Escape');
    await h.until(first.page, '!p.running');
    await h.press(first.page, 'Enter');
    await h.until(first.page, 'p.running');
    assert.equal((await visible(first.page)).notice, null);

    // Resumed, the second one waits again, and starts when the first one ends.
    await setFrozen(second.page, false);
    await second.page.waitForFunction(() => !document.getElementById('notice').hidden,
      { timeout: h.LIMIT });
    assert.equal((await h.probe(second.page)).running, false);
    await h.press(first.page, 'Escape');
    await h.until(second.page, 'p.running');
    assert.deepEqual(first.errors, []);
    assert.deepEqual(second.errors, []);
  } finally {
    await context.close();
  }
});
