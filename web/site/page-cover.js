/**
 * @file page-cover.js  The cover, shown after the program has ended: the button that
 * starts it again, the keys that do, and the replays: the last game as a file and as a
 * link (on the cover, and on desktop browsers beside the game), and a replay link, a
 * board run's link or a file played in place of the game.
 */

import { endLoading, noticeShown, showNotice } from './page-display.js';

const cover = document.getElementById('cover');
/** The page's state and its start (vemraball-page.js). */
let page = { ready: false, running: false, starting: false, start: () => {} };

const continueButton = document.getElementById('continue');
const watchAgainButton = document.getElementById('watch-again');
let lastInput = null; // 'touch', 'mouse' or 'key': what the player used last
let onShow = () => {}; // the board's lists are read again as the cover shows

/** A tap on a touch screen; a click or a key where there is a mouse or a keyboard. */
function coverText() {
  const touch = lastInput !== null ? lastInput === 'touch'
    : window.matchMedia('(pointer: coarse)').matches;
  return touch ? 'Tap to continue' : 'Click or press a key to continue';
}

export function showCover() {
  endLoading();
  if (watchedReplay !== null) {
    // After a replay the viewer watched: again, or the game itself; the player's own last
    // game is not what they came for.
    continueButton.textContent = 'Play';
    watchAgainButton.hidden = false;
    replayDownload.hidden = true;
    replayLinkButton.hidden = true;
  } else {
    continueButton.textContent = coverText();
    watchAgainButton.hidden = true;
    offerLastReplay();
  }
  onShow();
  cover.hidden = false;
  continueButton.focus({ preventScroll: true });
}

/**
 * Every game is recorded by the program into the data folder (replays/). The cover
 * offers the last one as a file and as a link; a link ("#replay=..." after the page's
 * address) or an opened .vbr file plays a replay in place of the game, after which the
 * cover shows again. A board run's link ("#run=ID", as the score server's board pages give)
 * plays that run, its replay fetched from the server first. Watching writes nothing to
 * the player's files.
 */
const REPLAY_PREFIX = '#replay=';
const RUN_PREFIX = '#run=';
const replayDownload = document.getElementById('replay-download');
const replayLinkButton = document.getElementById('replay-link');
const replayFile = document.getElementById('replay-file');
const replaySaid = document.getElementById('replay-said');
const helpDownload = document.getElementById('help-download');
let pendingReplay = null; // {link: text} or {bytes: Uint8Array}: played at the next start
let watchedReplay = null; // the replay the last start watched, offered again on the cover
let pendingRun = null;    // the fetch of a run's replay, which the next start waits for
let fetchRun = () => Promise.reject(new Error('no board'));
let downloadUrl = null;

/** A run's number as a link or a list gives it: 1 to 19 digits, not 0. */
export function isRunId(text) {
  return typeof text === 'string' && /^\d{1,19}$/.test(text) && !/^0+$/.test(text);
}

/** The replay the address names: {link} for a replay's link, {run} for a board run's. */
function replayFromAddress() {
  const hash = window.location.hash;
  if (hash.startsWith(REPLAY_PREFIX)) return { link: hash.substring(REPLAY_PREFIX.length) };
  if (hash.startsWith(RUN_PREFIX)) return { run: hash.substring(RUN_PREFIX.length) };
  return null;
}

/** Says `text` over the page for a few seconds (unless another notice is up). */
function sayForAWhile(text) {
  if (noticeShown() !== null) return;
  showNotice(text);
  setTimeout(() => { if (noticeShown() === text) showNotice(null); }, 4000);
}

/** Takes the replay the address names, and the name off the address. A run's replay is
 *  fetched (the next start waits for it); a run's name that is not a number, or a run
 *  that cannot be had, is said, and the game starts as it would have. */
function takeFromAddress() {
  const replay = replayFromAddress();
  if (replay === null || replay.run === undefined) {
    pendingReplay = replay;
    return;
  }
  history.replaceState(null, '', window.location.pathname + window.location.search);
  pendingReplay = null;
  let id = replay.run;
  try { id = decodeURIComponent(id); } catch (e) { /* shown as it came */ }
  if (!isRunId(id)) {
    const shown = id.length > 24 ? `${id.slice(0, 24)}…` : id;
    sayForAWhile(`The link names no run of the board ("${shown}": a run is a number). ` +
                 'The game starts instead.');
    return;
  }
  const fetching = fetchRun(id).then((bytes) => {
    if (pendingRun === fetching) pendingReplay = { bytes };
  }, (error) => {
    sayForAWhile(`Run ${id} could not be loaded` +
                 (/^\d+$/.test(error.message) ? ` (${error.message})` : '') +
                 '. The game starts instead.');
  }).finally(() => {
    if (pendingRun === fetching) pendingRun = null;
  });
  pendingRun = fetching;
}

/** Resolves once the replay the address named is here (or could not be had). */
export function replayReady() {
  return pendingRun || Promise.resolve();
}

