/**
 * @file harness.js  What the browser tests share: a static server for the built site on
 * 127.0.0.1, headless Chromium from Debian driven by puppeteer-core (it never downloads a
 * browser of its own), and helpers that read the game's state and put taps, drags and keys
 * on the game's pixels.
 */
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = process.env.VEMRA_WEB_SITE || path.join(ROOT, 'build', 'web', 'site');
const CHROMIUM = process.env.VEMRA_CHROMIUM || '/usr/bin/chromium';
/** Generous limit of every wait on a condition (ms). */
const LIMIT = Number(process.env.VEMRA_WEB_WAIT_MS || 60000);

/** Screen modes of the game. */
const Mode = { Playing: 1, MainMenu: 2, HighScores: 3, Options: 4, Turning: 5, Intro: 6, NameEntry: 7 };

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

/** The build's compressed copies of a file: encoding -> file name ending. */
const COPIES = { br: '.br', gzip: '.gz' };

/** The copy of `file` to send for a request's Accept-Encoding, as a host that serves the
 *  build's compressed copies does: the first of `offered` that the browser accepts and the
 *  build wrote, else the file itself. */
function encodedCopy(file, accepted, offered) {
  const names = String(accepted || '').split(',').map((part) => part.trim().split(';')[0]);
  for (const encoding of offered) {
    const copy = file + COPIES[encoding];
    if (names.includes(encoding) && fs.existsSync(copy)) return { path: copy, encoding };
  }
  return { path: file, encoding: null };
}

/** Serves `dir` on 127.0.0.1 at a free port, each file as its compressed copy where the
 *  browser accepts one of `offer` (['br', 'gzip'] unless told; [] serves the files as they
 *  are). Resolves to { url, close(), requests, encodings } (encodings: the Content-Encoding
 *  chosen for each request, null for none, in the order of requests). */
function serve(dir = SITE, { offer = ['br', 'gzip'] } = {}) {
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    throw new Error(`no site at ${dir}: build it first (./scripts/web.sh build)`);
  }
  const requests = [];
  const encodings = [];
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    let file = path.normalize(path.join(dir, decodeURIComponent(url.pathname)));
    if (!file.startsWith(dir)) { encodings.push(null); res.writeHead(403).end(); return; }
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    const copy = encodedCopy(file, req.headers['accept-encoding'], offer);
    encodings.push(copy.encoding);
    fs.readFile(copy.path, (err, data) => {
      if (err) { res.writeHead(404).end(); return; }
      const headers = {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'Vary': 'Accept-Encoding',
      };
      if (copy.encoding) headers['Content-Encoding'] = copy.encoding;
      res.writeHead(200, headers);
      res.end(data);
    });
  });
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        requests,
        encodings,
        close: () => new Promise((done) => {
          for (const s of sockets) s.destroy();
          server.close(() => done());
        }),
      });
    });
  });
}

/** Headless Chromium with a fresh profile. */
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vemra-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    pipe: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=user-gesture-required',
    ],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

/** Collects what the page reports as errors (console errors, uncaught exceptions). */
function watchErrors(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  return errors;
}

/** Phone-sized page with touch (portrait unless told). */
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 900, deviceScaleFactor: 1 };

/** A new page of `owner` (a browser, or a browser context: a context of its own keeps the
 *  test's storage, service worker and locks apart from the other tests'). */
async function open(owner, url, viewport = DESKTOP) {
  const page = await owner.newPage();
  const errors = watchErrors(page);
  await page.setViewport(viewport);
  await page.goto(url, { waitUntil: 'load' });
  return { page, errors };
}

/** The game's state as the web entry file's probe tells it, or null before it runs. */
function probe(page) {
  return page.evaluate(() => (window.Module && Module.calledRun)
    ? JSON.parse(Module.UTF8ToString(Module._vemra_probe())) : null);
}

/** Waits until `condition` (a function of the probe, or a JavaScript expression over the
 *  probe `p`) holds; resolves to that probe. */
