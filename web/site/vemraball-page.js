/**
 * @file vemraball-page.js  The page around the game: loads vemraball.js, places the canvas
 * at the largest whole scale that fits, shows the on-screen buttons on touch screens,
 * lets one tab at a time run the game, shows the cover after the program has ended and
 * starts it again from there, turns the right mouse button and game controllers into the
 * game's keys, shows the online board and sends the games the player chose to send, and
 * registers the service worker.
 */
'use strict';

(function () {
  const WIDTH = 240;
  const HEIGHT = 320;
  /** Room the on-screen buttons take: below the picture in portrait, on each side of it in
   *  landscape (CSS pixels). */
  const PAD_BELOW = 112;
  const PAD_SIDE = 120;
  const LOCK_NAME = 'vemraball-game';
  const ACTIONS = { fire: 0, pause: 1, left: 2, right: 3 };
  const KEY_DOWN = 0x0100;
  const KEY_UP = 0x0101;

  const canvas = document.getElementById('screen');
  const padTurn = document.getElementById('pad-turn');
  const padAct = document.getElementById('pad-act');
  const cover = document.getElementById('cover');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');

  let ready = false;       // the module has loaded
  let running = false;     // the program runs
  let starting = false;    // a start is under way (lock, files)
  let releaseLock = null;  // ends this tab's hold on the game

  // --- layout ------------------------------------------------------------------------

  function touchScreen() {
    return document.body.classList.contains('touch');
  }

  /**
   * The picture's size on the page: the largest whole number of device pixels per game
   * pixel that fits the room left by the buttons; where not even one fits, the largest
   * size that fits, so the picture is never cropped. Returns CSS pixels and the scale in
   * device pixels per game pixel.
   */
  function fit(roomWidth, roomHeight, ratio) {
    const scale = Math.floor(Math.min(roomWidth * ratio / WIDTH, roomHeight * ratio / HEIGHT));
    if (scale >= 1) return { width: WIDTH * scale / ratio, height: HEIGHT * scale / ratio, scale };
    const s = Math.max(0.01, Math.min(roomWidth / WIDTH, roomHeight / HEIGHT));
    return { width: WIDTH * s, height: HEIGHT * s, scale: s * ratio };
  }

  /** Rounds a CSS length to whole device pixels. */
  function snap(value, ratio) {
    return Math.round(value * ratio) / ratio;
  }

  /**
   * Places the canvas (240 x 320 CSS pixels, its own size) with a transform: its corner on a
   * whole device pixel and `scale` device pixels per game pixel. A transform is kept as it
   * is given, while a CSS width or position is rounded to the browser's layout unit (1/64
   * CSS pixel): at device-pixel ratios such as 3 or 2.625 a picture sized by CSS comes out
   * a fraction of a device pixel off, and some game rows then take one device pixel more or
   * less than the others.
   */
  function placeCanvas(left, top, scale, ratio) {
    Object.assign(canvas.style, {
      left: '0px', top: '0px', width: WIDTH + 'px', height: HEIGHT + 'px',
      transformOrigin: '0 0',
      transform: `translate(${left}px, ${top}px) scale(${scale / ratio})`,
    });
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const pageWidth = window.innerWidth;
    const pageHeight = window.innerHeight;
    const landscape = pageWidth > pageHeight;
    const pads = touchScreen();
    document.body.classList.toggle('landscape', landscape);
    padTurn.hidden = !pads;
    padAct.hidden = !pads;

    let roomLeft = 0;
    let roomWidth = pageWidth;
    let roomHeight = pageHeight;
    if (pads && landscape) {
      roomLeft = PAD_SIDE;
      roomWidth = Math.max(0, pageWidth - 2 * PAD_SIDE);
    } else if (pads) {
      roomHeight = Math.max(0, pageHeight - PAD_BELOW);
    }
    const size = fit(roomWidth, roomHeight, ratio);
    const left = snap(roomLeft + (roomWidth - size.width) / 2, ratio);
    // In portrait the picture and the buttons below it are centred together.
    const below = pads && !landscape ? PAD_BELOW : 0;
    const top = snap(Math.max(0, (pageHeight - size.height - below) / 2), ratio);
    placeCanvas(left, top, size.scale, ratio);
    if (!pads) return;
    if (landscape) {
      place(padTurn, 0, 0, PAD_SIDE, pageHeight, 'column');
      place(padAct, pageWidth - PAD_SIDE, 0, PAD_SIDE, pageHeight, 'column');
    } else {
      const padTop = top + size.height;
      const padHeight = Math.min(PAD_BELOW, pageHeight - padTop);
      place(padTurn, 0, padTop, pageWidth / 2, padHeight, 'row');
      place(padAct, pageWidth / 2, padTop, pageWidth / 2, padHeight, 'row');
    }
  }

  function place(element, left, top, width, height, direction) {
    Object.assign(element.style, {
      left: left + 'px', top: top + 'px', width: width + 'px', height: height + 'px',
      flexDirection: direction,
    });
  }

  function useTouch() {
    if (touchScreen()) return;
    document.body.classList.add('touch');
    layout();
  }

  // --- the on-screen buttons -----------------------------------------------------------

  /** Each button sends the key the game binds to its action now (rebinding applies), as a
   *  key-down while a finger holds it and a key-up when the finger goes. */
  function setUpButton(button) {
    const action = Number(button.dataset.action);
    let pointer = null;
    let code = 0;
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (pointer !== null || !running) return;
      pointer = event.pointerId;
      try { button.setPointerCapture(pointer); } catch (e) { /* not capturable */ }
      code = Module._web_bound_key(action) & 0xFF;
      button.classList.add('held');
      if (code !== 0) Module._web_post(KEY_DOWN, code, 0);
    });
    const up = (event) => {
      if (event.pointerId !== pointer) return;
      pointer = null;
      button.classList.remove('held');
      if (code !== 0 && running) Module._web_post(KEY_UP, code, 0);
      code = 0;
    };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // --- the right mouse button ------------------------------------------------------------

  /**
   * The right mouse button on the game is the port's fire button, as on the desktop: its
   * press and release go to the program, which holds the key bound to Fire while a game
   * runs unpaused and does nothing anywhere else (menus, the pause menu, name entry). A
   * press with the left button held comes as a move with another set of buttons, so every
   * mouse event is looked at.
   */
  const FIRE_BUTTON = 0x8003;
  let rightHeld = false;  // the right button is down
  let rightSent = false;  // its press went to the program

  function rightButton(event) {
    if (event.pointerType !== 'mouse') return;
    const held = (event.buttons & 2) !== 0;
    if (held === rightHeld) return;
    rightHeld = held;
    if (!held) {
      releaseRight();
      return;
    }
    if (event.target !== canvas || rightSent || !running) return;
    rightSent = true;
    Module._web_post(FIRE_BUTTON, 1, 0);
  }

  function releaseRight() {
    if (rightSent && running) Module._web_post(FIRE_BUTTON, 0, 0);
    rightSent = false;
  }

  // --- game controllers -----------------------------------------------------------------

  /**
   * A game controller drives the keys as on the desktop: the D-pad sends the arrows, A
   * (the lower face button) Enter, Start P. Only controllers with the browser's standard
   * layout are read, as only there the buttons have known places. Browsers report
   * controllers by polling: while one is connected, the program runs and the page is
   * shown, each animation frame reads them; otherwise nothing polls. Buttons held when the
   * page loses the focus or is hidden are let go, and count again once released.
   *
   * A controller shows itself to the page (`gamepadconnected`) when one of its buttons is
   * pressed, but only while the page listens, and while a page listens the browser polls
   * every controller device at the display's rate, which costs it about as much as the
   * game's whole frame. So a page that has not yet seen a controller listens everywhere
   * except in an unpaused game (played then with keys or touch): at the Intro, in the menus,
   * in a paused game, on the cover. Once a controller has shown itself the page listens and
   * reads controllers everywhere, until it is closed.
   */
  const PAD_KEYS = [[12, 38], [13, 40], [14, 37], [15, 39], [0, 13], [9, 80]];
  const padHeld = new Map();    // "pad:button" -> the key sent for it
  const padIgnored = new Set(); // "pad:button" held through a loss of focus
  let padFrame = 0;
  let padSeen = false;       // a controller has shown itself to this page
  let padListening = false;  // the page listens for controllers
  let inPlay = false;        // a game runs unpaused on the play screen

  function onPadConnected() {
    padSeen = true;
    listenForPads();
    watchPads();
  }

  function listenForPads() {
    const listen = padSeen || !inPlay;
    if (listen === padListening) return;
    padListening = listen;
    if (listen) window.addEventListener('gamepadconnected', onPadConnected);
    else window.removeEventListener('gamepadconnected', onPadConnected);
  }

  function onPlayState(playing) {
    inPlay = playing;
    listenForPads();
  }

  function connectedPads() {
    // Asking for the controllers makes the browser poll them for good: only once one is seen.
    if (!padSeen || !navigator.getGamepads) return [];
    return Array.from(navigator.getGamepads()).filter((pad) => pad && pad.connected &&
                                                            pad.mapping === 'standard');
  }

  function pollPads() {
    padFrame = 0;
    if (!running || document.visibilityState !== 'visible') {
      letGoOfPads(false);
      return;
    }
    const pads = connectedPads();
    const seen = new Set();
    for (const pad of pads) {
      for (const [button, code] of PAD_KEYS) {
        const name = pad.index + ':' + button;
        seen.add(name);
        const pressed = Boolean(pad.buttons[button] && pad.buttons[button].pressed);
        if (!pressed) {
          padIgnored.delete(name);
          if (padHeld.has(name)) {
            padHeld.delete(name);
            Module._web_post(KEY_UP, code, 0);
          }
        } else if (!padHeld.has(name) && !padIgnored.has(name)) {
          padHeld.set(name, code);
          Module._web_post(KEY_DOWN, code, 0);
        }
      }
    }
    // A controller that went away lets go of its buttons.
    for (const [name, code] of padHeld) {
      if (seen.has(name)) continue;
      padHeld.delete(name);
      Module._web_post(KEY_UP, code, 0);
    }
    for (const name of padIgnored) if (!seen.has(name)) padIgnored.delete(name);
    if (pads.length > 0) padFrame = requestAnimationFrame(pollPads);
  }

  function watchPads() {
    if (padFrame === 0 && running && document.visibilityState === 'visible' &&
        connectedPads().length > 0) {
      padFrame = requestAnimationFrame(pollPads);
    }
  }

  /** Lets go of every held button; with `untilReleased`, they count again once released. */
  function letGoOfPads(untilReleased) {
    for (const [name, code] of padHeld) {
      if (running) Module._web_post(KEY_UP, code, 0);
      if (untilReleased) padIgnored.add(name);
    }
    padHeld.clear();
  }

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
        showNotice(null);
        granted();
      });
      navigator.locks.request(LOCK_NAME, { ifAvailable: true }, (lock) => {
        if (lock) return hold();
        showNotice('Vemra Ball is running in another tab or window. ' +
                   'It starts here as soon as that one stops.');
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

  function showNotice(text) {
    notice.hidden = text === null;
    if (text !== null) noticeText.textContent = text;
  }

  // --- the cover -------------------------------------------------------------------------

  const continueButton = document.getElementById('continue');
  let lastInput = null; // 'touch', 'mouse' or 'key': what the player used last

  /** A tap on a touch screen; a click or a key where there is a mouse or a keyboard. */
  function coverText() {
    const touch = lastInput !== null ? lastInput === 'touch'
      : window.matchMedia('(pointer: coarse)').matches;
    return touch ? 'Tap to continue' : 'Click or press a key to continue';
  }

  function showCover() {
    continueButton.textContent = coverText();
    offerLastReplay();
    loadBoard();
    cover.hidden = false;
    continueButton.focus({ preventScroll: true });
  }

  // --- replays ---------------------------------------------------------------------------

  /**
   * Every game is recorded by the program into the data folder (replays/). The cover
   * offers the last one as a file and as a link; a link ("#replay=..." after the page's
   * address) or an opened .vbr file plays a replay in place of the game, after which the
   * cover shows again. Watching writes nothing to the player's files.
   */
  const REPLAY_PREFIX = '#replay=';
  const replayDownload = document.getElementById('replay-download');
  const replayLinkButton = document.getElementById('replay-link');
  const replayFile = document.getElementById('replay-file');
  const replaySaid = document.getElementById('replay-said');
  let pendingReplay = null; // {link: text} or {bytes: Uint8Array}: played at the next start
  let downloadUrl = null;

  function replayFromAddress() {
    const hash = window.location.hash;
    return hash.startsWith(REPLAY_PREFIX) ? { link: hash.substring(REPLAY_PREFIX.length) } : null;
  }

  /** A copy of `text` in the module's memory, for its functions that take a C string;
   *  the caller frees it. */
  function newString(text) {
    const size = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(text, at, size);
    return at;
  }

  function lastReplayLink() {
    if (!ready) return '';
    const name = newString('last.vbr');
    try {
      return Module.UTF8ToString(Module._vemra_replay_link(name));
    } finally {
      Module._free(name);
    }
  }

  function offerLastReplay() {
    const link = lastReplayLink();
    replayDownload.hidden = link === '';
    replayLinkButton.hidden = link === '';
    replaySaid.textContent = '';
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    if (link === '') return;
    const text = atob(link.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((link.length + 3) % 4));
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    downloadUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    replayDownload.href = downloadUrl;
    replayLinkButton.dataset.link = window.location.origin + window.location.pathname +
                                    REPLAY_PREFIX + link;
  }

  /** Plays the pending replay instead of the game: true when it plays. */
  function watchPending() {
    const replay = pendingReplay;
    pendingReplay = null;
    if (replay === null) return false;
    if (replay.link !== undefined) {
      history.replaceState(null, '', window.location.pathname + window.location.search);
      const text = newString(replay.link);
      try {
        if (Module._vemra_watch_link(text)) return true;
      } finally {
        Module._free(text);
      }
    } else {
      const data = Module._malloc(replay.bytes.length);
      try {
        Module.HEAPU8.set(replay.bytes, data);
        if (Module._vemra_watch_bytes(data, replay.bytes.length)) return true;
      } finally {
        Module._free(data);
      }
    }
    const said = 'This is not a replay of this version of Vemra Ball.';
    if (notice.hidden) {
      showNotice(said);
      setTimeout(() => { if (noticeText.textContent === said) showNotice(null); }, 4000);
    }
    return false;
  }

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
      start();
    });
  });
  window.addEventListener('hashchange', () => {
    const replay = replayFromAddress();
    if (replay === null || running || starting) return;
    pendingReplay = replay;
    start();
  });
  pendingReplay = replayFromAddress();

  /** The keys that continue from the cover: any key, but not a modifier alone, a key the
   *  browser keeps (function keys, shortcuts, Tab, which moves the focus), an auto-repeat
   *  of a key held since the game, nor Escape, the key that left the game. */
  function continuesFromCover(event) {
    if (event.repeat || event.ctrlKey || event.altKey || event.metaKey) return false;
    return !/^(Shift|Control|Alt|AltGraph|Meta|OS|Super|Hyper|Fn|FnLock|CapsLock|NumLock|ScrollLock|Tab|Escape|Esc|Unidentified|Dead|F\d+)$/
      .test(event.key);
  }

  // --- the online board ------------------------------------------------------------------

  /**
   * The online board of the score server (vemraball-scores, docs/scores-api.md) when it
   * serves this page: its API lies beside the page (api/...). The cover shows the best
   * timed runs and the runs this browser sent, each with a link that plays its replay
   * through the same path as a replay link. The board is asked for once the player has
   * opened it (remembered), so a page served without the server asks for nothing.
   *
   * With "Send my games to the online board" on, a new game asks for a session token as it
   * starts (a run sent with one counts as timed) and its replay is sent when it has ended.
   * The finished game is kept in localStorage before it is sent, and stays there until the
   * server has answered for good: stored (201), stored already (409), or refused (400, 413,
   * 422; the reason is shown). After a network failure, 429 or 503 it is sent again later:
   * after Retry-After, when the browser is back online, at the next visit. The token of a
   * game in progress is kept too, so that a game suspended and resumed in a later visit is
   * sent with it. None of this waits for the network or touches the game.
   */
  const BOARD_API = 'api/';
  const BOARD_ROWS = 10;
  const MAX_PENDING = 20;
  const MAX_MINE = 50;
  /** A server that fails a run this many times (500 and the like) will not take it. */
  const MAX_FAILURES = 5;
  const RETRY_FIRST_MS = 15000;
  const RETRY_MOST_MS = 600000;
  const BOARD_KEYS = {
    open: 'vemraball-board-open',       // '1' once the player has opened the board
    send: 'vemraball-board-send',       // '1' while games are sent
    name: 'vemraball-board-name',       // the board name
    token: 'vemraball-board-token',     // the session token of the game in progress
    pending: 'vemraball-board-pending', // finished games not sent yet, oldest first
    mine: 'vemraball-board-runs',       // the runs sent from here, newest first
  };
  const boardToggle = document.getElementById('board-toggle');
  const boardBody = document.getElementById('board-body');
  const boardSaid = document.getElementById('board-said');
  const boardTop = document.querySelector('#board-top tbody');
  const boardMine = document.querySelector('#board-mine tbody');
  const boardSend = document.getElementById('board-send');
  const boardName = document.getElementById('board-name');
  const boardNameSaid = document.getElementById('board-name-said');
  const boardSending = document.getElementById('board-sending');

  function readText(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }

  /** Stores `text` under `key` (removes it for null); false when storage refused it. */
  function writeText(key, text) {
    try {
      if (text === null) localStorage.removeItem(key);
      else localStorage.setItem(key, text);
      return true;
    } catch (e) {
      return false;
    }
  }

  function readList(key) {
    try {
      const list = JSON.parse(readText(key) || '[]');
      return Array.isArray(list) ? list.filter((item) => item && typeof item === 'object') : [];
    } catch (e) {
      return [];
    }
  }

  /** The game's time text of `ms` milliseconds, as its tables show it (time_text.h):
   *  minutes, seconds and two-millisecond steps modulo 100, each a 16-bit field. */
  function timeText(ms) {
    const two = (n) => String(n).padStart(2, '0');
    const value = Math.max(0, Math.floor(Number(ms) || 0));
    return `${two(Math.floor(value / 60000) % 65536)}.${two(Math.floor(value / 1000) % 60)}.` +
           two(Math.floor(value / 2) % 100);
  }

  /** One to three glyphs of the game's name grid: A-Z, a-z, 0-9, - _ . ! ? and space, as
   *  the server takes them. */
  function isBoardName(text) {
    return typeof text === 'string' && /^[A-Za-z0-9\-_.!? ]{1,3}$/.test(text);
  }

  function sending() { return readText(BOARD_KEYS.send) === '1'; }

  function chosenName() {
    const name = readText(BOARD_KEYS.name);
    return isBoardName(name) ? name : null;
  }

  // The board's lists.

  let boardLoads = 0;     // answers of earlier loads are dropped
  let fetchingRun = false;

  function boardOpen() { return readText(BOARD_KEYS.open) === '1'; }

  function cell(row, text, className) {
    const td = document.createElement('td');
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function watchCell(row, id) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'watch';
    button.textContent = 'Watch';
    button.dataset.run = String(id);
    cell(row, '').appendChild(button);
  }

  function emptyRow(body, text) {
    const row = document.createElement('tr');
    cell(row, text, 'empty').colSpan = 4;
    body.replaceChildren(row);
  }

  function showTop(runs) {
    if (runs.length === 0) {
      emptyRow(boardTop, 'No timed runs yet');
      return;
    }
    boardTop.replaceChildren(...runs.map((run, i) => {
      const row = document.createElement('tr');
      cell(row, `${i + 1}.`, 'rank');
      cell(row, run.name, 'name');
      cell(row, timeText(run.score), 'time');
      watchCell(row, run.id);
      return row;
    }));
  }

  function showMine() {
    const runs = readList(BOARD_KEYS.mine);
    if (runs.length === 0) {
      emptyRow(boardMine, sending() ? 'None sent yet' : 'None: sending is off');
      return;
    }
    boardMine.replaceChildren(...runs.map((run) => {
      const row = document.createElement('tr');
      cell(row, String(run.name), 'name');
      cell(row, timeText(run.score), 'time');
      cell(row, run.timed ? 'timed' : 'untimed', 'note');
      watchCell(row, run.id);
      return row;
    }));
  }

  /** A run as the board lists it, or null for anything else. */
  function boardRun(run) {
    return run && Number.isSafeInteger(run.id) && run.id > 0 && typeof run.name === 'string' &&
           Number.isFinite(run.score) ? run : null;
  }

  /** Asks the server for the best timed runs; without a server, says the board is not
   *  there. */
  function loadBoard() {
    showMine();
    if (!boardOpen()) return;
    const load = ++boardLoads;
    fetch(`${BOARD_API}board?limit=${BOARD_ROWS}&timed=true`, { cache: 'no-store' })
      .then((response) => {
        if (response.ok) return response.json();
        throw new Error(response.status === 404 ? 'absent' : 'failed');
      })
      .then((body) => {
        if (load !== boardLoads) return;
        if (!body || !Array.isArray(body.runs)) throw new Error('absent');
        showTop(body.runs.map(boardRun).filter((run) => run !== null));
        boardTop.closest('table').hidden = false;
        if (boardSaid.dataset.kind === 'board') setBoardSaid('', '');
      })
      .catch((error) => {
        if (load !== boardLoads) return;
        boardTop.closest('table').hidden = true;
        setBoardSaid(error.message === 'failed'
          ? 'The online board is unavailable right now.'
          : 'The online board is unavailable here.', 'board');
      });
  }

  function setBoardSaid(text, kind) {
    boardSaid.textContent = text;
    boardSaid.dataset.kind = kind;
  }

  function showBoardOpen(open) {
    boardToggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    boardBody.hidden = !open;
  }

  boardToggle.addEventListener('click', () => {
    const open = !boardOpen();
    writeText(BOARD_KEYS.open, open ? '1' : null);
    showBoardOpen(open);
    if (open) loadBoard();
  });

  /** Plays a run of the board: its replay is fetched and played as a replay file is. */
  function watchRun(id) {
    if (fetchingRun || running || starting) return;
    fetchingRun = true;
    setBoardSaid('Loading the run…', 'watch');
    fetch(`${BOARD_API}runs/${encodeURIComponent(id)}/replay`)
      .then((response) => {
        if (!response.ok) throw new Error(String(response.status));
        return response.arrayBuffer();
      })
      .then((buffer) => {
        setBoardSaid('', '');
        if (running || starting) return;
        pendingReplay = { bytes: new Uint8Array(buffer) };
        start();
      }, () => setBoardSaid('That run could not be loaded.', 'watch'))
      .finally(() => { fetchingRun = false; });
  }

  document.getElementById('board-lists').addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button.watch') : null;
    if (button && /^\d{1,19}$/.test(button.dataset.run)) watchRun(button.dataset.run);
  });

  // The choice to send games, and the board name.

  boardSend.addEventListener('change', () => {
    writeText(BOARD_KEYS.send, boardSend.checked ? '1' : null);
    showMine();
    showSending();
    if (boardSend.checked) sendPending();
  });

  // Keys typed into the name are the field's: neither the game's (the backend listens on
  // the window) nor the cover's.
  for (const type of ['keydown', 'keyup', 'keypress']) {
    boardName.addEventListener(type, (event) => event.stopPropagation());
  }
  boardName.addEventListener('input', () => {
    const text = boardName.value;
    const valid = text === '' || isBoardName(text);
    boardName.setAttribute('aria-invalid', valid ? 'false' : 'true');
    boardNameSaid.textContent = valid ? ''
      : 'A name is 1 to 3 of A-Z, a-z, 0-9, - _ . ! ? and space.';
    if (!valid) return;
    writeText(BOARD_KEYS.name, text === '' ? null : text);
    showSending();
  });
  // Games that wait for a name go once it is complete (the field left, or Enter).
  boardName.addEventListener('change', () => {
    if (chosenName() !== null) sendPending();
  });

  // Games to send.

  let currentGame = null; // the game in progress in this page: { token, asking, entry }
  let flushing = null;    // the sending under way (a promise)
  let flushAgain = false;
  let retryTimer = 0;
  let retryDelay = 0;
  let lastRefusal = '';
  let droppedGames = 0;

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  /** Stores the list of games to send, dropping the oldest ones while there are more than
   *  MAX_PENDING or storage has no room for them. */
  function writePending(entries) {
    while (entries.length > MAX_PENDING) {
      entries.shift();
      droppedGames++;
    }
    for (;;) {
      if (writeText(BOARD_KEYS.pending, entries.length ? JSON.stringify(entries) : null)) return;
      if (entries.length === 0) return;
      entries.shift();
      droppedGames++;
    }
  }

  function updatePending(key, change) {
    const entries = readList(BOARD_KEYS.pending);
    const i = entries.findIndex((entry) => entry.key === key);
    if (i < 0) return;
    if (change === null) entries.splice(i, 1);
    else Object.assign(entries[i], change);
    writePending(entries);
  }

  /** A new game started: it gets a token of its own (asked now, kept once given), and an
   *  earlier game's token is forgotten. */
  function onGameStarted() {
    writeText(BOARD_KEYS.token, null);
    const game = { token: null, asking: false, entry: null };
    currentGame = game;
    if (!sending()) return;
    game.asking = true;
    fetch(`${BOARD_API}sessions`, { method: 'POST', cache: 'no-store' })
      .then((response) => (response.status === 201 ? response.json() : null))
      .then((body) => (body && typeof body.token === 'string' && /^[0-9A-Za-z]{1,256}$/.test(body.token)
        ? body.token : null))
      .catch(() => null)
      .then((token) => {
        game.asking = false;
        game.token = token;
        if (game.entry !== null) {
          // The game ended before the token came: it goes with its game.
          updatePending(game.entry, token ? { token, waits: false } : { waits: false });
          sendPending();
        } else if (token && currentGame === game) {
          writeText(BOARD_KEYS.token, token);
        }
      });
  }

  /** A game ended: with sending on, its replay is kept, then sent. */
  function onGameFinished(bytes, name) {
    const game = currentGame;
    currentGame = null;
    // A game resumed in this visit was started in an earlier one: its token was kept.
    const token = (game && game.token) || readText(BOARD_KEYS.token);
    writeText(BOARD_KEYS.token, null);
    if (!sending()) return;
    const entry = {
      key: `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`,
      replay: toBase64(bytes),
      token: token || null,
      // The board name is for a game that did not make the player's table; the server
      // takes the name entered in the game for one that did.
      name: chosenName() || (isBoardName(name) ? name : null),
      waits: Boolean(game && game.asking),
      failures: 0,
    };
    if (entry.waits) game.entry = entry.key;
    const entries = readList(BOARD_KEYS.pending);
    entries.push(entry);
    writePending(entries);
    showSending();
    sendPending();
  }

  /** Sends the games kept to send, oldest first, one at a time. */
  function sendPending() {
    if (flushing) {
      flushAgain = true;
      return flushing;
    }
    if (!sending()) return Promise.resolve();
    clearTimeout(retryTimer);
    retryTimer = 0;
    flushing = (async () => {
      do {
        flushAgain = false;
        await sendEach();
      } while (flushAgain);
    })().finally(() => {
      flushing = null;
      showSending();
    });
    showSending();
    return flushing;
  }

  /** The server's reason in a refusal, or a general one. */
  async function reasonOf(response) {
    try {
      const body = await response.json();
      if (body && typeof body.error === 'string') return body.error;
    } catch (e) { /* no JSON */ }
    return `the server answered ${response.status}`;
  }

  async function sendEach() {
    const tried = new Set();
    for (;;) {
      if (!sending()) return;
      const entry = readList(BOARD_KEYS.pending).find((e) => !tried.has(e.key) && !e.waits &&
                                                         (e.name || chosenName()));
      if (!entry) return;
      tried.add(entry.key);
      const name = entry.name || chosenName();
      const query = (entry.token ? `session=${encodeURIComponent(entry.token)}&` : '') +
                    `name=${encodeURIComponent(name)}`;
      let response;
      try {
        response = await fetch(`${BOARD_API}runs?${query}`, {
          method: 'POST',
          body: fromBase64(entry.replay),
          headers: { 'Content-Type': 'application/octet-stream' },
          cache: 'no-store',
        });
      } catch (e) {
        retryLater(0); // no network, or no server: later, or when the browser is online
        return;
      }
      const status = response.status;
      if (status === 201) {
        const run = await response.json().catch(() => null);
        updatePending(entry.key, null);
        retryDelay = 0;
        if (boardRun(run)) {
          const mine = readList(BOARD_KEYS.mine).filter((r) => r.id !== run.id);
          mine.unshift({ id: run.id, name: run.name, score: run.score, timed: run.timed === true });
          writeText(BOARD_KEYS.mine, JSON.stringify(mine.slice(0, MAX_MINE)));
        }
        loadBoard();
      } else if (status === 409) {
        updatePending(entry.key, null); // stored already
      } else if (status === 400 || status === 413 || status === 422) {
        const reason = await reasonOf(response);
        if (status === 400 && entry.token && /session token/.test(reason)) {
          // The token is not good any more (too old, or the board was reset): the game
          // itself is, and goes again without it (it is not timed then).
          updatePending(entry.key, { token: null });
          tried.delete(entry.key);
          continue;
        }
        updatePending(entry.key, null);
        lastRefusal = `A game was not taken by the online board: ${reason}.`;
      } else if (status === 429 || status === 503) {
        retryLater(retryAfter(response));
        return;
      } else {
        // No board here (404, 405, 501), or the server failed (500, 502, ...): kept and
        // sent again later; a game a working server fails again and again is let go.
        if (status >= 500 && status !== 501) {
          const failures = (Number(entry.failures) || 0) + 1;
          if (failures >= MAX_FAILURES) {
            updatePending(entry.key, null);
            lastRefusal = `A game was not taken by the online board: ${await reasonOf(response)}.`;
            continue;
          }
          updatePending(entry.key, { failures });
        }
        retryLater(0);
        return;
      }
    }
  }

  /** Seconds of a Retry-After header (at most an hour), or 0. */
  function retryAfter(response) {
    const seconds = Number(response.headers.get('Retry-After'));
    return Number.isFinite(seconds) && seconds > 0 ? Math.min(seconds, 3600) : 0;
  }

  /** Sends again after `seconds` (when the server said), else after a delay that doubles
   *  from RETRY_FIRST_MS up to RETRY_MOST_MS. */
  function retryLater(seconds) {
    if (seconds > 0) {
      retryDelay = 0;
    } else {
      retryDelay = retryDelay ? Math.min(RETRY_MOST_MS, retryDelay * 2) : RETRY_FIRST_MS;
    }
    clearTimeout(retryTimer);
    retryTimer = setTimeout(() => { retryTimer = 0; sendPending(); },
                            seconds > 0 ? seconds * 1000 : retryDelay);
  }

  /** What the page says about the games to send: how many wait, why, the last refusal. */
  function showSending() {
    const waiting = readList(BOARD_KEYS.pending);
    const parts = [];
    if (lastRefusal) parts.push(lastRefusal);
    if (droppedGames > 0) {
      parts.push(`${droppedGames === 1 ? 'A game' : `${droppedGames} games`} could not be kept ` +
                 'to send (at most 20 wait).');
    }
    if (waiting.length > 0) {
      const one = waiting.length === 1;
      const games = `${one ? '1 game' : `${waiting.length} games`} ${one ? 'waits' : 'wait'} to be sent`;
      if (!sending()) parts.push(`${games} (sending is off).`);
      else if (waiting.some((e) => !e.name) && !chosenName()) parts.push(`${games}: choose a board name.`);
      else if (flushing) parts.push(`${games}: sending…`);
      else parts.push(`${games}: ${one ? 'it goes' : 'they go'} when the online board can be reached.`);
    }
    boardSending.textContent = parts.join(' ');
    showMine();
  }

  /** The board's controls as stored; the games left from earlier visits are sent. */
  function setUpBoard() {
    boardSend.checked = sending();
    boardName.value = readText(BOARD_KEYS.name) || '';
    showBoardOpen(boardOpen());
    // Tokens asked by an earlier visit are not coming any more.
    const entries = readList(BOARD_KEYS.pending);
    if (entries.some((entry) => entry.waits)) {
      entries.forEach((entry) => { entry.waits = false; });
      writePending(entries);
    }
    showSending();
    if (entries.length > 0) sendPending();
    window.addEventListener('online', () => { if (readList(BOARD_KEYS.pending).length) sendPending(); });
  }

  // --- start and end -------------------------------------------------------------------

  function start() {
    if (!ready || running || starting || frozen) return;
    if (document.visibilityState === 'hidden') return; // starts when the page is shown
    starting = true;
    startAtResume = false;
    cover.hidden = true;
    acquire()
      .then(() => Module.webStorage.load())
      .then(() => {
        starting = false;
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
        starting = false;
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
    running = nowRunning;
    if (nowRunning) {
      watchPads();
      return;
    }
    rightSent = false;
    padHeld.clear();
    showCover();
    if (frozen) release();
    else Module.webStorage.settled().then(release);
  }

  window.Module = {
    canvas: canvas,
    onProgramState: onProgramState,
    onGameStarted: onGameStarted,
    onGameFinished: onGameFinished,
    onPlayState: onPlayState,
    onRuntimeInitialized: () => {
      ready = true;
      start();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };

  continueButton.addEventListener('click', () => start());
  document.addEventListener('keydown', (event) => {
    lastInput = 'key';
    if (cover.hidden || !ready || !continuesFromCover(event)) return;
    if (event.target instanceof Element && event.target.closest('#replays, #board')) return;
    event.preventDefault();
    start();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible') return;
    if (!cover.hidden) continueButton.focus({ preventScroll: true });
    if (!running && !starting && cover.hidden) start();
    watchPads();
  });
  // Frozen (the browser's page lifecycle): the backend ends the program first, as for a
  // hidden page (library_vemra.js); a wait for the game is given up, the game let go.
  document.addEventListener('freeze', () => {
    frozen = true;
    if (waiting) waiting.abort();
    if (!running) release();
  });
  document.addEventListener('resume', () => {
    frozen = false;
    if (startAtResume && document.visibilityState === 'visible') start();
  });
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  // A move to a screen of another pixel density (or a zoom) changes the ratio.
  const watchRatio = () => {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { layout(); watchRatio(); }, { once: true });
  };
  watchRatio();
  window.addEventListener('pointerdown', (event) => {
    lastInput = event.pointerType === 'mouse' ? 'mouse' : 'touch';
    if (event.pointerType === 'touch') useTouch();
  }, true);
  for (const type of ['pointerdown', 'pointermove', 'pointerup']) {
    window.addEventListener(type, rightButton, true);
  }
  window.addEventListener('blur', () => {
    rightHeld = false;
    releaseRight();
    letGoOfPads(true);
  });
  listenForPads();
  document.addEventListener('gesturestart', (event) => event.preventDefault());
  document.addEventListener('dblclick', (event) => event.preventDefault());
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  padTurn.querySelectorAll('button').forEach(setUpButton);
  padAct.querySelectorAll('button').forEach(setUpButton);

  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) {
    document.body.classList.add('touch');
  }
  layout();
  setUpBoard();

  const script = document.createElement('script');
  script.src = 'vemraball.js';
  script.onerror = () => showNotice('Vemra Ball could not be loaded.');
  document.body.appendChild(script);

  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch(() => { /* plays online only */ });
    });
  }
  // For tests and curious players: the layout rule, the names of the actions, the board's
  // time text and names, and the sending of the games kept to send.
  window.vemraPage = { fit, layout, ACTIONS, PAD_KEYS, timeText, isBoardName, sendPending };
})();
