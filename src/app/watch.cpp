/** @file watch.cpp  Watching a replay's game in the program's window, paced by the real
 *  clock. */
#include "app/watch.h"

#include "app/app.h"
#include "app/replay_driver.h"
#include "base/replay.h"
#include "frontend/high_scores.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/device.h"
#include "platform/door.h"
#include "program/program.h"

#include <optional>

namespace watch {

namespace {

/** How long the last frame of the game stays on the screen, in real ms. */
constexpr uint32_t kLastFrameMs = 1500;
/** At most this many passes in one advance, so that the watcher's keys and the window
 *  stay answered even at 8x on a slow machine. */
constexpr int kPassesPerAdvance = 32;
/** At most this many passes before the game in one advance (they are not drawn). */
constexpr int kSkippedPerAdvance = 4000;
/** The key codes of the keypad's digits. */
constexpr uint32_t kNumpad0 = 96;

enum class Phase { Idle, Playing, Holding };

struct Watch {
    Phase phase = Phase::Idle;
    replay::Replay replay;
    std::optional<driver::ReplayDriver> player; // plays `replay`
    ProgramHooks hooks;                         // each run's: the watcher's and the owner's
    Span span;
    driver::EndRule rule;          // its game's score and name, as the survey found them
    std::vector<uint64_t> runEnds; // the first pass of each run's successor
    int speed = 1;
    bool paused = false;
    bool stopAsked = false;
    // The pace: the game's clock at `gameBase` matched the real clock at `realBase`.
    uint32_t gameBase = 0;
    uint32_t realBase = 0;
    bool paceSet = false;
    uint32_t step = 0; // the game's clock between the last two passes
    uint32_t holdStart = 0;
    uint64_t framesShown = 0;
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
    case kMsgKeyDown: {
        // The digits 1-4, on the main keys or the keypad.
        const uint32_t key = message.wparam;
        const uint32_t digit =
            key >= kNumpad0 + 1 && key <= kNumpad0 + 4 ? key - kNumpad0 + '0' : key;
        if (digit >= '1' && digit <= '4') {
            w.speed = 1 << (digit - '1');
            rebase();
        } else if (key == ' ' || key == 'P') {
            w.paused = !w.paused;
            rebase();
        }
        break;
    }
    case kMsgActivate:
        if ((message.wparam & 0xFFFF) == 0) w.stopAsked = true;
        break;
    case kMsgDestroy:
    case kMsgQuit:
    case kMsgCancelCapture: w.stopAsked = true; break;
    default: break;
    }
}

bool playingUnpaused()
{
    return frontend.ScreenMode == Playing && game.gameRunning != 0 && game.paused == 0;
}

/** The run of the program that plays segment `k`: a fresh start from the recorded input.
 *  A run that ends before the game is shown runs without the port (no window opens). */
bool startSegment(size_t k)
{
    Watch& w = state();
    w.paceSet = false;
    device::setDetached(w.runEnds[k] <= w.span.from);
    if (w.player->startRun(k, nullptr, w.hooks)) return true;
    w.player->endRun(nullptr);
    device::setDetached(false);
    return false;
}

/** The run ends: its loop, then its shutdown (whose files go to memory), also where
 *  watching ends before the run's recorded end. */
void endSegment()
{
    Watch& w = state();
    if (program.Running != 0) endMainLoop();
    std::string reason;
    if (!w.player->endRun(&reason) && w.desync.empty()) w.desync = reason;
    device::setDetached(false);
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

/** Whether the pass after the next one is due already: then the next one's frame would be
 *  replaced before the port could show it, and it is not drawn (a port that waits for the
 *  display at every frame shows one frame a refresh: faster than 1x, the frames shown are
 *  every second, fourth or eighth). */
bool anotherDueAfterNext()
{
    Watch& w = state();
    if (w.speed == 1 || !w.paceSet) return false;
    const uint32_t real = device::realTicks() - w.realBase;
    const uint64_t game = static_cast<uint64_t>(program.clock.tick - w.gameBase) + w.step;
    return game <= static_cast<uint64_t>(real) * w.speed;
}

enum class Next { Passed, Switched, Over, Failed };

/** Plays the next pass, its frame drawn or not, or moves on to the next run where one ends
 *  (where its recorded input ends, or where the program ended). */
Next playNext(bool drawn)
{
    Watch& w = state();
    if (w.player->passAhead()) {
        const uint32_t before = program.clock.tick;
        setFramesDrawn(drawn);
        w.player->pass();
        setFramesDrawn(true);
        w.step = program.clock.tick - before;
        w.framesShown += drawn;
        return Next::Passed;
    }
    const size_t next = w.player->run() + 1;
    if (next >= w.replay.segments.size()) return Next::Over;
    endSegment();
    if (!startSegment(next)) {
        w.phase = Phase::Idle;
        return Next::Failed;
    }
    return Next::Switched;
}

void hold()
{
    Watch& w = state();
    w.phase = Phase::Holding;
    w.holdStart = device::realTicks();
}

} // namespace

bool operator==(const Status& a, const Status& b)
{
    return a.watching == b.watching && a.name == b.name && a.score == b.score &&
           a.speed == b.speed && a.paused == b.paused && a.ended == b.ended;
}

bool survey(const replay::Replay& r, Span* span, std::string* reason, driver::EndRule* rule)
{
    const bool wasDetached = device::detached();
    device::setDetached(true);
    driver::ReplayDriver player(r);
    struct Game {
        uint64_t start = 0;
        std::optional<uint64_t> firstUnpaused;
    };
    std::optional<Game> current; // the last game that started
    std::optional<Span> scored;  // the last game that ended, with its name entry
    bool ok = true;
    for (size_t k = 0; k < r.segments.size() && ok; ++k) {
        if (player.startRun(k)) {
            while (player.passAhead()) {
                setFramesDrawn(false);
                const driver::EndRule::Step step = player.pass();
                setFramesDrawn(true);
                const uint64_t pass = player.passes() - 1;
                if (step.started) current = Game{pass, std::nullopt};
                if (current && !current->firstUnpaused && playingUnpaused())
                    current->firstUnpaused = pass;
                if (step.final && current)
                    scored = Span{current->firstUnpaused.value_or(current->start), pass, true};
            }
        }
        ok = player.endRun(reason);
    }
    device::setDetached(wasDetached);
    if (!ok) return false;
    if (rule != nullptr) *rule = player.rule();
    const uint64_t last = player.passes() > 0 ? player.passes() - 1 : 0;
    if (scored)
        *span = *scored;
    else if (current)
        *span = Span{current->firstUnpaused.value_or(current->start), last, false};
    else
        *span = Span{0, last, false};
    return true;
}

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
    if (w.replay.segments.empty()) {
        if (reason != nullptr) *reason = "the program did not start";
        return false;
    }
    // Looked through first, without the port, as the verifier plays it: where its game is.
    if (!survey(w.replay, &w.span, &why, &w.rule)) {
        if (reason != nullptr) *reason = why;
        return false;
    }
    uint64_t end = 0;
    for (const replay::Segment& segment : w.replay.segments)
        w.runEnds.push_back(end += replay::passesOf(segment));
    w.player.emplace(w.replay);
    if (!startSegment(0)) {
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
    // What comes before the game plays at once, not drawn, as the verifier plays it.
    for (int i = 0; i < kSkippedPerAdvance && w.player->passes() < w.span.from; ++i) {
        const Next next = playNext(false);
        if (next == Next::Failed) return false;
        if (next == Next::Over) {
            hold();
            return true;
        }
        if (w.player->passes() == w.span.from) w.paceSet = false;
    }
    if (w.player->passes() < w.span.from) return true;
    for (int i = 0; i < kPassesPerAdvance && !w.paused && !w.stopAsked && passDue(); ++i) {
        const uint64_t index = w.player->passes();
        const bool drawn = index == w.span.from || index >= w.span.to ||
                           i + 1 == kPassesPerAdvance || !anotherDueAfterNext();
        const Next next = playNext(drawn);
        if (next == Next::Failed) return false;
        if (next == Next::Over || (next == Next::Passed && index >= w.span.to)) {
            hold();
            return true;
        }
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
uint64_t framesShown() { return state().framesShown; }
const Span& shown() { return state().span; }

Status status()
{
    const Watch& w = state();
    Status s;
    s.watching = w.phase != Phase::Idle;
    if (!s.watching) return s;
    s.name = w.rule.name();
    s.score = w.rule.score();
    s.speed = w.speed;
    s.paused = w.paused;
    s.ended = w.phase == Phase::Holding;
    return s;
}
const std::string& desyncReason() { return state().desync; }

} // namespace watch
