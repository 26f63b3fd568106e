/** @file bench_frames.cpp  The cost of one whole frame of every kind (frame_kinds.h): the
 *  floor of a frame and every screen. The program is started as it starts for a player, on
 *  the headless backend. Each benchmark also reports x_memcpy, its frame's time over the
 *  time of one copy of a frame (BM_Memcpy's copy) measured just before it. */
#include "frame_kinds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void startProgramOnce()
{
    static const bool started = [] {
        const auto folder = std::filesystem::temp_directory_path() / "vemra-bench";
        std::filesystem::create_directories(folder);
        return frame_kinds::startProgram(folder.string().c_str());
    }();
    if (!started) std::abort();
}

void BM_Frame(benchmark::State& state, const frame_kinds::FrameKind* kind)
{
    startProgramOnce();
    kind->setUp();
    const double memcpyNs = frame_kinds::memcpyNanoseconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        kind->draw();
    const auto end = std::chrono::steady_clock::now();
    const double frameNs = std::chrono::duration<double, std::nano>(end - start).count() /
                           static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = frameNs / memcpyNs;
}

const bool registered = [] {
    for (size_t i = 0; i < frame_kinds::kKindCount; ++i) {
        const frame_kinds::FrameKind* kind = &frame_kinds::kKinds[i];
        benchmark::RegisterBenchmark((std::string("BM_Frame") + kind->name).c_str(), BM_Frame,
                                     kind);
    }
    return true;
}();

} // namespace
