/** @file coils_orbs_test.cpp  The coil cycle and the orbs: release, pull, deflection by the
 *  turret and bounce off the ball. */
#include "game/game_fixture.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

using namespace gametest;

namespace {

// Drives updateCoils and updateOrbs one step at a time and compares the coils, orbs, energy, pace
// and sound log with values worked out by hand. The coil tests start with all four coils resting
// far into the future, and each test then moves the arm tick of those it wants to act. Where an
// outcome is random, the test seeds the generator, draws the same numbers in the same order as the
// code, and seeds again before the call. Reading the sound log also empties it, so each check
// covers what happened since the last one.
class Coils : public GameFixture {
  protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        game.gameSpeed = 0.5f;
        game.energy = 100;
        for (Coil& c : game.coils) {
            c.armTick = kStart + 50000;
            c.armedSoundPlayed = 1;
        }
    }
};

// h is the time in milliseconds since the arm tick; state is 1 for lit and 0 for dark.
struct BlinkCase {
    uint32_t h;
    int32_t state;
};

void PrintTo(const BlinkCase& c, std::ostream* os) { *os << "h=" << c.h; }

class CoilBlink : public Coils, public ::testing::WithParamInterface<BlinkCase> {};

TEST_P(CoilBlink, LitAndDarkPhasesShortenAsTheArmingGoesOn)
{
    // At pace 0.5 the coil discharges once h exceeds 10000, so the last row of the table is the
    // final moment of blinking.
    game.coils[2].armTick = kStart - GetParam().h;
    updateCoils();
    EXPECT_EQ(game.coils[2].state, GetParam().state) << "h = " << GetParam().h;
}

// The rows sit on both sides of each change: the phases last 1341, 556, 426 and 360 ms. They fit a
// rule where the coil is lit while the whole part of h * h / 1800000 is even: 1341 gives 0, 1342
// gives 1 and 1898 gives 2.
INSTANTIATE_TEST_SUITE_P(Table, CoilBlink,
                         ::testing::Values(BlinkCase{1, 1}, BlinkCase{1341, 1}, BlinkCase{1342, 0},
                                           BlinkCase{1897, 0}, BlinkCase{1898, 1},
                                           BlinkCase{2323, 1}, BlinkCase{2324, 0},
                                           BlinkCase{2683, 0}, BlinkCase{2684, 1},
                                           BlinkCase{10000, 0}),
                         [](const auto& info) { return "h" + std::to_string(info.param.h); });

