/**
 * @file page_around.test.js  What the page shows around the picture: on desktop browsers
 * the controls (the README's keys) beside or below the picture where they fit and never on
 * it, none on touch screens; the watching line outside the picture; on a phone in
 * landscape Left and Right side by side; the loading bar with the module's progress until
 * the first frame, whether the host compresses the module or not; the last game's
 * download beside the game; no board link and no question to a board on a static host;
 * and a board run's link (#run=ID) whose ID is not a run's number, or a run the host does
 * not have, said and the game started instead.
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

/** The README's controls table: action -> keyboard column. */
function readmeControls() {
  const text = fs.readFileSync(path.join(h.ROOT, 'README.md'), 'utf8');
  const section = text.slice(text.indexOf('## Controls'));
  const rows = {};
  for (const line of section.split('\n').slice(1)) {
    if (line.startsWith('## ')) break;
    const cells = line.split('|').map((c) => c.trim());
    if (cells.length < 4 || cells[1] === 'Action' || /^-+$/.test(cells[1])) continue;
    rows[cells[1]] = cells[2];
  }
  return rows;
}

/** Waits until the page has laid its controls out (a moment after its start). */
function helpPlaced(page) {
  return page.waitForFunction(() => document.getElementById('help').dataset.placed === 'true',
                              { timeout: h.LIMIT });
}

const overlap = (a, b) =>
  a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const inside = (a, width, height) =>
  a.left >= -0.01 && a.top >= -0.01 && a.right <= width + 0.01 && a.bottom <= height + 0.01;

/** The boxes of the picture, the controls and the watching line (null when hidden). */
function boxes(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const e = document.getElementById(id);
      if (e.hidden || getComputedStyle(e).visibility === 'hidden') return null;
      return e.getBoundingClientRect().toJSON();
    };
    return { screen: box('screen'), help: box('help'), watching: box('watching') };
  });
}

const SHAPES = [
  // The picture's scale is the layout rule's (page_layout.test.js); `help` where the controls go.
  { name: 'desktop', width: 1280, height: 900, deviceScaleFactor: 1, scale: 2, help: 'beside' },
  { name: 'desktop, tall window', width: 640, height: 1300, deviceScaleFactor: 1, scale: 2, help: 'below' },
  { name: 'desktop, HiDPI (no room)', width: 1000, height: 700, deviceScaleFactor: 2, scale: 4, help: null },
  { name: 'desktop, small window', width: 300, height: 340, deviceScaleFactor: 1, scale: 1, help: null },
  { name: 'phone, portrait', ...h.PHONE, scale: 4, help: null },
  { name: 'phone, landscape', width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, scale: 3, help: null },
];

