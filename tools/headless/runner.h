/** @file runner.h  The scripted runner: runs the game's entry routine on the headless
 *  backend, driven by a script of commands (one a line):
 *
 *    frames N                  run N passes of the main loop
 *    frame-ms N                virtual milliseconds each later pass takes (default 33)
 *    clock N                   move the virtual clock forward by N ms, running no pass
 *    key-down VK / key-up VK   post a key message (decimal virtual-key code)
 *    stylus-down X Y / stylus-move X Y / stylus-up   post a stylus message
 *    deactivate / destroy      post the loss of activation / the window's destruction
 *    drop FILE                 the player drops a file on the window
 *    state                     print one line of JSON with the program's state
 *    screenshot FILE           write the last presented frame as a 240 x 320 PNG
 *
 *  Blank lines and lines starting with '#' are skipped. */
#pragma once

#include "platform/hooks.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct RunnerCommand {
    enum Kind {
        Frames,
        FrameMs,
        Clock,
        KeyDown,
        KeyUp,
        StylusDown,
        StylusMove,
        StylusUp,
        Deactivate,
        Destroy,
        Drop,
        State,
        Screenshot
    } kind;
    uint32_t a = 0;
    uint32_t b = 0;
    std::string file;
};

/** Parses a whole script. On a bad line returns false and sets *error to a message that
 *  names the line number and the line. */
bool parseScript(std::istream& in, std::vector<RunnerCommand>* commands, std::string* error);

struct RunnerOptions {
    std::string dataDir = ".";
    uint32_t startTick = 1000;
    bool failWindow = false;      ///< the window cannot be created (tests of a failed start)
    bool windowMinimizes = false; ///< the port can send its window away (tests of Minimize)
    std::string recordPath;       ///< when set, the session's replay is written there
    /** The games of the run are told to these (hooks.h: gameStarted, gameFinished, with
     *  their context), as an entry's client of the online board hears of them. */
    ProgramHooks hooks;
};

/** Runs the game under the script. Returns 0, or 1 when start-up failed (or the replay
 *  could not be written). State lines go to `out`, problems (a screenshot that cannot be
 *  written) to `err`. */
int runScript(const RunnerOptions& options, const std::vector<RunnerCommand>& commands,
              std::ostream& out, std::ostream& err);
