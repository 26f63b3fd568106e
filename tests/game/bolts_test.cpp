/** @file bolts_test.cpp  Firing, flight, absorption by coils and the knock-back of an armed
 *  coil. */
#include "game/game_fixture.h"

#include <climits>
#include <cmath>
#include <cstring>

using namespace gametest;

namespace {

// Checks how bolts move, fade and act on coils by setting world state directly, running one or
// more updates and reading the result back. Every test works on the shared globals game and
// program, which the base fixture renews before it starts. Bolts are mostly placed in slot 0 by
// hand; the firing tests go through newGame and fireBolt instead. Time moves just when a test
// calls setFrame, so that call has to come before the update meant to see it.
class Bolts : public GameFixture {
  protected:
    /** Runs bolt updates of `dt` until bolt 0 is gone; returns the seconds flown. */
    static float flyUntilGone(float dt, float limit)
    {
        float t = 0.0f;
        uint32_t tick = program.clock.tick;
        while (game.bolts[0].active != 0 && t < limit) {
            // The cast drops the fraction, so a frame of 1/60 s moves the tick by 16 ms while t
            // grows by 16.67 ms. The returned time is therefore the sum of dt, not the tick
            // difference.
            tick += static_cast<uint32_t>(dt * 1000.0f);
            setFrame(tick, dt);
            updateBolts();
            t += dt;
        }
        return t;
    }

    // Overwrites slot 0 completely, so velocity and frame start at zero and the bolt stays where
    // it is put unless the caller sets vx or vy on the returned reference.
    static Bolt& placeBolt(float x, float y, float charge)
    {
        Bolt& b = game.bolts[0];
        b = Bolt{};
        b.x = x;
        b.y = y;
        b.active = 1;
        b.charge = charge;
        return b;
    }
};

TEST_F(Bolts, StraightUpStartsAtTheMuzzleAndLeavesTheScreenAfterHalfASecond)
{
    newGame();
    game.aimAngle = 0.0;
    fireBolt();
    const Bolt& b = game.bolts[0];
    EXPECT_EQ(b.active, 1);
    EXPECT_EQ(b.x, 120.0f);
    EXPECT_EQ(b.y, 95.0f);
    EXPECT_EQ(b.vx, 0.0f);
    EXPECT_EQ(b.vy, -200.0f);
    EXPECT_EQ(b.frame, 0);
    EXPECT_EQ(b.charge, 0.0f);

    const float flown = flyUntilGone(kFrame, 5.0f);
    // From y = 95 the bolt must pass -8, which is 103 pixels at 200 per second, or 0.515 s. At
    // 3.33 pixels a frame that takes 31 frames.
    EXPECT_GT(flown, 0.5f);
    EXPECT_LT(flown, 0.55f);
    EXPECT_LT(b.y, -8.0f);
}

TEST_F(Bolts, AtTheStartAimABoltIsAbsorbedByTheTopLeftCoil)
{
    newGame(); // aim -pi/4; coil 0 rests for at least 2.5 s
    fireBolt();
    const uint32_t arm = game.coils[0].armTick;
    flyUntilGone(kFrame, 2.0f);
    const Bolt& b = game.bolts[0];
    EXPECT_EQ(b.active, 0);
    EXPECT_GT(b.x, -8.0f);
    EXPECT_GT(b.y, -8.0f);
    const float dx = b.x - 24.0f, dy = b.y - 26.0f;
    // 2500 is the square of the 50-pixel reach, which saves a square root.
    EXPECT_LT(dx * dx + dy * dy, 2500.0f) << "gone near the coil, not off screen";
    EXPECT_EQ(game.coils[0].armTick, arm) << "a resting coil only absorbs";
}

struct DrainCase {
    const char* name;
    float x;      ///< bolt position (y = 26, the height of coil 0)
    float charge; ///< before the update
    bool armed;   ///< coil 0 armed
    float dt;
    float charge2;  ///< after the update
    uint8_t active; ///< after the update
    bool hit;       ///< coil 0 knocked back
};

void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }

