/** @file replay_player.cpp  Plays a replay again and reports what the game did. */
#include "headless/replay_player.h"

#include "app/app.h"
#include "app/replay_driver.h"
#include "app/replay_keeper.h"
#include "base/json_writer.h"
#include "base/replay.h"
#include "headless/state_json.h"
#include "platform/headless/headless.h"

#include <algorithm>
#include <ostream>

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

/** Each run starts on a fresh backend, the program file in a folder of its own. */
void resetBackend()
{
    headless::reset();
    headless::setModulePath("/replay/vemraball-headless");
}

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
        verdict.status = ReplayVerdict::Malformed;
        verdict.reason = reason;
        verdict.ended = false;
        verdict.score = 0;
        verdict.name.clear();
        return verdict;
    };

    keeper::setMode(keeper::Mode::Off);
    driver::ReplayDriver player(r);
    for (size_t k = 0; k < r.segments.size(); ++k) {
        // A pass changes the same world whether its frame is drawn or not: only the last
        // frame of each run needs drawing, for its hash and for the run after it.
        const uint64_t lastPass = replay::passesOf(r.segments[k]) - 1;
        FramesDrawnAgain drawnAgain;
        if (player.startRun(k, resetBackend)) {
            for (uint64_t pass = 0; player.passAhead(); ++pass) {
                setFramesDrawn(frames == Frames::Every || pass == lastPass);
                player.pass();
            }
            verdict.gameTime = player.gameTimeNow();
        }
        std::string reason;
        if (!player.endRun(&reason)) {
            verdict.passes = player.passes();
            return fail(reason);
        }
        if (const uint16_t* frame = headless::presentedFrame())
            verdict.frameHash = frameHash(frame);
    }
    verdict.passes = player.passes();
    verdict.ended = player.rule().ended();
    verdict.score = player.rule().score();
    verdict.name = player.rule().name();
    verdict.status = ReplayVerdict::Ok;
    const GameIdentity& identity = player.identity();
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