async function until(page, condition, limit = LIMIT) {
  const holds = typeof condition === 'function' ? condition
    : new Function('p', `return (${condition});`);
  const end = Date.now() + limit;
  let last = null;
  for (;;) {
    last = await probe(page);
    if (last !== null && holds(last)) return last;
    if (Date.now() > end) break;
    await new Promise((resume) => setTimeout(resume, 40));
  }
  const seen = await page.evaluate(() => ({
    visibility: document.visibilityState,
    cover: !document.getElementById('cover').hidden,
    notice: document.getElementById('notice').hidden ? null : document.getElementById('notice').textContent,
  })).catch((err) => String(err));
  throw new Error(`waited ${limit} ms in vain for ${condition}; page: ${JSON.stringify(seen)}; ` +
                  `state: ${JSON.stringify(last)}`);
}

/** The page point (CSS pixels) at the centre of game pixel (x, y). */
async function pagePoint(page, x, y) {
  const r = await page.$eval('#screen', (c) => {
    const b = c.getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return { x: r.left + (x + 0.5) * r.width / 240, y: r.top + (y + 0.5) * r.height / 320 };
}

/** A real touch tap on game pixel (x, y). */
async function tap(page, x, y) {
  const p = await pagePoint(page, x, y);
  await page.touchscreen.tap(p.x, p.y);
}

/** A real mouse click on game pixel (x, y). */
async function click(page, x, y) {
  const p = await pagePoint(page, x, y);
  await page.mouse.click(p.x, p.y);
}

/** Presses and releases a key, leaving the game a few frames to see each. */
async function press(page, key) {
  await page.keyboard.down(key);
  await frames(page, 3);
  await page.keyboard.up(key);
  await frames(page, 3);
}

/** Waits for `n` animation frames of the page. */
function frames(page, n) {
  return page.evaluate((count) => new Promise((done) => {
    const step = () => (count-- <= 0 ? done() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), n);
}

/** The centre of an on-screen button (CSS pixels) by its action: 0 Fire, 1 Pause, 2 Left,
 *  3 Right. */
async function buttonCentre(page, action) {
  return page.$eval(`button[data-action="${action}"]`, (b) => {
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, height: r.height };
  });
}

/** A real touch on an on-screen button, held for a few frames. */
async function touchButton(page, action) {
  const c = await buttonCentre(page, action);
  await page.touchscreen.touchStart(c.x, c.y);
  await frames(page, 3);
  await page.touchscreen.touchEnd();
  await frames(page, 2);
}

/** The records the page keeps in IndexedDB: name -> byte length. */
function storedFiles(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('vemraball', 1);
    request.onsuccess = () => {
      const db = request.result;
      const out = {};
      const tx = db.transaction('files', 'readonly');
      const cursor = tx.objectStore('files').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        out[c.key] = Array.from(new Uint8Array(c.value));
        c.continue();
      };
      tx.oncomplete = () => { db.close(); resolve(out); };
      tx.onerror = () => reject(tx.error);
    };
    request.onerror = () => reject(request.error);
  }));
}

/** Records the key messages the page's own script posts to the game (the right mouse
 *  button, the on-screen buttons, game controllers) in window.posted as [message, code]. */
function spyOnPosts(page) {
  return page.evaluate(() => {
    window.posted = [];
    // The module replaces an export's stub with the export itself at its first call: the
    // replacement is taken in, and the spy stays.
    let post = Module._web_post;
    const spy = (message, wparam, lparam) => {
      window.posted.push([message, wparam]);
      return post(message, wparam, lparam);
    };
    Object.defineProperty(Module, '_web_post', {
      configurable: true, get: () => spy, set: (f) => { post = f; },
    });
  });
}

/** What the page shows over the game: the cover (its button's text, whether it has the
 *  focus) and the notice. */
function layers(page) {
  return page.evaluate(() => ({
    cover: !document.getElementById('cover').hidden,
    text: document.getElementById('continue').textContent,
    focused: document.activeElement === document.getElementById('continue'),
    notice: document.getElementById('notice').hidden ? null
      : document.getElementById('notice').textContent,
  }));
}

/** Keys from the Intro into a running, unpaused game; resolves to its probe. */
async function keysIntoGame(page) {
  await until(page, 'p.running');
  await press(page, 'Enter');
  await until(page, `p.mode === ${Mode.MainMenu}`);
  await press(page, 'Enter');
  await until(page, `p.mode === ${Mode.Playing}`);
  await press(page, 'Enter');
  await until(page, 'p.gameRunning && p.paused');
  await press(page, 'KeyP');
  return until(page, '!p.paused && p.gameRunning');
}

