/** @file game_fixture.h  A clean game world for tests: zeroed state, coil positions, a
 *  virtual clock, a seeded generator and a sound device with nine tiny effects whose
 *  playing order can be read back as WAVE ids. */
#pragma once

#include "app/app.h"
#include "base/byte_order.h"
#include "base/random.h"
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

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace gametest {

constexpr uint32_t kStart = 1000000;
constexpr float kFrame = 1.0f / 60.0f;
/** Marks a stop of the device in the list returned by GameFixture::sounds(). */
constexpr int kStop = 0;

/** Nine WAVE files of two samples, one per effect. */
inline ResourceTable soundFixture()
{
    static testsupport::WaveResources resources;
    for (int i = 0; i < 9; ++i)
        resources.waves[i] = testsupport::makeWave(2);
    return resources.table();
}

class GameFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        headless::reset();
        setResourceTable(soundFixture());
        resetWorld();
    }

    void TearDown() override
    {
        closeSound();
        useEmbeddedResources();
    }

    /** The world of a fresh process with its sound open, on the playing screen; the clock
     *  at kStart; seed 1. */
    static void resetWorld()
    {
        headless::setTick(kStart);
        renewWorld();
        openSound();
        headless::takeSoundLog();
        frontend.ScreenMode = Playing;
        placeCoils();
        game.glowTarget = Rgb{0, 255, 64};
        program.clock.tick = kStart;
        program.clock.dt = kFrame;
        seedRandom(1);
    }

    /** Moves the platform clock and the frame clock to `tick`, with frame time `dt`. */
    static void setFrame(uint32_t tick, float dt = kFrame)
    {
        headless::setTick(tick);
        program.clock.tick = tick;
        program.clock.dt = dt;
    }

    /** What the device was told since the last call: WAVE ids, kStop for a stop. */
    static std::vector<int> sounds()
    {
        std::vector<int> ids;
        for (const headless::SoundEvent& e : headless::takeSoundLog())
            ids.push_back(e.data == nullptr ? kStop : waveIdOfSamples(e.data));
        return ids;
    }
};

} // namespace gametest
