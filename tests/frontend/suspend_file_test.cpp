/** @file suspend_file_test.cpp  The suspended-game file: exact bytes, the create-new rule,
 *  resuming from a hand-made file, a day between suspension and resumption, short files
 *  and hostile values. */
#include "frontend/files_fixture.h"

#include "frontend/suspend_file.h"

#include <climits>
#include <cmath>
#include <limits>

using namespace filestest;
using gametest::kStart;

namespace {

// Checks the suspended-game file from both sides: what suspendGame writes and what resumeGame
// rebuilds. stageGame sets up a known game and stagedBytes builds its expected file by hand, so an
// error shared by writer and reader cannot cancel itself out. The hand-made bytes then serve as
// input, whole, cut short or altered, with resumeFromFile standing in for start-up. The times in
// the file are signed or elapsed milliseconds, not clock ticks, so the tests resume at a different
// tick and expect the differences to survive.
constexpr uint32_t kSuspendAt = kStart + 70000;

class SuspendFile : public FilesFixture {
  protected:
    /** A game 65 s in, coil 2 arming in 7 s, 40 energy, a few objects in flight. */
    static void stageGame()
    {
        // Runs first because it fills in the whole new game; the lines below overwrite chosen
        // fields only. What they leave alone, such as orb 0 and most spark records, must appear in
        // stagedBytes with its new-game value.
        newGame();
        game.paused = 0;
        setFrame(kSuspendAt);
        game.gameStartTick = kSuspendAt - 65000;
        const int32_t toArm[4] = {-3000, 1, 7000, 12000};
        for (int k = 0; k < 4; ++k)
            game.coils[k].armTick = kSuspendAt + toArm[k];
        game.orbs[2] = Orb{};
        game.orbs[2].x = 50.5f;
        game.orbs[2].y = -3.25f;
        game.orbs[2].vx = 12.0f;
        game.orbs[2].vy = -7.5f;
        game.orbs[2].fade = 0.75f;
        game.orbs[2].active = 1;
        game.sparks[63].x = 1.5f;
        game.sparks[63].angle = 2.0f;
        game.sparks[63].visible = 1;
        game.sparks[63].trailIndex = 7;
        game.bolts[9] = Bolt{};
        game.bolts[9].x = 200.0f;
        game.bolts[9].vy = -200.0f;
        game.bolts[9].active = 1;
        game.bolts[9].frame = 24;
        game.bolts[9].charge = 0.5f;
        game.gameSpeed = 0.75f;
        game.aimAngle = 1.25;
        game.energy = 40;
    }

