/** @file replay_driver.cpp  Playing a replay's runs, and the rule of a run's end, score and
 *  name (replay_driver.h). */
#include "app/replay_driver.h"

#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/menu_items.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "platform/door.h"
#include "program/program.h"
#include "program/world.h"

#include <map>

namespace driver {

namespace {

constexpr int kTableRows = 10;
constexpr const char* kSuspendFile = "mvemra.dat";

// The words complete the sentence that desyncText builds after "it asked for", so each one is a
// noun phrase.
const char* desyncWhat(door::Desync desync)
{
    switch (desync) {
    case door::Desync::TickExpected: return "a tick reading";
    case door::Desync::PassExpected: return "a pass of the main loop";
    case door::Desync::FileExpected: return "a data file";
    case door::Desync::Exhausted: return "more input";
    case door::Desync::None: break;
    }
    return "nothing";
}

// `present` tells a missing file from an empty one, since both give an empty vector.
std::vector<uint8_t> bytesOf(const std::map<std::string, std::vector<uint8_t>>& files,
                             const char* name, bool* present)
{
    const auto it = files.find(name);
    *present = it != files.end();
    return *present ? it->second : std::vector<uint8_t>{};
}

} // namespace

// Reads at most three glyphs and stops at the first zero, so a blank entry gives an empty name.
std::string nameOf(const HighScoreEntry& entry)
{
    std::string name;
    for (int i = 0; i < 3 && entry.name[i] != 0; ++i)
        name += glyphCharacter(entry.name[i]);
    return name;
}

// --- the rule -----------------------------------------------------------------------

void EndRule::runStarting()
{
    // Taking the count as it stands means that only a game ending after this call counts as an
    // end. The score, name and row of an earlier run are kept.
    gamesEnded_ = highScores.gamesEnded;
    inNameEntry_ = false;
}

EndRule::Step EndRule::passDone()
{
    Step step;
    const bool nameEntry = frontend.ScreenMode == NameEntry;
    if (highScores.gamesEnded != gamesEnded_) {
        gamesEnded_ = highScores.gamesEnded;
        ended_ = true;
        score_ = highScores.lastGameTime;
        name_.clear();
        row_ = -1;
        step.ended = true;
        // If the pass that ended the game also opened the name entry, the result stays open until
        // the entry is left.
        step.final = !nameEntry;
    }
    // Needs an end seen by this rule, in this run or an earlier one. If the highlighted row is out
    // of range, the result still becomes final, with an empty name and row -1.
    if (inNameEntry_ && !nameEntry && ended_) {
        // Entering the name highlights the row it took on the High Scores screen (also a
        // name kept when the program ended during the entry).
        const int row = highScoresRowOf(input.MenuCursor[HighScores]);
        if (row >= 0 && row < kTableRows) {
            row_ = row;
            name_ = nameOf(highScores.table[row]);
        }
        step.final = true;
    }
    // Updated last, because the test above needs the state after the pass before.
    inNameEntry_ = nameEntry;
    return step;
}

// --- playing a replay ---------------------------------------------------------------

std::string desyncText(door::Desync desync)
{
    if (desync == door::Desync::None) return "";
    return "at pass " + std::to_string(door::playedPasses()) + " it asked for " +
           desyncWhat(desync);
}

ReplayDriver::ReplayDriver(const replay::Replay& replay)
    : replay_(&replay), identity_(replay.simulationVersion)
{
}

bool ReplayDriver::startRun(size_t k, void (*resetPort)(), const ProgramHooks& hooks)
{
    run_ = k;
    // The order matters: the rule takes its count from the renewed world, and playback is open
    // before appStart asks for input.
    renewWorld();
    if (resetPort != nullptr) resetPort();
    door::startPlayback(replay_->segments[k]);
    rule_.runStarting();
    started_ = appStart(hooks);
    if (!started_) return false;
    bool present = false;
    identity_.startRun(replay_->segments[k], game.gameRunning != 0,
                       bytesOf(door::readFiles(), kSuspendFile, &present));
    // Taken after start-up, so that the first pass reports only the games it starts itself.
    gamesStarted_ = highScores.gamesStarted;
    return true;
}

bool ReplayDriver::passAhead() const
{
    return started_ && program.Running != 0 && door::passAhead();
}

EndRule::Step ReplayDriver::pass()
{
    mainLoopPass();
    ++passes_;
    EndRule::Step step = rule_.passDone();
    // EndRule leaves `started` false; the count of started games is compared here, and moves on
    // only after the identity has heard of the pass.
    step.started = highScores.gamesStarted != gamesStarted_;
    identity_.passDone(step.started, step.ended);
    gamesStarted_ = highScores.gamesStarted;
    return step;
}

bool ReplayDriver::endRun(std::string* reason)
{
    const std::string run = "run " + std::to_string(run_ + 1);
    // What the run asked for after its last recorded pass (its shutdown) is not input.
    const door::Desync desync = door::desync();
    // A recording can stop while the program still runs; then only the shutdown follows.
    if (program.Running == 0) endMainLoop();
    shutdown();
    const std::string parted = desyncText(desync);
    started_ = false;
    // Closes the door on failure too, so no way out of endRun leaves playback open.
    const auto fail = [reason](const std::string& why) {
        door::stopPlayback();
        if (reason != nullptr) *reason = why;
        return false;
    };
    if (!parted.empty()) return fail(run + " does not follow this program: " + parted);
    // A run that resumes a game starts from the file the run before it left.
    bool resumedFrom = false;
    const std::vector<uint8_t> read = bytesOf(door::readFiles(), kSuspendFile, &resumedFrom);
    if (run_ == 0 && resumedFrom)
        return fail("the replay starts from a suspended game whose start it does not hold");
    // A run that read no suspend file compares as empty bytes and so fails against a file with
    // content. With run_ = 1 the message says that run 2 resumes a game that run 1 did not
    // suspend.
    if (run_ > 0 && (!suspendedLeft_ || read != suspended_))
        return fail(run + " resumes a game that run " + std::to_string(run_) + " did not suspend");
    // Replaced only after the comparison above, which needs what the run before left.
    suspended_ = bytesOf(door::writtenFiles(), kSuspendFile, &suspendedLeft_);
    door::stopPlayback();
    return true;
}

uint32_t ReplayDriver::gameTimeNow() const
{
    if (rule_.ended() && game.gameRunning == 0) return highScores.lastGameTime;
    if (game.gameRunning == 0) return 0;
    // While paused, the time stands still at the tick where the pause began.
    const uint32_t now = game.paused != 0 ? game.pauseStartTick : program.clock.tick;
    // A new game that waits for its first start has no time yet.
    const auto time = static_cast<int32_t>(now - game.gameStartTick);
    // With a start tick of 5000, tick 7500 gives 2500; tick 4000 wraps in the unsigned
    // subtraction, reads as -1000 once signed, and gives 0.
    return time > 0 ? static_cast<uint32_t>(time) : 0;
}

} // namespace driver
