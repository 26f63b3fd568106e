/**
 * @file page-board.js  The online board on the cover, for the score server (vemraball-scores,
 * docs/scores-api.md) when it serves this page: its API lies beside the page (api/...).
 * The cover shows the best timed runs and the runs this browser sent, each with a button
 * that plays its replay through the same path as a replay file. The board is asked for
 * once the player has opened it (remembered), so a page served without the server asks
 * for nothing. The server marks the site's files it serves (Vemraball-Board): on such a
 * page the board is asked for once as it opens, and the server's own board page
 * (./board) is linked beside the game once it has answered. A run's link (#run=ID, as
 * the board's pages give) plays that run as the page opens.
 *
 * The sending of the games is the module's board client (board_client.h, the same policy
 * as the desktop's): with "Send my games to the online board" on, a new game asks for a
 * session token as it starts and its replay is kept, then sent, when it has ended; the
 * client keeps it until the server has answered for good and says what it is doing. This
 * page hands it the choice to send, the board name and the games' starts and ends, and
 * shows what it says (Module.onBoardChanged).
 */

import { KEYS, readText, writeText } from './page-storage.js';
import { isRunId, newString, watchNext } from './page-cover.js';
import { timeText } from './page-display.js';

export { timeText };

const BOARD_API = 'api/';
const BOARD_ROWS = 10;

const boardToggle = document.getElementById('board-toggle');
const boardBody = document.getElementById('board-body');
const boardSaid = document.getElementById('board-said');
const boardTop = document.querySelector('#board-top tbody');
const boardMine = document.querySelector('#board-mine tbody');
const boardSend = document.getElementById('board-send');
const boardName = document.getElementById('board-name');
const boardNameSaid = document.getElementById('board-name-said');
const boardSending = document.getElementById('board-sending');
const boardPage = document.getElementById('board-page');

/** The page's state (vemraball-page.js). */
let page = { ready: false, running: false, starting: false };
let clientReady = false; // the module's client has started

/** One to three glyphs of the game's name grid: A-Z, a-z, 0-9, - _ . ! ? and space, as
 *  the server takes them. */
export function isBoardName(text) {
  return typeof text === 'string' && /^[A-Za-z0-9\-_.!? ]{1,3}$/.test(text);
}

function sending() { return readText(KEYS.send) === '1'; }

function chosenName() {
  const name = readText(KEYS.name);
  return isBoardName(name) ? name : null;
}

function boardOpen() { return readText(KEYS.open) === '1'; }

// --- the module's client ------------------------------------------------------------

/** Hands the client the choice to send and the board name (it starts at the first call). */
function tellClient() {
  if (!page.ready) return;
  const name = newString(chosenName() || '');
  try {
    Module._vemra_board_setup(sending() ? 1 : 0, name);
  } finally {
    Module._free(name);
  }
  clientReady = true;
}

/** A new game started (from the program, library_vemra.js). */
export function onGameStarted() {
  if (clientReady) Module._vemra_board_game_started();
}

/** A game ended: its replay and the name entered when it made the table (else empty). */
export function onGameFinished(bytes, name) {
  if (!clientReady) return;
  const data = Module._malloc(Math.max(1, bytes.length));
  const text = newString(typeof name === 'string' ? name : '');
  try {
    Module.HEAPU8.set(bytes, data);
    Module._vemra_board_game_finished(data, bytes.length, text);
  } finally {
    Module._free(data);
    Module._free(text);
  }
}

/** The client's news: what it says of the games to send, and a run stored. */
function onBoardChanged(stored) {
  showSending();
  if (stored) loadBoard();
}

/** Sends the games kept to send now. */
export function sendPending() {
  if (clientReady) Module._vemra_board_retry();
}

function showSending() {
  boardSending.textContent = clientReady ? Module.UTF8ToString(Module._vemra_board_status()) : '';
  showMine();
}

// --- the board's lists ----------------------------------------------------------------

let boardLoads = 0; // answers of earlier loads are dropped
let fetchingRun = false;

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

/** The runs this browser sent, as the client keeps them. */
function myRuns() {
  if (!clientReady) return [];
  try {
    const runs = JSON.parse(Module.UTF8ToString(Module._vemra_board_runs()));
    return Array.isArray(runs) ? runs : [];
  } catch (e) {
    return [];
  }
}

function showMine() {
  const runs = myRuns();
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
export function loadBoard() {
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
      boardPage.hidden = false;
      if (boardSaid.dataset.kind === 'board') setBoardSaid('', '');
    })
    .catch((error) => {
      if (load !== boardLoads) return;
      boardTop.closest('table').hidden = true;
      boardPage.hidden = true;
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

/** The replay of run `id` (isRunId) from the server: resolves to its bytes, rejects with
 *  the answer's status (or the network's failure). */
export function fetchRun(id) {
  return fetch(`${BOARD_API}runs/${encodeURIComponent(id)}/replay`)
    .then((response) => {
      if (!response.ok) throw new Error(String(response.status));
      return response.arrayBuffer();
    })
    .then((buffer) => new Uint8Array(buffer));
}

const helpBoard = document.getElementById('help-board');
let serverAsked = false;

/**
 * The response of one of the site's files: where the score server serves the site (it
 * says so in a header of its own, which static hosts do not send), the board's API is
 * asked for once, and the link to the server's board page shows once it answered.
 */
export function siteFileSeen(response) {
  if (serverAsked || !response || !response.headers.get('Vemraball-Board')) return;
  serverAsked = true;
  fetch(`${BOARD_API}board?limit=1`, { cache: 'no-store' })
    .then((answer) => (answer.ok ? answer.json() : null))
    .then((body) => {
      if (body && Array.isArray(body.runs)) helpBoard.hidden = false;
    }, () => { /* no board here now: no link */ });
}

/** Plays a run of the board: its replay is fetched and played as a replay file is. */
function watchRun(id) {
  if (fetchingRun || page.running || page.starting) return;
  fetchingRun = true;
  setBoardSaid('Loading the run…', 'watch');
  fetchRun(id)
    .then((bytes) => {
      setBoardSaid('', '');
      if (page.running || page.starting) return;
      watchNext({ bytes });
    }, () => setBoardSaid('That run could not be loaded.', 'watch'))
    .finally(() => { fetchingRun = false; });
}

/** The board's controls as stored, and their handlers; `state` is the page's. */
export function setUpBoard(state) {
  page = state;
  Module.onBoardChanged = onBoardChanged;
  boardSend.checked = sending();
  boardName.value = readText(KEYS.name) || '';
  showBoardOpen(boardOpen());

  boardToggle.addEventListener('click', () => {
    const open = !boardOpen();
    writeText(KEYS.open, open ? '1' : null);
    showBoardOpen(open);
    if (open) loadBoard();
  });
  document.getElementById('board-lists').addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button.watch') : null;
    if (button && isRunId(button.dataset.run)) watchRun(button.dataset.run);
  });
  // The choice to send games, and the board name.
  boardSend.addEventListener('change', () => {
    writeText(KEYS.send, boardSend.checked ? '1' : null);
    tellClient();
    showSending();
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
    writeText(KEYS.name, text === '' ? null : text);
    tellClient();
    showSending();
  });
  // Games that wait for a name go once it is complete (the field left, or Enter).
  boardName.addEventListener('change', () => {
    if (chosenName() !== null) sendPending();
  });
  window.addEventListener('online', () => sendPending());
  showMine();
}

/** The module has loaded: its client starts, and sends the games left from earlier. */
export function moduleReady() {
  tellClient();
  showSending();
}
