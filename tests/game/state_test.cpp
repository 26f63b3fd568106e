/** @file state_test.cpp  New game, pause and resume, the rebase of the game clock and the
 *  frame update's choice of step. */
#include "game/game_fixture.h"

#include <cmath>
#include <cstring>

using namespace gametest;

namespace {

using NewGame = GameFixture;

// Seeding twice with the same value repeats the generator's sequence, so the draws newGame will
// use can be read beforehand and each arm tick predicted exactly. The windows of neighbouring
// coils overlap: coil 0 arms 2500 to 7499 ticks after the start and coil 1 5000 to 9999 ticks
// after it.
TEST_F(NewGame, CoilsArmInTurnWithinTheirWindowsFromFourDraws)
{
    for (uint32_t seed : {1u, 2u, 99u, 4096u, 123456789u, 0xFFFFFFFFu}) {
        seedRandom(seed);
        int draws[4];
        for (int& d : draws)
            d = randomBelow(5000);
        // The fifth number serves as a marker. It comes up again after newGame only if that call
        // took exactly four from the sequence, so one draw more or fewer shows even when all arm
        // ticks are right.
        const int next = nextRandom();

        seedRandom(seed);
        const uint32_t start = kStart + seed % 977;
        headless::setTick(start);
        program.clock.tick = 5; // stale: newGame takes the tick afresh
        newGame();
        EXPECT_EQ(program.clock.tick, start);
        EXPECT_EQ(game.gameStartTick, start);
        for (int k = 0; k < 4; ++k) {
            const uint32_t delay = game.coils[k].armTick - start;
            EXPECT_EQ(delay, 2500u * (k + 1) + static_cast<uint32_t>(draws[k])) << "coil " << k;
            EXPECT_GE(delay, 2500u * (k + 1));
            EXPECT_LT(delay, 2500u * (k + 1) + 5000u);
        }
        EXPECT_EQ(nextRandom(), next) << "newGame draws exactly four numbers";
    }
}

// Each of the 8 groups holds 8 records, with its head at index 8 * g. Groups go in pairs on rings
// of radius 46, 65, 84 and 103 around (122, 120), the even one starting at larger y and the odd
// one opposite.
TEST_F(NewGame, SparksWaitAtTheirStartPointsInTheColourOfTheFirstUpdate)
{
    // Never placed before (the first game of a run): without this every record would
    // stand at (0, 0) and be drawn in the spark bitmap's own colours.
    game.glowColour = Rgb{0, 0, 0};
    // Red is 255 here while the packed colour expected below has red 0, so a newGame that worked
    // from this old target would fail the check.
    game.glowTarget = Rgb{255, 0, 64}; // left from a fast game before
    newGame();
    for (int g = 0; g < 8; ++g) {
        const float radius = static_cast<float>(46 + 19 * (g / 2));
        const Spark& head = game.sparks[8 * g];
        if (g % 2 == 0) {
            EXPECT_EQ(head.x, 122.0f) << g;
            EXPECT_EQ(head.y, 120.0f + radius) << g;
        } else {
            // The odd heads start at the angle 3.1415927f, whose sine is not exactly zero. Times a
            // radius of up to 103 the error stays just under 1e-5, hence a tolerance for x where
            // the even heads compare exactly.
            EXPECT_NEAR(head.x, 122.0f, 1e-5f) << g;
            EXPECT_EQ(head.y, 120.0f - radius) << g;
        }
        for (int j = 1; j < 8; ++j) {
            EXPECT_EQ(game.sparks[8 * g + j].x, head.x) << g << "," << j;
            EXPECT_EQ(game.sparks[8 * g + j].y, head.y) << g << "," << j;
        }
    }
    EXPECT_EQ(game.glowColour.g, 0) << "the glow colour itself moves in the update only";
    const uint16_t waiting = game.sparkPixel;
    EXPECT_EQ(waiting, canvas.packColour(0x00207F00u)) << "(0, 127, 32) as 0x00BBGGRR";

    // The first step continues from that picture: the heads start from where they wait
    // and the colour is the same.
    game.paused = 0;
    // This has to be a copy, since updateSparks moves the head. After one step record 1 must stand
    // where the head stood before it, which is how the trail follows.
    const Spark before = game.sparks[0];
    updateSparks();
    updatePaceAndGlow();
    EXPECT_EQ(game.sparks[1].x, before.x);
    EXPECT_EQ(game.sparks[1].y, before.y);
    EXPECT_EQ(game.sparkPixel, waiting);
}

// Fields are first filled with values a new game would not have. The checks then fall into two
// groups: what newGame must reset, and what it must leave alone, such as the pause state, which
// the pause menu still needs when a game is started from it.
TEST_F(NewGame, StartsWithOneStillOrbInTheTopLeftCornerAndFreshValues)
{
    for (Bolt& b : game.bolts)
        b.active = 1;
    for (Orb& o : game.orbs)
        o.active = 1;
    for (Shard& s : game.shards)
        s.active = 1;
    for (Coil& c : game.coils)
        c.armedSoundPlayed = 1;
    game.coils[2].state = 2;
    game.coils[2].hitFlashEnd = 4242;
    game.sparks[9].x = 77.0f;
    game.sparks[9].trailIndex = 3;
    game.paused = 1;
    game.pauseStartTick = 555;
    game.ballFrame = 17;
    game.strikeFlash = 1;
    game.glowColour = Rgb{1, 2, 3};
    game.energy = -40;
    game.explosionEndTick = 99;
    game.aimAngle = 12.0;

    newGame();

    for (const Bolt& b : game.bolts)
        EXPECT_EQ(b.active, 0);
    for (const Shard& s : game.shards)
        EXPECT_EQ(s.active, 0);
    for (const Coil& c : game.coils)
        EXPECT_EQ(c.armedSoundPlayed, 0);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(game.orbs[i].active, 0);
    const Orb& first = game.orbs[0];
    EXPECT_EQ(first.active, 1);
    EXPECT_EQ(first.x, 24.0f);
    EXPECT_EQ(first.y, 26.0f);
    EXPECT_EQ(first.vx, 0.0f);
    EXPECT_EQ(first.vy, 0.0f);
    EXPECT_EQ(first.fade, 0.0f);
    for (int k = 0; k < 64; ++k) {
        // The remainder is 8 for k = 8, 24, 40 and 56, the heads of the odd groups. They start
        // half a turn from the even heads, and every other record has angle 0.
        EXPECT_EQ(game.sparks[k].angle, k % 16 == 8 ? 3.1415927f : 0.0f) << k;
        EXPECT_EQ(game.sparks[k].angularSpeed, 1.5707964f);
        EXPECT_EQ(game.sparks[k].visible, 1);
    }
    // This is minus a quarter of pi rounded to float and then widened to double. A constant
    // computed in double would differ from about the eighth decimal and fail this exact
    // comparison.
    EXPECT_EQ(game.aimAngle, -0.7853981852531433);
    EXPECT_EQ(game.gameRunning, 1);
    EXPECT_EQ(game.energy, 100);
    EXPECT_EQ(game.explosionEndTick, 0u);
    EXPECT_EQ(game.gameSpeed, 0.5f);
    // Left as they were.
    EXPECT_EQ(game.coils[2].state, 2);
    EXPECT_EQ(game.coils[2].hitFlashEnd, 4242u);
    EXPECT_EQ(game.sparks[9].trailIndex, 3);
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(game.pauseStartTick, 555u);
    EXPECT_EQ(game.ballFrame, 17);
    EXPECT_EQ(game.strikeFlash, 1);
    EXPECT_EQ(game.glowColour.r, 1);
    EXPECT_EQ(game.glowTarget.g, 255);
}

TEST_F(NewGame, CoilsArmOnTimeAcrossTheWrapOfTheTickCount)
{
    const uint32_t start = 0xFFFFF000u; // the first arm ticks lie past the wrap
    headless::setTick(start);
    newGame();
    settings.SoundOn = 1;
    const uint32_t arm = game.coils[0].armTick;
    // Only 4096 ticks remain before the count wraps and coil 0 waits 2500 to 7499, so the wrap is
    // crossed only if its draw is at least 1596. The assertion stops the test if the generator's
    // state gives less, as the rest would then prove nothing.
    ASSERT_LT(arm, start);

    setFrame(arm - 1);
    updateCoils();
    EXPECT_EQ(game.coils[0].state, 0);
    EXPECT_EQ(game.coils[0].armedSoundPlayed, 0);
    EXPECT_TRUE(sounds().empty());

    // The checks sit one tick to either side of the arm tick, so they leave open whether the coil
    // arms on the tick itself. Arming must also leave a stop followed by sound 125, in that order.
    setFrame(arm + 1);
    updateCoils();
    EXPECT_EQ(game.coils[0].state, 1);
    EXPECT_EQ(sounds(), (std::vector<int>{kStop, 125}));
}

using Pause = GameFixture;

// Play runs for 5000 ticks and the pause lasts 10000. Shifting the start to kStart + 10000 makes
// the time played at kStart + 15000 come out as 5000 again, the value held in shown.
TEST_F(Pause, ResumingShiftsTheCoilsAndTheGameClockByThePause)
{
    newGame();
    game.coils[1].hitFlashEnd = kStart + 700;
    game.explosionEndTick = kStart + 3000;
    uint32_t arms[4];
    for (int k = 0; k < 4; ++k)
        arms[k] = game.coils[k].armTick;

    setFrame(kStart + 5000);
    // togglePause returns the state it has just entered: true when the game is now paused, false
    // when it runs again.
    EXPECT_TRUE(togglePause());
    EXPECT_EQ(game.pauseStartTick, kStart + 5000);
    const uint32_t shown = program.clock.tick - game.gameStartTick;

    setFrame(kStart + 15000);
    EXPECT_FALSE(togglePause());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(game.coils[k].armTick, arms[k] + 10000);
    EXPECT_EQ(game.gameStartTick, kStart + 10000);
    EXPECT_EQ(program.clock.tick - game.gameStartTick, shown);
    // Real-time timers keep running through a pause.
    EXPECT_EQ(game.coils[1].hitFlashEnd, kStart + 700);
    EXPECT_EQ(game.explosionEndTick, kStart + 3000);

    // Twice in one frame: no shift.
    EXPECT_TRUE(togglePause());
    EXPECT_FALSE(togglePause());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(game.coils[k].armTick, arms[k] + 10000);
    EXPECT_EQ(game.gameStartTick, kStart + 10000);
}

// The pause began at kStart + 4000 and ends at kStart + 94000, so resuming shifts everything by
// 90000, although the new game is only 60000 ticks old. Its start lands 30000 ticks in the future,
// and rebaseGameTimers must take that excess back from the start and from each coil alike.
TEST_F(Pause, NewGameFromThePauseMenuStartsItsClockWhenResumed)
{
    newGame();
    setFrame(kStart + 4000);
    togglePause(); // the pause menu opens

    const uint32_t newStart = kStart + 34000;
    setFrame(newStart);
    newGame(); // "New Game" keeps the game paused
    EXPECT_EQ(game.paused, 1);
    uint32_t delays[4];
    for (int k = 0; k < 4; ++k)
        delays[k] = game.coils[k].armTick - newStart;

    const uint32_t resumed = newStart + 60000;
    setFrame(resumed);
    togglePause();
    rebaseGameTimers();
    EXPECT_EQ(game.gameStartTick, resumed);
    EXPECT_EQ(game.pauseStartTick, resumed);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(game.coils[k].armTick - resumed, delays[k]);
        EXPECT_GE(delays[k], 2500u);
        EXPECT_LT(delays[k], 15000u);
    }
    // Nothing to do once the clock is in the past.
    rebaseGameTimers();
    EXPECT_EQ(game.gameStartTick, resumed);
}