class CoilRestAtAnyTick : public Coils, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CoilRestAtAnyTick, ANeverHitCoilRestsDarkAndAHitOneFlashesForOneSecond)
{
    const uint32_t now = GetParam();
    program.clock.tick = now;
    for (Coil& c : game.coils) {
        c.armTick = now + 3000;
        // Zero has to be treated as "no hit" by itself. Read as a tick by signed difference, it
        // would seem to lie ahead of the two later start ticks and the coil would flash.
        c.hitFlashEnd = 0; // never hit
    }
    updateCoils();
    for (const Coil& c : game.coils)
        EXPECT_EQ(c.state, 0);
    Coil& hit = game.coils[3];
    hit.hitFlashEnd = now + 1000u; // a bolt hit it now (the end may lie past the wrap)
    // With the last start tick the flash end wraps to 499, so a plain "end > tick" would fail at
    // once. The coil still rests at 2000 ms because its arm tick is 3000 ms after the start.
    for (const uint32_t later : {0u, 999u, 1000u, 2000u}) {
        program.clock.tick = now + later;
        updateCoils();
        EXPECT_EQ(hit.state, later < 1000 ? 2 : 0) << "ms after the hit: " << later;
        EXPECT_EQ(game.coils[0].state, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, CoilRestAtAnyTick,
                         ::testing::Values(5000u, 0x80000000u + 5000u, 0xFFFFFFFFu - 500u),
                         [](const auto& info) { return "tick" + std::to_string(info.param); });

TEST_F(Coils, RestingShowsTheHitFlashUntilItsEnd)
{
    Coil& c = game.coils[1];
    c.armTick = kStart + 1;     // the arm tick itself is not yet armed
    c.hitFlashEnd = kStart + 1; // later than the tick
    updateCoils();
    EXPECT_EQ(c.state, 2);
    c.hitFlashEnd = kStart;
    updateCoils();
    EXPECT_EQ(c.state, 0);
    // If the coil were armed at h = 0 it would be lit, so state 0 shows that it still rests.
    c.armTick = kStart;
    updateCoils();
    EXPECT_EQ(c.state, 0) << "armed only once its tick has passed";
}

TEST_F(Coils, TheArmingSoundPlaysOnceWhileTheBallIsIntactAndSoundIsOn)
{
    struct Case {
        uint8_t soundOn;
        uint32_t explosionEnd;
        std::vector<int> heard;
    };
    // The flag is set even where nothing is heard. A coil that armed in silence therefore does not
    // sound later, when sound is switched on or the explosion ends.
    for (const Case& c : {Case{1, 0, {kStop, 125}}, Case{0, 0, {}}, Case{1, kStart + 10, {}}}) {
        settings.SoundOn = c.soundOn;
        game.explosionEndTick = c.explosionEnd;
        game.coils[0].armTick = kStart - 5;
        game.coils[0].armedSoundPlayed = 0;
        updateCoils();
        EXPECT_EQ(game.coils[0].armedSoundPlayed, 1);
        EXPECT_EQ(sounds(), c.heard);
        updateCoils();
        EXPECT_TRUE(sounds().empty());
    }
}

struct DischargeCase {
    float speed;
    // The fraction is dropped: 5000 / 3.5 = 1428.57 becomes 1428.
    uint32_t limit; ///< trunc(5000 / speed)
};

void PrintTo(const DischargeCase& c, std::ostream* os) { *os << "pace " << c.speed; }

class CoilDischarge : public Coils, public ::testing::WithParamInterface<DischargeCase> {};

TEST_P(CoilDischarge, DischargesOnceTheBlinkingTimeIsOverAndRestsAsLong)
{
    const DischargeCase& c = GetParam();
    settings.SoundOn = 1;
    game.gameSpeed = c.speed;
    EXPECT_EQ(restDelay(), c.limit);

    game.coils[3].armTick = kStart - c.limit;
    updateCoils();
    EXPECT_EQ(game.gameSpeed, c.speed) << "h = limit does not discharge";
    EXPECT_TRUE(sounds().empty());

    for (uint32_t seed : {3u, 4u, 5u, 6u}) {
        game.coils[3].armTick = kStart - c.limit - 1;
        game.coils[3].armedSoundPlayed = 1;
        game.gameSpeed = c.speed;
        game.energy = 100;
        game.strikeFlash = 0;
        for (Orb& o : game.orbs)
            o.active = 0;
        seedRandom(seed);
        // The order of the draws matters: first the random part of the rest, then the choice,
        // where 0 releases an orb and 1 strikes the ball.
        const uint32_t r = static_cast<uint32_t>(randomBelow(2000));
        const bool orb = randomBelow(2) == 0;
        seedRandom(seed);

        updateCoils();
        // The rest is taken from the pace before it drops. At 0.5 that is 10000 ms; worked out
        // after the drop to 0.45 it would be 11111.
        EXPECT_EQ(game.coils[3].armTick, kStart + r + c.limit);
        EXPECT_EQ(game.coils[3].armedSoundPlayed, 0);
        EXPECT_EQ(game.gameSpeed, c.speed - 0.05f);
        EXPECT_EQ(game.orbs[0].active, orb ? 1 : 0);
        if (orb) {
            EXPECT_EQ(game.orbs[0].x, 26.0f);
            EXPECT_EQ(game.orbs[0].y, 214.0f);
        }
        // A strike costs 20 energy and sets the flash; a released orb costs nothing yet.
        EXPECT_EQ(game.energy, orb ? 100 : 80);
        EXPECT_EQ(game.strikeFlash, orb ? 0 : 1);
        EXPECT_EQ(sounds(), (std::vector<int>{kStop, 143}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CoilDischarge,
                         ::testing::Values(DischargeCase{0.5f, 10000}, DischargeCase{1.0f, 5000},
                                           DischargeCase{3.5f, 1428}, DischargeCase{0.45f, 11111}),
                         [](const auto& info) {
                             return "limit" + std::to_string(info.param.limit);
                         });

TEST_F(Coils, ADischargeIntoAFullOrbPoolStillCosts)
{
    settings.SoundOn = 1;
    uint32_t seed = 1;
    for (;; ++seed) { // a seed whose discharge chooses an orb
        seedRandom(seed);
        randomBelow(2000);
        if (randomBelow(2) == 0) break;
    }
    // Orbs at x = 10 match no release from a coil, so a reused slot would show in the byte
    // comparison.
    for (Orb& o : game.orbs) {
        o = Orb{};
        o.active = 1;
        o.x = 10.0f;
    }
    Orb before[10];
    std::memcpy(before, game.orbs, sizeof before);
    seedRandom(seed);
    game.coils[0].armTick = kStart - 20000;
    updateCoils();
    EXPECT_EQ(game.gameSpeed, 0.45f);
    // A failed release does not turn into a strike: the pace drops and the discharge sound plays,
    // but energy stays at 100.
    EXPECT_EQ(game.energy, 100);
    EXPECT_EQ(std::memcmp(before, game.orbs, sizeof before), 0);
    EXPECT_EQ(sounds(), (std::vector<int>{kStop, 143}));
}

TEST_F(Coils, AStrikeThatStartsTheExplosionSilencesTheDischarge)
{
    settings.SoundOn = 1;
    uint32_t seed = 1;
    for (;; ++seed) { // a seed whose discharge strikes
        seedRandom(seed);
        randomBelow(2000);
        if (randomBelow(2) == 1) break;
    }
    seedRandom(seed);
    game.energy = 20;
    game.coils[0].armTick = kStart - 20000;
    updateCoils();
    EXPECT_EQ(game.energy, 0);
    EXPECT_NE(game.explosionEndTick, 0u);
    // The strike runs before the discharge sound is considered, and that sound needs an intact
    // ball. Starting an effect stops the device first, so playing it here would cut off the
    // explosion.
    EXPECT_EQ(sounds(), (std::vector<int>{kStop, 139}));
}

struct DelayCase {
    float speed;
    uint32_t delay;
};

TEST_F(Coils, RestDelayIsDefinedForEveryPace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The quotient is cut to a signed 32-bit integer, held at the ends of its range, with NaN
    // giving 0, and then read as unsigned. Both 0 and 1e-45 divide to infinity and give INT32_MAX,
    // while -0.0 gives the lowest value. A bare cast would be undefined for these, so the
    // conversion must handle them itself.
    for (const DelayCase c : {DelayCase{0.5f, 10000}, DelayCase{2.0f, 2500},
                              DelayCase{0.0f, INT32_MAX}, DelayCase{1e-45f, INT32_MAX},
                              DelayCase{-0.5f, 0u - 10000u}, DelayCase{-0.0f, 0x80000000u},
                              DelayCase{nan, 0}, DelayCase{inf, 0}, DelayCase{1e30f, 0}}) {
        game.gameSpeed = c.speed;
        EXPECT_EQ(restDelay(), c.delay) << c.speed;
    }
}

using Orbs = GameFixture;

TEST_F(Orbs, ReleasedOrbHeadsForTheCentreAndDriftsAFewPixelsWhileFadingIn)
{
    game.gameSpeed = 0.5f;
    game.aimAngle = -0.78539818525314331; // turret towards coil 0, away from the orb
    ASSERT_TRUE(spawnOrb(215.0f, 24.0f));
    const Orb& o = game.orbs[0];
    // The release velocity is the vector to the centre in pixels per second: 120 - 215 = -95 and
    // 120 - 24 = 96.
    EXPECT_EQ(o.vx, -95.0f);
    EXPECT_EQ(o.vy, 96.0f);
    EXPECT_EQ(o.fade, 0.0f);

    const float before = std::hypot(o.x - 120.0f, o.y - 120.0f);
    int frames = 0;
    while (o.fade < 1.0f && frames < 100) {
        updateOrbs();
        ++frames;
    }
    // Fade grows by 2 per second, which is 1/30 a frame. Rounding may shift the count by one.
    EXPECT_NEAR(frames, 30, 1);
    // The push is halved away within a few frames; what remains is the pull, which the
    // halving holds near one frame's worth of velocity: about 0.25 px per frame at 60 fps.
    const float drift = before - std::hypot(o.x - 120.0f, o.y - 120.0f);
    // The push of about 135 px/s moves the orb 2.25 pixels in the first frame and, halved each
    // time, about 4.5 in total. Thirty frames of pull add roughly 7.5, so about 12 is expected.
    EXPECT_GT(drift, 8.0f);
    EXPECT_LT(drift, 14.0f);
    EXPECT_LT(std::hypot(o.vx, o.vy), 20.0f) << "the release push is gone";
}

TEST_F(Orbs, ReleaseTakesTheLowestFreeSlotAndFailsWhenAllAreInUse)
{
    for (Orb& o : game.orbs)
        o.active = 1;
    game.orbs[4].active = 0;
    game.orbs[7].active = 0;
    EXPECT_TRUE(spawnOrb(1.0f, 2.0f));
    EXPECT_EQ(game.orbs[4].active, 1);
    EXPECT_EQ(game.orbs[7].active, 0);
    EXPECT_TRUE(spawnOrb(1.0f, 2.0f));
    EXPECT_FALSE(spawnOrb(1.0f, 2.0f));
}

TEST_F(Orbs, AnOrbStandingAtTheCentreIsNeitherDeflectedNorBounced)
{
    settings.SoundOn = 1;
    game.gameSpeed = 0.5f;
    game.energy = 100;
    for (double aim : {0.0, 1.0, -2.5}) {
        game.aimAngle = aim;
        Orb& o = game.orbs[0];
        o = Orb{};
        // At the centre the distance is zero and has no direction. A pull that divided by it would
        // give NaN, which the equality checks below would catch.
        o.x = o.y = 120.0f;
        o.fade = 1.0f;
        o.active = 1;
        updateOrbs();
        EXPECT_EQ(o.x, 120.0f);
        EXPECT_EQ(o.y, 120.0f);
        EXPECT_EQ(o.vx, 0.0f);
        EXPECT_EQ(o.vy, 0.0f);
    }
    EXPECT_EQ(game.energy, 100);
    EXPECT_TRUE(sounds().empty());
}

class OrbBounce : public Orbs {
  protected:
    /** A faded-in orb just below the ball, heading straight up at 100 px/s; no pull and
     *  the turret turned aside. */
    static Orb& orbBelowTheBall()
    {
        // Pace zero removes the pull, and the aim of a quarter turn moves the muzzle to the right,
        // so the ball is all that the orb can meet.
        game.gameSpeed = 0.0f;
        game.aimAngle = 1.5707963267948966;
        Orb& o = game.orbs[0];
        o = Orb{};
        o.x = 120.0f;
        o.y = 145.5f;
        o.vy = -100.0f;
        o.fade = 1.0f;
        o.active = 1;
        return o;
    }
};

TEST_F(OrbBounce, OffTheBallKeepsTheSpeedAndCostsFiveEnergy)
{
    settings.SoundOn = 1;
    game.energy = 100;
    const Orb& o = orbBelowTheBall();
    updateOrbs();
    EXPECT_EQ(game.energy, 95);
    EXPECT_NEAR(o.vx, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(o.vy, 100.0f * 0.999f) << "reversed, same speed, then damped";
    // Left from the entry point (120, 144) for the rest of the frame; not moved again.
    EXPECT_NEAR(o.y, 144.0f + 100.0f * kFrame * 0.1f, 1e-3f);
    EXPECT_EQ(sounds(), (std::vector<int>{kStop, 134}));
}

TEST_F(OrbBounce, PassesThroughTheBallDuringTheExplosion)
{
    settings.SoundOn = 1;
    game.energy = -5;
    game.explosionEndTick = kStart + 3000;
    const Orb& o = orbBelowTheBall();
    updateOrbs();
    EXPECT_EQ(game.energy, -5);
    // The orb makes its full move of 1.67 pixels, which ends inside the circle at about y = 143.8.
    EXPECT_NEAR(o.y, 145.5f - 100.0f * kFrame, 1e-4f);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(OrbBounce, TheLastEnergyExplodesTheBall)
{
    settings.SoundOn = 1;
    game.energy = 5;
    orbBelowTheBall();
    updateOrbs();
    EXPECT_EQ(game.energy, 0);
    EXPECT_EQ(game.explosionEndTick, kStart + 5000);
    // Here both effects are started, the bounce first, unlike a coil strike that ends in an
    // explosion.
    EXPECT_EQ(sounds(), (std::vector<int>{kStop, 134, kStop, 139}));
}

TEST_F(Orbs, TheTurretSendsAnOrbAwayAtTwoHundredTimesTheRootOfThePace)
{
    settings.SoundOn = 1;
    for (float speed : {0.81f, 0.5f, 2.25f}) {
        // The outgoing speed replaces the incoming one, so 30 and 300 px/s must give the same
        // result. At pace 0.81 it is 200 * 0.9 = 180 before damping.
        for (float incoming : {30.0f, 300.0f}) {
            game.gameSpeed = speed;
            game.energy = 100;
            game.aimAngle = 0.0; // muzzle at (120, 95)
            Orb& o = game.orbs[0];
            o = Orb{};
            o.x = 120.0f;
            o.y = 75.0f - incoming * kFrame; // one frame before the top of the circle
            o.vy = incoming;
            o.fade = 1.0f;
            o.active = 1;
            updateOrbs();
            const float expected = 200.0f * std::sqrt(speed) * 0.999f;
            EXPECT_NEAR(std::hypot(o.vx, o.vy), expected, expected * 1e-4f)
                << speed << " " << incoming;
            EXPECT_LT(o.vy, 0.0f) << "sent back up";
            EXPECT_EQ(game.energy, 100);
            EXPECT_EQ(sounds(), (std::vector<int>{kStop, 109}));
        }
    }
}

TEST_F(Orbs, ContactMirrorsTheDirectionAtTheTangent)
{
    // An oblique hit: the speed is kept and the normal component reverses.
    Orb o{};
    o.x = 100.0f;
    o.y = 150.0f;
    o.vx = 60.0f;
    o.vy = -80.0f;
    const float dt = 0.2f;
    // The orb flies at 100 px/s and meets the circle after about 12.1 of the 20 pixels it has in
    // this step. The remaining 7.9 are flown in the mirrored direction.
    ASSERT_TRUE(orbContact(o, 120.0f, 120.0f, 24.0f, kKeepSpeed, dt));
    EXPECT_NEAR(std::hypot(o.vx, o.vy), 100.0f, 1e-3f);
    // The orb leaves the circle: it now lies on or outside it, moving away.
    const float nx = o.x - 120.0f, ny = o.y - 120.0f;
    EXPECT_GE(std::hypot(nx, ny), 24.0f - 1e-3f);
    EXPECT_GT(nx * o.vx + ny * o.vy, 0.0f);

    // Too far ahead for this frame, a path that misses, and no motion: no contact.
    Orb far{};
    far.x = 120.0f;
    far.y = 250.0f;
    far.vy = -100.0f;
    // The circle is 106 pixels away and one frame covers 1.67.
    EXPECT_FALSE(orbContact(far, 120.0f, 120.0f, 24.0f, kKeepSpeed, kFrame));
    Orb miss{};
    miss.x = 150.0f;
    miss.y = 150.0f;
    miss.vy = -100.0f;
    // The path stays 30 pixels to the side, 6 clear of the circle. A full second is given so that
    // a short step cannot be the reason for the miss.
    EXPECT_FALSE(orbContact(miss, 120.0f, 120.0f, 24.0f, kKeepSpeed, 1.0f));
    Orb still{};
    still.x = 121.0f;
    still.y = 121.0f;
    // This orb is inside the circle, but without velocity there is no path to follow back to an
    // entry point.
    EXPECT_FALSE(orbContact(still, 120.0f, 120.0f, 24.0f, kKeepSpeed, kFrame));
}

TEST_F(Orbs, DampingAndFadeInApplyOncePerUpdate)
{
    game.gameSpeed = 0.0f;
    game.aimAngle = 1.5707963267948966;
    Orb& o = game.orbs[0];
    o = Orb{};
    o.x = 10.0f;
    o.y = 300.0f;
    o.vx = 100.0f;
    o.fade = 0.9f;
    o.active = 1;
    setFrame(kStart, 0.1f);
    updateOrbs();
    EXPECT_FLOAT_EQ(o.x, 20.0f);
    EXPECT_FLOAT_EQ(o.fade, 1.1f);
    // The orb moves first, then the velocity is damped and halved. The halving depends on the fade
    // before the update, 0.9, although the same update takes it to 1.1. Neither factor scales with
    // dt.
    EXPECT_FLOAT_EQ(o.vx, 100.0f * 0.999f * 0.5f);
    updateOrbs();
    EXPECT_FLOAT_EQ(o.vx, 100.0f * 0.999f * 0.5f * 0.999f) << "faded in: only damped";
}

} // namespace
