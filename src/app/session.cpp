/** @file session.cpp  The cycle of the game and the replays watched between its runs. */
#include "app/session.h"

#include "app/app.h"
#include "app/replay_keeper.h"
#include "app/watch.h"
#include "base/replay.h"
#include "platform/device.h"
#include "program/world.h"

#include <cstdio>

namespace session {

namespace {

/** Reads at most one byte more than a replay may have, so a larger file is told apart. (C's
 *  files, not a stream: the browser's module then carries no locale.) */
bool readReplayFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    bytes->clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while (bytes->size() <= replay::kMaxFileBytes &&
           (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    return !failed;
}

} // namespace

ProgramHooks Session::runHooks()
{
    ProgramHooks hooks;
    hooks.context = this;
    if (entry_.gameStarted != nullptr) {
        hooks.gameStarted = [](void* context) {
            const Entry& entry = static_cast<Session*>(context)->entry_;
            entry.gameStarted(entry.context);
        };
    }
    if (entry_.gameFinished != nullptr) {
        hooks.gameFinished = [](void* context, const std::vector<uint8_t>& replay,
                                const std::string& name) {
            const Entry& entry = static_cast<Session*>(context)->entry_;
            entry.gameFinished(entry.context, replay, name);
        };
    }
    if (entry_.endNow != nullptr) {
        hooks.endNow = [](void* context) {
            const Entry& entry = static_cast<Session*>(context)->entry_;
            entry.endNow(entry.context);
        };
    }
    return hooks;
}

bool Session::play(int cursor)
{
    renewWorld();
    if (entry_.beforeRun != nullptr) entry_.beforeRun(entry_.context);
    // Every game is recorded: replays/ in the data folder.
    keeper::setMode(keeper::Mode::Keep);
    if (cursor > 0) startAtHighScores(cursor);
    if (!appStart(runHooks())) {
        shutdown();
        phase_ = Phase::Idle;
        return false;
    }
    phase_ = Phase::Playing;
    return true;
}

bool Session::watch(const std::vector<uint8_t>& bytes, After after, std::string* reason, int cursor)
{
    if (entry_.beforeRun != nullptr) entry_.beforeRun(entry_.context);
    keeper::setMode(keeper::Mode::Off);
    after_ = after;
    cursor_ = cursor;
    if (!watch::begin(bytes, reason, runHooks())) {
        phase_ = Phase::Idle;
        lastWatchPlayed_ = false;
        return false;
    }
    phase_ = Phase::Watching;
    tellWatch();
    return true;
}

bool Session::watchFile(const std::string& path, After after)
{
    std::vector<uint8_t> bytes;
    std::string reason = "cannot be read";
    watched_ = path;
    if (readReplayFile(path, &bytes) && watch(bytes, after, &reason, cursor_)) return true;
    lastWatchPlayed_ = false;
    if (entry_.watchFailed != nullptr) entry_.watchFailed(entry_.context, path, reason);
    return false;
}

void Session::tellWatch()
{
    const watch::Status now = watch::status();
    if (now == told_ && device::window() == toldWindow_) return;
    told_ = now;
    toldWindow_ = device::window();
    if (entry_.watchState != nullptr) entry_.watchState(entry_.context, now);
}

void Session::gameEnded()
{
    endMainLoop();
    shutdown();
    phase_ = Phase::Idle;
    if (entry_.afterPass != nullptr) entry_.afterPass(entry_.context);
}

bool Session::next()
{
    // A file dropped during the run (which ended it) plays first; what was to follow the
    // run follows the file.
    for (std::string dropped; takeDroppedReplay(&dropped);)
        if (watchFile(dropped, after_)) return true;
    if (after_ == After::Game) return play(cursor_);
    return false;
}

bool Session::advance()
{
    switch (phase_) {
    case Phase::Idle: return false;
    case Phase::Playing: {
        if (mainLoopPass()) {
            if (entry_.afterPass != nullptr) entry_.afterPass(entry_.context);
            return true;
        }
        gameEnded();
        // The player chose a row to watch: its run, then the High Scores screen again at
        // that row. Any other end of the game is the program's end, unless a file was
        // dropped (the game starts again after it).
        const int row = takeWatchRequest();
        after_ = After::End;
        cursor_ = 0;
        if (row >= 0) {
            after_ = After::Game;
            cursor_ = row + 1;
            watched_ = "the replay of row " + std::to_string(row + 1);
            std::vector<uint8_t> bytes;
            std::string reason = "it is not kept";
            if (keeper::tableReplay(row, &bytes) && watch(bytes, After::Game, &reason, cursor_))
                return true;
            if (entry_.watchFailed != nullptr) entry_.watchFailed(entry_.context, watched_, reason);
        }
        std::string dropped;
        if (takeDroppedReplay(&dropped)) {
            after_ = After::Game;
            if (watchFile(dropped, After::Game)) return true;
        }
        return next();
    }
    case Phase::Watching: {
        const bool more = watch::advance();
        tellWatch();
        if (more) return true;
        phase_ = Phase::Idle;
        lastWatchPlayed_ = watch::desyncReason().empty();
        if (!lastWatchPlayed_ && entry_.watchFailed != nullptr)
            entry_.watchFailed(entry_.context, watched_, watch::desyncReason());
        return next();
    }
    }
    return false;
}

void Session::endNow()
{
    if (phase_ == Phase::Watching) {
        watch::stop();
        tellWatch();
        phase_ = Phase::Idle;
        return;
    }
    if (phase_ != Phase::Playing) return;
    // The bound only guards against a program that never ends.
    for (int i = 0; i < 10000 && mainLoopPass(); ++i) {
        if (entry_.afterPass != nullptr) entry_.afterPass(entry_.context);
    }
    gameEnded();
    // Nothing follows: a row chosen or a file dropped just before is forgotten.
    takeWatchRequest();
    for (std::string dropped; takeDroppedReplay(&dropped);) {
    }
}

} // namespace session
