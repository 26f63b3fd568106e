/** @file replay_keeper.h  Every game is recorded: the shell keeps the replays of the last
 *  game and of every row of the high-score table beside the data files, in the folder
 *  `replays/` of the data folder:
 *
 *    last.vbr          the last game that ended (or the one running when the program
 *                      ended without suspending it);
 *    table-0.vbr ..    the game of each row of the high-score table, best first;
 *    table-9.vbr
 *    suspended.vbr     the runs so far of a suspended game; the run that resumes it adds
 *                      to it, so that a suspended and resumed game is one replay.
 *
 *  At most twelve files, each a few kilobytes. A replay holds the program's run from its
 *  start up to the end of its game (the menus before it included). Nothing is kept while a
 *  replay plays back: watching never writes the player's files. */
#pragma once

#include "base/replay.h"

#include <string>

namespace keeper {

enum class Mode {
    Off,  ///< nothing is recorded (tests, watching)
    Keep, ///< recorded, and the replays kept in the data folder (the game, the runner's --record)
};
/** Chosen by the entry file before the program starts; Off at first. */
void setMode(Mode mode);

/** The replay of this run so far (with the earlier runs of a game it resumed). */
std::vector<uint8_t> replayOfThisRun();

/** Before start-up: reads the replay of a suspended game, then starts recording. */
void programStarting();
/** After every pass of the main loop: notices a game's end and its name, and keeps the
 *  replays. */
void passDone();
/** Before shutdown: keeps the replay of a suspended game, or of the running one. */
void programEnding();

/** Instead of programEnding when start-up failed: nothing is kept or removed. */
void programAbandoned();

/* The games of a run that records are told to the program's hooks (platform/hooks.h:
 * gameStarted, gameFinished), which the clients of the online board hear them from. */

/** The path of a replay file of the data folder (`name` without the folder). */
std::string replayPath(const char* name);
/** While a run records: whether the folder keeps the replay of the table's row (0..9),
 *  as it stood when the run started or was kept since (no file is read). */
bool hasTableReplay(int row);
/** The replay of the table's row (0..9) when it is there and belongs to that row (reads
 *  the file: not while a run records). */
bool tableReplay(int row, std::vector<uint8_t>* bytes);

} // namespace keeper
