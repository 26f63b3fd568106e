/** @file screen_mode_test.cpp  Entering the screen modes, the carousel's turns and the
 *  Intro. */
#include "frontend_fixture.h"

#include <cmath>

namespace {

using namespace fixture;

// Drives setScreenMode, startTurning, carouselStep and introStep and reads back the shared
// frontend, program, game and renderer state. Modes are first entered directly, to check camera,
// culling, light, pause and sound; then turns are started and stepped frame by frame until
// ScreenMode leaves Turning. The intro is stepped the same way with introStep. Time comes from
// program.clock.dt, so it has to be set before steps are expected to move anything. sounds() hands
// over the queued sounds and empties the queue, so a bare call drops what the preparation queued.
TEST(FaceAngles, AreTheDoublesOfTheSinglePrecisionAngles)
{
    // The play angle is one and a half times single-precision pi, worked out in double:
    // 3.1415927410125732 x 1.5 = 4.71238911151886. That value does not fit a float, so the bits
    // tell it from 3pi/2 rounded to single precision.
    const struct {
        int32_t mode;
        uint64_t bits;
    } cases[] = {{MainMenu, 0x400921FB60000000u},
                 {HighScores, 0x3FF921FB60000000u},
                 {Options, 0},
                 {Playing, 0x4012D97C88000000u},
                 {NameEntry, 0x4012D97C88000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(bitsOf(faceAngle(c.mode)), c.bits) << c.mode;
}

// What setScreenMode must leave behind for one mode. A negative specular marks the row whose slot
// 0 holds IntroLight; directionZ is not looked at in that row.
struct EnterCase {
    const char* name;
    int32_t mode;
    Vec3 eye, target;
    float rollCos;
    int32_t cull;
    float specular; ///< of MainLight in light slot 0; < 0: IntroLight is in slot 0
    float directionZ;
    bool pauses;
    bool stopsSound;
};

// Playing and NameEntry share one view, almost straight down from y 300. In these rows only
// Turning stops the sound and only Intro leaves the game unpaused.
const EnterCase kEnterCases[] = {
    {"Playing",
     Playing,
     {0, 300, -48},
     {0, 0, -48.01f},
     -1,
     CullNone,
     0.8f,
     0.70710677f,
     true,
     false},
    {"NameEntry",
     NameEntry,
     {0, 300, -48},
     {0, 0, -48.01f},
     -1,
     CullNone,
     0.8f,
     0.70710677f,
     true,
     false},
    {"Turning",
     Turning,
     {0, 0.01f, -64},
     {0, 0, 0},
     -1,
     CullCounterClockwise,
     0.9f,
     -0.70710677f,
     true,
     true},
    {"Intro", Intro, {300, 170, 200}, {0, 5, 0}, 1, CullCounterClockwise, -1, 0, false, false},
};

class EnterMode : public FrontEnd, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterMode, SetsCameraCullLightPauseAndSound)
{
    const EnterCase& c = GetParam();
    // The 0.25 is the mark by which IntroLight is recognised in slot 0. The direction, rollSin and
    // cullMode seeds below differ from what the modes must write, so a skipped field shows up.
    program.IntroLight.ambient[0] = 0.25f;
    program.MainLight.direction = Vec3{1, 2, 3};
    game.paused = 0;
    program.clock.tick = 7777;
    frontend.camera.rollSin = 0.5f;
    renderer.cullMode = -1;

    setScreenMode(c.mode);

    EXPECT_EQ(frontend.ScreenMode, c.mode);
    const CameraRecord& cam = frontend.camera;
    EXPECT_EQ(cam.eye.x, c.eye.x);
    EXPECT_EQ(cam.eye.y, c.eye.y);
    EXPECT_EQ(cam.eye.z, c.eye.z);
    EXPECT_EQ(cam.target.x, c.target.x);
    EXPECT_EQ(cam.target.y, c.target.y);
    EXPECT_EQ(cam.target.z, c.target.z);
    EXPECT_EQ(cam.rollCos, c.rollCos);
    EXPECT_EQ(cam.rollSin, 0.0f);
    EXPECT_EQ(renderer.cullMode, c.cull);
    const LightRecord& slot0 = renderer.sourceLights[0];
    if (c.specular < 0) {
        EXPECT_EQ(slot0.ambient[0], 0.25f);
    } else {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(program.MainLight.specular[i], c.specular);
        // The direction has unit length: 0.25 + 0.25 + 0.5 = 1. Compared with Playing, Turning
        // flips the sign of z.
        EXPECT_EQ(program.MainLight.direction.x, -0.5f);
        EXPECT_EQ(program.MainLight.direction.y, 0.5f);
        EXPECT_EQ(program.MainLight.direction.z, c.directionZ);
        // A correct MainLight is not enough: the renderer keeps its own record in slot 0, which
        // has to be loaded after MainLight has been changed.
        EXPECT_EQ(slot0.specular[2], c.specular);
        EXPECT_EQ(slot0.direction.z, c.directionZ);
    }
    EXPECT_EQ(game.paused, c.pauses ? 1 : 0);
    if (c.pauses) {
        EXPECT_EQ(game.pauseStartTick, 7777u);
    }
    EXPECT_EQ(sounds(), c.stopsSound ? std::vector<int>{kReset} : std::vector<int>{});

    // A game that is paused already keeps the moment its pause began.
    game.paused = 1;
    // Tick 5 must survive although the clock now reads 9000; overwriting it would cut 8995 ticks
    // off the recorded pause.
    game.pauseStartTick = 5;
    program.clock.tick = 9000;
    setScreenMode(c.mode);
    EXPECT_EQ(game.pauseStartTick, 5u);
}

INSTANTIATE_TEST_SUITE_P(Modes, EnterMode, ::testing::ValuesIn(kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The camera's small offset has to survive rounding: -48 is 0xC2400000 as a float and -48.01 is
// 0xC2400A3D.
TEST_F(FrontEnd, ExactBitsOfTheNonRoundCameraAndLightValues)
{
    setScreenMode(Playing);
    EXPECT_EQ(bitsOf(frontend.camera.target.z), 0xC2400A3Du);
    EXPECT_EQ(bitsOf(program.MainLight.direction.z), 0x3F3504F3u);
    EXPECT_EQ(bitsOf(program.MainLight.specular[0]), 0x3F4CCCCDu);
    setScreenMode(Turning);
    EXPECT_EQ(bitsOf(frontend.camera.eye.y), 0x3C23D70Au);
    EXPECT_EQ(bitsOf(program.MainLight.specular[0]), 0x3F666666u);
}

// The menu faces are seen with whatever view was set before them. Intro goes first so that the
// camera and cull mode hold known values, and a menu mode that wrote its own would break the
// comparison.
TEST_F(FrontEnd, MenuModesFaceTheirAngleAndLeaveCameraAndLightsAlone)
{
    setScreenMode(Intro);
    const CameraRecord before = frontend.camera;
    const int32_t cull = renderer.cullMode;
    for (const int32_t mode : {MainMenu, HighScores, Options}) {
        setScreenMode(mode);
        EXPECT_EQ(frontend.PendingMode, mode);
        EXPECT_EQ(frontend.CarouselAngle, faceAngle(mode));
        EXPECT_EQ(frontend.CarouselTarget, faceAngle(mode));
        EXPECT_EQ(std::memcmp(&frontend.camera, &before, sizeof before), 0);
        EXPECT_EQ(renderer.cullMode, cull);
        EXPECT_EQ(game.paused, 0);
    }
}

// The from angle is compared exactly with what setup leaves, and the sign of faceAngle(to) - from
// gives the direction the turn must take.
struct TurnCase {
    const char* name;
    void (*setup)(); ///< leaves the carousel at the face the turn starts from
    int32_t to;
    double from;
};

void fromMainMenu() { setScreenMode(MainMenu); }
void fromOptions() { setScreenMode(Options); }
// Reaches the play face by a real turn, because entering Playing directly does not set
// CarouselAngle. The loop has no frame limit, so clock.dt must already be above zero.
void fromPlay()
{
    setScreenMode(MainMenu);
    startTurning(Playing);
    while (frontend.ScreenMode == Turning)
        carouselStep();
}
// CarouselAngle is still 0 here, not 4.71, so a turn to the main menu rises from 0 to 3.14 where
// the one after fromPlay falls.
void fromResumedGame() { setScreenMode(Playing); } // no turn has happened yet

const TurnCase kTurnCases[] = {
    {"MainMenuToPlay", fromMainMenu, Playing, 3.1415927410125732},
    {"OptionsToMainMenu", fromOptions, MainMenu, 0.0},
    {"PlayToMainMenu", fromPlay, MainMenu, 4.71238911151886},
    {"ResumedGameToMainMenu", fromResumedGame, MainMenu, 0.0},
    {"MainMenuToHighScores", fromMainMenu, HighScores, 3.1415927410125732},
};

class Turn : public FrontEnd, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(Turn, BacksAwayTurnsTheDirectWayAndComesBack)
{
    const TurnCase& c = GetParam();
    // Set before setup runs, since fromPlay steps a whole turn of its own.
    program.clock.dt = 1.0f / 60.0f;
    c.setup();
    ASSERT_EQ(frontend.CarouselAngle, c.from);
    sounds();

    // Starting a turn only records where to go and stops the sound; the angle stays put until the
    // first carouselStep.
    startTurning(c.to);
    EXPECT_EQ(frontend.ScreenMode, Turning);
    EXPECT_EQ(frontend.PendingMode, c.to);
    EXPECT_EQ(frontend.CarouselTarget, faceAngle(c.to));
    EXPECT_EQ(frontend.CarouselAngle, c.from);
    EXPECT_EQ(sounds(), std::vector<int>{kReset});

    // From play to the main menu the angle falls from 4.71 to 3.14, giving -1; from options to the
    // main menu it rises from 0, giving 1.
    const double direction = faceAngle(c.to) > c.from ? 1.0 : -1.0;
    double last = c.from;
    float maxOffset = 0;
    int frames = 0;
    while (frontend.ScreenMode == Turning && frames < 10000) {
        const float offsetBefore = frontend.CarouselOffset;
        carouselStep();
        ++frames;
        const double moved = frontend.CarouselAngle - last;
        EXPECT_GE(moved * direction, 0.0) << "frame " << frames;
        // The carousel has to back away by 10 before it rotates. The step that ends the turn is
        // left out, since it may put the angle exactly on the face once the carousel has come back
        // in.
        if (moved != 0.0 && frontend.ScreenMode == Turning) {
            EXPECT_GE(offsetBefore, 10.0f);
        }
        maxOffset = std::max(maxOffset, frontend.CarouselOffset);
        last = frontend.CarouselAngle;
    }
    EXPECT_EQ(frontend.ScreenMode, c.to);
    EXPECT_EQ(bitsOf(frontend.CarouselAngle), bitsOf(faceAngle(c.to)));
    EXPECT_EQ(frontend.CarouselTarget, faceAngle(c.to));
    EXPECT_EQ(frontend.CarouselOffset, 0.0f);
    // The distance is judged once a frame, so it passes 10 by part of a step; at 60 frames a
    // second it must stay below 15.
    EXPECT_GE(maxOffset, 10.0f);
    EXPECT_LT(maxOffset, 15.0f);
    EXPECT_GT(frames, 10);

    // At rest the step does nothing (entering the mode again would pause a game each frame).
    game.paused = 0;
    carouselStep();
    EXPECT_EQ(frontend.ScreenMode, c.to);
    EXPECT_EQ(game.paused, 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, Turn, ::testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each step adds (target - angle) x dt x 5. Above a dt of 0.2 that is more than the whole gap, so
// the angle lands beyond the face and must swing back.
TEST_F(FrontEnd, ALongFrameOvershootsAndTheTurnComesBackFromTheOtherSide)
{
    setScreenMode(MainMenu);
    startTurning(Playing);
    program.clock.dt = 1.0f / 60.0f;
    while (frontend.CarouselOffset < 10.0f)
        carouselStep();      // backing away
    // From 3.14 the angle jumps by 1.5 x 1.57 to about 5.50, past 4.71. The next step overshoots
    // by half as much the other way, to about 4.32, which is what sets cameBack.
    program.clock.dt = 0.3f; // the angle closes 150 % of the gap
    carouselStep();
    EXPECT_GT(frontend.CarouselAngle, kFacePlaying);
    bool cameBack = false;
    int frames = 0;
    while (frontend.ScreenMode == Turning && frames++ < 1000) {
        carouselStep();
        cameBack = cameBack || frontend.CarouselAngle < kFacePlaying;
    }
    EXPECT_TRUE(cameBack);
    EXPECT_EQ(frontend.ScreenMode, Playing);
    EXPECT_EQ(frontend.CarouselAngle, kFacePlaying);
}

TEST_F(FrontEnd, AFrameOfNoTimeLeavesTheTurningCarouselWhereItIs)
{
    // The turn to the arena at 30 frames a second, then a frame that took 0 ms: the
    // angle moves by (target - angle) x 0 x 5, which is nothing.
    setScreenMode(MainMenu);
    startTurning(Playing);
    program.clock.dt = 0.033f;
    for (int frame = 0; frame < 9; ++frame)
        carouselStep();
    ASSERT_GT(frontend.CarouselOffset, 10.0f) << "the turn itself has begun";
    const double before = frontend.CarouselAngle;
    // Enough of the gap must be left that an unmoved angle is due to the zero dt and not to having
    // arrived.
    ASSERT_GT(std::fabs(kFacePlaying - before), 0.02);
    program.clock.dt = 0.0f;
    carouselStep();
    EXPECT_EQ(frontend.CarouselAngle, before);
    EXPECT_EQ(frontend.ScreenMode, Turning);
    // Tiny frames creep on by the formula, as the formula says.
    program.clock.dt = 0.001f;
    carouselStep();
    // dt is widened from float to double before multiplying, so the expected value matches bit for
    // bit. The step closes 0.5 % of the gap.
    EXPECT_EQ(frontend.CarouselAngle,
              before + (kFacePlaying - before) * static_cast<double>(0.001f) * 5.0);
}

TEST_F(FrontEnd, SteadyFramesTooLongToConvergeStillEndTheTurn)
{
    // By the plain formula these frames would never settle: 0.4 multiplies the remaining gap by
    // -1, 0.5 by -1.5 and 3.0 by -14.
    for (const float dt : {0.4f, 0.5f, 3.0f}) {
        setScreenMode(MainMenu);
        startTurning(Playing);
        const double gap = kFacePlaying - kFaceMainMenu;
        program.clock.dt = dt;
        int frames = 0;
        while (frontend.ScreenMode == Turning && frames < 100) {
            carouselStep();
            ++frames;
            // Holds the angle to at most the starting gap of 1.57 from its face on either side, so
            // the swing cannot grow.
            EXPECT_LE(std::fabs(frontend.CarouselAngle - kFacePlaying), gap) << dt;
        }
        EXPECT_EQ(frontend.ScreenMode, Playing) << dt;
        EXPECT_LT(frames, 100);
    }
}

TEST_F(FrontEnd, DuringATurnTapsAndMenuKeysDoNothingButUpAndDownTick)
{
    setScreenMode(MainMenu);
    startTurning(Options);
    sounds();
    // On the main menu 21,80 is Play Game, and in the options 60,265 is Back. Neither the face
    // being left nor the one coming up may react.
    tap(21, 80);
    onStylusDown(60, 265);
    stroke(kEnter);
    EXPECT_EQ(frontend.ScreenMode, Turning);
    EXPECT_EQ(frontend.PendingMode, Options);
    EXPECT_EQ(input.ConfirmBox, 0);
    EXPECT_TRUE(sounds().empty());
    // The keys still sound their tick, but the main menu's cursor must not move.
    stroke(kVkUp);
    stroke(kVkDown);
    EXPECT_EQ(sounds(), (std::vector<int>{kTick, kTick}));
    EXPECT_EQ(input.MenuCursor[MainMenu], 0);
}

TEST_F(FrontEnd, IntroLightFadesUpJudgedByRedAndMayPassItsLimitOnce)
{
    setScreenMode(Intro);
    program.IntroLight = LightRecord{};
    program.IntroLight.enabled = 1;
    // Red alone decides for its group of three: green is only 0.1 here, yet it stays because red
    // has reached 0.8.
    program.IntroLight.ambient[0] = 0.8f; // at its limit: stays
    program.IntroLight.ambient[1] = 0.1f;
    program.IntroLight.diffuse[0] = 0.85f; // below 0.9: all three grow, red past the limit
    program.IntroLight.specular[0] = 0.79f;
    program.clock.dt = 0.5f;
    // The light gains 0.2 a second, so this half-second frame adds 0.1 to each colour that grows.
    const float inc = 0.5f * 0.2f;
    introStep();
    EXPECT_EQ(program.IntroLight.ambient[0], 0.8f);
    EXPECT_EQ(program.IntroLight.ambient[1], 0.1f);
    EXPECT_EQ(program.IntroLight.diffuse[0], 0.85f + inc);
    EXPECT_EQ(program.IntroLight.diffuse[2], inc);
    EXPECT_EQ(program.IntroLight.specular[0], 0.79f + inc);
    EXPECT_EQ(program.IntroLight.specular[1], inc);
    // introStep must also hand the brighter light to the renderer, or the fade would not be drawn.
    EXPECT_EQ(renderer.sourceLights[0].diffuse[0], program.IntroLight.diffuse[0]);
    // Diffuse red went from 0.85 to 0.95 because the limit is judged before adding. This second
    // step finds it above 0.9 and adds nothing.
    introStep();
    EXPECT_EQ(program.IntroLight.diffuse[0], 0.85f + inc); // now judged 0.95 >= 0.9
    EXPECT_EQ(program.IntroLight.specular[0], 0.79f + inc);
}

TEST_F(FrontEnd, IntroEyeFliesStraightToItsEndPointAt80UnitsPerSecond)
{
    setScreenMode(Intro);
    program.clock.dt = 1.0f / 30.0f;
    const Vec3 start = frontend.camera.eye;
    const auto distance = [](Vec3 e) {
        return std::sqrt(double(e.y) * e.y + double(e.x + 120) * (e.x + 120) +
                         double(e.z - 32) * (e.z - 32));
    };
    introStep();
    const Vec3 e = frontend.camera.eye;
    // One step, in single precision as the flight computes it, each component from the
    // eye as it was before the step.
    const float dist = static_cast<float>(
        std::sqrt(static_cast<double>(start.y * start.y + (start.x + 120.0f) * (start.x + 120.0f) +
                                      (start.z - 32.0f) * (start.z - 32.0f))));
    const float inv = 1.0f / dist;
    const float dt = program.clock.dt;
    // The order of the factors matters: single-precision products round at each step, and the
    // comparison is exact.
    EXPECT_EQ(e.x, start.x - (start.x + 120.0f) * inv * dt * 80.0f);
    EXPECT_EQ(e.y, start.y - start.y * inv * dt * 80.0f);
    EXPECT_EQ(e.z, start.z - (start.z - 32.0f) * inv * dt * 80.0f);
    // A frame of 1/30 s covers 80 / 30, about 2.67 units, whatever the direction of flight.
    EXPECT_NEAR(distance(start) - distance(e), 80.0 / 30.0, 1e-3);
    EXPECT_EQ(frontend.camera.target.y, 5.0f);
    EXPECT_EQ(frontend.IntroTimer, 0.0f);
}

TEST_F(FrontEnd, IntroEndsThreeSecondsAfterTheEyeArrives)
{
    setScreenMode(Intro);
    program.clock.dt = 1.0f / 30.0f;
    int frames = 0;
    int arrival = -1;
    while (frontend.ScreenMode == Intro && frames < 2000) {
        introStep();
        ++frames;
        // The timer stays at 0 during the flight, so its first positive value marks the arrival.
        if (arrival < 0 && frontend.IntroTimer > 0.0f) arrival = frames;
    }
    ASSERT_EQ(frontend.ScreenMode, MainMenu);
    EXPECT_GE(frontend.IntroTimer, 3.0f);
    EXPECT_EQ(frontend.CarouselAngle, kFaceMainMenu);
    // 483 units at 80 per second, then 3 s.
    EXPECT_NEAR(arrival / 30.0, 483.24 / 80.0, 0.1);
    // The arrival frame counts too, because it has already added its own dt to the timer; hence
    // the + 1.
    EXPECT_NEAR((frames - arrival + 1) / 30.0, 3.0, 0.05);
    const Vec3 e = frontend.camera.eye;
    // Steps of 2.67 units rarely hit the end point exactly, so within 1 unit counts as there.
    // After 181 steps about 0.58 of the 483.24 units is left.
    EXPECT_LE(std::hypot(e.x + 120.0f, e.y, e.z - 32.0f), 1.0f);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(FrontEnd, IntroEndsAtOnceOnATapOrTheActionKeyEvenWhenTheEyeNeverSettles)
{
    for (int way = 0; way < 3; ++way) {
        setScreenMode(Intro);
        // Twelve steps cover 480 of 483.24 units and leave 3.24, more than the 1 unit that counts
        // as arrival. The next step lands 36.76 beyond, and so on back and forth, so the timer
        // never starts.
        program.clock.dt = 0.5f; // 40-unit steps: the eye swings past its end point and back
        for (int i = 0; i < 200; ++i)
            introStep();
        ASSERT_EQ(frontend.ScreenMode, Intro);
        EXPECT_EQ(frontend.IntroTimer, 0.0f);
        // Two opposite corners stand for a tap at an arbitrary place; the third way is the key.
        if (way == 0) onStylusDown(0, 0);
        if (way == 1) onStylusDown(239, 319);
        if (way == 2) stroke(kEnter);
        EXPECT_EQ(frontend.ScreenMode, MainMenu) << way;
        EXPECT_EQ(frontend.CarouselAngle, kFaceMainMenu);
        EXPECT_TRUE(sounds().empty());
    }
}

// introStep checks the mode itself: called in Playing, it must leave the camera byte for byte as
// it was and the intro light dark.
TEST_F(FrontEnd, IntroStepDoesNothingOutsideTheIntro)
{
    setScreenMode(Playing);
    const CameraRecord before = frontend.camera;
    introStep();
    EXPECT_EQ(std::memcmp(&frontend.camera, &before, sizeof before), 0);
    EXPECT_EQ(program.IntroLight.ambient[0], 0.0f);
}

} // namespace
