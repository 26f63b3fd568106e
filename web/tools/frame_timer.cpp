/** @file frame_timer.cpp  vemra-frame-timer [PASSES [KIND]]: the cost of the game's frames on this
 *  build, native or WebAssembly, so that the two can be compared in one run
 *  (web/tools/bench.js). Two parts:
 *   - a game played on the headless backend (a virtual clock of 33 ms a frame; the turret
 *     turns and fires all the time, so bolts, orbs, sparks and coils keep the frame busy),
 *     each pass of the main loop timed. The same game is played five times (the virtual
 *     clock makes each the same) and each frame keeps its fastest time, so that a busy
 *     machine or a compiler warming up does not pass for a busy frame;
 *   - every frame kind of vemraball-bench (tools/bench/frame_kinds.h, the same set-ups),
 *     each drawn in batches: the median and the fastest batch's time a frame (only KIND,
 *     when it is named: to profile one kind).
 *  Prints one line of JSON: the busiest play frame, the 99th percentile and the median, the
 *  cost of recording a pass, a frame's memcpy and each frame kind, in microseconds (the
 *  recording in nanoseconds). */
#include "app/app.h"
#include "frame_kinds.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/door.h"
#include "platform/headless/headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEnter = 13;
constexpr uint32_t kPause = 80;
constexpr uint32_t kLeft = 37;

void press(uint32_t key)
{
    headless::postMessage(kMsgKeyDown, key, 0);
    headless::postMessage(kMsgKeyUp, key, 0);
}

/** One game of `passes` play frames; the time of each frame in microseconds. */
std::vector<double> playOnce(long passes)
{
    renewWorld();
    headless::reset();
    headless::setTick(5000);
    headless::setModulePath("/tmp/vemra-frame-timer");
    ProgramHooks hooks;
    hooks.passStarting = [](void*) { headless::advanceClock(33); };
    std::vector<double> micros;
    if (!appStart(hooks)) return micros;

    // Into a running game: the Intro ends, Play Game, the carousel turns, New Game, resume.
    auto run = [](int n) {
        for (int i = 0; i < n; ++i)
            mainLoopPass();
    };
    press(kEnter);
    run(4);
    press(kEnter);
    run(120);
    press(kEnter);
    run(4);
    press(kPause);
    run(4);

    if (frontend.ScreenMode != Playing || game.gameRunning == 0 || game.paused != 0)
        return micros; // not in a running game: nothing to time
    micros.reserve(static_cast<size_t>(passes));
    headless::postMessage(kMsgKeyDown, kLeft, 0); // the turret turns all the time
    for (long i = 0; i < passes; ++i) {
        if (i % 6 == 0) press(kEnter); // fire
        const auto start = std::chrono::steady_clock::now();
        if (!mainLoopPass() || game.gameRunning == 0) break;
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    endMainLoop();
    shutdown();
    return micros;
}

/** Nanoseconds the door takes to record one pass: its tick reading and its message (a key
 *  down or up every fifth pass, a stylus move every seventh, none otherwise). */
double recordPassNs()
{
    constexpr int kPasses = 1000000;
    door::startRecording();
    uint32_t tick = 1000;
    Message message;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) {
        tick += 16 + static_cast<uint32_t>(i % 3);
        door::tick(tick);
        bool took = true;
        if (i % 5 == 0)
            message = Message{nullptr, i % 10 == 0 ? kMsgKeyDown : kMsgKeyUp,
                              37 + static_cast<uint32_t>(i % 4), 0};
        else if (i % 7 == 0)
            message =
                Message{nullptr, kMsgStylusMove, 0,
                        static_cast<uint32_t>(i % 240) | static_cast<uint32_t>(i % 320) << 16};
        else
            took = false;
        door::pass(took, &message, nullptr);
    }
    const auto end = std::chrono::steady_clock::now();
    const size_t bytes = door::recordedSegment().stream.size();
    door::stopRecording();
    if (bytes == 0) return -1; // nothing was recorded: no figure
    return std::chrono::duration<double, std::nano>(end - start).count() / kPasses;
}

/** A frame kind's time a frame, in microseconds: the median and the fastest of its batches. */
struct KindTime {
    double medianUs;
    double minUs;
};

KindTime timeKind(const frame_kinds::FrameKind& kind)
{
    constexpr int kWarmUp = 30;
    constexpr int kBatches = 31;
    constexpr int kFramesPerBatch = 20;
    kind.setUp();
    for (int i = 0; i < kWarmUp; ++i)
        kind.draw();
    std::vector<double> batches;
    for (int b = 0; b < kBatches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerBatch; ++i)
            kind.draw();
        const auto end = std::chrono::steady_clock::now();
        batches.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                          kFramesPerBatch);
    }
    std::sort(batches.begin(), batches.end());
    return KindTime{batches[batches.size() / 2], batches.front()};
}

/** Every frame kind (or only the one named `only`, when it is not null) as one JSON
 *  object, name: {medianUs, minUs}; empty when the program did not start. */
std::string timeKinds(const char* only)
{
    renewWorld();
    if (!frame_kinds::startProgram("/tmp/vemra-frame-timer")) return {};
    std::string json = "{";
    for (size_t i = 0; i < frame_kinds::kKindCount; ++i) {
        if (only != nullptr && std::string(only) != frame_kinds::kKinds[i].name) continue;
        const KindTime t = timeKind(frame_kinds::kKinds[i]);
        char entry[160];
        std::snprintf(entry, sizeof entry, "%s\"%s\":{\"medianUs\":%.2f,\"minUs\":%.2f}",
                      json.size() > 1 ? "," : "", frame_kinds::kKinds[i].name, t.medianUs, t.minUs);
        json += entry;
    }
    shutdown();
    return json + "}";
}

} // namespace

int main(int argc, char** argv)
{
    const long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
    std::vector<double> fastest;
    for (int round = 0; round < 5; ++round) {
        const std::vector<double> micros = playOnce(passes);
        if (micros.empty()) return 1;
        if (fastest.empty()) fastest = micros;
        for (size_t i = 0; i < fastest.size() && i < micros.size(); ++i)
            fastest[i] = std::min(fastest[i], micros[i]);
    }
    double recordNs = recordPassNs();
    for (int round = 1; round < 5; ++round)
        recordNs = std::min(recordNs, recordPassNs());
    if (recordNs < 0) return 1;
    const std::string kinds = timeKinds(argc > 2 ? argv[2] : nullptr);
    if (kinds.empty()) return 1;
    const double memcpyUs = frame_kinds::memcpyNanoseconds() / 1000.0;
    std::vector<double> sorted = fastest;
    std::sort(sorted.begin(), sorted.end());
    std::printf("{\"frames\":%zu,\"maxUs\":%.1f,\"p99Us\":%.1f,\"medianUs\":%.1f,"
                "\"recordPassNs\":%.1f,\"memcpyUs\":%.3f,\"kinds\":%s}\n",
                sorted.size(), sorted.back(), sorted[sorted.size() * 99 / 100],
                sorted[sorted.size() / 2], recordNs, memcpyUs, kinds.c_str());
    return 0;
}
