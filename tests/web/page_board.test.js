/**
 * @file page_board.test.js  The online board in the page, against the real score server
 * (vemraball-scores, named by VEMRA_SCORES_SERVER) serving the built site: a game played
 * with "Send my games" on is on the board with the server's score equal to the game's,
 * and its Watch link plays it; with sending off nothing is sent; a game that ends while the
 * server is down is kept, and sent with the token of its start when the server is back,
 * even after the page was reloaded in the middle of the game; refusals are reported and
 * let go; served without the server, the board says it is not there.
 */
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

const SCORES = process.env.VEMRA_SCORES_SERVER;
if (!SCORES) throw new Error('VEMRA_SCORES_SERVER must name the vemraball-scores binary');

const KEYS = {
  send: 'vemraball-board-send',
  name: 'vemraball-board-name',
  token: 'vemraball-board-token',
  pending: 'vemraball-board-pending',
  mine: 'vemraball-board-runs',
};

// --- the score server ----------------------------------------------------------------

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vemra-board-'));
const DB = `sqlite:${path.join(dir, 'scores.db')}`;

/** Starts the server on `port` with the site and the test's database. */
const startServer = (port) => h.startScores(SCORES, port, DB);

async function api(server, route) {
  const response = await fetch(`${server.url}api/${route}`);
  assert.equal(response.status, 200, `GET api/${route}`);
  return response.json();
}

// --- the page ----------------------------------------------------------------------

let browser;
let server;
let port;
test.before(async () => {
  port = await h.freePort();
  server = await startServer(port);
  browser = await h.launch();
});
test.after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

function stored(page, key) {
  return page.evaluate((k) => JSON.parse(localStorage.getItem(k) || 'null'), key);
}

/** Waits until `condition(...args)`, evaluated in the page, is truthy; resolves to its
 *  value. */
async function pageUntil(page, condition, ...args) {
  const value = await page.waitForFunction(condition, { timeout: h.LIMIT, polling: 50 }, ...args);
  return value.jsonValue();
}

/** From the running program to the cover (Escape ends it; a game is suspended). */
async function toCover(page) {
  await h.until(page, 'p.running');
  await h.press(page, 'Escape');
  await h.until(page, '!p.running');
  await pageUntil(page, () => !document.getElementById('cover').hidden);
}

/** On the cover: opens the board, and with `send` turns sending on with a board name. */
async function setUpBoard(page, send, name) {
  await page.click('#board-toggle');
  await pageUntil(page, () => !document.getElementById('board-body').hidden);
  if (!send) return;
  await page.click('#board-send');
  await page.type('#board-name', name);
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEYS.send), '1');
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEYS.name), name);
}

/** From the cover into a running game. */
async function coverIntoGame(page) {
  await page.click('#continue');
  return h.keysIntoGame(page);
}

/** Lets a running game end with no bolt fired (about half a minute of game time); when
 *  it made the table, enters `name`. Resolves to the game's time and the name the run
 *  goes by on the board: the one entered, else the board name `boardName`. */
async function playToTheEnd(page, name, boardName) {
  const ended = await h.until(page, `p.mode === ${h.Mode.NameEntry} || ` +
                                    `(p.mode === ${h.Mode.Playing} && !p.gameRunning && ` +
                                    'p.lastGameTime > 0)', 120000);
  if (ended.mode !== h.Mode.NameEntry) return { time: ended.lastGameTime, name: boardName };
  for (const letter of name) await h.press(page, `Key${letter}`);
  await h.press(page, 'Enter');
  await h.until(page, `p.mode !== ${h.Mode.NameEntry}`);
  return { time: ended.lastGameTime, name };
}

/** The page's requests to the server's API: "METHOD path?query". */
function apiRequests(page) {
  const seen = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname.startsWith('/api/')) seen.push(`${request.method()} ${url.pathname}${url.search}`);
  });
  return seen;
}

