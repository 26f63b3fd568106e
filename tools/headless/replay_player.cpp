/** @file replay_player.cpp  Plays a replay again and reports what the game did. */
#include "headless/replay_player.h"

#include "app/app.h"
#include "app/replay_keeper.h"
#include "base/json_writer.h"
#include "base/replay.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "headless/game_identity.h"
#include "headless/state_json.h"
#include "platform/door.h"
#include "platform/headless/headless.h"

#include <algorithm>
#include <ostream>

namespace {

constexpr const char* kSuspendFile = "mvemra.dat";

std::string nameOf(const HighScoreEntry& entry)
{
    std::string name;
    for (int i = 0; i < 3 && entry.name[i] != 0; ++i)
        name += glyphCharacter(entry.name[i]);
    return name;
}

const char* desyncText(door::Desync desync)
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

std::vector<uint8_t> bytesOf(const std::map<std::string, std::vector<uint8_t>>& files,
                             const char* name, bool* present)
{
    const auto it = files.find(name);
    *present = it != files.end();
    return *present ? it->second : std::vector<uint8_t>{};
}

/** The game's time so far: the time of the game that ended, or of the one running. */
uint32_t gameTimeNow(bool ended)
{
    if (ended && game.gameRunning == 0) return highScores.lastGameTime;
    if (game.gameRunning == 0) return 0;
    const uint32_t now = game.paused != 0 ? game.pauseStartTick : program.clock.tick;
    // A new game that waits for its first start has no time yet.
    const auto time = static_cast<int32_t>(now - game.gameStartTick);
    return time > 0 ? static_cast<uint32_t>(time) : 0;
}

} // namespace

std::string ReplayVerdict::jsonLine() const
{
    JsonWriter json;
    json.beginObject().field("score", score).field("name", name).field("passes", passes);
    json.field("gameTime", gameTime).key("frameHash").hex64(frameHash);
    json.field("ended", ended).field("version", version);
    if (!game.empty()) json.field("game", game);
    json.endObject();
    return json.text();
}

namespace {

uint64_t passesOf(const replay::Segment& segment)
{
    uint64_t passes = 0;
    replay::SegmentReader reader(segment);
    for (replay::Event e; reader.next(&e);)
        passes += e.kind == replay::Event::Pass;
    return passes;
}

} // namespace

bool passesFitTheClock(const replay::Replay& r, std::string* reason)
{
    for (size_t k = 0; k < r.segments.size(); ++k) {
        uint64_t passes = 0;
        // The clock's forward progress: how far it got past its first reading, whatever
        // it did between (a clock sent back and forth gains nothing).
        int64_t elapsed = 0, furthest = 0;
        bool first = true;
        uint32_t last = 0;
        replay::SegmentReader reader(r.segments[k]);
        for (replay::Event e; reader.next(&e);) {
            if (e.kind == replay::Event::Pass) ++passes;
            if (e.kind != replay::Event::Tick) continue;
            if (!first) elapsed += static_cast<int32_t>(e.value - last);
            first = false;
            last = e.value;
            furthest = std::max(furthest, elapsed);
        }
        if (passes > uint64_t(furthest) + kSparePasses) {
            *reason = "run " + std::to_string(k + 1) + " holds " + std::to_string(passes) +
                      " passes in " + std::to_string(furthest) +
                      " ms of its clock; no real game takes more than one a millisecond";
            return false;
        }
    }
    return true;
}

namespace {

/** Draws frames again from the next pass on, whatever happens on the way out. */
struct FramesDrawnAgain {
    ~FramesDrawnAgain() { setFramesDrawn(true); }
};

} // namespace