using FrameUpdate = GameFixture;

// The clock must advance in every case, step or no step. The world is rebuilt for each one, so a
// bolt or counter moved by an earlier case cannot pass for a step in a later one.
TEST_F(FrameUpdate, RunsTheGameStepOnlyOnAnUnpausedPlayingScreen)
{
    struct Case {
        int32_t mode;
        uint8_t paused;
        bool steps;
    };
    for (const Case c : {Case{Playing, 0, true}, Case{Playing, 1, false}, Case{MainMenu, 0, false},
                         Case{Options, 0, false}, Case{NameEntry, 0, false}}) {
        resetWorld();
        newGame();
        game.aimAngle = 0.0;
        fireBolt();
        frontend.ScreenMode = c.mode;
        game.paused = c.paused;
        game.pauseStartTick = kStart;
        headless::setTick(kStart + 100);
        updateFrame();
        EXPECT_EQ(program.clock.tick, kStart + 100);
        EXPECT_FLOAT_EQ(program.clock.dt, 0.1f);
        // The bolt starts at y = 95 and, with the aim angle at 0, a step changes its y. Together
        // with ballFrame this gives two independent signs of whether the step ran.
        EXPECT_EQ(game.bolts[0].y != 95.0f, c.steps) << "mode " << c.mode;
        EXPECT_EQ(game.ballFrame, c.steps ? 1 : 0);
    }
}