test('timeText is the game\'s own time text; board names are the game\'s', async () => {
  const context = await browser.createBrowserContext();
  const { page } = await h.open(context, server.url, h.DESKTOP);
  try {
    // The cases of the game's own test of its time text (tests/screens/time_text_test.cpp).
    const times = [[83456, '01.23.28'], [300000, '05.00.00'], [0, '00.00.00'], [199, '00.00.99'],
                   [200, '00.00.00'], [59999, '00.59.99'], [3600000, '60.00.00'],
                   [65535 * 60000, '65535.00.00'], [65536 * 60000, '00.00.00'],
                   [4294967295, '6046.47.47']];
    for (const [ms, text] of times) {
      assert.equal(await page.evaluate((v) => vemraPage.timeText(v), ms), text, `${ms} ms`);
    }
    const names = [['A', true], ['Zz9', true], ['-_.', true], ['!? ', true], ['ABCD', false],
                   ['', false], ['é', false], ['A/B', false], ['a+b', false], ['<b>', false]];
    for (const [name, valid] of names) {
      assert.equal(await page.evaluate((v) => vemraPage.isBoardName(v), name), valid, name);
    }
  } finally {
    await context.close();
  }
});

test('a game sent from the page is on the board with the game\'s time and plays from its ' +
     'Watch link; a page with sending off sends nothing', async () => {
  const onContext = await browser.createBrowserContext();
  const offContext = await browser.createBrowserContext();
  const on = await h.open(onContext, server.url, h.DESKTOP);
  const off = await h.open(offContext, server.url, h.DESKTOP);
  const onRequests = apiRequests(on.page);
  const offRequests = apiRequests(off.page);
  try {
    // Both pages play a game at once, one sending, the other not.
    await toCover(on.page);
    await setUpBoard(on.page, true, 'Snd');
    await pageUntil(on.page, () => document.querySelector('#board-top td.empty') !== null);
    // The board's own page is linked beside its lists.
    assert.deepEqual(await on.page.$eval('#board-page', (a) => [a.hidden, a.getAttribute('href')]),
                     [false, 'board']);
    await toCover(off.page);
    await setUpBoard(off.page, false);
    await coverIntoGame(on.page);
    await coverIntoGame(off.page);
    // The game asked for its token as it started.
    await pageUntil(on.page, (k) => localStorage.getItem(k) !== null, KEYS.token);
    const [onGame, offGame] = await Promise.all([playToTheEnd(on.page, 'ABC', 'Snd'),
                                                  playToTheEnd(off.page, 'OFF', null)]);
    const onTime = onGame.time;
    assert.ok(onTime > 20000 && offGame.time > 20000, `${onTime} ${offGame.time}`);

    const mine = await pageUntil(on.page, (k) => {
      const runs = JSON.parse(localStorage.getItem(k) || '[]');
      return runs.length > 0 && runs;
    }, KEYS.mine);
    assert.equal(mine.length, 1);
    const run = await api(server, `runs/${mine[0].id}`);
    assert.equal(run.score, onTime, 'the server\'s score is the game\'s time');
    assert.equal(run.name, onGame.name, 'the name entered in the game, else the board name');
    assert.equal(run.timed, true, 'sent with the token of its start');
    assert.deepEqual(mine[0], { id: run.id, name: onGame.name, score: onTime, timed: true });
    assert.equal(await stored(on.page, KEYS.pending), null, 'nothing left to send');
    assert.equal(await stored(on.page, KEYS.token), null, 'the token went with its game');
    const posts = onRequests.filter((r) => r.startsWith('POST'));
    assert.equal(posts.length, 2, posts.join('\n'));
    assert.equal(posts[0], 'POST /api/sessions');
    assert.match(posts[1], /^POST \/api\/runs\?session=[0-9a-f]{64}&name=Snd$/);

    // The page with sending off: its board was read, nothing was sent or kept.
    await toCover(off.page);
    await pageUntil(off.page, () => document.querySelector('#board-top .name') !== null);
    assert.deepEqual(offRequests.filter((r) => !r.startsWith('GET /api/board?')), []);
    assert.equal(await stored(off.page, KEYS.pending), null);
    assert.equal(await stored(off.page, KEYS.mine), null);
    const all = await api(server, 'board?timed=false&limit=100');
    assert.deepEqual(all.runs.map((r) => r.id), [run.id], 'one run on the server');

    // The board on the cover: the run's name and time, and a Watch link that plays it.
    await toCover(on.page);
    const rows = await pageUntil(on.page, () => {
      const cells = [...document.querySelectorAll('#board-top tr')].map((tr) =>
        [...tr.querySelectorAll('td')].map((td) => td.textContent));
      return cells.length > 0 && cells[0].length === 4 && cells;
    });
    const text = await on.page.evaluate((v) => vemraPage.timeText(v), onTime);
    assert.deepEqual(rows, [['1.', onGame.name, text, 'Watch']]);
    const yours = await on.page.$$eval('#board-mine tr', (trs) => trs.map((tr) =>
      [...tr.querySelectorAll('td')].map((td) => td.textContent)));
    assert.deepEqual(yours, [[onGame.name, text, 'timed', 'Watch']]);
    await on.page.click('#board-top button.watch');
    await h.until(on.page, 'p.watching && p.running');
    await on.page.keyboard.press('Digit4');
    const watched = await h.until(on.page, '!p.running', 90000);
    assert.equal(watched.lastGameTime, onTime, 'the watched run ends at the game\'s time');
    assert.equal(await on.page.evaluate(() => !document.getElementById('cover').hidden), true);
    assert.deepEqual(on.errors, []);
    assert.deepEqual(off.errors, []);
  } finally {
    await onContext.close();
    await offContext.close();
  }
});