/** A copy of `text` in the module's memory, for its functions that take a C string;
 *  the caller frees it. */
export function newString(text) {
  const size = Module.lengthBytesUTF8(text) + 1;
  const at = Module._malloc(size);
  Module.stringToUTF8(text, at, size);
  return at;
}

function lastReplayLink() {
  if (!page.ready) return '';
  const name = newString('last.vbr');
  try {
    return Module.UTF8ToString(Module._vemra_replay_link(name));
  } finally {
    Module._free(name);
  }
}

/** Offers the last game kept (replays/last.vbr) as a file, on the cover and beside the
 *  game, and as a link on the cover. */
export function offerLastReplay() {
  const link = lastReplayLink();
  replayDownload.hidden = link === '';
  replayLinkButton.hidden = link === '';
  helpDownload.hidden = link === '';
  replaySaid.textContent = '';
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
  if (link === '') return;
  const text = atob(link.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((link.length + 3) % 4));
  const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
  downloadUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  replayDownload.href = downloadUrl;
  helpDownload.href = downloadUrl;
  replayLinkButton.dataset.link = window.location.origin + window.location.pathname +
                                  REPLAY_PREFIX + link;
}

/** Plays the pending replay instead of the game: true when it plays. */
export function watchPending() {
  const replay = pendingReplay;
  pendingReplay = null;
  watchedReplay = null;
  if (replay === null) return false;
  if (replay.link !== undefined) {
    history.replaceState(null, '', window.location.pathname + window.location.search);
    const text = newString(replay.link);
    try {
      if (Module._vemra_watch_link(text)) {
        watchedReplay = replay;
        return true;
      }
    } finally {
      Module._free(text);
    }
  } else {
    const data = Module._malloc(replay.bytes.length);
    try {
      Module.HEAPU8.set(replay.bytes, data);
      if (Module._vemra_watch_bytes(data, replay.bytes.length)) {
        watchedReplay = replay;
        return true;
      }
    } finally {
      Module._free(data);
    }
  }
  const said = 'This is not a replay of this version of Vemra Ball.';
  if (noticeShown() === null) {
    showNotice(said);
    setTimeout(() => { if (noticeShown() === said) showNotice(null); }, 4000);
  }
  return false;
}

/** The keys that continue from the cover: any key, but not a modifier alone, a key the
 *  browser keeps (function keys, shortcuts, Tab, which moves the focus), an auto-repeat
 *  of a key held since the game, nor Escape, the key that left the game. */
export function continuesFromCover(event) {
  if (event.repeat || event.ctrlKey || event.altKey || event.metaKey) return false;
  return !/^(Shift|Control|Alt|AltGraph|Meta|OS|Super|Hyper|Fn|FnLock|CapsLock|NumLock|ScrollLock|Tab|Escape|Esc|Unidentified|Dead|F\d+)$/
    .test(event.key);
}

/** Plays `replay` ({bytes: Uint8Array}) in place of the game, at once. */
export function watchNext(replay) {
  pendingReplay = replay;
  page.start();
}

export function coverShown() {
  return !cover.hidden;
}

export function hideCover() {
  cover.hidden = true;
}

/** Sets the cover up: `state` is the page's, `shown` runs whenever the cover shows,
 *  `runFetcher(id)` resolves to the bytes of a board run's replay. */
export function setUpCover(state, shown, runFetcher) {
  page = state;
  onShow = shown;
  fetchRun = runFetcher;
  continueButton.addEventListener('click', () => page.start());
  watchAgainButton.addEventListener('click', () => {
    if (watchedReplay !== null) watchNext(watchedReplay);
  });
  window.addEventListener('pointerdown', (event) => {
    lastInput = event.pointerType === 'mouse' ? 'mouse' : 'touch';
  }, true);
  document.addEventListener('keydown', (event) => {
    lastInput = 'key';
    if (cover.hidden || !page.ready || !continuesFromCover(event)) return;
    if (event.target instanceof Element && event.target.closest('#replays, #board, #watch-again')) return;
    event.preventDefault();
    page.start();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && !cover.hidden) {
      continueButton.focus({ preventScroll: true });
    }
  });
  replayLinkButton.addEventListener('click', () => {
    const link = replayLinkButton.dataset.link;
    const said = () => { replaySaid.textContent = 'Link copied'; };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(said, () => { replaySaid.textContent = link; });
    } else {
      replaySaid.textContent = link;
    }
  });
  replayFile.addEventListener('change', () => {
    const file = replayFile.files && replayFile.files[0];
    replayFile.value = '';
    if (!file) return;
    file.arrayBuffer().then((buffer) => {
      pendingReplay = { bytes: new Uint8Array(buffer) };
      page.start();
    });
  });
  window.addEventListener('hashchange', () => {
    if (replayFromAddress() === null || page.running || page.starting) return;
    takeFromAddress();
    page.start();
  });
  takeFromAddress();
}