class BoltDrain : public Bolts, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(BoltDrain, DrainsNearACoilAndKnocksAnArmedOneBack)
{
    const DrainCase& c = GetParam();
    game.gameSpeed = 0.5f;
    // Armed means that armTick lies before the current tick. The other three coils are left
    // resting, so coil 0 is the one that can draw a random number.
    game.coils[0].armTick = c.armed ? kStart - 100 : kStart + 5000;
    game.coils[0].armedSoundPlayed = 1;
    game.coils[0].state = 1;
    for (int k = 1; k < 4; ++k)
        game.coils[k].armTick = kStart + 5000;
    placeBolt(c.x, 26.0f, c.charge);

    // Reads the draw the hit is going to make, then seeds again so that updateBolts gets the same
    // number.
    seedRandom(7);
    const uint32_t r = static_cast<uint32_t>(randomBelow(2000));
    seedRandom(7);
    setFrame(kStart, c.dt);
    updateBolts();

    const Bolt& b = game.bolts[0];
    EXPECT_FLOAT_EQ(b.charge, c.charge2);
    EXPECT_EQ(b.active, c.active);
    const Coil& coil = game.coils[0];
    if (c.hit) {
        EXPECT_EQ(coil.state, 2);
        EXPECT_EQ(coil.hitFlashEnd, kStart + 1000);
        // The new rest is the random part plus 5000 / gameSpeed, here 5000 / 0.5 = 10000 ms.
        EXPECT_EQ(coil.armTick, kStart + r + 10000);
        EXPECT_EQ(coil.armedSoundPlayed, 0);
    } else {
        EXPECT_EQ(coil.state, 1);
        EXPECT_EQ(coil.armTick, c.armed ? kStart - 100 : kStart + 5000);
        EXPECT_EQ(coil.armedSoundPlayed, 1);
    }
}

