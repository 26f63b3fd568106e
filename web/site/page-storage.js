/**
 * @file page-storage.js  What the page keeps in the browser's localStorage: its own
 * settings (the board open, games sent, the board name), and, for the board's client in
 * the module (board_transport_fetch.cpp), the games kept to send, the token of the game in
 * progress and the runs sent. The player's files (the data folder) are the module's own
 * (library_vemra.js, IndexedDB).
 */

/** The page's settings. */
export const KEYS = {
  open: 'vemraball-board-open', // '1' once the player has opened the board
  send: 'vemraball-board-send', // '1' while games are sent
  name: 'vemraball-board-name', // the board name
};

export function readText(key) {
  try { return localStorage.getItem(key); } catch (e) { return null; }
}

/** Stores `text` under `key` (removes it for null); false when storage refused it. */
export function writeText(key, text) {
  try {
    if (text === null) localStorage.removeItem(key);
    else localStorage.setItem(key, text);
    return true;
  } catch (e) {
    return false;
  }
}

/** The storage the board's client in the module keeps its spool in (Module.boardStorage). */
export const boardStorage = { read: readText, write: writeText };
