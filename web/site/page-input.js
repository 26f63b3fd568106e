/**
 * @file page-input.js  The player's inputs that the page turns into the game's keys: the
 * on-screen buttons of touch screens, the right mouse button and game controllers. (The
 * keyboard, the pointer and touches on the canvas are the backend's: library_vemra.js.)
 */

import { useTouch } from './page-display.js';

export const ACTIONS = { fire: 0, pause: 1, left: 2, right: 3 };
const KEY_DOWN = 0x0100;
const KEY_UP = 0x0101;

const canvas = document.getElementById('screen');
/** The page's state: `running` while the program runs (set by vemraball-page.js). */
let page = { running: false };

/** Each button sends the key the game binds to its action now (rebinding applies), as a
 *  key-down while a finger holds it and a key-up when the finger goes. */
function setUpButton(button) {
  const action = Number(button.dataset.action);
  let pointer = null;
  let code = 0;
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (pointer !== null || !page.running) return;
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
    if (code !== 0 && page.running) Module._web_post(KEY_UP, code, 0);
    code = 0;
  };
  button.addEventListener('pointerup', up);
  button.addEventListener('pointercancel', up);
  button.addEventListener('contextmenu', (event) => event.preventDefault());
}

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
  if (event.target !== canvas || rightSent || !page.running) return;
  rightSent = true;
  Module._web_post(FIRE_BUTTON, 1, 0);
}

function releaseRight() {
  if (rightSent && page.running) Module._web_post(FIRE_BUTTON, 0, 0);
  rightSent = false;
}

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
export const PAD_KEYS = [[12, 38], [13, 40], [14, 37], [15, 39], [0, 13], [9, 80]];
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

export function onPlayState(playing) {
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
  if (!page.running || document.visibilityState !== 'visible') {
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

export function watchPads() {
  if (padFrame === 0 && page.running && document.visibilityState === 'visible' &&
      connectedPads().length > 0) {
    padFrame = requestAnimationFrame(pollPads);
  }
}

/** Lets go of every held button; with `untilReleased`, they count again once released. */
export function letGoOfPads(untilReleased) {
  for (const [name, code] of padHeld) {
    if (page.running) Module._web_post(KEY_UP, code, 0);
    if (untilReleased) padIgnored.add(name);
  }
  padHeld.clear();
}

/** The program has ended: nothing it was sent is held any more. */
export function programEnded() {
  rightSent = false;
  padHeld.clear();
}

/** Listens for the inputs; `state.running` says whether the program runs. */
export function setUpInput(state) {
  page = state;
  window.addEventListener('pointerdown', (event) => {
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
  document.getElementById('pad-turn').querySelectorAll('button').forEach(setUpButton);
  document.getElementById('pad-act').querySelectorAll('button').forEach(setUpButton);
}