test('a game that ends with the server down is kept, and sent with its token when the ' +
     'server is back, also across reloads in the middle of the game', async () => {
  const context = await browser.createBrowserContext();
  const { page } = await h.open(context, server.url, h.DESKTOP);
  try {
    await toCover(page);
    await setUpBoard(page, true, 'Rel');
    await coverIntoGame(page);
    const token = await pageUntil(page, (k) => localStorage.getItem(k), KEYS.token);
    // A reload in the middle of the game: the game is suspended, resumed after the reload,
    // and keeps the token of its start.
    await page.reload({ waitUntil: 'load' });
    const resumed = await h.until(page, 'p.running && p.gameRunning');
    assert.equal(resumed.paused, true);
    await h.press(page, 'KeyP');
    await h.until(page, '!p.paused');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEYS.token), token);

    await server.stop();
    const game = await playToTheEnd(page, 'DWN', 'Rel');
    const pending = await pageUntil(page, (k) => {
      const list = JSON.parse(localStorage.getItem(k) || '[]');
      return list.length > 0 && list;
    }, KEYS.pending);
    assert.equal(pending.length, 1);
    assert.equal(pending[0].token, token, 'kept with the token of its start');
    assert.equal(await stored(page, KEYS.token), null);
    await pageUntil(page, () => /1 game waits to be sent/.test(
      document.getElementById('board-sending').textContent));

    // The server is back: the next visit sends the game.
    server = await startServer(port);
    await page.reload({ waitUntil: 'load' });
    const mine = await pageUntil(page, (k) => {
      const runs = JSON.parse(localStorage.getItem(k) || '[]');
      return runs.length > 0 && runs;
    }, KEYS.mine);
    assert.equal(await stored(page, KEYS.pending), null);
    const run = await api(server, `runs/${mine[0].id}`);
    assert.deepEqual([run.score, run.name, run.timed], [game.time, game.name, true]);
  } finally {
    await context.close();
  }
});

