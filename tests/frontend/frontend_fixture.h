/** @file frontend_fixture.h  A started front end without a window: fresh state, the
 *  default keys and bindings, sound on at volume 255, and nine small fixture effects on
 *  the headless wave device so that every queued effect can be told by its WAVE id. */
#pragma once

#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "platform/resources.h"
#include "program/world.h"
#include "sound/sound.h"
#include "support/wave_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fixture {

constexpr int kSelect = 142;
constexpr int kTick = 140;
constexpr int kTurn = 141;
constexpr int kFire = 145;
constexpr int kReset = 0; ///< a stopSound in the log
constexpr int kEnter = 13;
constexpr int kPauseKey = 80;

class FrontEnd : public ::testing::Test {
  protected:
    void SetUp() override
    {
        headless::reset();
        for (int i = 0; i < 9; ++i)
            waves.waves[i] = testsupport::makeWave(static_cast<uint32_t>(50 + i));
        setResourceTable(waves.table());

        renewWorld();
        resetHighScores();

        program.keyList = GXGetDefaultKeys(kGXLandscapeKeys);
        program.Running = 1;
        program.clock.tick = headless::tick();
        program.clock.dt = 1.0f / 60.0f;
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("frontend-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::snprintf(program.ModuleFolder, sizeof program.ModuleFolder, "%s/", folder.c_str());

        input.KeyBindings[BindFire] = kEnter;
        input.KeyBindings[BindPause] = kPauseKey;
        input.KeyBindings[BindLeft] = kVkLeft;
        input.KeyBindings[BindRight] = kVkRight;
        settings.SoundOn = 1;
        settings.Volume = 255;

        openSound();
        headless::takeSoundLog();
    }

    void TearDown() override
    {
        closeSound();
        useEmbeddedResources();
        std::filesystem::remove_all(folder);
    }

    /** The effects queued since the last call, as WAVE ids (0 for a reset). */
    static std::vector<int> sounds()
    {
        std::vector<int> ids;
        for (const headless::SoundEvent& e : headless::takeSoundLog())
            ids.push_back(e.data == nullptr ? kReset : waveIdOfSamples(e.data));
        return ids;
    }

    static void hold(int code) { program.keys.held[code] = 1; }
    static void lift(int code) { program.keys.held[code] = 0; }
    /** A key goes down and one pass of the key handler sees it. */
    static void press(int code)
    {
        hold(code);
        handleKeys();
    }
    /** A key goes down for one pass and comes up for the next. */
    static void stroke(int code)
    {
        press(code);
        lift(code);
        handleKeys();
    }

    /** A tap as the window procedure makes it: the handler, then the stored position. */
    static void tap(int x, int y)
    {
        onStylusDown(x, y);
        program.stylus.down = 1;
        program.stylus.x = x;
        program.stylus.y = y;
    }

    /** Runs the carousel until the turn is over; the number of frames it took. */
    static int finishTurn(float dt = 1.0f / 60.0f, int limit = 100000)
    {
        program.clock.dt = dt;
        int frames = 0;
        while (frontend.ScreenMode == Turning && frames < limit) {
            carouselStep();
            ++frames;
        }
        return frames;
    }

    /** A running, unpaused game on the play screen. */
    static void playRunningGame()
    {
        setScreenMode(Playing);
        newGame();
        game.paused = 0;
    }

    static int activeBolts()
    {
        int n = 0;
        for (const Bolt& b : game.bolts)
            n += b.active != 0;
        return n;
    }

    testsupport::WaveResources waves;
    std::filesystem::path folder;
};

inline uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline uint64_t bitsOf(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

} // namespace fixture
