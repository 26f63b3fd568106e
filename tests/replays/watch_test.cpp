// Watching a replay in the program's window: its game, paced by the real clock at the
// speed the watcher chose, the passes before it played at once and not drawn, the
// watcher's keys taken, and nothing written to the player's files.
#include "app/app.h"
#include "app/replay_driver.h"
#include "app/replay_keeper.h"
#include "app/session.h"
#include "app/watch.h"
#include "base/replay.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "headless/replay_player.h"
#include "headless/runner.h"
#include "headless/state_json.h"
#include "platform/device.h"
#include "platform/headless/headless.h"
#include "program/program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** The game time a replay's runs span: from each run's first tick reading to its last. */
uint32_t recordedSpan(const std::vector<uint8_t>& bytes)
{
    replay::Replay r;
    if (replay::decode(bytes.data(), bytes.size(), &r, nullptr) != replay::ReadError::None)
        return 0;
    uint32_t span = 0;
    for (const replay::Segment& segment : r.segments) {
        replay::SegmentReader reader(segment);
        bool first = true;
        uint32_t from = 0, to = 0;
        for (replay::Event e; reader.next(&e);) {
            if (e.kind != replay::Event::Tick) continue;
            if (first) from = e.value;
            first = false;
            to = e.value;
        }
        span += to - from;
    }
    return span;
}

/** A data folder with the player's own files in it, which watching must not touch. */
class Watching : public ::testing::Test {
  protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("vemra-watch-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "svemra.dat", std::ios::binary) << std::string(96, '\x07');
        headless::reset();
        headless::setModulePath((folder_ / "vemraball").string());
        bytes_ = readFile(fs::path(VEMRA_REPLAY_FIXTURES) / "short.vbr");
        ASSERT_FALSE(bytes_.empty());
    }
    void TearDown() override
    {
        watch::stop();
        fs::remove_all(folder_);
    }

    /** Advances the real clock in steps of `stepMs` until watching ends; the real time it
     *  took. */
    static uint32_t watchToTheEnd(uint32_t stepMs)
    {
        const uint32_t start = headless::tick();
        for (int i = 0; i < 1000000 && watch::advance(); ++i)
            headless::advanceClock(stepMs);
        return headless::tick() - start;
    }

    /** What the folder holds: each file's name and bytes. */
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files() const
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            if (entry.is_regular_file())
                all.emplace_back(entry.path().string(), readFile(entry.path()));
        std::sort(all.begin(), all.end());
        return all;
    }

    fs::path folder_;
    std::vector<uint8_t> bytes_;
};

/** What a replay's passes show, played through the driver with every frame drawn: each
 *  pass's frame and the game's clock, and whether a game was in play. */
struct PassView {
    uint64_t frame = 0;
    uint32_t tick = 0;
    bool inPlay = false;
};
std::vector<PassView> everyPass(const std::vector<uint8_t>& bytes)
{
    replay::Replay r;
    EXPECT_EQ(replay::decode(bytes.data(), bytes.size(), &r, nullptr), replay::ReadError::None);
    std::vector<PassView> views;
    driver::ReplayDriver player(r);
    for (size_t k = 0; k < r.segments.size(); ++k) {
        if (player.startRun(k)) {
            while (player.passAhead()) {
                player.pass();
                views.push_back(
                    {frameHash(headless::presentedFrame()), program.clock.tick,
                     frontend.ScreenMode == Playing && game.gameRunning != 0 && game.paused == 0});
            }
        }
        std::string reason;
        EXPECT_TRUE(player.endRun(&reason)) << reason;
    }
    return views;
}

