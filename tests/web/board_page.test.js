/**
 * @file board_page.test.js  The score server's board page (/board) and run pages
 * (/runs/ID) in Chromium, from the real server (VEMRA_SCORES_SERVER) serving the built site,
 * with real runs (the replays that the scores fixture records, VEMRA_TEST_REPLAYS): the page
 * shows the board with no script and no refusal of its policy, a row's Watch link opens the
 * game's page watching that run to its end (#run=ID), the run's page leads there too, as
 * does the older Watch address (/runs/ID/watch); the game's page links the board once the
 * server answered; and once the game's service worker holds the site the server's pages
 * are still the server's.
 */
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const h = require('./harness.js');

const SCORES = process.env.VEMRA_SCORES_SERVER;
const REPLAYS = process.env.VEMRA_TEST_REPLAYS;
if (!SCORES || !REPLAYS) {
  throw new Error('VEMRA_SCORES_SERVER and VEMRA_TEST_REPLAYS must name the server and the ' +
                  'recorded replays');
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vemra-board-page-'));

/** The server on a free port with the site and a fresh database. */
async function startServer() {
  return h.startScores(SCORES, await h.freePort(), `sqlite:${path.join(dir, 'scores.db')}`);
}

/** Sends a recorded replay; resolves to the server's answer (201). */
async function send(server, name) {
  const body = fs.readFileSync(path.join(REPLAYS, `${name}.vbr`));
  const response = await fetch(`${server.url}api/runs`, { method: 'POST', body });
  assert.equal(response.status, 201, `${name}: ${await response.clone().text()}`);
  return response.json();
}

/** The rows of the board page's table, as the cells' texts. */
function rows(page) {
  return page.$$eval('tbody tr', (trs) => trs.map((tr) =>
    [...tr.querySelectorAll('td')].map((td) => td.textContent)));
}

let browser;
let server;
const runs = [];
test.before(async () => {
  server = await startServer();
  // Three games, sent without a token: untimed, on the board of all runs.
  for (const name of ['b', 'a', 'c']) runs.push(await send(server, name));
  browser = await h.launch();
});
test.after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the board page lists the runs, and a row\'s Watch plays its run in the game\'s page',
     async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, `${server.url}board`, h.DESKTOP);
  try {
    // The timed board has none of them; its tab leads to the board of all runs.
    assert.deepEqual(await rows(page), [['No timed runs yet']]);
    assert.equal(await page.evaluate(() => document.scripts.length), 0, 'no script');
    await Promise.all([page.waitForNavigation(), page.click('nav.boards a[href="board?timed=false"]')]);
    const best = [...runs].sort((x, y) => y.score - x.score || x.id - y.id);
    const listed = await rows(page);
    assert.deepEqual(listed.map((r) => [r[0], r[1], r[3], r[5]]),
                     best.map((run, i) => [`${i + 1}.`, run.name, 'untimed', 'Watch']));
    // The time as the game writes it (the page's own timeText is the game's).
    const game = await browser.createBrowserContext();
    try {
      const { page: gamePage } = await h.open(game, server.url, h.DESKTOP);
      const texts = await gamePage.evaluate((scores) => scores.map((s) => vemraPage.timeText(s)),
                                            best.map((r) => r.score));
      assert.deepEqual(listed.map((r) => r[2]), texts);
    } finally {
      await game.close();
    }
    // Styled by its own style, which the policy allows: the Watch links look like buttons.
    const watchStyle = await page.$eval('a.watch', (a) => getComputedStyle(a).borderTopStyle);
    assert.equal(watchStyle, 'solid');

    // The first row's Watch: the game's page plays that run, by its number.
    assert.equal(await page.$eval('tbody tr:first-child a.watch', (a) => a.getAttribute('href')),
                 `./#run=${best[0].id}`);
    await Promise.all([page.waitForNavigation(), page.click('tbody tr:first-child a.watch')]);
    assert.equal(new URL(page.url()).pathname, '/');
    await h.until(page, 'p.watching && p.running');
    assert.equal(new URL(page.url()).hash, '', 'the link is taken off the address once read');
    await page.keyboard.press('Digit8');
    const watched = await h.until(page, '!p.running', 120000);
    assert.equal(watched.lastGameTime, best[0].score, 'the watched game is the run\'s');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a run\'s page shows its facts and leads to watching it; the game\'s service worker ' +
     'leaves the server\'s pages to the server', async () => {
  const context = await browser.createBrowserContext();
  const run = runs[1];
  // The game's page first, until its service worker holds the site.
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload({ waitUntil: 'load' });
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);

    await page.goto(`${server.url}runs/${run.id}`, { waitUntil: 'load' });
    assert.match(await page.$eval('h1', (e) => e.textContent), new RegExp(`^Run ${run.id}: `));
    const facts = await page.$$eval('dt', (dts) => Object.fromEntries(dts.map((dt) =>
      [dt.textContent, dt.nextElementSibling.textContent])));
    assert.equal(facts.Name, run.name);
    assert.match(facts.Time, new RegExp(`\\(${run.score} ms survived\\)$`));
    assert.match(facts.Timed, /^no/);
    assert.match(facts.Place, /^\d+ on the board of all runs$/);
    // Its replay is the one sent.
    const download = await page.$eval('a[download]', (a) => a.href);
    const bytes = Buffer.from(await (await fetch(download)).arrayBuffer());
    const name = { [runs[0].id]: 'b', [runs[1].id]: 'a', [runs[2].id]: 'c' }[run.id];
    assert.deepEqual(bytes, fs.readFileSync(path.join(REPLAYS, `${name}.vbr`)));

    // A run that is not there: the server's page of it, not the game.
    const missing = await page.goto(`${server.url}runs/999`, { waitUntil: 'load' });
    assert.equal(missing.status(), 404);
    assert.equal(await page.$eval('h1', (e) => e.textContent), 'No such run');
    // (Chromium reports the 404 on its console.)
    const reported = errors.splice(0).filter((e) => !/status of 404/.test(e));
    assert.deepEqual(reported, []);

    await page.goto(`${server.url}runs/${run.id}`, { waitUntil: 'load' });
    await Promise.all([page.waitForNavigation(), page.click('a.watch')]);
    await h.until(page, 'p.watching && p.running');
    assert.equal(new URL(page.url()).pathname, '/');
    // The older Watch address still leads to the game's page watching the run.
    await page.goto(`${server.url}runs/${runs[2].id}/watch`, { waitUntil: 'load' });
    assert.equal(new URL(page.url()).pathname, '/');
    await h.until(page, 'p.watching && p.running');
    // Back on the board from the game's page: the server's page again.
    await page.goto(`${server.url}board?timed=false`, { waitUntil: 'load' });
    assert.equal(await page.$eval('h1', (e) => e.textContent), 'The online board');
    assert.equal((await rows(page)).length, runs.length);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the game\'s page served by the server links its board beside the game; its painter ' +
  'runs from the server too', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await h.open(context, server.url, h.DESKTOP);
  try {
    await h.until(page, 'p.running');
    await page.waitForFunction(() => vemraPage.painter.done, { timeout: h.LIMIT });
    assert.equal(await page.evaluate(() => vemraPage.painter.taken), 20);
    // (The controls are laid out a moment after the page's start.)
    await page.waitForFunction(() => !document.getElementById('help').hidden &&
                                     !document.getElementById('help-board').hidden,
                               { timeout: h.LIMIT });
    await Promise.all([page.waitForNavigation(), page.click('#help-board')]);
    assert.equal(new URL(page.url()).pathname, '/board');
    assert.equal(await page.$eval('h1', (e) => e.textContent), 'The online board');
    // And back: the board's header leads to the game.
    await Promise.all([page.waitForNavigation(), page.click('header a.site')]);
    assert.equal(new URL(page.url()).pathname, '/');
    await h.until(page, 'p.running');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