    /** The bytes stageGame's game must be stored as, laid out field by field. */
    static Bytes stagedBytes()
    {
        // The layout is packed and little-endian: four coil delays at 0, ten orbs of 28 bytes at
        // 16, 64 spark records of 24 at 296, ten bolts of 28 at 1832, then speed at 2112, aim
        // angle at 2116, elapsed time at 2124 and energy at 2128. Bytes not set below must be
        // stored as zero.
        Bytes b(2132, 0);
        const int32_t toArm[4] = {-3000, 1, 7000, 12000};
        for (int k = 0; k < 4; ++k)
            putLe32(b.data() + 4 * k, static_cast<uint32_t>(toArm[k]));
        for (int i = 0; i < 64; ++i) { // every spark record as newGame left it
            const size_t at = 296 + 24 * i;
            // at the start point of its spark: below the centre, or above for sparks 1, 3, 5, 7
            const float radius = static_cast<float>(46 + 19 * (i / 8 / 2));
            // Eight records make one spark, and two sparks share a radius. Record 63 belongs to
            // spark 7: radius 46 + 19 * 3 = 103, angle pi, so y is about 120 - 103 = 17. Pi is a
            // float widened to double, as a more exact pi could change the last bits of the result
            // and the comparison is byte for byte.
            const double angle = (i / 8) % 2 == 1 ? static_cast<double>(3.1415927f) : 0.0;
            putLeF32(b.data() + at, static_cast<float>(std::sin(angle)) * radius + 122.0f);
            putLeF32(b.data() + at + 4, static_cast<float>(std::cos(angle)) * radius + 120.0f);
            putLeF32(b.data() + at + 8, i % 16 == 8 ? 3.1415927f : 0.0f);
            putLeF32(b.data() + at + 12, 1.5707964f);
            b[at + 16] = 1;
        }
        putLeF32(b.data() + 16, 24.0f); // orb 0, the orb of every new game
        putLeF32(b.data() + 20, 26.0f);
        b[16 + 20] = 1;
        const size_t orb = 16 + 2 * 28;
        putLeF32(b.data() + orb, 50.5f);
        putLeF32(b.data() + orb + 4, -3.25f);
        putLeF32(b.data() + orb + 8, 12.0f);
        putLeF32(b.data() + orb + 12, -7.5f);
        putLeF32(b.data() + orb + 16, 0.75f);
        b[orb + 20] = 1;
        // Record 63 starts at 296 + 1512 = 1808. Its y and its visible byte stay as the loop wrote
        // them, since stageGame leaves y alone and sets visible to the value it already had.
        const size_t spark = 296 + 63 * 24;
        putLeF32(b.data() + spark, 1.5f);
        putLeF32(b.data() + spark + 8, 2.0f);
        putLeF32(b.data() + spark + 12, 1.5707964f);
        putLe32(b.data() + spark + 20, 7);
        const size_t bolt = 1832 + 9 * 28;
        putLeF32(b.data() + bolt, 200.0f);
        putLeF32(b.data() + bolt + 12, -200.0f);
        b[bolt + 16] = 1;
        putLe32(b.data() + bolt + 20, 24);
        putLeF32(b.data() + bolt + 24, 0.5f);
        putLeF32(b.data() + 2112, 0.75f);
        putLeF64(b.data() + 2116, 1.25);
        putLe32(b.data() + 2124, 65000);
        putLe32(b.data() + 2128, 40);
        return b;
    }

