/** @file frame_kinds.cpp  The frame set-ups of the benchmarks. */
#include "frame_kinds.h"

#include "app/app.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "program/world.h"
#include "screens/compose.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace frame_kinds {

namespace {

/** The floor: what every frame costs at least; the frame begun with a full-screen picture
 *  (no 3D drawn) and handed to the display. */
void drawFloor()
{
    beginFrame(surfaces.arena);
    endFrame();
}

void setUpFloor() { setScreenMode(MainMenu); }

void setUpIntro()
{
    setScreenMode(Intro);
    frontend.camera.eye = Vec3{-120, 0, 32};
    frontend.IntroTimer = 0.5f;
}

void setUpMainMenu() { setScreenMode(MainMenu); }
void setUpHighScores() { setScreenMode(HighScores); }
void setUpOptions() { setScreenMode(Options); }

void setUpTurning()
{
    setScreenMode(MainMenu);
    startTurning(HighScores);
    frontend.CarouselAngle = (kFaceMainMenu + kFaceHighScores) / 2;
    frontend.CarouselOffset = 12.0f;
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

void setUpPlayBusy() { setUpBusyGame(false); }
void setUpPlayPaused() { setUpBusyGame(true); }

} // namespace

const FrameKind kKinds[] = {
    {"Floor", setUpFloor, drawFloor},          {"Intro", setUpIntro, composeFrame},
    {"MainMenu", setUpMainMenu, composeFrame}, {"HighScores", setUpHighScores, composeFrame},
    {"Options", setUpOptions, composeFrame},   {"Turning", setUpTurning, composeFrame},
    {"PlayBusy", setUpPlayBusy, composeFrame}, {"PlayPaused", setUpPlayPaused, composeFrame},
};
const size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

bool startProgram(const char* folder)
{
    headless::reset();
    headless::setModulePath(std::string(folder) + "/vemraball-headless");
    setScreenMode(Intro);
    return startup();
}

double memcpyNanoseconds()
{
    static std::vector<uint16_t> from(76800, 0x1234), to(76800);
    constexpr int kCopies = 64;
    std::vector<double> batches;
    for (int b = 0; b < 31; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopies; ++i) {
            from[size_t(i)] = uint16_t(i); // each copy is of a changed frame
            std::memcpy(to.data(), from.data(), 153600);
            asm volatile("" : : : "memory");
        }
        const auto end = std::chrono::steady_clock::now();
        batches.push_back(std::chrono::duration<double, std::nano>(end - start).count() / kCopies);
    }
    std::nth_element(batches.begin(), batches.begin() + 15, batches.end());
    return batches[15];
}

} // namespace frame_kinds