TEST_F(Watching, PlaysTheGameFromItsFirstPassInPlayToItsNameAtThePaceItWasPlayed)
{
    const auto before = files();
    const ReplayVerdict verdict = playReplay(bytes_);
    ASSERT_EQ(verdict.status, ReplayVerdict::Ok);
    headless::reset();
    headless::setModulePath((folder_ / "vemraball").string());
    const std::vector<PassView> views = everyPass(bytes_);
    ASSERT_EQ(views.size(), verdict.passes);
    headless::reset();
    headless::setModulePath((folder_ / "vemraball").string());

    std::string reason;
    ASSERT_TRUE(watch::begin(bytes_, &reason)) << reason;
    const watch::Span span = watch::shown();
    // The Intro and the menus come before the game; its name entry ends before the session.
    ASSERT_TRUE(span.ended);
    ASSERT_GT(span.from, 100u);
    ASSERT_LT(span.to + 1, verdict.passes);
    EXPECT_TRUE(views[span.from].inPlay);
    EXPECT_FALSE(views[span.from - 1].inPlay);
    EXPECT_GE(span.from, verdict.gameStartPass);
    EXPECT_GT(span.to, verdict.gameEndPass); // the name entry after the game's end
    const uint64_t presentsBefore = headless::presentCount();

    const uint32_t took = watchToTheEnd(4);
    EXPECT_FALSE(watch::watching());
    EXPECT_EQ(watch::desyncReason(), "");
    EXPECT_EQ(watch::passesPlayed(), span.to + 1);
    // At 1x every frame of the game is shown, and only those: the last one is the replay's.
    EXPECT_EQ(watch::framesShown(), span.to - span.from + 1);
    EXPECT_EQ(headless::presentCount() - presentsBefore, span.to - span.from + 1);
    ASSERT_NE(headless::presentedFrame(), nullptr);
    EXPECT_EQ(frameHash(headless::presentedFrame()), views[span.to].frame);
    EXPECT_EQ(files(), before);
    // As long as the game took when it was recorded, then the last frame stays 1.5 s.
    const uint32_t game = views[span.to].tick - views[span.from].tick;
    ASSERT_GT(game, 20000u);
    EXPECT_GT(took, game * 95 / 100 + 1500);
    EXPECT_LT(took, game * 105 / 100 + 1500);
}

/** Every committed replay, watched at 8x: it shows its game's span, ends where the span
 *  ends with the replay's own frame there, and parts nowhere from this program. A game
 *  suspended and resumed in a later run is shown across both runs. */
TEST_F(Watching, EveryCommittedReplayShowsItsGameToItsEnd)
{
    struct Case {
        const char* file;
        bool ended;
    };
    for (const Case c :
         {Case{"short.vbr", true}, Case{"resumed.vbr", false}, Case{"resumed_ended.vbr", true}}) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = readFile(fs::path(VEMRA_REPLAY_FIXTURES) / c.file);
        headless::reset();
        headless::setModulePath((folder_ / "vemraball").string());
        const std::vector<PassView> views = everyPass(bytes);
        headless::reset();
        headless::setModulePath((folder_ / "vemraball").string());
        std::string reason;
        ASSERT_TRUE(watch::begin(bytes, &reason)) << reason;
        const watch::Span span = watch::shown();
        EXPECT_EQ(span.ended, c.ended);
        ASSERT_LT(span.to, views.size());
        EXPECT_TRUE(views[span.from].inPlay);
        if (!c.ended) EXPECT_EQ(span.to + 1, views.size()); // to the end of the recording
        headless::postMessage(kMsgKeyDown, '4', 0);         // 8x
        watchToTheEnd(4);
        EXPECT_EQ(watch::speed(), 8);
        EXPECT_EQ(watch::desyncReason(), "");
        EXPECT_EQ(watch::passesPlayed(), span.to + 1);
        ASSERT_NE(headless::presentedFrame(), nullptr);
        EXPECT_EQ(frameHash(headless::presentedFrame()), views[span.to].frame);
    }
}

TEST_F(Watching, TheWatchersKeysSpeedUpPauseAndEndIt)
{
    std::string reason;
    ASSERT_TRUE(watch::begin(bytes_, &reason)) << reason;
    for (int i = 0; i < 100; ++i) {
        watch::advance();
        headless::advanceClock(4);
    }
    headless::postMessage(kMsgKeyDown, '4', 0); // 8x
    const uint32_t took = watchToTheEnd(4);
    EXPECT_EQ(watch::speed(), 8);
    EXPECT_LT(took, recordedSpan(bytes_) / 4 + 1500); // well under what 1x takes

    // Paused: the real clock runs, the replay does not; Escape (the device's deactivation)
    // ends watching.
    ASSERT_TRUE(watch::begin(bytes_, &reason)) << reason;
    for (int i = 0; i < 100; ++i) {
        watch::advance();
        headless::advanceClock(4);
    }
    headless::postMessage(kMsgKeyDown, ' ', 0);
    watch::advance();
    EXPECT_TRUE(watch::paused());
    const uint64_t at = watch::passesPlayed();
    for (int i = 0; i < 500; ++i) {
        headless::advanceClock(10);
        EXPECT_TRUE(watch::advance());
    }
    EXPECT_EQ(watch::passesPlayed(), at);
    headless::postMessage(kMsgActivate, 0, 0);
    EXPECT_FALSE(watch::advance());
    EXPECT_FALSE(watch::watching());
    EXPECT_LT(watch::passesPlayed(), 656u);
}