TEST_F(FrameUpdate, RebasesTheClockInEveryModeAndNeverStepsTheGameInTheIntro)
{
    newGame();
    fireBolt();
    frontend.ScreenMode = Intro;
    game.paused = 0;
    game.gameStartTick = kStart + 50000; // in the future
    const uint32_t arm0 = game.coils[0].armTick;
    headless::setTick(kStart + 20);
    updateFrame();
    EXPECT_EQ(game.ballFrame, 0);
    EXPECT_EQ(game.gameStartTick, kStart + 20);
    // The start lay 50000 ticks after kStart and the clock now reads 20 after it, so both start
    // and coils move back by 50000 - 20 = 49980.
    EXPECT_EQ(game.coils[0].armTick, arm0 - 49980);
}

class RebaseAtAnyTick : public FrameUpdate, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RebaseAtAnyTick, WaitsForAGameAndThenRestartsItsClockAtTheResume)
{
    const uint32_t now = GetParam();
    // Before any game: nothing to rebase, in the Intro or elsewhere.
    frontend.ScreenMode = Intro;
    headless::setTick(now);
    updateFrame();
    // A start tick of 0 has to mean that no game exists. Measured by wrapping difference, 0 lies
    // ahead of the two larger test ticks, only 5001 ticks ahead of the last one, and would
    // otherwise look like a start in the future.
    EXPECT_EQ(game.gameStartTick, 0u);
    EXPECT_EQ(game.pauseStartTick, 0u);
    EXPECT_EQ(game.coils[0].armTick, 0u);

