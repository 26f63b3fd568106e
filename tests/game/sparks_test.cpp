/** @file sparks_test.cpp  Energy, the explosion and its shards, the sparks and their glow,
 *  and the end of a game. */
#include "game/game_fixture.h"

#include "frontend/game_end.h"
#include "program/world.h"

#include <climits>
#include <cmath>
#include <vector>

using namespace gametest;

namespace {

using Energy = GameFixture;

// Follows energy from the first strike to the end of a game, and checks the sparks and glow that
// show the pace. Strikes and orb hits lower game.energy; when it is used up explodeBall sets
// explosionEndTick and throws the shards, and checkGameEnd closes the game once that tick has
// passed. A nonzero explosionEndTick also marks that the explosion has begun, so later strikes do
// not start it again. The spark tests mostly use a frame time of zero, which keeps the pace fixed
// while the colours and speeds settle.
TEST_F(Energy, FiveStrikesExplodeTheBallASixthOnlyFlashes)
{
    settings.SoundOn = 1;
    newGame();
    for (int i = 1; i <= 4; ++i) {
        game.strikeFlash = 0;
        strikeBall();
        EXPECT_EQ(game.energy, 100 - 20 * i);
        EXPECT_EQ(game.strikeFlash, 1);
        EXPECT_EQ(game.explosionEndTick, 0u);
    }
    EXPECT_TRUE(sounds().empty());

    // Just the platform clock moves here; program.clock.tick stays at kStart. An end of kStart +
    // 5000 would mean that the frame's tick had been used.
    headless::setTick(kStart + 123); // the end is taken from a fresh tick
    strikeBall();
    EXPECT_EQ(game.energy, 0);
    EXPECT_EQ(game.explosionEndTick, kStart + 123 + 5000);
    EXPECT_EQ(sounds(), (std::vector<int>{kStop, 139}));

    game.strikeFlash = 0;
    headless::setTick(kStart + 900);
    strikeBall();
    EXPECT_EQ(game.energy, -20);
    EXPECT_EQ(game.strikeFlash, 1);
    EXPECT_EQ(game.explosionEndTick, kStart + 123 + 5000);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Energy, EnergyFromAFileCannotOverflow)
{
    game.energy = INT32_MIN + 3;
    // A nonzero end tick says that the explosion has already begun, so the subtraction is all that
    // is tested.
    game.explosionEndTick = 1;
    strikeBall();
    // Taking 20 from INT32_MIN + 3 goes 17 below the lowest value and comes round to INT32_MAX -
    // 16. Signed overflow is undefined in C++, so the code must subtract as unsigned.
    EXPECT_EQ(game.energy, INT32_MAX - 16) << "wraps like the device's 32-bit registers";
}

TEST_F(Energy, TheExplosionThrowsFiveShardsFromTheCentre)
{
    seedRandom(31);
    int draws[5][3];
    // The draws must be made in the order frame, vx, vy for one shard after another. Subtracting
    // 100 from 0..199 gives velocities from -100 to 99.
    for (auto& d : draws) {
        d[0] = randomBelow(36);
        d[1] = randomBelow(200);
        d[2] = randomBelow(200);
    }
    seedRandom(31);
    explodeBall();
    for (int i = 0; i < 5; ++i) {
        const Shard& s = game.shards[i];
        EXPECT_EQ(s.active, 1);
        EXPECT_EQ(s.frame, draws[i][0]);
        EXPECT_EQ(s.x, 120.0f);
        EXPECT_EQ(s.y, 120.0f);
        EXPECT_EQ(s.vx, static_cast<float>(draws[i][1] - 100));
        EXPECT_EQ(s.vy, static_cast<float>(draws[i][2] - 100));
    }
    // A second call does nothing at all.
    const int next = nextRandom();
    seedRandom(31);
    for (int i = 0; i < 15; ++i)
        nextRandom();
    explodeBall();
    EXPECT_EQ(nextRandom(), next);

    Shard& s = game.shards[0];
    s.vx = 50.0f;
    s.vy = -20.0f;
    s.frame = 35;
    setFrame(kStart, 0.5f);
    updateShards();
    EXPECT_EQ(s.x, 145.0f);
    EXPECT_EQ(s.y, 110.0f);
    // The frame runs from 0 to 35 and then starts again, in steps of one per update.
    EXPECT_EQ(s.frame, 0);
}

using Sparks = GameFixture;

TEST_F(Sparks, TheTrailFollowsTheHeadAroundItsOrbit)
{
    newGame();
    setFrame(kStart, 0.1f);
    // The 64 records form eight groups of eight; the first of each is the head and the other seven
    // are its trail.
    for (int g = 0; g < 8; ++g)
        game.sparks[8 * g].trailIndex = 0;
    updateSparks();
    for (int g = 0; g < 8; ++g) {
        const Spark& head = game.sparks[8 * g];
        // Two groups share each orbit, so the radii are 46, 65, 84 and 103. The odd group of a
        // pair starts half a turn away.
        const float r = static_cast<float>(46 + 19 * (g / 2));
        const float angle = (g % 2 == 1) ? 3.1415927f : 0.0f;
        EXPECT_FLOAT_EQ(head.x, static_cast<float>(std::sin(angle)) * r + 122.0f) << g;
        EXPECT_FLOAT_EQ(head.y, static_cast<float>(std::cos(angle)) * r + 120.0f) << g;
        // The position is computed from the angle before it advances. The step is angular speed
        // times pace times frame time, here about 0.0785.
        EXPECT_EQ(head.angle, angle + 1.5707964f * 0.5f * 0.1f);
    }
    const Spark oldHead = game.sparks[16];
    updateSparks();
    // The record behind the head takes the place the head had before this update, so the trail
    // must be shifted before the head is moved.
    EXPECT_EQ(game.sparks[17].x, oldHead.x);
    EXPECT_EQ(game.sparks[17].y, oldHead.y);
    EXPECT_EQ(game.sparks[17].trailIndex, 1);
    for (int j = 1; j < 8; ++j)
        EXPECT_EQ(game.sparks[16 + j].trailIndex, j);
    EXPECT_EQ(game.sparks[16].trailIndex, 0);
}

struct PaceCase {
    float speed;
    Rgb target;
    Rgb settled;     ///< the glow colour after many updates from black
    float following; ///< heads 2, 3, 6, 7
    float fast;      ///< heads 0, 1, 4, 5
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << "pace " << c.speed; }

class Pace : public Sparks, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Pace, TheGlowAndTheSparkSpeedsFollowThePace)
{
    const PaceCase& c = GetParam();
    newGame();
    // This comes after newGame, which sets the pace and the spark speeds itself and would
    // overwrite it.
    game.gameSpeed = c.speed;
    game.glowColour = Rgb{0, 0, 0};
    // With no time passing the pace cannot creep over a threshold during the twenty updates.
    setFrame(kStart, 0.0f);
    for (int i = 0; i < 20; ++i)
        updatePaceAndGlow();
    EXPECT_EQ(game.glowTarget.r, c.target.r);
    EXPECT_EQ(game.glowTarget.g, c.target.g);
    EXPECT_EQ(game.glowTarget.b, c.target.b);
    EXPECT_EQ(game.glowColour.r, c.settled.r);
    EXPECT_EQ(game.glowColour.g, c.settled.g);
    EXPECT_EQ(game.glowColour.b, c.settled.b);
    for (int g : {2, 3, 6, 7})
        EXPECT_EQ(game.sparks[8 * g].angularSpeed, c.following) << g;
    for (int g : {0, 1, 4, 5})
        EXPECT_EQ(game.sparks[8 * g].angularSpeed, c.fast) << g;
    // Record 9 is the first trail record of group 1.
    EXPECT_EQ(game.sparks[9].angularSpeed, 1.5707964f) << "trail records are not touched";
    EXPECT_EQ(game.sparkPixel,
              canvas.packColour(c.settled.r | (c.settled.g << 8) | (c.settled.b << 16)));
}

