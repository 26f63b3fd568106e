/** @file port_rules_test.cpp  Where the ports differ from the device: a name entry the
 *  program's end interrupts, cancelling a capture and going back to a default key, the
 *  port's fire button, and the pause menu's Minimize on a port that can minimize. */
#include "frontend_fixture.h"

namespace {

using namespace fixture;

std::vector<int> nameOf(const HighScoreEntry& entry)
{
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i)
        codes.push_back(entry.name[i]);
    return codes;
}

void setTyped(const std::vector<uint8_t>& codes)
{
    std::memset(highScores.NewEntry.name, 0, 4);
    size_t i = 0;
    for (uint8_t c : codes)
        highScores.NewEntry.name[i++] = c;
}

struct UnfinishedNameCase {
    const char* what;
    std::vector<uint8_t> typed;
    std::vector<int> entered; ///< the four name bytes of the new table entry
};

class UnfinishedNameTest : public FrontEnd,
                           public testing::WithParamInterface<UnfinishedNameCase> {};

TEST_P(UnfinishedNameTest, EntersTheScoreAsDoneWouldOnceAndKeepsTheTypedName)
{
    const UnfinishedNameCase& c = GetParam();
    setScreenMode(NameEntry);
    highScores.NewEntry.score = 100000; // between the 7th (120000) and 8th (90000) score
    setTyped(c.typed);
    keepUnfinishedNameEntry();

    EXPECT_EQ(nameOf(highScores.table[7]), c.entered) << c.what;
    EXPECT_EQ(highScores.table[7].score, 100000u);
    EXPECT_EQ(highScores.table[8].score, 90000u) << "the table moved down by one";
    EXPECT_EQ(input.MenuCursor[HighScores], 8) << "the new row is highlighted";
    EXPECT_EQ(frontend.ScreenMode, HighScores);
    std::vector<int> typed(c.typed.begin(), c.typed.end());
    typed.resize(4, 0);
    EXPECT_EQ(nameOf(highScores.NewEntry), typed) << "the name buffer keeps what was typed";

    // A second end (the window destroyed after the deactivation) enters nothing more.
    keepUnfinishedNameEntry();
    EXPECT_EQ(highScores.table[8].score, 90000u);
    EXPECT_EQ(highScores.table[9].score, 60000u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnfinishedNameTest,
    testing::Values(UnfinishedNameCase{"two letters", {1, 2}, {1, 2, 0, 0}},
                    UnfinishedNameCase{"a full name", {22, 2, 60}, {22, 2, 60, 0}},
                    UnfinishedNameCase{"none typed: ???", {}, {67, 67, 67, 0}}),
    [](const testing::TestParamInfo<UnfinishedNameCase>& info) {
        return std::to_string(info.index);
    });

TEST_F(FrontEnd, OnlyANameEntryIsKeptAtTheEnd)
{
    for (const int32_t mode : {Playing, MainMenu, HighScores, Options, Turning, Intro}) {
        setScreenMode(mode);
        highScores.NewEntry.score = 100000;
        keepUnfinishedNameEntry();
        EXPECT_EQ(highScores.table[7].score, 90000u) << "mode " << mode;
        EXPECT_EQ(highScores.table[9].score, 30000u) << "mode " << mode;
    }
}

TEST_F(FrontEnd, CancellingACaptureKeepsTheBinding)
{
    setScreenMode(Options);
    tap(149, 200); // Pause
    ASSERT_EQ(input.KeyCapture, 1);
    sounds();
    cancelKeyCapture();
    EXPECT_EQ(input.KeyCapture, 0);
    EXPECT_EQ(input.KeyBindings[BindPause], kPauseKey);
    EXPECT_EQ(sounds(), std::vector<int>{kTick});
    // Nothing to cancel: nothing happens, and keys act again.
    cancelKeyCapture();
    EXPECT_TRUE(sounds().empty());
    stroke(kVkDown);
    EXPECT_EQ(input.MenuCursor[Options], 5);
}

TEST_F(FrontEnd, BackspaceDuringACaptureRestoresThatBindingsDefaultAndIsNeverBound)
{
    // The device's defaults: Fire is the Action key, Pause the first application button.
    const uint16_t defaults[4] = {kEnter, kPauseKey, kVkLeft, kVkRight};
    setScreenMode(Options);
    for (int index = 0; index < 4; ++index) {
        for (int k = 0; k < 4; ++k)
            input.KeyBindings[k] = static_cast<uint16_t>(70 + k);
        input.KeyCapture = 1;
        input.captureIndex = static_cast<uint16_t>(index);
        sounds();
        // With a key that could be bound held as well, Backspace still decides.
        hold(65);
        stroke(kVkBackspace);
        lift(65);
        handleKeys();
        EXPECT_EQ(input.KeyCapture, 0) << index;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(input.KeyBindings[k], k == index ? defaults[k] : 70 + k) << index << k;
        EXPECT_EQ(sounds(), std::vector<int>{kSelect}) << index;
    }

    // Held from before the capture, Backspace neither restores nor becomes the binding.
    input.KeyBindings[BindFire] = 70;
    hold(kVkBackspace);
    handleKeys();
    input.KeyCapture = 1;
    input.captureIndex = BindFire;
    handleKeys();
    EXPECT_EQ(input.KeyCapture, 1);
    EXPECT_EQ(input.KeyBindings[BindFire], 70);
}

struct FireButtonCase {
    const char* what;
    void (*prepare)();
    uint16_t fire;
    uint8_t held; ///< whether the Fire binding is held while the button is down
};

class FireButtonTest : public FrontEnd, public testing::WithParamInterface<FireButtonCase> {};

TEST_P(FireButtonTest, HoldsTheFireBindingOnlyInARunningUnpausedGame)
{
    const FireButtonCase& c = GetParam();
    c.prepare();
    input.KeyBindings[BindFire] = c.fire;
    const bool runningBefore = game.gameRunning != 0;
    const int32_t mode = frontend.ScreenMode;
    fireButton(true);
    fireButton(true); // the same press handled again by the loop
    const int code = c.fire < 256 ? c.fire : 0;
    EXPECT_EQ(program.keys.held[code], c.held) << c.what;
    handleKeys();
    EXPECT_EQ(activeBolts(), c.held) << c.what << ": a bolt flies only when held";
    // Elsewhere the button chooses nothing: no box, no new game, no turn.
    EXPECT_EQ(input.ConfirmBox, 0) << c.what;
    EXPECT_EQ(game.gameRunning != 0, runningBefore) << c.what;
    EXPECT_EQ(frontend.ScreenMode, mode) << c.what;
    fireButton(false);
    EXPECT_EQ(program.keys.held[code], 0) << c.what;
}

void runningGame()
{
    setScreenMode(Playing);
    newGame();
    game.paused = 0;
}
void pauseMenuWithAGame()
{
    runningGame();
    game.paused = 1;
    input.MenuCursor[Playing] = 0; // New Game, which Enter would ask about
}
void pauseMenuWithoutAGame() { setScreenMode(Playing); }
void mainMenu() { setScreenMode(MainMenu); }
void nameEntry() { setScreenMode(NameEntry); }

INSTANTIATE_TEST_SUITE_P(
    States, FireButtonTest,
    testing::Values(FireButtonCase{"a running game, Fire on Enter", runningGame, kEnter, 1},
                    FireButtonCase{"a running game, Fire on F", runningGame, 70, 1},
                    FireButtonCase{"a binding no key has", runningGame, 0, 0},
                    FireButtonCase{"a binding above 255", runningGame, 300, 0},
                    FireButtonCase{"the pause menu", pauseMenuWithAGame, kEnter, 0},
                    FireButtonCase{"no game", pauseMenuWithoutAGame, kEnter, 0},
                    FireButtonCase{"the main menu", mainMenu, kEnter, 0},
                    FireButtonCase{"the name entry", nameEntry, kEnter, 0}),
    [](const testing::TestParamInfo<FireButtonCase>& info) { return std::to_string(info.index); });

TEST_F(FrontEnd, TheFireButtonLetsGoOfWhatItHeldAfterTheGamePaused)
{
    runningGame();
    input.KeyBindings[BindFire] = 70;
    fireButton(true);
    handleKeys();
    press(kPauseKey); // paused with the button still down
    EXPECT_EQ(game.paused, 1);
    fireButton(true);                 // handled again: still held, nothing more
    input.KeyBindings[BindFire] = 71; // rebinding meanwhile changes nothing
    fireButton(false);
    EXPECT_EQ(program.keys.held[70], 0);
    EXPECT_EQ(program.keys.held[71], 0);
}

struct MinimizeCase {
    const char* what;
    bool byTap;
    bool withGame;
};

class MinimizeTest : public FrontEnd, public testing::WithParamInterface<MinimizeCase> {
  protected:
    void TearDown() override
    {
        headless::setMinimizes(false);
        FrontEnd::TearDown();
    }
};

TEST_P(MinimizeTest, APortThatMinimizesKeepsTheProgramAndTheGamePaused)
{
    const MinimizeCase& c = GetParam();
    headless::setMinimizes(true);
    int any = 0;
    program.window = reinterpret_cast<WindowHandle>(&any); // any handle
    if (c.withGame) {
        pauseMenuWithAGame();
    } else {
        pauseMenuWithoutAGame();
    }
    const uint32_t time = game.pauseStartTick - game.gameStartTick;
    if (c.byTap) {
        tap(100, 140);
    } else {
        input.MenuCursor[Playing] = 1;
        stroke(kEnter);
    }
    EXPECT_EQ(headless::minimizedCount(), 1u) << c.what;
    EXPECT_EQ(program.Running, 1) << c.what;
    EXPECT_EQ(game.paused, 1) << c.what;
    EXPECT_EQ(game.gameRunning != 0, c.withGame) << c.what;
    EXPECT_EQ(game.pauseStartTick - game.gameStartTick, time) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder / "mvemra.dat")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Ways, MinimizeTest,
                         testing::Values(MinimizeCase{"the key, a game", false, true},
                                         MinimizeCase{"a tap, a game", true, true},
                                         MinimizeCase{"the key, no game", false, false},
                                         MinimizeCase{"a tap, no game", true, false}),
                         [](const testing::TestParamInfo<MinimizeCase>& info) {
                             return std::to_string(info.index);
                         });

TEST_F(FrontEnd, APortThatCannotMinimizeSuspendsTheGameAsTheDeviceDid)
{
    headless::setMinimizes(false);
    pauseMenuWithAGame();
    tap(100, 140);
    EXPECT_EQ(program.Running, 0);
    EXPECT_EQ(headless::minimizedCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder / "mvemra.dat"));
}

} // namespace
