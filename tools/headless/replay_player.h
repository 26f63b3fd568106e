/** @file replay_player.h  Plays a replay file again on the headless backend and reports
 *  what the game did: the command `vemraball-headless --replay FILE`, and the check that
 *  the score server runs on every submitted run.
 *
 *  The program's state is global: one replay plays at a time in a process. */
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace replay {
struct Replay;
}

struct ReplayVerdict {
    enum Status {
        Ok,           ///< played to its end
        Malformed,    ///< not a replay, truncated, corrupted, out of its bounds
        OtherVersion, ///< a replay of another simulation version
    };
    Status status = Malformed;
    std::string reason; ///< one line, when the status is not Ok

    bool ended = false;     ///< the game ended within the replay
    uint32_t score = 0;     ///< the recorded time in ms as the table stores it; 0 unless ended
    std::string name;       ///< the name entered after the game, or empty
    uint64_t passes = 0;    ///< passes of the main loop played
    uint32_t gameTime = 0;  ///< the game's own clock at the end, in ms
    uint64_t frameHash = 0; ///< FNV-1a 64 of the last frame's 240 x 320 565 pixels
    uint32_t version = 0;   ///< the simulation version the replay was made by
    /** The identity of the game the score comes from (app/game_identity.h), in 64
     *  hexadecimal digits; empty unless a game ended. */
    std::string game;
    /** The passes (counted over all runs from 0) that started and ended that game. */
    uint64_t gameStartPass = 0;
    uint64_t gameEndPass = 0;

    /** The one line of JSON that `--replay` prints (without the newline). */
    std::string jsonLine() const;
};

/** Passes a run of the program may hold beyond one a millisecond of its clock: a real
 *  client takes far fewer (one a display frame), and a pass costs the verifier whatever
 *  the clock says. */
constexpr uint64_t kSparePasses = 1000;

/** Checks, before anything is played, that no run holds more passes than its clock
 *  allows: at most one a millisecond of the clock's forward progress, and kSparePasses
 *  more. On a refusal returns false and sets *reason. */
bool passesFitTheClock(const replay::Replay& replay, std::string* reason);

/** Which frames a replay's passes draw: every one, as in a window, or only the last one
 *  of each run (the world changes the same way; verification is many times faster). */
enum class Frames { Every, Last };

/** Plays a replay held in memory on the headless backend. Never writes a file. */
ReplayVerdict playReplay(const std::vector<uint8_t>& bytes, Frames frames = Frames::Last);

/** The largest replay file that is read. */
size_t replayFileLimit();

/** The command line's form (only the last frames drawn): reads the file, prints the JSON line to
 * `out` and returns 0, or prints one line "vemraball-headless: replay: REASON" to `err` and
 * returns 2. A reason that starts with "another simulation version" marks a replay of another
 *  build's simulation. */
int replayCommand(const std::vector<uint8_t>& bytes, std::ostream& out, std::ostream& err);