constexpr float kPi = 3.1415927f;

// A rising channel settles one below its target because the halved sum is cut: (254 + 255) / 2
// gives 254. At 0.75 the lowest step still holds, and the fast heads change speed just in the last
// row.
INSTANTIATE_TEST_SUITE_P(
    Table, Pace,
    ::testing::Values(PaceCase{0.5f, {0, 255, 64}, {0, 254, 63}, kPi / 2, kPi / 2},
                      PaceCase{0.75f, {0, 255, 64}, {0, 254, 63}, kPi / 2, kPi / 2},
                      PaceCase{0.8f, {128, 255, 64}, {127, 254, 63}, kPi / 4, kPi / 2},
                      PaceCase{1.1f, {255, 255, 64}, {254, 254, 63}, -kPi / 4, kPi / 2},
                      PaceCase{1.3f, {255, 128, 64}, {254, 127, 63}, -kPi / 2, kPi / 2},
                      PaceCase{1.6f, {255, 0, 64}, {254, 0, 63}, -kPi, kPi}),
    [](const auto& info) { return "pace" + std::to_string(int(info.param.speed * 100)); });

TEST_F(Sparks, AFallingChannelReachesItsTargetInEightUpdatesARisingOneStopsShort)
{
    game.gameSpeed = 0.5f;
    game.glowColour = Rgb{255, 0, 255};
    setFrame(kStart, 0.0f);
    // Each update takes the mean of colour and target without its fraction, so red goes 127, 63,
    // 31, 15, 7, 3, 1 and then 0.
    for (int i = 0; i < 7; ++i)
        updatePaceAndGlow();
    EXPECT_EQ(game.glowColour.r, 1);
    updatePaceAndGlow();
    EXPECT_EQ(game.glowColour.r, 0);
    for (int i = 0; i < 20; ++i)
        updatePaceAndGlow();
    EXPECT_EQ(game.glowColour.g, 254);
    EXPECT_EQ(game.glowColour.b, 64) << "falling towards 64 arrives";
}

