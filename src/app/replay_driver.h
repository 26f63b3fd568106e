/** @file replay_driver.h  Playing a replay's runs again, and the rule that says what a run
 *  of the program scored: one module for every place that plays or keeps a replay (the
 *  keeper, watching in the window, the headless player and the score server's verifier),
 *  so that a replay scores the same at home and on the server.
 *
 *  The rule of a run's end, score and name (EndRule): after each pass of the main loop,
 *    - a game ended when the count of ended games moved; its score is the time the game
 *      stored (the table's value), its name is empty for now;
 *    - when the name entry is left after such an end, the name is the one on the row that
 *      the High Scores screen highlights (the row the entry took: Done, or a name kept
 *      when the program ended during the entry);
 *    - the game is final at its end when no name entry follows, else when the entry is
 *      left.
 *
 *  Playing a replay (ReplayDriver): each recorded run from a fresh start of the program
 *  (world renewed, the door playing the run's input), its passes while the program runs
 *  and the run holds one more, then the run's end as it was recorded (the loop's end and
 *  the shutdown, whose files go to memory). The driver follows the rule and the game's
 *  identity (game_identity.h), checks that each later run resumes the game the run before
 *  it suspended, and says where a run parts from this program. */
#pragma once

#include "app/game_identity.h"
#include "base/replay.h"
#include "platform/door.h"
#include "platform/hooks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HighScoreEntry;

namespace driver {

/** The name on a row of the table, as the table's glyphs spell it. */
std::string nameOf(const HighScoreEntry& entry);

/** The rule of a run's end, score and name (above). */
class EndRule {
  public:
    /** A run of the program starts (its world fresh): the name entry is not open. A game
     *  that ended in an earlier run stays ended. */
    void runStarting();

    /** What the pass just played changed. */
    struct Step {
        bool started = false; ///< a new game started in this pass (ReplayDriver says)
        bool ended = false;   ///< a game ended in this pass
        bool final = false;   ///< the last game's score and name are final with this pass
    };
    Step passDone();

    bool ended() const { return ended_; }
    /** The time of the last game that ended, as the table stores it; 0 unless ended. */
    uint32_t score() const { return score_; }
    /** The name entered after it, or empty. */
    const std::string& name() const { return name_; }
    /** The table's row (0..9) the name was entered on, or -1. */
    int row() const { return row_; }

  private:
    bool ended_ = false;
    uint32_t score_ = 0;
    std::string name_;
    int row_ = -1;
    uint32_t gamesEnded_ = 0;
    bool inNameEntry_ = false;
};

/** Where the run being played back parted from this program (door::desync()), as one line
 *  ("at pass N it asked for a tick reading"), or empty while they agree. */
std::string desyncText(door::Desync desync);

/** Plays a decoded replay's runs one after the other. The replay must outlive it. */
class ReplayDriver {
  public:
    explicit ReplayDriver(const replay::Replay& replay);

    size_t runs() const { return replay_->segments.size(); }
    /** The run being played (or the last one played). */
    size_t run() const { return run_; }

    /** Starts run `k`: the world renewed, `resetPort` (when given) run to forget what the
     *  port held, the door playing the run back, then the program's start-up with the
     *  owner's `hooks` (hooks.h). False when start-up failed (the run's end must still
     *  follow). */
    bool startRun(size_t k, void (*resetPort)() = nullptr, const ProgramHooks& hooks = {});
    /** Whether the program runs and the run holds another pass. */
    bool passAhead() const;
    /** Plays one pass, then follows the rule and the identity. */
    EndRule::Step pass();
    /** Ends the run as it was recorded: its loop's end (when the program stopped), its
     *  shutdown, the checks of its input, the door closed. False with *reason when the run
     *  does not follow this program or does not resume what the run before it left. */
    bool endRun(std::string* reason);

    /** The passes played so far, over all runs. */
    uint64_t passes() const { return passes_; }
    const EndRule& rule() const { return rule_; }
    const GameIdentity& identity() const { return identity_; }
    /** The game's time so far: the time of the game that ended, or of the one running. */
    uint32_t gameTimeNow() const;

  private:
    const replay::Replay* replay_;
    size_t run_ = 0;
    bool started_ = false;
    uint64_t passes_ = 0;
    EndRule rule_;
    GameIdentity identity_;
    uint32_t gamesStarted_ = 0;
    std::vector<uint8_t> suspended_; ///< what the run before left in the suspend file
    bool suspendedLeft_ = false;
};

} // namespace driver
