/**
 * @file vemraball-page.js  The page around the game: loads vemraball.js and its module
 * (vemraball.wasm, with the loading bar's progress), lets one tab at a time run the game,
 * starts it and starts it again from the cover, and registers the service worker. Its
 * parts, each a module of its own:
 *   page-storage.js  what the page keeps in localStorage (and the board client's spool);
 *   page-display.js  the canvas at the largest whole scale that fits, what stands around
 *                    it (the controls, the loading bar, the watching line), the notice;
 *   page-input.js    the on-screen buttons, the right mouse button, game controllers;
 *   page-cover.js    the cover after the program has ended, and the replays;
 *   page-board.js    the online board's lists and controls, beside the module's client;
 *   page-painter.js  the worker that paints the game's pictures after the start.
 * The game's sound is the module's own (library_vemra.js, Web Audio).
 */

import { boardStorage } from './page-storage.js';
import { endLoading, fit, layout, noticeShown, setUpDisplay, showLoading, showNotice,
         showWatching } from './page-display.js';
import { ACTIONS, PAD_KEYS, onPlayState, programEnded, setUpInput, watchPads } from './page-input.js';
import { coverShown, hideCover, offerLastReplay, replayReady, setUpCover, showCover,
         watchPending } from './page-cover.js';
import * as board from './page-board.js';
import { painter, painterModuleReady, startPainter } from './page-painter.js';

const LOCK_NAME = 'vemraball-game';
const ELSEWHERE = 'Vemra Ball is running in another tab or window. ' +
                  'It starts here as soon as that one stops.';
const canvas = document.getElementById('screen');

/** The page's state, which its modules read. */
const page = {
  ready: false,     // the module has loaded
  running: false,   // the program runs
  starting: false,  // a start is under way (lock, files)
  start: () => start(),
};
let releaseLock = null;  // ends this tab's hold on the game

// --- one tab at a time ---------------------------------------------------------------

let frozen = false;        // the browser has frozen the page (its lifecycle)
let waiting = null;        // gives up this tab's wait for the game (an AbortController)
let startAtResume = false; // a start was given up when the page was frozen

/**
 * Resolves once this tab holds the game. Another tab or window that runs it keeps it
 * until its program ends (its page hidden or frozen, Quit, Escape); meanwhile a notice
 * says so. Rejects when the wait is given up because this page is frozen: a frozen page
 * must not be handed the game, which it would keep until it is unfrozen.
 */
function acquire() {
  if (!navigator.locks) return Promise.resolve();
  return new Promise((granted, givenUp) => {
    const hold = () => new Promise((release) => {
      waiting = null;
      releaseLock = release;
      if (noticeShown() === ELSEWHERE) showNotice(null);
      granted();
    });
    navigator.locks.request(LOCK_NAME, { ifAvailable: true }, (lock) => {
      if (lock) return hold();
      showNotice(ELSEWHERE);
      waiting = new AbortController();
      return navigator.locks.request(LOCK_NAME, { signal: waiting.signal }, hold)
        .catch((error) => {
          waiting = null;
          givenUp(error);
        });
    });
  });
}

function release() {
  if (releaseLock) releaseLock();
  releaseLock = null;
}

function holdsGame() {
  return releaseLock !== null || !navigator.locks;
}

// --- start and end -------------------------------------------------------------------

function start() {
  if (!page.ready || page.running || page.starting || frozen) return;
  if (document.visibilityState === 'hidden') return; // starts when the page is shown
  page.starting = true;
  startAtResume = false;
  hideCover();
  acquire()
    .then(() => Module.webStorage.load())
    .then(replayReady)
    .then(() => {
      page.starting = false;
      offerLastReplay();
      if (frozen || !holdsGame()) {
        // Frozen while the files loaded: the game went to other tabs meanwhile.
        release();
        again();
        return;
      }
      if (document.visibilityState === 'hidden') {
        release();
        return;
      }
      if (watchPending()) return;
      if (!Module._vemra_start()) {
        release();
        showCover();
      }
    }, () => {
      // Frozen while waiting: the wait starts again when the page is resumed.
      page.starting = false;
      again();
    });
}

/** A start given up because the page was frozen starts anew, at once when the page
 *  has been resumed already, else at its resume. */
function again() {
  if (frozen) startAtResume = true;
  else start();
}

/** The program runs or has ended. After the end the files are left to reach storage
 *  before another tab may take the game; the cover starts the program again. A frozen
 *  page lets the game go at once: the files are in the journal that every tab reads
 *  first (library_vemra.js), and its writes to IndexedDB wait for the page's resume. */
function onProgramState(nowRunning) {
  page.running = nowRunning;
  if (nowRunning) {
    watchPads();
    return;
  }
  programEnded();
  showCover();
  if (frozen) release();
  else Module.webStorage.settled().then(release);
}

// --- the module's download ----------------------------------------------------------

const WASM = 'vemraball.wasm';
const loadingBox = document.getElementById('loading');
/** The module's size as the build wrote it, for hosts that send it compressed (their
 *  Content-Length is the compressed size, the bytes read are the module's own). */
const wasmBytes = Number(loadingBox.dataset.bytes);
// Asked for at once, beside vemraball.js, not after it has run.
const wasmResponse = fetch(WASM, { credentials: 'same-origin' });

/** Reads a copy of `response`'s body to show the download's progress; resolves to its
 *  bytes. */