/** What the entry is told to show around the game's picture (the window's title, the
 *  page): the replay's name and score, its speed, paused, the end of its game, the end. */
TEST_F(Watching, TheEntryHearsWhatIsWatchedWheneverItChanges)
{
    std::vector<watch::Status> told;
    session::Entry entry;
    entry.context = &told;
    entry.watchState = [](void* context, const watch::Status& status) {
        static_cast<std::vector<watch::Status>*>(context)->push_back(status);
    };
    session::Session cycle(entry);
    std::string reason;
    ASSERT_TRUE(cycle.watch(bytes_, session::After::End, &reason)) << reason;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].watching);
    EXPECT_EQ(told[0].name, "JJ");
    EXPECT_EQ(told[0].score, 31833u);
    EXPECT_EQ(told[0].speed, 1);
    EXPECT_FALSE(told[0].paused);
    EXPECT_FALSE(told[0].ended);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(cycle.advance());
        headless::advanceClock(4);
    }
    EXPECT_EQ(told.size(), 1u) << "nothing changed";
    headless::postMessage(kMsgKeyDown, '3', 0);
    ASSERT_TRUE(cycle.advance());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].speed, 4);
    headless::postMessage(kMsgKeyDown, ' ', 0);
    ASSERT_TRUE(cycle.advance());
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(told[2].paused);
    headless::postMessage(kMsgKeyDown, 'P', 0);
    for (int i = 0; i < 1000000 && cycle.advance(); ++i)
        headless::advanceClock(4);
    ASSERT_EQ(told.size(), 6u);
    EXPECT_FALSE(told[3].paused);
    EXPECT_TRUE(told[4].ended);
    EXPECT_EQ(told[4].speed, 4);
    EXPECT_FALSE(told[5].watching);
    EXPECT_TRUE(cycle.lastWatchPlayed());
}

TEST_F(Watching, RefusesWhatIsNotAReplayOfThisBuild)
{
    std::string reason;
    EXPECT_FALSE(watch::begin({'P', 'N', 'G'}, &reason));
    EXPECT_EQ(reason, "not a replay file");
    EXPECT_FALSE(watch::watching());
}

std::vector<RunnerCommand> commandsOf(const std::string& script)
{
    std::vector<RunnerCommand> commands;
    std::istringstream in(script);
    std::string error;
    EXPECT_TRUE(parseScript(in, &commands, &error)) << error;
    return commands;
}

/** A whole game whose time takes the table's last row, its name entered: the session
 *  ends on the High Scores screen with that row highlighted. */
std::string wholeGameScript()
{
    std::ifstream in(fs::path(VEMRA_SCENARIOS) / "full_game.script");
    std::string script, line;
    while (std::getline(in, line))
        if (line.rfind("screenshot", 0) != 0) script += line + "\n";
    return script;
}

TEST_F(Watching, ARowWithAKeptRunEndsTheRunForItAndTheNextRunReturnsThere)
{
    fs::remove(folder_ / "svemra.dat"); // the player's first start
    RunnerOptions options;
    options.dataDir = folder_.string();
    options.startTick = 5000;
    options.recordPath = (folder_ / "session.vbr").string();
    const std::string choose = "key-down 13\nframes 1\nkey-up 13\nframes 5\nstate\n";
    const std::string up = "key-down 38\nframes 1\nkey-up 38\nframes 1\n";
    const std::string down = "key-down 40\nframes 1\nkey-up 40\nframes 1\n";
    // Row 9 holds the game; row 8 ("___") has no run kept: choosing it does nothing.
    const std::string script = wholeGameScript() + up + choose + down + choose;
    std::ostringstream out, err;
    ASSERT_EQ(runScript(options, commandsOf(script), out, err), 0) << err.str();
    EXPECT_TRUE(fs::exists(folder_ / "replays" / "table-9.vbr"));
    std::vector<std::string> states;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        states.push_back(line);
    // The last state is the one after row 8: after row 9 the program had ended.
    ASSERT_FALSE(states.empty());
    const std::string& afterRow8 = states.back();
    EXPECT_NE(afterRow8.find("\"running\":true"), std::string::npos) << afterRow8;
    EXPECT_NE(afterRow8.find("\"mode\":3,"), std::string::npos) << afterRow8;
    EXPECT_NE(afterRow8.find("\"cursor\":[0,0,0,9,"), std::string::npos) << afterRow8;
    EXPECT_EQ(takeWatchRequest(), 9);
    EXPECT_EQ(takeWatchRequest(), -1);

    // The run chose row 9 and ended: its own replay plays back to that end.
    const ReplayVerdict run = playReplay(readFile(options.recordPath));
    EXPECT_EQ(run.status, ReplayVerdict::Ok) << run.reason;
    EXPECT_EQ(run.name, "JJ");
    EXPECT_EQ(run.passes, 655u + 8 + 2 + 2); // to the pass that took the deactivation

    // The program starts again on the High Scores screen, the row highlighted.
    startAtHighScores(10);
    std::ostringstream again;
    ASSERT_EQ(runScript(options, commandsOf("frames 2\nstate\n"), again, err), 0) << err.str();
    EXPECT_NE(again.str().find("\"mode\":3,"), std::string::npos) << again.str();
    EXPECT_NE(again.str().find("\"cursor\":[0,0,0,10,"), std::string::npos) << again.str();
}