    /** Resumes from the file as start-up does: open, resume, delete. */
    void resumeFromFile()
    {
        const FileHandle file =
            openFile(path("mvemra.dat").c_str(), kGenericRead, kOpenExisting, kAttributeHidden);
        // A fatal assertion returns from this helper only, so the calling test carries on with its
        // own checks after a failure here.
        ASSERT_NE(file, kInvalidFile);
        resumeGame(file);
        deleteFile(path("mvemra.dat").c_str());
    }
};

TEST_F(SuspendFile, StoresTheGameFieldByFieldRelativeToTheMomentOfSuspension)
{
    stageGame();
    suspendGame();
    EXPECT_EQ(program.Running, 0);
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(game.pauseStartTick, kSuspendAt);
    EXPECT_EQ(readAll("mvemra.dat"), stagedBytes());
}

TEST_F(SuspendFile, PausingFirstStoresTheSameTimesAsSuspendingARunningGame)
{
    // Both halves must store times measured from the start of the pause, kSuspendAt - 2000: 63000
    // ms played and 9000 ms until coil 2 arms. Measuring from the later suspendGame call would
    // give 65000 and 7000 in the first half.
    stageGame();
    setFrame(kSuspendAt - 2000);
    togglePause(); // paused two seconds before, then Minimize
    setFrame(kSuspendAt);
    suspendGame();
    const Bytes pausedFirst = readAll("mvemra.dat");
    EXPECT_EQ(game.pauseStartTick, kSuspendAt - 2000);

    // Without this the create-new rule would keep the first file, and the comparison below would
    // match it against itself.
    std::filesystem::remove(path("mvemra.dat"));
    resetWorld();
    stageGame();
    setFrame(kSuspendAt - 2000);
    suspendGame(); // the window lost activation while the game ran
    EXPECT_EQ(readAll("mvemra.dat"), pausedFirst);
}

TEST_F(SuspendFile, ALeftoverFileIsNeverOverwrittenAndTheProgramStillEnds)
{
    const Bytes leftover(100, 0x5A);
    writeAll("mvemra.dat", leftover);
    stageGame();
    suspendGame();
    EXPECT_EQ(program.Running, 0);
    EXPECT_EQ(readAll("mvemra.dat"), leftover);
}

TEST_F(SuspendFile, ResumesAHandMadeFilePausedOnThePlayScreen)
{
    writeAll("mvemra.dat", stagedBytes());
    // Later than kSuspendAt, so a tick restored as an absolute value would fail the checks below.
    const uint32_t now = kStart + 5000000;
    headless::setTick(now);
    settings.SoundOn = 1;
    // These leftovers show what resuming clears: the shards and explosionEndTick must go back to
    // new-game values, while ballFrame is expected to keep its 9.
    for (Shard& s : game.shards)
        s.active = 1;
    game.explosionEndTick = 77;
    game.ballFrame = 9;
    resumeFromFile();

    EXPECT_FALSE(exists("mvemra.dat"));
    EXPECT_EQ(frontend.ScreenMode, Playing);
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(game.gameRunning, 1);
    EXPECT_EQ(program.clock.tick, now);
    EXPECT_EQ(game.pauseStartTick, now);
    EXPECT_EQ(game.gameStartTick, now - 65000);
    const int32_t toArm[4] = {-3000, 1, 7000, 12000};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(game.coils[k].armTick, now + toArm[k]);
    EXPECT_EQ(game.orbs[0].x, 24.0f);
    EXPECT_EQ(game.orbs[2].x, 50.5f);
    EXPECT_EQ(game.orbs[2].vy, -7.5f);
    EXPECT_EQ(game.orbs[2].fade, 0.75f);
    EXPECT_EQ(game.orbs[2].active, 1);
    EXPECT_EQ(game.sparks[63].trailIndex, 7);
    EXPECT_EQ(game.sparks[63].angle, 2.0f);
    EXPECT_EQ(game.bolts[9].frame, 24);
    EXPECT_EQ(game.bolts[9].charge, 0.5f);
    EXPECT_EQ(game.bolts[9].vy, -200.0f);
    EXPECT_EQ(game.gameSpeed, 0.75f);
    EXPECT_EQ(game.aimAngle, 1.25);
    EXPECT_EQ(game.energy, 40);
    // Not stored: taken from the new game.
    for (const Shard& s : game.shards)
        EXPECT_EQ(s.active, 0);
    EXPECT_EQ(game.explosionEndTick, 0u);
    EXPECT_EQ(game.ballFrame, 9);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(SuspendFile, ADayLaterTheCoilArmsSevenSecondsAfterThePlayerResumes)
{
    stageGame();
    suspendGame();
    resetWorld();
    program.Running = 1;

    // One day is 86400000 ms. The played time must still read 65000, so none of the day may count
    // as play.
    const uint32_t nextStart = kSuspendAt + 86400000u;
    headless::setTick(nextStart);
    resumeFromFile();
    EXPECT_EQ(game.energy, 40);
    EXPECT_EQ(game.pauseStartTick - game.gameStartTick, 65000u) << "the time shown";

    // Paused for ten more seconds: the game does not move.
    headless::setTick(nextStart + 10000);
    updateFrame();
    EXPECT_EQ(game.gameStartTick, nextStart - 65000);

    // The ten paused seconds are taken out at togglePause, which moves the game's ticks forward.
    // Coil 2 therefore has its full 7000 ms left from here: not armed at 6999, armed at 7001.
    const uint32_t resumed = program.clock.tick;
    togglePause();
    EXPECT_EQ(program.clock.tick - game.gameStartTick, 65000u);
    headless::setTick(resumed + 6999);
    updateFrame();
    EXPECT_EQ(game.coils[2].armedSoundPlayed, 0);
    headless::setTick(resumed + 7001);
    updateFrame();
    EXPECT_EQ(game.coils[2].armedSoundPlayed, 1);
    EXPECT_EQ(game.coils[2].state, 1);
    EXPECT_EQ(program.clock.tick - game.gameStartTick, 65000u + 7001u);
}

TEST_F(SuspendFile, FieldsAShortFileDoesNotReachKeepTheirNewGameValues)
{
    Bytes bytes = stagedBytes();
    bytes.resize(2128); // without the energy
    writeAll("mvemra.dat", bytes);
    resumeFromFile();
    EXPECT_EQ(game.energy, 100);
    EXPECT_EQ(game.aimAngle, 1.25);

    // Coil 1's delay occupies bytes 4 to 7, and the file ends after byte 5. Being little-endian,
    // its two low bytes come from the file as zero and the two high bytes keep what was there
    // before, so only the low half has a known value.
    writeAll("mvemra.dat", Bytes(6, 0)); // the first coil and half of the second
    resetWorld();
    const uint32_t now = kStart + 123;
    headless::setTick(now);
    resumeFromFile();
    EXPECT_EQ(game.coils[0].armTick, now);
    const uint32_t second = game.coils[1].armTick - now;
    EXPECT_EQ(second & 0xFFFF, 0u) << "the low half of the delay came from the file";
    EXPECT_EQ(game.energy, 100);
    EXPECT_EQ(game.gameSpeed, 0.5f);
    // The expected value is a float widened to double; the same digits written as a double literal
    // would differ in the low bits and fail an exact comparison.
    EXPECT_EQ(game.aimAngle, static_cast<double>(-0.78539819f));
    EXPECT_EQ(game.orbs[0].active, 1);
    EXPECT_EQ(game.gameStartTick, now);
}

TEST_F(SuspendFile, AGameSuspendedDuringTheExplosionEndsOnTheFirstFrameAfterResuming)
{
    Bytes bytes = stagedBytes();
    // Replaces only the energy, the last four bytes, so the game comes back with its 65000 ms
    // played but already below zero energy.
    putLe32(bytes.data() + 2128, static_cast<uint32_t>(-5));
    writeAll("mvemra.dat", bytes);
    resetHighScores();
    resumeFromFile();
    EXPECT_EQ(game.gameRunning, 1);
    headless::advanceClock(16);
    updateFrame();
    EXPECT_EQ(game.gameRunning, 1) << "still paused";
    togglePause();
    headless::advanceClock(16);
    updateFrame();
    EXPECT_EQ(game.gameRunning, 0);
    EXPECT_EQ(frontend.ScreenMode, NameEntry) << "65 s beat the tenth score";
    // 65000 ms from the file plus the one 16 ms frame after togglePause. The 16 ms that passed
    // while paused are not scored.
    EXPECT_EQ(highScores.NewEntry.score, 65016u);
}

TEST_F(SuspendFile, HostileValuesResumeAndPlayOnWithoutHarm)
{
    Bytes bytes(2132, 0xFF); // NaN floats, active bytes of 255, frames and indexes of -1
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 10; ++i) {
        putLe32(bytes.data() + 1832 + 28 * i + 20, INT32_MAX); // bolt frames about to overflow
        // Odd orbs get an infinite x and even ones a value close to the largest float. The field
        // at offset 8, vx, is NaN for orbs 0, 3, 6 and 9 and minus infinity for the rest, so
        // position updates meet infinity, overflow and NaN.
        putLeF32(bytes.data() + 16 + 28 * i, i % 2 ? inf : 3e38f);
        putLeF32(bytes.data() + 16 + 28 * i + 8, i % 3 ? -inf : nan);
    }
    putLeF32(bytes.data() + 2112, 0.0f); // no pace at all
    putLe32(bytes.data() + 2124, 0x80000000u);
    putLe32(bytes.data() + 2128, static_cast<uint32_t>(INT32_MIN + 7));
    writeAll("mvemra.dat", bytes);
    settings.SoundOn = 1;
    resumeFromFile();
    togglePause();
    uint32_t tick = headless::tick();
    // The first step is zero, so the game must end and the bolt frames must advance even on a
    // frame that takes no time. The seven steps add up to 2309 ms, which makes the 3000 frames
    // cover about 988 seconds.
    const uint32_t steps[] = {0, 1, 16, 33, 250, 2000, 7};
    for (int frame = 0; frame < 3000; ++frame) {
        tick += steps[frame % 7];
        headless::setTick(tick);
        updateFrame();
        if (frame == 0) {
            EXPECT_EQ(game.gameRunning, 0) << "no energy left: over at once";
            EXPECT_EQ(game.bolts[0].frame, INT32_MIN) << "stepped on by wrapping";
            frontend.ScreenMode = Playing; // back on the play screen,
            togglePause();                 // the player resumes the finished game
        }
    }
    EXPECT_EQ(game.gameRunning, 0);
    EXPECT_EQ(game.paused, 0);
}

} // namespace
