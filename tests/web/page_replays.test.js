/**
 * @file page_replays.test.js  Replays in the page: a link ("#replay=...") and an opened
 * .vbr file play a recorded run in place of the game, show its frames and take the
 * watcher's keys, then the cover shows again; watching writes nothing to the player's
 * storage; a finished game is offered on the cover as a file and as a link, and that link
 * plays the same run.
 */
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

const SHORT = fs.readFileSync(path.join(__dirname, '..', 'replays', 'short.vbr'));

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

const coverShown = (page) => page.evaluate(() => !document.getElementById('cover').hidden);

/** Watches until the cover shows again, at 8x (the watcher's key 4). */
async function watchToTheEnd(page) {
  await h.until(page, 'p.watching && p.running');
  await page.keyboard.press('Digit4');
  await h.until(page, '!p.running', 60000);
  assert.equal(await coverShown(page), true, 'the cover shows after the replay');
}

test('a replay link plays the run and the cover shows after it; nothing is stored', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(
    context, `${server.url}#replay=${SHORT.toString('base64url')}`, h.DESKTOP);
  try {
    const playing = await h.until(page, 'p.watching');
    assert.equal(playing.running, true);
    // The run's frames: the Intro and menus of the recorded run, then its game.
    await h.until(page, `p.mode === ${h.Mode.Playing}`, 60000);
    await watchToTheEnd(page);
    assert.equal(await page.evaluate(() => window.location.hash), '', 'the link is used once');
    assert.deepEqual(Object.keys(await h.storedFiles(page)), [], 'watching stored nothing');
    // The viewer is offered the replay again or the game, not the player's own cover.
    const offer = () => page.evaluate(() => {
      const shown = (id) => !document.getElementById(id).hidden;
      return { again: shown('watch-again'), play: document.getElementById('continue').textContent,
               download: shown('replay-download'), link: shown('replay-link'),
               watching: !document.getElementById('watching').hidden };
    });
    assert.deepEqual(await offer(),
                     { again: true, play: 'Play', download: false, link: false, watching: false });
    await page.click('#watch-again');
    await h.until(page, 'p.watching && p.running');
    assert.match(await page.evaluate(() => document.getElementById('watching').textContent),
                 /^Replay/);
    await watchToTheEnd(page);
    assert.equal((await offer()).again, true, 'offered again after watching again');
    // Play continues into the game itself, and the cover after it is the player's own.
    await h.press(page, 'Enter');
    const game = await h.until(page, 'p.running && !p.watching');
    assert.equal(game.watching, false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('an opened replay file plays; a file that is not a replay starts the game', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vemra-replay-'));
  try {
    await h.until(page, 'p.running');
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    const file = path.join(dir, 'run.vbr');
    fs.writeFileSync(file, SHORT);
    const input = await page.$('#replay-file');
    await input.uploadFile(file);
    await watchToTheEnd(page);

    const other = path.join(dir, 'other.vbr');
    fs.writeFileSync(other, Buffer.from('not a replay at all'));
    await input.uploadFile(other);
    const game = await h.until(page, 'p.running');
    assert.equal(game.watching, false);
    assert.match(await page.evaluate(() => document.getElementById('notice-text').textContent),
                 /not a replay/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a finished game is offered on the cover, and its link plays it', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    // The last game: recorded by the program, kept in storage beside the data files.
    await h.keysIntoGame(page);
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    const stored = Object.keys(await h.storedFiles(page));
    assert.ok(stored.includes('replays/suspended.vbr'), `stored: ${stored}`);
    // A suspended game is not the last game: nothing is offered yet.
    assert.equal(await page.evaluate(() => document.getElementById('replay-link').hidden), true);

    // A stored last game (the short run) is offered as a file and as a link.
    await page.evaluate((bytes) => {
      Module.FS.writeFile('/data/replays/last.vbr', new Uint8Array(bytes));
    }, Array.from(SHORT));
    await h.press(page, 'Enter');
    await h.until(page, 'p.running');
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    const offer = await page.evaluate(() => ({
      link: document.getElementById('replay-link').dataset.link,
      download: !document.getElementById('replay-download').hidden,
    }));
    assert.equal(offer.download, true);
    assert.ok(offer.link.endsWith(`#replay=${SHORT.toString('base64url')}`), offer.link);
    await page.goto(offer.link, { waitUntil: 'load' });
    await watchToTheEnd(page);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