/** What the clients of the online board are told: one start for the game, and one final
 *  replay after its name entry, the same bytes as the kept last game, with the name. */
TEST_F(Watching, TheKeeperTellsItsListenerOfEachNewGameAndOfItsFinalReplay)
{
    struct Heard {
        int started = 0;
        std::vector<std::pair<std::vector<uint8_t>, std::string>> finished;
    } heard;
    // What an entry gives for its runs (session.h): the board's client is the context.
    ProgramHooks hooks;
    hooks.context = &heard;
    hooks.gameStarted = [](void* context) { ++static_cast<Heard*>(context)->started; };
    hooks.gameFinished = [](void* context, const std::vector<uint8_t>& replay,
                            const std::string& name) {
        static_cast<Heard*>(context)->finished.emplace_back(replay, name);
    };
    int& started = heard.started;
    auto& finished = heard.finished;
    fs::remove(folder_ / "svemra.dat"); // the player's first start: the default table
    RunnerOptions options;
    options.dataDir = folder_.string();
    options.startTick = 5000;
    options.recordPath = (folder_ / "session.vbr").string();
    std::ostringstream out, err;
    options.hooks = hooks;
    const int code = runScript(options, commandsOf(wholeGameScript() + "frames 30\n"), out, err);
    ASSERT_EQ(code, 0) << err.str();
    EXPECT_EQ(started, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].second, "JJ");
    EXPECT_EQ(finished[0].first, readFile(folder_ / "replays" / "last.vbr"));
    const ReplayVerdict run = playReplay(finished[0].first);
    EXPECT_EQ(run.status, ReplayVerdict::Ok) << run.reason;
    EXPECT_EQ(run.name, "JJ");
    EXPECT_EQ(run.score, 31833u);

    // Played back with the same hooks, nothing is told.
    std::string reason;
    ASSERT_TRUE(watch::begin(finished[0].first, &reason, hooks)) << reason;
    watchToTheEnd(4);
    EXPECT_EQ(watch::desyncReason(), "");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished.size(), 1u);
}

/** A replay dropped on the window ends the run as a close does (the game is suspended) and
 *  waits for the entry file; any other file dropped changes nothing. */
TEST_F(Watching, ADroppedReplayEndsTheRunForItAndOtherFilesAreIgnored)
{
    std::string dropped;
    ASSERT_FALSE(takeDroppedReplay(&dropped));
    RunnerOptions options;
    options.dataDir = folder_.string();
    const std::string start = "frames 3\nkey-down 13\nframes 1\nkey-up 13\nframes 1\n"
                              "key-down 13\nframes 1\nkey-up 13\nframes 100\n"
                              "key-down 13\nframes 1\nkey-up 13\nframes 1\n"
                              "key-down 80\nframes 1\nkey-up 80\nframes 60\n";
    const std::string script = start +
                               "drop /tmp/picture.png\ndrop /tmp/x.VBRX\nframes 5\nstate\n" +
                               "drop /tmp/runs/Best.VBR\nframes 5\nstate\n";
    std::ostringstream out, err;
    ASSERT_EQ(runScript(options, commandsOf(script), out, err), 0) << err.str();
    std::vector<std::string> states;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        states.push_back(line);
    // Only the first state: the run ended at the replay's drop, before the second.
    ASSERT_EQ(states.size(), 1u) << out.str();
    EXPECT_NE(states[0].find("\"gameRunning\":true"), std::string::npos) << states[0];
    EXPECT_TRUE(fs::exists(folder_ / "mvemra.dat")); // the game waits for the next start
    ASSERT_TRUE(takeDroppedReplay(&dropped));
    EXPECT_EQ(dropped, "/tmp/runs/Best.VBR");
    EXPECT_FALSE(takeDroppedReplay(&dropped));
}

} // namespace