TEST_F(Sparks, TheTopPaceSpeedStaysWhenThePaceFallsAgain)
{
    newGame();
    setFrame(kStart, 0.0f);
    game.gameSpeed = 1.6f;
    updatePaceAndGlow();
    game.gameSpeed = 0.5f;
    updatePaceAndGlow();
    // At pace 0.5 the update writes no angular speeds, so both heads keep what pace 1.6 gave them.
    EXPECT_EQ(game.sparks[0].angularSpeed, kPi);
    EXPECT_EQ(game.sparks[16].angularSpeed, -kPi);
}

TEST_F(Sparks, ThePaceRisesWithTimeAndTheSparkColourSurfaceIsFilled)
{
    uint16_t pixels[12] = {};
    Surface colour{pixels, 4, 3};
    surfaces.sparkColour = &colour;
    game.gameSpeed = 0.5f;
    game.glowColour = Rgb{10, 20, 30};
    setFrame(kStart, 2.0f);
    updatePaceAndGlow();
    // The surface and its pixels are locals of this test, so the global pointer must be cleared
    // before they go out of scope.
    surfaces.sparkColour = nullptr;
    EXPECT_EQ(game.gameSpeed, 0.5f + 0.005f * 2.0f);
    // One update from (10, 20, 30) towards (0, 255, 64) gives 10 / 2 = 5, 275 / 2 = 137 and 94 / 2
    // = 47.
    EXPECT_EQ(game.sparkPixel, canvas.packColour(5 | (137 << 8) | (47 << 16)));
    for (uint16_t p : pixels)
        EXPECT_EQ(p, game.sparkPixel);
}