// Coil 0 stands at x = 24, so x = 60 is 36 pixels away and inside its reach. With dt = 0.1 the
// faint bolt goes from 0.01 to -0.79 and then to -0.39, which ends it.
INSTANTIATE_TEST_SUITE_P(
    Table, BoltDrain,
    ::testing::Values(
        // Full bolt by a resting coil: -0.8, then +0.4 as it is below 1 again.
        DrainCase{"full_resting", 60.0f, 1.0f, false, 0.1f, 0.6f, 1, false},
        DrainCase{"full_armed", 60.0f, 1.0f, true, 0.1f, 0.6f, 1, true},
        // Drained away in the very frame it arrives, and still disarms the coil.
        DrainCase{"faint_armed", 60.0f, 0.01f, true, 0.1f, -0.39f, 0, true},
        // Exactly 50 pixels away is outside.
        DrainCase{"edge", 74.0f, 1.0f, true, 0.1f, 1.0f, 1, false},
        DrainCase{"fresh_far", 120.0f, 0.0f, true, 0.1f, 0.4f, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bolts, OnlyTheFirstBoltKnocksACoilBackTheNextOnesDrain)
{
    game.gameSpeed = 0.5f;
    game.coils[0].armTick = kStart - 100;
    for (int k = 1; k < 4; ++k)
        game.coils[k].armTick = kStart + 50000;
    placeBolt(60.0f, 26.0f, 1.0f);
    updateBolts();
    const uint32_t rearmed = game.coils[0].armTick;
    game.bolts[0] = Bolt{};
    // The first hit moved armTick at least 10 s ahead, so 16 ms later the coil is resting. A
    // second knock-back would show as a flash end of kStart + 1016.
    setFrame(kStart + 16);
    placeBolt(60.0f, 26.0f, 1.0f);
    updateBolts();
    EXPECT_EQ(game.coils[0].armTick, rearmed);
    EXPECT_EQ(game.coils[0].hitFlashEnd, kStart + 1000);
}

TEST_F(Bolts, TheEleventhShotFindsNoSlot)
{
    newGame();
    for (int i = 0; i < 10; ++i) {
        game.aimAngle = 0.3 * i;
        fireBolt();
    }
    Bolt before[10];
    std::memcpy(before, game.bolts, sizeof before);
    // 2.0 is none of the ten angles used so far, so a bolt overwritten by this shot would differ
    // in the comparison.
    game.aimAngle = 2.0;
    fireBolt();
    EXPECT_EQ(std::memcmp(before, game.bolts, sizeof before), 0);

    game.bolts[6].active = 0; // the lowest free slot is taken
    fireBolt();
    EXPECT_EQ(game.bolts[6].active, 1);
    EXPECT_FLOAT_EQ(game.bolts[6].vx, static_cast<float>(std::sin(2.0)) * 200.0f);
}

TEST_F(Bolts, AnimationFrameStepsOncePerUpdateWhateverItHeld)
{
    struct Case {
        int32_t before, after;
    };
    // The frame is raised first and then reset to 0 if it is past 24. A remainder by 25 would turn
    // 1000 into 1, and INT32_MAX shows that the increment has to wrap without signed overflow.
    for (const Case c : {Case{0, 1}, Case{23, 24}, Case{24, 0}, Case{1000, 0}, Case{-5, -4},
                         Case{INT32_MAX, INT32_MIN}}) {
        Bolt& b = placeBolt(120.0f, 120.0f, 1.0f);
        b.frame = c.before;
        setFrame(kStart, 0.0f); // frames do not depend on dt
        updateBolts();
        EXPECT_EQ(game.bolts[0].frame, c.after) << c.before;
    }
}

TEST_F(Bolts, ALongFrameCarriesABoltPastACoilUnabsorbed)
{
    game.coils[3].armTick = kStart - 100; // armed, at (26, 214)
    for (int k = 0; k < 3; ++k)
        game.coils[k].armTick = kStart + 50000;
    Bolt& b = placeBolt(26.0f, 300.0f, 1.0f);
    b.vy = -200.0f;
    // One step of 400 pixels takes the bolt from 86 pixels below the coil to 314 above it.
    // Absorption looks at the position reached, not at the path between.
    setFrame(kStart, 2.0f);
    updateBolts();
    EXPECT_EQ(game.bolts[0].y, -100.0f);
    EXPECT_EQ(game.bolts[0].active, 0);
    EXPECT_EQ(game.bolts[0].charge, 1.0f);
    EXPECT_EQ(game.coils[3].armTick, kStart - 100);
}

TEST_F(Bolts, HitInTheFrameOfTheDischargePreventsIt)
{
    newGame();
    game.paused = 0;
    // The limit at pace 0.5 is 10000 ms, so 10001 is the first value that discharges. The bolts
    // have to be updated before the coils for the hit to move armTick in time.
    game.coils[0].armTick = kStart - 10001; // discharges this frame unless hit
    game.coils[0].armedSoundPlayed = 1;
    for (int k = 1; k < 4; ++k)
        game.coils[k].armTick = kStart + 50000;
    game.orbs[0].active = 0;
    game.bolts[0].active = 0;
    Bolt& b = game.bolts[1];
    b = Bolt{};
    b.x = 60.0f;
    b.y = 26.0f;
    b.charge = 1.0f;
    b.active = 1;
    // A frame time of zero keeps the pace at exactly 0.5, so a drop could come from a discharge
    // alone.
    setFrame(kStart, 0.0f);
    gameStep();
    EXPECT_EQ(game.gameSpeed, 0.5f) << "no discharge";
    EXPECT_EQ(game.coils[0].state, 2);
    EXPECT_EQ(game.energy, 100);
    for (const Orb& o : game.orbs)
        EXPECT_EQ(o.active, 0);
}

} // namespace