    // A new game started while paused, resumed 10 s later: the clock restarts at the
    // resume and each coil keeps its delay.
    frontend.ScreenMode = Playing;
    game.paused = 1;
    // The pause is 20000 ticks old when the game starts and 30000 when it ends. Resuming therefore
    // puts the start at now + 30000, and the next updateFrame has to bring it back to now + 10000.
    game.pauseStartTick = now - 20000u;
    program.clock.tick = now;
    newGame();
    const uint32_t delay = game.coils[2].armTick - now;
    headless::setTick(now + 10000u);
    // This call brings the program's clock up to the new tick before togglePause measures the
    // pause. The call after the toggle does the rebase.
    updateFrame();
    togglePause();
    updateFrame();
    EXPECT_EQ(game.gameStartTick, now + 10000u);
    EXPECT_EQ(game.coils[2].armTick - game.gameStartTick, delay);
    headless::setTick(now + 10500u);
    updateFrame();
    EXPECT_EQ(program.clock.tick - game.gameStartTick, 500u) << "time played";
}

INSTANTIATE_TEST_SUITE_P(Ticks, RebaseAtAnyTick,
                         ::testing::Values(50000u, 0x80000000u + 50000u, 0xFFFFFFFFu - 5000u),
                         [](const auto& info) { return "tick" + std::to_string(info.param); });

} // namespace