test('a refused game is let go with the reason shown; a game without a name waits for one',
     async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    await toCover(page);
    await setUpBoard(page, true, 'Bad');
    // What the program hands the page when a game ends, here with bytes that are no replay.
    await page.evaluate(() => Module.onGameFinished(new Uint8Array([1, 2, 3, 4]), ''));
    const said = await pageUntil(page, () => {
      const text = document.getElementById('board-sending').textContent;
      return /not taken/.test(text) && text;
    });
    assert.match(said, /not a replay|not valid|truncated/);
    assert.equal(await stored(page, KEYS.pending), null);

    // No board name and none entered: kept until the player chooses one.
    await page.click('#board-name', { count: 3 });
    await page.keyboard.press('Backspace');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEYS.name), null);
    const requests = apiRequests(page);
    await page.evaluate(() => Module.onGameFinished(new Uint8Array([5, 6, 7]), ''));
    await pageUntil(page, () => /choose a board name/.test(
      document.getElementById('board-sending').textContent));
    assert.equal((await stored(page, KEYS.pending)).length, 1);
    assert.deepEqual(requests, []);
    // A name the server would refuse is not taken; a good one sends the game.
    await page.type('#board-name', '/');
    assert.equal(await page.$eval('#board-name', (e) => e.getAttribute('aria-invalid')), 'true');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEYS.name), null);
    await page.keyboard.press('Backspace');
    await page.type('#board-name', 'Ab');
    await page.keyboard.press('Tab');
    await pageUntil(page, () => localStorage.getItem('vemraball-board-pending') === null);
    assert.deepEqual(requests, ['POST /api/runs?name=Ab']);
    // The refusals of the server are answers, not errors of the page.
    assert.deepEqual(errors.filter((e) => !/status of 400/.test(e)), []);
  } finally {
    await context.close();
  }
});

test('served without the server, the board says so and the game plays on; a finished ' +
     'game is kept to send', async () => {
  const site = await h.serve();
  const context = await browser.createBrowserContext();
  const { page } = await h.open(context, site.url, h.DESKTOP);
  try {
    await toCover(page);
    await setUpBoard(page, true, 'Sta');
    await pageUntil(page, () => /unavailable here/.test(
      document.getElementById('board-said').textContent));
    assert.equal(await page.$eval('#board-page', (a) => a.hidden), true, 'no dead link');
    await page.evaluate(() => Module.onGameFinished(new Uint8Array([1, 2, 3]), 'XY'));
    await pageUntil(page, () => /1 game waits to be sent/.test(
      document.getElementById('board-sending').textContent));
    assert.equal((await stored(page, KEYS.pending)).length, 1);
    await coverIntoGame(page);
    await h.until(page, 'p.gameRunning && !p.paused');
  } finally {
    await context.close();
    await site.close();
  }
});

test('a game the server cannot take now (503, 429) is kept and sent again after ' +
     'Retry-After; a game stored already is let go', async () => {
  const replay = fs.readFileSync(path.join(__dirname, '..', 'replays', 'short.vbr'));
  const context = await browser.createBrowserContext();
  const { page } = await h.open(context, server.url, h.DESKTOP);
  try {
    await toCover(page);
    await setUpBoard(page, true, 'Ret');
    // The server's answers when it is busy, then the server itself.
    const busy = [[503, 2], [429, 1]];
    const sent = [];
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (request.method() !== 'POST' || url.pathname !== '/api/runs') {
        request.continue();
        return;
      }
      sent.push(Date.now());
      const answer = busy.shift();
      if (!answer) {
        request.continue();
        return;
      }
      request.respond({
        status: answer[0],
        headers: { 'Retry-After': String(answer[1]) },
        contentType: 'application/json',
        body: JSON.stringify({ error: 'busy' }),
      });
    });
    // What the program hands the page when a game ends (here a recorded game).
    const finish = () => page.evaluate((bytes) => Module.onGameFinished(new Uint8Array(bytes), ''),
                                       Array.from(replay));
    await finish();
    const mine = await pageUntil(page, (k) => {
      const runs = JSON.parse(localStorage.getItem(k) || '[]');
      return runs.length > 0 && runs;
    }, KEYS.mine);
    assert.equal(sent.length, 3);
    assert.ok(sent[1] - sent[0] >= 2000 && sent[2] - sent[1] >= 1000,
              `sent again only after Retry-After: ${sent.map((t) => t - sent[0])}`);
    // The name entered in the recorded game wins over the board name; no token: untimed.
    assert.deepEqual(mine, [{ id: mine[0].id, name: 'JJ', score: 31833, timed: false }]);
    assert.equal(await stored(page, KEYS.pending), null);

    // The same game again: the server has it (409), and it is not kept.
    await finish();
    await pageUntil(page, (k) => localStorage.getItem(k) === null, KEYS.pending);
    assert.equal(sent.length, 4);
    assert.equal((await stored(page, KEYS.mine)).length, 1);
  } finally {
    await context.close();
  }
});