/** The on-screen buttons by their action. */
const Button = { Fire: 0, Pause: 1, Left: 2, Right: 3 };

/** Taps from the Intro through the main menu into a new game, running; resolves to its
 *  probe. */
async function tapIntoGame(page) {
  await until(page, 'p.running');
  await tap(page, 120, 160); // a tap ends the Intro
  await until(page, `p.mode === ${Mode.MainMenu}`);
  await tap(page, 130, 96); // Play Game
  await until(page, `p.mode === ${Mode.Playing}`);
  await tap(page, 120, 108); // New Game in the pause menu
  await until(page, 'p.gameRunning && p.paused');
  await touchButton(page, Button.Pause);
  return until(page, '!p.paused');
}

/** A touch drag on the picture: down at game pixel `from`, through `to`, resting there for
 *  `rest` frames. */
async function drag(page, from, to, rest) {
  const a = await pagePoint(page, from[0], from[1]);
  const b = await pagePoint(page, to[0], to[1]);
  await page.touchscreen.touchStart(a.x, a.y);
  await frames(page, 2);
  for (let i = 1; i <= 4; i++) {
    await page.touchscreen.touchMove(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4);
    await frames(page, 1);
  }
  await frames(page, rest);
  await page.touchscreen.touchEnd();
  await frames(page, 2);
}

/** Plays the running game to its end with touch only: for the first 36 seconds the turret
 *  is dragged onto each coil in turn and fires at it (a disarmed coil cannot discharge), so
 *  that the game lasts beyond the tenth best time; then it fires between the coils until
 *  the ball is gone. Resolves to the state after the end. */
async function touchPlayToTheEnd(page) {
  const coils = [[24, 26], [215, 24], [215, 210], [26, 214]];
  const between = [[120, 300], [10, 120], [120, 10], [230, 120]];
  const start = Date.now();
  let state = await probe(page);
  for (let round = 0; state.gameRunning && round < 1000; round++) {
    const defend = Date.now() - start < 36000;
    const [x, y] = (defend ? coils : between)[round % 4];
    await drag(page, [120, 160], [x, y], defend ? 20 : 10);
    await touchButton(page, Button.Fire);
    state = await probe(page);
  }
  await frames(page, 5);
  return probe(page);
}

// --- the score server --------------------------------------------------------------

/** A port of the loopback that nothing listens on now. */
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

/** Starts the score server `binary` on `port` with the built site and the database `db`
 *  ("sqlite:PATH"); resolves once it answers, to {url, stop()}. */
async function startScores(binary, port, db) {
  const child = spawn(binary, ['--listen', `127.0.0.1:${port}`, '--db', db, '--site', SITE,
                               '--workers', '1'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const url = `http://127.0.0.1:${port}/`;
  const end = Date.now() + LIMIT;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the server ended: ${output}`);
    try {
      if ((await fetch(`${url}healthz`)).ok) break;
    } catch (e) { /* not yet */ }
    if (Date.now() > end) throw new Error(`the server did not answer: ${output}`);
    await new Promise((resume) => setTimeout(resume, 50));
  }
  return {
    url,
    stop: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

/** Runs in the page before its scripts (page.evaluateOnNewDocument): marks
 *  'vemra-first-lit-frame' when a picture with a pixel that is not black is first put on a
 *  canvas (the game's frames come as ImageData; the display's clear at start-up is black). */
function markFirstLitFrame() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let lit = false;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = put.call(this, image, ...rest);
    if (!lit) {
      const d = image.data;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i] !== 0 || d[i + 1] !== 0 || d[i + 2] !== 0) {
          lit = true;
          performance.mark('vemra-first-lit-frame');
          break;
        }
      }
    }
    return result;
  };
}

module.exports = {
  ROOT, SITE, LIMIT, Mode, PHONE, DESKTOP, serve, launch, open, watchErrors, probe, until,
  pagePoint, tap, click, press, frames, buttonCentre, touchButton, storedFiles, spyOnPosts,
  layers, keysIntoGame, Button, tapIntoGame, drag, touchPlayToTheEnd, freePort, startScores,
  markFirstLitFrame,
};
