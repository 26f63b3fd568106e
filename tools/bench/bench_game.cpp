/** @file bench_game.cpp  The cost of one game step with every pool full: ten bolts, ten
 *  orbs in play, eight sparks with their trails, five shards, coils cycling. */
#include "app/app.h"
#include "base/random.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "platform/headless/headless.h"

#include <benchmark/benchmark.h>

namespace {

void fillPools()
{
    headless::reset();
    headless::setTick(1000000);
    game = GameState{};
    placeCoils();
    game.glowTarget = Rgb{0, 255, 64};
    settings.SoundOn = 0;
    seedRandom(1);
    newGame();
    game.paused = 0;
    for (int i = 0; i < 10; ++i) {
        game.aimAngle = -0.7853981852531433 + 0.6 * i;
        fireBolt();
        game.bolts[i].vx = 0.0f; // hovering bolts stay in play
        game.bolts[i].vy = 0.0f;
        spawnOrb(static_cast<float>(20 * i), static_cast<float>(300 - 25 * i));
    }
    explodeBall();
    game.explosionEndTick = 0; // the ball intact: orbs still test it
    game.energy = 1000000;     // never ends
}

/** One game step at 60 frames per second. Bolts hover, orbs and shards are never
 *  retired and the energy is topped up, so every step works on full pools. */
void BM_GameStepFullPools(benchmark::State& state)
{
    fillPools();
    uint32_t tick = 1000000;
    for (auto _ : state) {
        tick += 16;
        program.clock.tick = tick;
        program.clock.dt = 0.016f;
        gameStep();
        game.energy = 1000000;
        benchmark::DoNotOptimize(game);
    }
}
BENCHMARK(BM_GameStepFullPools);

/** The whole frame update on the play screen (frame clock, carousel, step, rebase). */
void BM_UpdateFramePlaying(benchmark::State& state)
{
    fillPools();
    frontend.ScreenMode = Playing;
    uint32_t tick = 1000000;
    for (auto _ : state) {
        tick += 16;
        headless::setTick(tick);
        updateFrame();
        game.energy = 1000000;
        benchmark::DoNotOptimize(game);
    }
}
BENCHMARK(BM_UpdateFramePlaying);

} // namespace
