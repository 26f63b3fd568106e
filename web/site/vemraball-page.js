/**
 * @file vemraball-page.js  The page around the game: loads vemraball.js, places the canvas
 * at the largest whole scale that fits, shows the on-screen buttons on touch screens,
 * lets one tab at a time run the game, shows the cover after the program has ended and
 * starts it again from there, and registers the service worker.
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
   * The canvas's size on the page: the largest whole number of device pixels per game
   * pixel that fits the room left by the buttons; where not even one fits, the largest
   * size that fits, so the picture is never cropped. Returns CSS pixels.
   */
  function fit(roomWidth, roomHeight, ratio) {
    const scale = Math.floor(Math.min(roomWidth * ratio / WIDTH, roomHeight * ratio / HEIGHT));
    if (scale >= 1) return { width: WIDTH * scale / ratio, height: HEIGHT * scale / ratio, scale };
    const s = Math.max(0.01, Math.min(roomWidth / WIDTH, roomHeight / HEIGHT));
    return { width: WIDTH * s, height: HEIGHT * s, scale: s * ratio };
  }

  /** Rounds a CSS length to whole device pixels, so the picture's edges stay crisp. */
  function snap(value, ratio) {
    return Math.round(value * ratio) / ratio;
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
    Object.assign(canvas.style, {
      left: left + 'px', top: top + 'px', width: size.width + 'px', height: size.height + 'px',
    });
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

  // --- one tab at a time ---------------------------------------------------------------

  /** Resolves once this tab holds the game. Another tab or window that runs it keeps it
   *  until its program ends (its page hidden, Quit, Escape); meanwhile a notice says so. */
  function acquire() {
    if (!navigator.locks) return Promise.resolve();
    return new Promise((granted) => {
      const hold = () => new Promise((release) => {
        releaseLock = release;
        showNotice(null);
        granted();
      });
      navigator.locks.request(LOCK_NAME, { ifAvailable: true }, (lock) => {
        if (lock) return hold();
        showNotice('Vemra Ball is running in another tab or window. ' +
                   'It starts here as soon as that one stops.');
        return navigator.locks.request(LOCK_NAME, hold);
      });
    });
  }

  function release() {
    if (releaseLock) releaseLock();
    releaseLock = null;
  }

  function showNotice(text) {
    notice.hidden = text === null;
    if (text !== null) noticeText.textContent = text;
  }

  // --- start and end -------------------------------------------------------------------

  function start() {
    if (!ready || running || starting) return;
    if (document.visibilityState === 'hidden') return; // starts when the page is shown
    starting = true;
    cover.hidden = true;
    acquire()
      .then(() => Module.webStorage.load())
      .then(() => {
        starting = false;
        if (document.visibilityState === 'hidden') {
          release();
          return;
        }
        if (!Module._vemra_start()) {
          release();
          cover.hidden = false;
        }
      });
  }

  /** The program runs or has ended. After the end the files are left to reach storage
   *  before another tab may take the game; the cover starts the program again. */
  function onProgramState(nowRunning) {
    running = nowRunning;
    if (nowRunning) return;
    cover.hidden = false;
    Module.webStorage.settled().then(release);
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

  document.getElementById('continue').addEventListener('click', () => start());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && !running && !starting && cover.hidden) start();
  });
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') useTouch();
  }, true);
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
  window.vemraPage = { fit, layout, ACTIONS };
})();
