/** @file session.h  The cycle that a port's entry file runs: the game, and between its runs
 *  the replays the player asked to watch, each followed by the game again or by the end.
 *
 *    - The game runs until the program ends. When the player chose a High Scores row to
 *      watch (the run ended for it), its run plays, and the game starts again on the High
 *      Scores screen with that row highlighted.
 *    - A replay file dropped on the window while anything runs ends that run (as at a
 *      close: a game is suspended, a replay being watched ends), then plays; whatever was
 *      to follow the run it ended follows it.
 *    - A replay the entry was given (`--watch FILE`, a link, a file the page was handed)
 *      plays, and the program ends after it (and after the files dropped meanwhile).
 *
 *  One step at a time, so that a port that cannot block in a loop of its own (a browser,
 *  one step per animation frame) runs the same cycle as the desktop's loop. */
#pragma once

#include "app/watch.h"
#include "platform/hooks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace session {

/** What the entry file is told, each with the entry's own context. */
struct Entry {
    void* context = nullptr;
    /** Before every run of the program (the game's or a replay's): the port forgets what
     *  it holds from the run before (the page's queue and held keys). */
    void (*beforeRun)(void* context) = nullptr;
    /** After every pass of the game (not of a replay being watched), and once when the
     *  game's run has ended. */
    void (*afterPass)(void* context) = nullptr;
    /** A replay could not be watched to its end: what it was ("row 3", a path) and why. */
    void (*watchFailed)(void* context, const std::string& what,
                        const std::string& reason) = nullptr;
    /** The games of the game's runs (platform/hooks.h: a client of the online board). */
    void (*gameStarted)(void* context) = nullptr;
    void (*gameFinished)(void* context, const std::vector<uint8_t>& replay,
                         const std::string& name) = nullptr;
    /** What is being watched changed (watch.h: a replay started, its speed, paused, its
     *  game's end, watching over), or the run showing it opened a new window. */
    void (*watchState)(void* context, const watch::Status& status) = nullptr;
    /** The page was hidden (hooks.h's endNow): the entry ends the session at once. */
    void (*endNow)(void* context) = nullptr;
};

/** What follows a replay that the entry was given. */
enum class After { Game, End };

class Session {
  public:
    explicit Session(const Entry& entry) : entry_(entry) {}

    /** Starts the game: the Intro, or the High Scores screen at `cursor` (1-10 a row) when
     *  it is above 0. False when start-up failed (nothing runs then). */
    bool play(int cursor = 0);
    /** Starts watching a replay's bytes, `after` it the game (at `cursor`) or the end.
     *  False with a one-line reason for what is not a replay of this build. */
    bool watch(const std::vector<uint8_t>& bytes, After after, std::string* reason, int cursor = 0);
    /** The same for a file; false when it cannot be read or is not a replay. */
    bool watchFile(const std::string& path, After after);

    /** One step: a pass of the game, or the passes of the replay due by the real clock.
     *  False once nothing runs any more. */
    bool advance();
    /** Ends at once what runs (the page was hidden): a game's passes run until its program
     *  has ended (the messages queued before its deactivation go first), a replay simply
     *  stops; nothing follows. */
    void endNow();

    bool running() const { return phase_ != Phase::Idle; }
    bool watching() const { return phase_ == Phase::Watching; }
    /** Whether the last replay watched played to its end as this program plays it. */
    bool lastWatchPlayed() const { return lastWatchPlayed_; }

  private:
    enum class Phase { Idle, Playing, Watching };

    /** The session's part of each run's hooks: its own context, the entry's callbacks. */
    ProgramHooks runHooks();

    /** What follows the run that just ended: a replay asked for, else `after_`. */
    bool next();
    void gameEnded();
    /** Tells the entry what is being watched when it changed. */
    void tellWatch();

    Entry entry_;
    Phase phase_ = Phase::Idle;
    After after_ = After::End;
    int cursor_ = 0;
    std::string watched_; ///< what plays ("row 3", a path)
    bool lastWatchPlayed_ = true;
    watch::Status told_;
    WindowHandle toldWindow_ = nullptr;
};

} // namespace session
