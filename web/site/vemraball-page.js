/**
 * @file vemraball-page.js  The page around the game: loads vemraball.js, places the canvas
 * at the largest whole scale that fits, shows the on-screen buttons on touch screens,
 * lets one tab at a time run the game, shows the cover after the program has ended and
 * starts it again from there, turns the right mouse button and game controllers into the
 * game's keys, and registers the service worker.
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
   */
  const PAD_KEYS = [[12, 38], [13, 40], [14, 37], [15, 39], [0, 13], [9, 80]];
  const padHeld = new Map();    // "pad:button" -> the key sent for it
  const padIgnored = new Set(); // "pad:button" held through a loss of focus
  let padFrame = 0;

  function connectedPads() {
    if (!navigator.getGamepads) return [];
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
    if (event.target instanceof Element && event.target.closest('#replays')) return;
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
  window.addEventListener('gamepadconnected', watchPads);
  document.addEventListener('gesturestart', (event) => event.preventDefault());
  document.addEventListener('dblclick', (event) => event.preventDefault());
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  padTurn.querySelectorAll('button').forEach(setUpButton);
  padAct.querySelectorAll('button').forEach(setUpButton);

  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) {
    document.body.classList.add('touch');
  }
  layout();

  const script = document.createElement('script');
  script.src = 'vemraball.js';
  script.onerror = () => showNotice('Vemra Ball could not be loaded.');
  document.body.appendChild(script);

  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch(() => { /* plays online only */ });
    });
  }
  // For tests and curious players: the layout rule and the names of the actions.
  window.vemraPage = { fit, layout, ACTIONS, PAD_KEYS };
})();