for (const shape of SHAPES) {
  test(`around the picture, ${shape.name}: the controls ${shape.help || 'hidden'}, the ` +
       'watching line outside the picture', async () => {
    const context = await browser.createBrowserContext();
    try {
      const { page, errors } = await h.open(context, server.url, shape);
      await h.until(page, 'p.running');
      await helpPlaced(page);
      let seen = await boxes(page);
      // The picture keeps its whole scale.
      assert.ok(Math.abs(seen.screen.width * shape.deviceScaleFactor - 240 * shape.scale) < 0.01,
        JSON.stringify(seen.screen));
      if (shape.help === null) {
        assert.equal(seen.help, null, 'no controls here');
      } else {
        assert.ok(seen.help, 'the controls show');
        assert.ok(!overlap(seen.help, seen.screen), `off the picture: ${JSON.stringify(seen)}`);
        assert.ok(inside(seen.help, shape.width, shape.height), JSON.stringify(seen.help));
        if (shape.help === 'beside') assert.ok(seen.help.left >= seen.screen.right);
        else assert.ok(seen.help.top >= seen.screen.bottom);
        // The README's actions and keys.
        const readme = readmeControls();
        const rows = await page.$$eval('#help-keys tbody tr', (trs) => trs.map((tr) =>
          [...tr.children].map((c) => c.textContent)));
        assert.ok(rows.length >= 5);
        for (const [action, keys] of rows) {
          assert.ok(action in readme, `${action} is a row of the README's table`);
          assert.equal(keys, readme[action].replace(/ \(rebindable\)/g, ''), action);
        }
      }

      // A replay watched: its line, outside the picture, then gone.
      await page.evaluate(() => vemraPage.showWatching(
        { name: 'ABC', score: 81234, speed: 4, paused: true, ended: false }));
      seen = await boxes(page);
      assert.equal(await page.$eval('#watching', (e) => e.textContent),
                   'Replay · ABC · 01.21.17 · 4x · paused');
      if (shape.name !== 'desktop, small window') {
        assert.ok(seen.watching, 'the line has a place');
        assert.ok(!overlap(seen.watching, seen.screen), `off the picture: ${JSON.stringify(seen)}`);
        assert.ok(inside(seen.watching, shape.width, shape.height), JSON.stringify(seen.watching));
        if (seen.help) assert.ok(!overlap(seen.watching, seen.help), JSON.stringify(seen));
      } else {
        assert.equal(seen.watching, null, 'no room but on the picture: not shown');
      }
      await page.evaluate(() => vemraPage.showWatching({ name: '', score: 5000, ended: true }));
      assert.equal(await page.$eval('#watching', (e) => e.textContent), 'Replay · 00.05.00 · ended');
      await page.evaluate(() => vemraPage.showWatching(null));
      assert.equal(await page.$eval('#watching', (e) => e.hidden), true);

      if (shape.hasTouch && shape.width > shape.height) {
        // Landscape: Left and Right side by side, left of the picture.
        const left = await h.buttonCentre(page, h.Button.Left);
        const right = await h.buttonCentre(page, h.Button.Right);
        assert.ok(Math.abs(left.y - right.y) < 1, `one row: ${JSON.stringify({ left, right })}`);
        assert.ok(left.x + left.width / 2 <= right.x - right.width / 2, 'Left before Right');
        assert.ok(right.x + right.width / 2 <= seen.screen.left, 'beside the picture');
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test('a static host: no board link and no question to a board; the last game is offered ' +
     'beside the game', async () => {
  const context = await browser.createBrowserContext();
  try {
    const before = server.requests.length;
    const { page, errors } = await h.open(context, server.url, h.DESKTOP);
    await h.until(page, 'p.running');
    await helpPlaced(page);
    assert.equal(await page.$eval('#help', (e) => e.hidden), false);
    assert.equal(await page.$eval('#help-board', (e) => e.hidden), true);
    assert.equal(await page.$eval('#help-download', (e) => e.hidden), true, 'no game yet');
    // A game has ended: its replay (last.vbr) is offered, the same file as the cover's.
    await page.evaluate((bytes) => {
      Module.FS.writeFile('/data/replays/last.vbr', new Uint8Array(bytes));
      Module.onGameFinished(new Uint8Array(bytes), '');
    }, [...SHORT]);
    await page.waitForFunction(() => !document.getElementById('help-download').hidden,
                               { timeout: h.LIMIT });
    const offered = await page.evaluate(async () => {
      const a = document.getElementById('help-download');
      return { same: a.href === document.getElementById('replay-download').href,
               bytes: [...new Uint8Array(await (await fetch(a.href)).arrayBuffer())] };
    });
    assert.equal(offered.same, true);
    assert.deepEqual(Buffer.from(offered.bytes), SHORT);
    assert.deepEqual(server.requests.slice(before).filter((p) => p.startsWith('/api/')), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

/**
 * The texts the loading bar showed, in order, whether it was hidden and whether the first
 * frame had been put on the canvas when it was (recorded in the page from its start).
 */
function recordLoading() {
  window.loadingSeen = { texts: [], times: [], hiddenAtFrame: null, shownAtStart: null,
                         displayed: false };
  new MutationObserver(() => {
    const seen = window.loadingSeen;
    const bar = document.getElementById('loading');
    const text = document.getElementById('loading-text');
    if (!bar || !text) return;
    if (seen.shownAtStart === null) seen.shownAtStart = !bar.hidden;
    if (!bar.hidden && getComputedStyle(bar).display !== 'none') seen.displayed = true;
    if (seen.texts[seen.texts.length - 1] !== text.textContent) {
      seen.texts.push(text.textContent);
      seen.times.push(performance.now());
    }
    if (bar.hidden && seen.hiddenAtFrame === null) {
      seen.hiddenAtFrame = performance.getEntriesByName('vemra-first-frame').length > 0;
    }
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

for (const offer of [['br', 'gzip'], []]) {
  test(`the loading bar counts the module's download (${offer.length ? 'compressed' : 'as it is'}) ` +
       'and goes at the first frame', async () => {
    const site = await h.serve(h.SITE, { offer });
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      const errors = h.watchErrors(page);
      await page.setViewport(h.DESKTOP);
      await page.evaluateOnNewDocument(recordLoading);
      // A slow line, so that the module comes in many pieces.
      const cdp = await page.createCDPSession();
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 20, downloadThroughput: 3e6 / 8, uploadThroughput: 3e6 / 8,
      });
      await page.goto(site.url, { waitUntil: 'load' });
      await h.until(page, 'p.running');
      await page.waitForFunction(() => window.loadingSeen.hiddenAtFrame !== null,
                                 { timeout: h.LIMIT });
      const seen = await page.evaluate(() => window.loadingSeen);
      assert.equal(seen.shownAtStart, true, 'there from the page\'s start');
      assert.equal(seen.displayed, true, 'shown on a slow load');
      assert.equal(seen.hiddenAtFrame, true, 'hidden once the first frame is there');
      // The page's own text first, then the counts.
      assert.equal(seen.texts[0], 'Loading…');
      const percents = seen.texts.slice(1).map((t) => Number(/(\d+) %/.exec(t)?.[1]));
      assert.ok(percents.every(Number.isInteger), JSON.stringify(seen.texts));
      assert.ok(percents.length >= 4, `progress in steps: ${JSON.stringify(seen.texts)}`);
      assert.ok(percents.every((p, i) => i === 0 || p >= percents[i - 1]), 'never back');
      assert.equal(percents[percents.length - 1], 100, 'the whole module counted');
      // The page fetched the module once (its own fetch took the preload's answer), and the
      // count came to its whole only once the last byte was there (not at the compressed
      // size's worth).
      const fetched = await page.evaluate(() => performance.getEntriesByType('resource')
        .filter((e) => e.name.endsWith('/vemraball.wasm')).map((e) => e.responseEnd));
      assert.equal(fetched.length, 1);
      const whole = seen.times[seen.texts.indexOf('Loading… 100 %')];
      assert.ok(whole >= fetched[0] - 5, `100 % at ${whole} ms, the last byte at ${fetched[0]} ms`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await site.close();
    }
  });
}

test('a run link with no run number, or a run the host does not have, is said and the ' +
     'game starts', async () => {
  const cases = [
    { hash: '#run=abc', said: /names no run of the board \("abc": a run is a number\)/ },
    { hash: '#run=0', said: /names no run of the board \("0"/ },
    { hash: '#run=-5', said: /names no run of the board \("-5"/ },
    { hash: '#run=1e3', said: /names no run/ },
    { hash: '#run=%3Cb%3Ex%3C%2Fb%3E', said: /names no run of the board \("<b>x<\/b>"/ },
    { hash: '#run=123456789012345678901234567890', said: /\("123456789012345678901234…"/ },
    { hash: '#run=', said: /names no run of the board \(""/ },
    { hash: '#run=7', said: /^Run 7 could not be loaded \(404\)\. The game starts instead\.$/, asks: true },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();
    try {
      const before = server.requests.length;
      const { page, errors } = await h.open(context, server.url + c.hash, h.DESKTOP);
      const said = await page.waitForFunction(() => {
        const n = document.getElementById('notice');
        return n.hidden ? null : n.textContent;
      }, { timeout: h.LIMIT });
      assert.match(await said.jsonValue(), c.said, c.hash);
      assert.equal(await page.$eval('#notice b', () => true).catch(() => false), false,
                   'shown as text');
      // The game starts as it would have, and the link is off the address.
      const state = await h.until(page, 'p.running');
      assert.equal(state.watching, false, c.hash);
      assert.equal(new URL(page.url()).hash, '', c.hash);
      const asked = server.requests.slice(before).filter((p) => p.startsWith('/api/'));
      assert.deepEqual(asked, c.asks ? ['/api/runs/7/replay'] : [], c.hash);
      // (Chromium reports the host's 404 on its console.)
      assert.deepEqual(errors.filter((e) => !(c.asks && /status of 404|runs\/7\/replay/.test(e))),
                       [], c.hash);
    } finally {
      await context.close();
    }
  }
});
