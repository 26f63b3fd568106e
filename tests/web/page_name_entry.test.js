/**
 * @file page_name_entry.test.js  A name entry the page is hidden in comes back: the row keeps
 * the score with the letter typed at once (in storage before the page could be killed), the
 * cover starts the program again at that name entry with the letter, and Done gives the row
 * the finished name.
 */
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const h = require('./harness.js');

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

/** A suspended game whose ball has no energy left after `time` ms of play: it ends at the
 *  first frame after the player resumes it, with that time for the table. */
function explodedGame(time) {
  const bytes = new Uint8Array(2132);
  const view = new DataView(bytes.buffer);
  view.setInt32(2124, time, true);
  view.setInt32(2128, 0, true);
  return bytes;
}

/** Puts a file into the page's storage (IndexedDB), as a run of the game would leave it. */
function storeFile(page, name, bytes) {
  return page.evaluate((fileName, data) => new Promise((resolve, reject) => {
    const request = indexedDB.open('vemraball', 1);
    request.onsuccess = () => {
      const db = request.result;
      const tx = db.transaction('files', 'readwrite');
      tx.objectStore('files').put(new Uint8Array(data).buffer, fileName);
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
    request.onerror = () => reject(request.error);
  }), name, Array.from(bytes));
}

/** The name bytes and the score of a row of the stored settings file. */
function storedRow(files, row) {
  const s = files['svemra.dat'];
  assert.equal(s?.length, 96, 'the settings are stored');
  const at = 8 * row;
  return { name: s.slice(at, at + 4), score: s[at + 4] | s[at + 5] << 8 | s[at + 6] << 16 | s[at + 7] << 24 };
}

test('hidden at the name entry, then back: the entry reopens with the letter and Done names the row', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    // A game waits, suspended, whose ball is gone after 65 s: the program is ended (the
    // cover shows) and the file is put where the game keeps it.
    await h.until(page, 'p.running');
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    await storeFile(page, 'mvemra.dat', explodedGame(65000));
    await page.click('#continue');
    await h.until(page, `p.running && p.mode === ${h.Mode.Playing} && p.gameRunning && p.paused`);
    await h.press(page, 'KeyP');
    const entry = await h.until(page, `p.mode === ${h.Mode.NameEntry}`);
    const score = entry.lastGameTime;
    assert.ok(score > 60000 && score < 90000, `the time ${score} takes the ninth row`);
    await h.press(page, 'KeyQ');

    // Another tab comes to the front: this page is hidden and the program ends. The row
    // holds the score with "Q" in storage, and the entry is noted beside it.
    const other = await context.newPage();
    await other.bringToFront();
    await h.until(page, '!p.running');
    let stored = await h.storedFiles(page);
    assert.deepEqual(storedRow(stored, 8), { name: [17, 0, 0, 0], score });
    assert.equal(stored['nvemra.dat']?.length, 16, 'the entry is noted');
    await other.close();
    await page.bringToFront();
    assert.equal((await h.layers(page)).cover, true);

    // Back: the cover starts the program at the name entry, with the letter typed.
    await page.click('#continue');
    const reopened = await h.until(page, 'p.running');
    assert.equal(reopened.mode, h.Mode.NameEntry);
    assert.equal(reopened.gameRunning, false);
    await h.press(page, 'KeyR');
    await h.press(page, 'KeyS');
    await h.press(page, 'Enter'); // typing put the cursor on Done
    await h.until(page, `p.mode === ${h.Mode.HighScores}`);
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    stored = await h.storedFiles(page);
    assert.deepEqual(storedRow(stored, 8), { name: [17, 18, 19, 0], score },
      'the row took the whole name, once');
    assert.equal(storedRow(stored, 9).score, 60000, 'nothing was inserted again');
    assert.equal(stored['nvemra.dat'], undefined, 'the entry is done');

    // The next start is an ordinary one.
    await page.click('#continue');
    const next = await h.until(page, 'p.running');
    assert.equal(next.mode === h.Mode.Intro || next.mode === h.Mode.MainMenu, true);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
