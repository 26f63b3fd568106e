/**
 * @file page_roundtrip.test.js  A whole game on an emulated phone, with touch only, and its
 * replay: taps start a game, drags aim and the Fire button fires until the ball explodes
 * with a time for the high-score table, and a name is tapped on the letter sheet. The page
 * keeps the table and the replay of that game; the replay it offers for download is the
 * one stored for the table's row, and the native runner and the runner built for
 * WebAssembly play it to the same line, with the table's time and the name tapped.
 */
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

const NATIVE = process.env.VEMRA_NATIVE_RUNNER;
const WASM = process.env.VEMRA_WASM_RUNNER ||
  path.join(h.ROOT, 'build', 'web', 'runner', 'vemraball-headless.js');

let server;
let browser;
test.before(async () => { server = await h.serve(); browser = await h.launch(); });
test.after(async () => { await browser?.close(); await server?.close(); });

/** The glyph code of a character of the letter sheet: A-Z 1-26, a-z 27-52, 0-9 53-62. */
function glyphCode(c) {
  if (c >= 'A' && c <= 'Z') return c.charCodeAt(0) - 64;
  if (c >= 'a' && c <= 'z') return c.charCodeAt(0) - 96 + 26;
  return c.charCodeAt(0) - 48 + 53;
}

/** Taps a character on the letter sheet: 10 columns of 14 pixels and rows of 20 from
 *  (50, 20), in the order of the glyph codes. */
async function tapLetter(page, c) {
  const cell = glyphCode(c) - 1;
  await h.tap(page, 50 + 14 * (cell % 10) + 7, 20 + 20 * Math.floor(cell / 10) + 10);
}

/** Plays a replay file with a runner; resolves to its line of output. */
function play(command, args, file) {
  const result = spawnSync(command, [...args, '--replay', file], { encoding: 'utf8' });
  if (result.error) throw result.error;
  assert.equal(result.status, 0, `${command}: ${result.stderr}`);
  return result.stdout.trim();
}

test('both runners exist', () => {
  assert.ok(NATIVE && fs.existsSync(NATIVE), `native runner: ${NATIVE}`);
  assert.ok(fs.existsSync(WASM), `WebAssembly runner: ${WASM} (./scripts/web.sh build)`);
});

test('a whole game with touch: its score and name, kept over a reload, and its replay ' +
     'plays to them on both runners', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.PHONE);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vemra-roundtrip-'));
  try {
    await h.tapIntoGame(page);
    // A game whose time is not among the ten best ends on the play screen; another one
    // starts from the pause menu.
    let end = await h.touchPlayToTheEnd(page);
    for (let attempt = 1; end.mode !== h.Mode.NameEntry && attempt < 3; attempt++) {
      assert.equal(end.gameRunning, false, 'the game ended');
      await h.tap(page, 120, 108); // New Game
      await h.until(page, 'p.gameRunning && p.paused');
      await h.touchButton(page, h.Button.Pause);
      await h.until(page, '!p.paused');
      end = await h.touchPlayToTheEnd(page);
    }
    assert.equal(end.gameRunning, false, 'the game ended');
    assert.equal(end.mode, h.Mode.NameEntry, 'a time among the ten best');
    // A press of Fire after the ball exploded sent the Action key, which took the letter
    // under the sheet's cursor: Backspace clears the name first. Then a capital, a small
    // letter and a digit from the sheet, and Done.
    for (let i = 0; i < 3; i++) await h.tap(page, 100, 170);
    const name = 'Zq7';
    for (const c of name) await tapLetter(page, c);
    await h.tap(page, 38, 170);
    const table = await h.until(page, `p.mode !== ${h.Mode.NameEntry}`);
    const score = table.scores.find((s) => !end.scores.includes(s));
    assert.ok(score > 30000, `a new score in ${table.scores}`);
    assert.equal(score, end.lastGameTime, 'the table took the time of the game');

    // The program ends (Escape, as on the desktop): the cover offers the last game.
    await h.press(page, 'Escape');
    await h.until(page, '!p.running');
    const stored = await h.storedFiles(page);
    const settings = stored['svemra.dat'];
    assert.ok(settings, `stored: ${Object.keys(stored)}`);
    const rows = [];
    for (let row = 0; row < 10; row++) {
      const at = 8 * row;
      rows.push({
        name: settings.slice(at, at + 3),
        score: Buffer.from(settings.slice(at + 4, at + 8)).readUInt32LE(0),
      });
    }
    const row = rows.findIndex((r) => r.score === score);
    assert.ok(row >= 0, `the stored table holds ${score}: ${JSON.stringify(rows)}`);
    assert.deepEqual(rows[row].name, [...name].map(glyphCode), 'the stored name');

    const kept = stored[`replays/table-${row}.vbr`];
    assert.ok(kept, `a replay for row ${row}; stored: ${Object.keys(stored)}`);
    assert.deepEqual(stored['replays/last.vbr'], kept, 'the last game is the row\'s game');
    const download = await page.evaluate(async () => {
      const link = document.getElementById('replay-download');
      if (link.hidden) return null;
      const response = await fetch(link.href);
      return Array.from(new Uint8Array(await response.arrayBuffer()));
    });
    assert.ok(download, 'the cover offers the last game for download');
    assert.deepEqual(download, kept, 'the download is the row\'s replay');

    const file = path.join(dir, 'game.vbr');
    fs.writeFileSync(file, Buffer.from(download));
    const native = play(NATIVE, [], file);
    const wasm = play(process.execPath, ['--no-experimental-fetch', WASM], file);
    console.log(`replay: ${download.length} bytes\nnative:      ${native}\nWebAssembly: ${wasm}`);
    assert.equal(wasm, native, 'the runners agree');
    const result = JSON.parse(native);
    assert.equal(result.score, score, 'the replay plays to the table\'s time');
    assert.equal(result.name, name, 'the replay plays to the name tapped');
    assert.equal(result.ended, true);

    // The table stays over a reload of the page.
    await page.reload({ waitUntil: 'load' });
    const again = await h.until(page, 'p.running');
    assert.deepEqual(again.scores, table.scores);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