struct EndCase {
    const char* name;
    int32_t energy;
    uint8_t running;
    int32_t explosionEndsIn; ///< relative to the tick; 0 = no explosion (end tick 0)
    uint32_t played;         ///< the game time at the check
    bool ends;
    bool nameEntry;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class GameEnd : public GameFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GameEnd, EndsAfterTheExplosionAndAsksForANameOnlyAboveTheTenthScore)
{
    const EndCase& c = GetParam();
    resetHighScores(); // the tenth entry is 30000
    const uint32_t now = kStart + 100000;
    setFrame(now);
    game.energy = c.energy;
    game.gameRunning = c.running;
    game.paused = 0;
    // A negative offset is converted to unsigned and wraps, so adding -1 gives the tick before
    // now.
    game.explosionEndTick = c.explosionEndsIn == 0 ? 0 : now + c.explosionEndsIn;
    game.gameStartTick = now - c.played;
    // The 7 is a marker: it must survive whenever no name is asked for.
    highScores.NewEntry.score = 7;
    checkGameEnd();
    EXPECT_EQ(game.gameRunning, c.ends ? 0 : c.running);
    EXPECT_EQ(game.paused, c.ends ? 1 : 0);
    EXPECT_EQ(frontend.ScreenMode, c.nameEntry ? NameEntry : Playing);
    EXPECT_EQ(highScores.NewEntry.score, c.nameEntry ? c.played : 7u);
    if (c.nameEntry) {
        EXPECT_EQ(game.pauseStartTick, now);
    }
}

// The score is the time played in milliseconds and has to exceed the tenth entry; 30000 only
// equals it. An end tick of zero counts as an explosion that is over, so a game without energy
// ends at once.
INSTANTIATE_TEST_SUITE_P(
    Table, GameEnd,
    ::testing::Values(EndCase{"equal_to_tenth", 0, 1, -1, 30000, true, false},
                      EndCase{"one_ms_more", 0, 1, -1, 30001, true, true},
                      EndCase{"long_game", -20, 1, -4000, 500000, true, true},
                      EndCase{"explosion_running", 0, 1, 1, 60000, false, false},
                      EndCase{"energy_left", 5, 1, -1, 60000, false, false},
                      EndCase{"already_over", -5, 0, -1, 60000, false, false},
                      EndCase{"resumed_without_explosion", -5, 1, 0, 60000, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameEnd, ExactlyAtTheEndTickTheExplosionStillRuns)
{
    const uint32_t now = kStart + 100000;
    setFrame(now);
    game.energy = 0;
    game.gameRunning = 1;
    game.explosionEndTick = now;
    checkGameEnd();
    EXPECT_EQ(game.gameRunning, 1);
    setFrame(now + 1);
    checkGameEnd();
    EXPECT_EQ(game.gameRunning, 0);
}

TEST_F(GameEnd, TwentyOrbHitsEndTheGameAndThenNothingMovesWhilePaused)
{
    settings.SoundOn = 0;
    resetHighScores();
    newGame();
    game.paused = 0;
    for (Coil& c : game.coils)
        c.armTick = kStart + 10000000;
    game.orbs[0].active = 0;
    game.aimAngle = 1.5707963267948966;
    int hits = 0;
    uint32_t tick = kStart;
    // Twenty hits take twenty frames and the 5000 ms explosion about 313 more, so 2000 frames is a
    // guard against an endless loop.
    for (int frame = 0; frame < 2000 && game.gameRunning != 0; ++frame) {
        if (game.explosionEndTick == 0) { // keep an orb coming at the ball from below
            Orb& o = game.orbs[0];
            o = Orb{};
            o.x = 120.0f;
            o.y = 145.5f;
            // At this speed 16 ms carry the orb 1.6 pixels, just over the 1.5 that separate it
            // from the ball, so it hits in the frame it is placed.
            o.vy = -100.0f;
            o.fade = 1.0f;
            o.active = 1;
            const int32_t before = game.energy;
            tick += 16;
            headless::setTick(tick);
            updateFrame();
            // Only a loss of exactly 5 counts, so a coil strike, which costs 20, would not pass as
            // an orb hit.
            hits += before - game.energy == 5 ? 1 : 0;
        } else {
            tick += 16;
            headless::setTick(tick);
            updateFrame();
        }
    }
    EXPECT_EQ(hits, 20);
    EXPECT_EQ(game.energy, 0);
    EXPECT_EQ(game.gameRunning, 0);
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(frontend.ScreenMode, Playing) << "a few seconds do not make the table";
    // The end of the game has set paused, so another 500 ms must leave the spark angle as it is.
    const float angle = game.sparks[0].angle;
    headless::setTick(tick + 500);
    updateFrame();
    EXPECT_EQ(game.sparks[0].angle, angle);
}

} // namespace
