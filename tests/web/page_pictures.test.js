/**
 * @file page_pictures.test.js  The pictures that the page's worker paints after the start:
 * every one comes from the worker and the game takes it (none is painted twice, none is
 * refused) while the Intro plays; a page whose worker cannot start plays on, the game
 * painting each picture itself when it first draws it, with the same frames.
 */
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const h = require('./harness.js');

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

/** The painter's account as the page keeps it. */
const painter = (page) => page.evaluate(() => ({ ...vemraPage.painter }));

/** From the Intro into a new game, left paused; resolves to a digest of the frame it
 *  presents (a paused game's frame stays the same), and the probe at the main menu. */
async function pausedGameFrame(page) {
  await h.until(page, 'p.running');
  await h.press(page, 'Enter');
  const menu = await h.until(page, `p.mode === ${h.Mode.MainMenu}`);
  await h.frames(page, 3);
  await h.press(page, 'Enter');
  await h.until(page, `p.mode === ${h.Mode.Playing}`);
  await h.press(page, 'Enter');
  await h.until(page, 'p.gameRunning && p.paused');
  await h.frames(page, 10);
  return page.evaluate(() => {
    const at = Module._web_presented_frame() >> 1;
    const frame = Module.HEAPU16.subarray(at, at + 240 * 320);
    let hash = 2166136261;
    for (const p of frame) hash = Math.imul(hash ^ p, 16777619) >>> 0;
    return { hash, distinct: new Set(frame).size };
  }).then((frame) => ({ ...frame, menu }));
}

test('every late picture comes from the worker while the Intro plays, and the game takes it',
  async () => {
    const context = await browser.createBrowserContext();
    const { page, errors } = await h.open(context, server.url, h.DESKTOP);
    try {
      const start = await h.until(page, 'p.running');
      assert.equal(start.mode, h.Mode.Intro);
      await page.waitForFunction(() => vemraPage.painter.done, { timeout: h.LIMIT });
      const account = await painter(page);
      assert.deepEqual(account, { taken: 20, hadThem: 0, refused: 0, done: true, failed: null });
      const now = await h.probe(page);
      assert.equal(now.picturesWaiting, 0);
      assert.equal(now.mode, h.Mode.Intro, 'all were painted before the Intro ended');
      const frame = await pausedGameFrame(page);
      assert.ok(frame.distinct > 100, 'the play screen is drawn');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

test('without its worker the page plays on: the game paints each picture when it first ' +
  'draws it, and the frames are the same', async () => {
  const withWorker = await browser.createBrowserContext();
  const without = await browser.createBrowserContext();
  try {
    const { page: normal } = await h.open(withWorker, server.url, h.DESKTOP);
    await normal.waitForFunction(() => vemraPage.painter.done, { timeout: h.LIMIT });
    const expected = await pausedGameFrame(normal);

    // A host that lacks the worker's file.
    const page = await without.newPage();
    const errors = h.watchErrors(page);
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().endsWith('/paint-worker.js')) request.respond({ status: 404, body: '' });
      else request.continue();
    });
    await page.setViewport(h.DESKTOP);
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => vemraPage.painter.failed !== null, { timeout: h.LIMIT });
    const before = await h.until(page, 'p.running');
    assert.equal(before.picturesWaiting, 20, 'nothing is painted before it is drawn');
    const frame = await pausedGameFrame(page);
    assert.equal(frame.hash, expected.hash, 'the paused game\'s frame is the same');
    const waitingAtMenu = frame.menu.picturesWaiting;
    assert.ok(waitingAtMenu > 0 && waitingAtMenu < 20,
      `at the main menu the game has painted what it drew and no more (${waitingAtMenu} to come)`);
    assert.ok((await h.probe(page)).picturesWaiting < waitingAtMenu, 'the play screen painted more');
    const account = await painter(page);
    assert.equal(account.taken, 0);
    assert.equal(account.done, false);
    // The missing file is the only complaint.
    assert.deepEqual(errors.filter((e) => !/404|paint-worker/.test(e)), []);
  } finally {
    await withWorker.close();
    await without.close();
  }
});
