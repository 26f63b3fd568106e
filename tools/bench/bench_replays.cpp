/** @file bench_replays.cpp  What replays cost: recording one pass of the main loop (the
 *  door's writer, with a message every few passes as a busy player gives), and verifying
 *  a committed three-minute replay without a window, drawing only its last frame or
 *  every frame. */
#include "base/replay.h"
#include "headless/replay_player.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

/** One pass as the door records it: the pass (a key every fifth, a stylus move every
 *  seventh) and the frame's tick reading. */
void BM_RecordPass(benchmark::State& state)
{
    replay::Segment segment;
    replay::SegmentWriter writer(&segment);
    uint32_t tick = 1000;
    uint32_t pass = 0;
    for (auto _ : state) {
        ++pass;
        if (pass % 5 == 0)
            writer.pass(true, 0x0100, 37 + pass % 4, 0);
        else if (pass % 7 == 0)
            writer.pass(true, 0x0200, 0, (pass % 240) | ((pass % 320) << 16));
        else
            writer.pass(false, 0, 0, 0);
        tick += 16 + pass % 3;
        writer.tick(tick);
        if (segment.stream.size() > (1u << 20)) {
            state.PauseTiming();
            segment.stream.clear();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(segment.stream.data());
}
BENCHMARK(BM_RecordPass);

std::vector<uint8_t> busyReplay()
{
    std::ifstream in(std::string(VEMRA_REPLAY_FIXTURES) + "/busy.vbr", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** The busy replay: about three minutes of play (10 974 passes). */
void BM_VerifyThreeMinuteReplay(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = busyReplay();
    const Frames frames = state.range(0) == 0 ? Frames::Last : Frames::Every;
    for (auto _ : state) {
        const ReplayVerdict verdict = playReplay(bytes, frames);
        if (verdict.status != ReplayVerdict::Ok) state.SkipWithError(verdict.reason.c_str());
        benchmark::DoNotOptimize(verdict.frameHash);
    }
}
BENCHMARK(BM_VerifyThreeMinuteReplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