ReplayVerdict playReplay(const std::vector<uint8_t>& bytes, Frames frames)
{
    ReplayVerdict verdict;
    replay::Replay r;
    const replay::ReadError error = replay::decode(bytes.data(), bytes.size(), &r, &verdict.reason);
    verdict.version = r.simulationVersion;
    if (error == replay::ReadError::OtherSimulation) {
        verdict.status = ReplayVerdict::OtherVersion;
        return verdict;
    }
    if (error != replay::ReadError::None) return verdict;
    if (!passesFitTheClock(r, &verdict.reason)) return verdict;

    const auto fail = [&verdict](const std::string& reason) {
        door::stopPlayback();
        verdict.status = ReplayVerdict::Malformed;
        verdict.reason = reason;
        verdict.ended = false;
        verdict.score = 0;
        verdict.name.clear();
        return verdict;
    };

    keeper::setMode(keeper::Mode::Off);
    GameIdentity identity(r.simulationVersion);
    std::vector<uint8_t> suspended; // what the run before left in the suspend file
    bool suspendedLeft = false;
    for (size_t k = 0; k < r.segments.size(); ++k) {
        const std::string segment = "run " + std::to_string(k + 1);
        renewWorld();
        headless::reset();
        headless::setModulePath("/replay/vemraball-headless");
        door::startPlayback(r.segments[k]);
        uint32_t gamesEnded = 0;
        bool inNameEntry = false;
        // A pass changes the same world whether its frame is drawn or not: only the last
        // frame of each run needs drawing, for its hash and for the run after it.
        const uint64_t lastPass = passesOf(r.segments[k]) - 1;
        FramesDrawnAgain drawnAgain;
        if (appStart()) {
            bool present = false;
            identity.startRun(r.segments[k], game.gameRunning != 0,
                              bytesOf(door::readFiles(), kSuspendFile, &present));
            uint32_t gamesStarted = highScores.gamesStarted;
            for (uint64_t pass = 0; program.Running != 0 && door::passAhead(); ++pass) {
                setFramesDrawn(frames == Frames::Every || pass == lastPass);
                mainLoopPass();
                ++verdict.passes;
                identity.passDone(highScores.gamesStarted != gamesStarted,
                                  highScores.gamesEnded != gamesEnded);
                gamesStarted = highScores.gamesStarted;
                if (highScores.gamesEnded != gamesEnded) {
                    gamesEnded = highScores.gamesEnded;
                    verdict.ended = true;
                    verdict.score = highScores.lastGameTime;
                    verdict.name.clear();
                }
                const bool nameEntry = frontend.ScreenMode == NameEntry;
                if (inNameEntry && !nameEntry && verdict.ended) {
                    // Entering the name highlights the row it took on the High Scores
                    // screen (also a name kept when the program ended during the entry).
                    const int row = highScoresRowOf(input.MenuCursor[HighScores]);
                    if (row >= 0 && row < 10) verdict.name = nameOf(highScores.table[row]);
                }
                inNameEntry = nameEntry;
            }
            verdict.gameTime = gameTimeNow(verdict.ended);
        }
        // What the run asked for after its last recorded pass (its shutdown) is not input.
        const door::Desync desync = door::desync();
        if (program.Running == 0) endMainLoop();
        shutdown();
        if (desync != door::Desync::None)
            return fail(segment + " does not follow this program: at pass " +
                        std::to_string(door::playedPasses()) + " it asked for " +
                        desyncText(desync));
        // A run that resumes a game starts from the file the run before it left.
        bool resumedFrom = false;
        const std::vector<uint8_t> read = bytesOf(door::readFiles(), kSuspendFile, &resumedFrom);
        if (k == 0 && resumedFrom)
            return fail("the replay starts from a suspended game whose start it does not hold");
        if (k > 0 && (!suspendedLeft || read != suspended))
            return fail(segment + " resumes a game that " + "run " + std::to_string(k) +
                        " did not suspend");
        suspended = bytesOf(door::writtenFiles(), kSuspendFile, &suspendedLeft);
        if (const uint16_t* frame = headless::presentedFrame())
            verdict.frameHash = frameHash(frame);
        door::stopPlayback();
    }
    verdict.status = ReplayVerdict::Ok;
    if (verdict.ended && identity.lastEndedGame()) {
        verdict.game = Sha256::hex(*identity.lastEndedGame());
        verdict.gameStartPass = identity.lastEndedStart();
        verdict.gameEndPass = identity.lastEndedEnd();
    }
    return verdict;
}

size_t replayFileLimit() { return replay::kMaxFileBytes; }

int replayCommand(const std::vector<uint8_t>& bytes, std::ostream& out, std::ostream& err)
{
    const ReplayVerdict verdict = playReplay(bytes, Frames::Last);
    if (verdict.status != ReplayVerdict::Ok) {
        err << "vemraball-headless: replay: " << verdict.reason << '\n';
        return 2;
    }
    out << verdict.jsonLine() << '\n';
    return 0;
}
