/** @file bench_frames.cpp  The cost of one whole frame of every screen, beside the floor of
 *  a frame (clear of both buffers, one full-screen copy, present) in the same run. The
 *  program is started as it starts for a player, on the headless backend. */
#include "app/app.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "program/world.h"
#include "screens/compose.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

/** Starts the program once (window, renderer, resources, label tables, settings). */
void startProgramOnce()
{
    static const bool started = [] {
        headless::reset();
        const auto folder = std::filesystem::temp_directory_path() / "vemra-bench";
        std::filesystem::create_directories(folder);
        headless::setModulePath((folder / "vemraball-headless").string());
        setScreenMode(Intro);
        return startup();
    }();
    if (!started) std::abort();
}

/** The busiest play frame: ten orbs, ten bolts, every spark, five shards, the turret drawn
 *  twice, the lightning and a half-full energy bar. */
void setUpBusyGame(bool paused)
{
    setScreenMode(Playing);
    newGame();
    game.paused = paused ? 1 : 0;
    game.energy = 50;
    for (int i = 0; i < 10; ++i) {
        game.orbs[i] = Orb{40.0f + 16 * i, 60.0f + 12 * i, 0, 0, 0.75f, 1, {}, 0};
        game.bolts[i] = Bolt{150.0f - 9 * i, 40.0f + 15 * i, 0, -200, 1, {}, i, 0.8f};
    }
    for (int k = 0; k < 64; ++k) {
        game.sparks[k].visible = 1;
        game.sparks[k].x = 122 + (k % 8) * 10.0f;
        game.sparks[k].y = 120 + (k / 8) * 10.0f;
        game.sparks[k].trailIndex = k % 8;
    }
    for (int s = 0; s < 5; ++s)
        game.shards[s] = Shard{100.0f + 8 * s, 110.0f, 0, 0, 1, s * 7};
    game.aimAngle = 0.6;
    program.clock.tick = game.gameStartTick + 83456;
}

void runFrames(benchmark::State& state)
{
    for (auto _ : state)
        composeFrame();
}

void BM_FrameFloor(benchmark::State& state)
{
    startProgramOnce();
    for (auto _ : state) {
        renderer.setClearColour(0, 0, 0);
        renderer.clearFrame();
        canvas.setDestination(renderer.frameOrigin);
        canvas.blitOpaque(0, 0, 240, 320, surfaces.arena, 0, 0);
        void* screen = GXBeginDraw();
        if (screen != nullptr) renderer.present(screen);
        GXEndDraw();
    }
}
BENCHMARK(BM_FrameFloor);

void BM_FrameIntro(benchmark::State& state)
{
    startProgramOnce();
    setScreenMode(Intro);
    frontend.camera.eye = Vec3{-120, 0, 32};
    frontend.IntroTimer = 0.5f;
    runFrames(state);
}
BENCHMARK(BM_FrameIntro);

void BM_FrameMainMenu(benchmark::State& state)
{
    startProgramOnce();
    setScreenMode(MainMenu);
    runFrames(state);
}
BENCHMARK(BM_FrameMainMenu);

void BM_FrameHighScores(benchmark::State& state)
{
    startProgramOnce();
    setScreenMode(HighScores);
    runFrames(state);
}
BENCHMARK(BM_FrameHighScores);

void BM_FrameOptions(benchmark::State& state)
{
    startProgramOnce();
    setScreenMode(Options);
    runFrames(state);
}
BENCHMARK(BM_FrameOptions);

void BM_FrameTurning(benchmark::State& state)
{
    startProgramOnce();
    setScreenMode(MainMenu);
    startTurning(HighScores);
    frontend.CarouselAngle = (kFaceMainMenu + kFaceHighScores) / 2;
    frontend.CarouselOffset = 12.0f;
    runFrames(state);
}
BENCHMARK(BM_FrameTurning);

void BM_FramePlayBusy(benchmark::State& state)
{
    startProgramOnce();
    setUpBusyGame(false);
    runFrames(state);
}
BENCHMARK(BM_FramePlayBusy);

void BM_FramePlayPaused(benchmark::State& state)
{
    startProgramOnce();
    setUpBusyGame(true);
    runFrames(state);
}
BENCHMARK(BM_FramePlayPaused);

} // namespace