function readWithProgress(response) {
  const sent = response.headers.get('Content-Length');
  const encoded = response.headers.get('Content-Encoding');
  const total = Number.isSafeInteger(wasmBytes) && wasmBytes > 0 ? wasmBytes
    : !encoded && sent ? Number(sent) : 0;
  if (!response.body) return response.arrayBuffer();
  const reader = response.body.getReader();
  const chunks = [];
  let done = 0;
  showLoading(0, total);
  const next = () => reader.read().then((part) => {
    if (part.done) {
      const bytes = new Uint8Array(done);
      let at = 0;
      for (const chunk of chunks) { bytes.set(chunk, at); at += chunk.length; }
      return bytes;
    }
    chunks.push(part.value);
    done += part.value.length;
    showLoading(done, total);
    return next();
  });
  return next();
}

/**
 * The module's instantiation (Emscripten's instantiateWasm): compiled as it streams in,
 * from the response itself (so the browser keeps its compiled code for the next load),
 * while a copy of the body counts the bytes for the loading bar (once it shows); from
 * those bytes where the host's type of the file does not allow streaming.
 */
function instantiateWasm(imports, receive) {
  wasmResponse.then((response) => {
    if (!response.ok) throw new Error(`${WASM}: ${response.status}`);
    board.siteFileSeen(response);
    const copy = response.clone();
    let bytes = null;
    const count = () => {
      if (bytes) return bytes;
      bytes = readWithProgress(copy);
      bytes.catch(() => { /* the compiled module's own failure is the one said */ });
      return bytes;
    };
    // The copy is read once the loading bar shows (a load of more than a blink, index.html):
    // a fast load's bytes are not counted.
    const root = document.documentElement;
    const slow = new MutationObserver(() => {
      if (root.classList.contains('slow-load')) { slow.disconnect(); count(); }
    });
    if (root.classList.contains('slow-load')) count();
    else slow.observe(root, { attributes: true, attributeFilter: ['class'] });
    const streamed = WebAssembly.instantiateStreaming
      ? WebAssembly.instantiateStreaming(response, imports) : Promise.reject(new Error('none'));
    return streamed.then((result) => {
      slow.disconnect();
      if (!bytes) copy.body?.cancel().catch(() => {});
      return result;
    }, () => {
      slow.disconnect();
      return count().then((b) => WebAssembly.instantiate(b, imports));
    });
  }).then((result) => {
    startPainter(result.module);
    receive(result.instance, result.module);
  }, (error) => {
    console.warn(`the game's module could not be loaded: ${error}`);
    endLoading();
    showNotice('Vemra Ball could not be loaded.');
  });
  return {};
}

// The loading bar goes at the first frame (the backend marks it).
if (typeof PerformanceObserver === 'function') {
  const frames = new PerformanceObserver((list) => {
    if (list.getEntriesByName('vemra-first-frame').length === 0) return;
    frames.disconnect();
    endLoading();
  });
  frames.observe({ type: 'mark' });
}

// The program tells the page of each game's start and end (library_vemra.js); the board's
// part hands them to the board client in the module, which does the rest. A replay being
// watched is said beside the picture (showWatching: {name, score, speed, paused, ended},
// or null once it is over).
window.Module = {
  canvas: canvas,
  instantiateWasm: instantiateWasm,
  onProgramState: onProgramState,
  onGameStarted: board.onGameStarted,
  onGameFinished: (bytes, name) => {
    board.onGameFinished(bytes, name);
    setTimeout(offerLastReplay, 0);
  },
  // Shown beside the picture while a replay plays ({watching: false} when it stops).
  onWatchState: (state) => showWatching(state && state.watching ? state : null),
  onPlayState: onPlayState,
  boardStorage: boardStorage,
  onRuntimeInitialized: () => {
    page.ready = true;
    painterModuleReady();
    if (typeof PerformanceObserver !== 'function') endLoading(); // no marks to see
    board.moduleReady();
    start();
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

setUpCover(page, board.loadBoard, board.fetchRun);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  if (!page.running && !page.starting && !coverShown()) start();
  watchPads();
});
// Frozen (the browser's page lifecycle): the backend ends the program first, as for a
// hidden page (library_vemra.js); a wait for the game is given up, the game let go.
document.addEventListener('freeze', () => {
  frozen = true;
  if (waiting) waiting.abort();
  if (!page.running) release();
});
document.addEventListener('resume', () => {
  frozen = false;
  if (startAtResume && document.visibilityState === 'visible') start();
});
setUpInput(page);
document.addEventListener('gesturestart', (event) => event.preventDefault());
document.addEventListener('dblclick', (event) => event.preventDefault());
document.addEventListener('contextmenu', (event) => event.preventDefault());
setUpDisplay();
board.setUpBoard(page);

const script = document.createElement('script');
script.src = 'vemraball.js';
script.onerror = () => {
  endLoading();
  showNotice('Vemra Ball could not be loaded.');
};
document.body.appendChild(script);

if ('serviceWorker' in navigator) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch(() => { /* plays online only */ });
  });
}
// For tests and curious players: the layout rule, the names of the actions, the board's
// time text and names, and the sending of the games kept to send.
window.vemraPage = {
  fit, layout, ACTIONS, PAD_KEYS, timeText: board.timeText, isBoardName: board.isBoardName,
  sendPending: board.sendPending, showWatching, painter,
};
