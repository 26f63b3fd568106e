/** @file watch.h  Watching a replay in the program's own window: the game the replay
 *  scores, at the pace it was played (or 2, 4 or 8 times faster), its frames drawn and
 *  shown.
 *
 *  A replay holds the whole recorded session (the Intro, menus, perhaps earlier games).
 *  Before it is watched it is looked through once without the port, as the verifier plays
 *  it, for the span of its game: from the game's first pass in play (unpaused), to the pass
 *  where its score and name are final (the end of its name entry, when it made the table).
 *  Watching then plays the runs again from their start: the passes before that span at
 *  once and not drawn (a run that ends before it opens no window), the span paced by the
 *  real clock, and it ends after the span's last frame has stayed a moment. A replay
 *  without an ended game shows its last game from its first pass in play to the end of
 *  the recording, one without a game the whole recording. The frames shown are the
 *  replay's own frames (faster than 1x, those the display has time for).
 *
 *  The replay's input stands in for the device's (the door plays it back), so the files
 *  the program writes while it is watched go to memory: watching never changes a score, a
 *  setting or a suspended game.
 *
 *  The watcher's own keys come from the port while the replay plays:
 *    1, 2, 3, 4     1x, 2x, 4x, 8x (also on the keypad)
 *    Space or P     pause and go on
 *    Escape         (the device's deactivation) ends watching; so does closing the window
 *
 *  A port drives it from its loop: begin, then advance with the real clock until it
 *  answers false. One replay is watched at a time in a process (the program's state is
 *  global). */
#pragma once

#include "app/replay_driver.h"
#include "base/replay.h"
#include "platform/hooks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace watch {

/** Which passes of a replay (counted from 0 over all its runs) show its game. */
struct Span {
    uint64_t from = 0;  ///< the game's first pass in play
    uint64_t to = 0;    ///< the last pass shown
    bool ended = false; ///< a game ended (and `to` is where its score and name are final)
};

/** What is being watched, for what the port shows around the game's picture (the window's
 *  title, the page around the canvas). */
struct Status {
    bool watching = false; ///< a replay plays (the fields below are about it)
    std::string name;      ///< the name entered after its game, or empty
    uint32_t score = 0;    ///< its game's time as the table stores it; 0 when none ended
    int speed = 1;         ///< 1, 2, 4 or 8
    bool paused = false;
    bool ended = false; ///< the game's last frame has been shown (watching ends a moment later)
};
bool operator==(const Status& a, const Status& b);

/** Plays a decoded replay without the port and without drawing, as the verifier does,
 *  and finds the span of its game. False with the reason where a run parts from this
 *  program. */
bool survey(const replay::Replay& replay, Span* span, std::string* reason,
            driver::EndRule* rule = nullptr);

/** Starts watching a replay file's bytes: the first run starts (its window opens).
 *  False with a one-line reason for a file that is not a replay of this build. `hooks`:
 *  the owner's parts of each run's hooks (hooks.h); the watcher's keys are watching's. */
bool begin(const std::vector<uint8_t>& bytes, std::string* reason, const ProgramHooks& hooks = {});

/** Runs the passes that are due by the port's real clock and hands the watcher's keys
 *  over. False once watching has ended (the last run played and its last frame shown a
 *  moment, or the watcher ended it); the program has then shut down. */
bool advance();

/** Ends watching at once (the program shuts down); nothing when not watching. */
void stop();

bool watching();
/** 1, 2, 4 or 8. */
int speed();
bool paused();
/** The passes played so far, over all runs (those before the game too). */
uint64_t passesPlayed();
/** The frames drawn and shown so far. */
uint64_t framesShown();
/** The span of the replay being watched (or watched last). */
const Span& shown();
Status status();
/** Where the replay parted from this program, or empty when it never did. */
const std::string& desyncReason();

} // namespace watch
