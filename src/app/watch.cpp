/** @file watch.cpp  Watching a replay in the program's window, paced by the real clock. */
#include "app/watch.h"

#include "app/app.h"
#include "app/replay_driver.h"
#include "base/replay.h"
#include "platform/device.h"
#include "platform/door.h"
#include "program/program.h"

#include <optional>

namespace watch {

namespace {

/** How long the last frame of the last run stays on the screen, in real ms. */
constexpr uint32_t kLastFrameMs = 1500;
/** At most this many passes in one advance, so that the watcher's keys and the window
 *  stay answered even at 8x on a slow machine. */
constexpr int kPassesPerAdvance = 32;

enum class Phase { Idle, Playing, Holding };

struct Watch {
    Phase phase = Phase::Idle;
    replay::Replay replay;
    std::optional<driver::ReplayDriver> player; // plays `replay`
    ProgramHooks hooks;                         // each run's: the watcher's and the owner's
    int speed = 1;
    bool paused = false;
    bool stopAsked = false;
    // The pace: the game's clock at `gameBase` matched the real clock at `realBase`.
    uint32_t gameBase = 0;
    uint32_t realBase = 0;
    bool paceSet = false;
    uint32_t holdStart = 0;
    std::string desync;
};

Watch*& slot()
{
    static Watch* watch = new Watch;
    return watch;
}

Watch& state() { return *slot(); }

/** Forgets the watch before (a driver follows its replay where it lies: not copied). */
void renew()
{
    delete slot();
    slot() = new Watch;
}

/** From now on the game's clock goes on from where it is. */
void rebase()
{
    Watch& w = state();
    w.gameBase = program.clock.tick;
    w.realBase = device::realTicks();
    w.paceSet = true;
}

void onLiveMessage(void* /*context*/, const Message& message)
{
    Watch& w = state();
    switch (message.message) {
    case kMsgKeyDown:
        if (message.wparam >= '1' && message.wparam <= '4') {
            w.speed = 1 << (message.wparam - '1');
            rebase();
        } else if (message.wparam == ' ' || message.wparam == 'P') {
            w.paused = !w.paused;
            rebase();
        }
        break;
    case kMsgActivate:
        if ((message.wparam & 0xFFFF) == 0) w.stopAsked = true;
        break;
    case kMsgDestroy:
    case kMsgQuit:
    case kMsgCancelCapture: w.stopAsked = true; break;
    default: break;
    }
}

/** The run of the program that plays segment `k`: a fresh start from the recorded input. */
bool startSegment(size_t k)
{
    Watch& w = state();
    w.paceSet = false;
    if (w.player->startRun(k, nullptr, w.hooks)) return true;
    w.player->endRun(nullptr);
    return false;
}

/** The run ends as it ended when it was recorded: its loop, then its shutdown (whose files
 *  go to memory). */
void endSegment()
{
    Watch& w = state();
    std::string reason;
    if (!w.player->endRun(&reason) && w.desync.empty()) w.desync = reason;
}

void finish()
{
    Watch& w = state();
    if (w.phase == Phase::Playing || w.phase == Phase::Holding) endSegment();
    w.phase = Phase::Idle;
}

/** Whether the run's next pass is due by the real clock at the chosen speed. */
bool passDue()
{
    Watch& w = state();
    if (!w.paceSet) {
        rebase();
        return true;
    }
    const uint32_t real = device::realTicks() - w.realBase;
    const uint32_t game = program.clock.tick - w.gameBase;
    return static_cast<uint64_t>(game) <= static_cast<uint64_t>(real) * w.speed;
}

} // namespace

bool begin(const std::vector<uint8_t>& bytes, std::string* reason, const ProgramHooks& hooks)
{
    stop();
    renew();
    Watch& w = state();
    w.hooks = hooks;
    w.hooks.liveMessage = onLiveMessage;
    std::string why;
    if (replay::decode(bytes.data(), bytes.size(), &w.replay, &why) != replay::ReadError::None) {
        if (reason != nullptr) *reason = why;
        return false;
    }
    w.player.emplace(w.replay);
    if (w.replay.segments.empty() || !startSegment(0)) {
        if (reason != nullptr) *reason = "the program did not start";
        return false;
    }
    w.phase = Phase::Playing;
    return true;
}

bool advance()
{
    Watch& w = state();
    if (w.phase == Phase::Idle) return false;
    // The watcher's keys first: a key pressed between two passes acts before the next.
    device::pumpLiveMessages();
    if (w.stopAsked) {
        finish();
        return false;
    }
    if (w.phase == Phase::Holding) {
        if (device::realTicks() - w.holdStart < kLastFrameMs) return true;
        finish();
        return false;
    }
    for (int i = 0; i < kPassesPerAdvance && !w.paused && !w.stopAsked && passDue(); ++i) {
        // A run ends where its recorded input ends, or where the program ended.
        if (w.player->passAhead()) {
            w.player->pass();
            if (program.Running != 0) continue;
        }
        const size_t next = w.player->run() + 1;
        if (next < w.replay.segments.size()) {
            endSegment();
            if (!startSegment(next)) {
                w.phase = Phase::Idle;
                return false;
            }
            continue;
        }
        w.phase = Phase::Holding;
        w.holdStart = device::realTicks();
        return true;
    }
    if (w.stopAsked) {
        finish();
        return false;
    }
    return true;
}

void stop()
{
    if (state().phase != Phase::Idle) finish();
}

bool watching() { return state().phase != Phase::Idle; }
int speed() { return state().speed; }
bool paused() { return state().paused; }
uint64_t passesPlayed() { return state().player ? state().player->passes() : 0; }
const std::string& desyncReason() { return state().desync; }

} // namespace watch
