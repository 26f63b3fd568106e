/** @file web.h  Controls of the browser backend for the web entry file (src/app/): how
 *  the page's events reach the game, and how the program tells the page that it has
 *  ended. The game itself never includes this header. */
#pragma once

#include <cstddef>
#include <cstdint>

namespace web {

/** Queues a message for the game window, as the page's own events do (dropped when there
 *  is no window). A stylus move right behind another one replaces it. */
void post(uint32_t message, uint32_t wparam, uint32_t lparam);

/* When the page is hidden while the program runs, the backend posts the window's
 * deactivation and calls the program's endNow hook (platform/hooks.h): the program ends
 * before the page's event returns. */

/** Tell the page that the program now runs / has ended. After the end the page waits for
 *  the files to reach storage, releases the game to other tabs and shows its cover. */
void programStarted();
void programEnded();

/** Tell the page of the games played (the page's client of the online board hears of
 *  them): a new game started (not a resumed one); a game ended and `replay` (`size`
 *  bytes, copied before this returns) is its final replay, `name` the name entered when
 *  the game made the table, else empty. */
void gameStarted();
void gameFinished(const uint8_t* replay, size_t size, const char* name);

/** Tell the page what is being watched, whenever it changes: whether a replay plays, the
 *  name entered after its game (or empty), its game's time as the table stores it (0 when
 *  none ended), the speed (1, 2, 4, 8), whether it is paused, and whether its game's last
 *  frame has been shown (watching ends a moment later). */
void watchState(bool watching, const char* name, uint32_t score, int speed, bool paused,
                bool ended);

/** Tell the page whether a game now runs unpaused on the play screen (the page listens for
 *  game controllers elsewhere, and there only once it has seen one). */
void playing(bool inPlay);

/** Forgets the window, the queue and the held keys, as a fresh page would have them; the
 *  entry file calls it before the program starts again in the same page. */
void reset();

} // namespace web
