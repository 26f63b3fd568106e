/** @file keys_test.cpp  The key handler: capture, turning, the arrows on every screen,
 *  Fire, the Action key pressed and released, Pause, and the copy into "previous". */
#include "frontend_fixture.h"

namespace {

using namespace fixture;

// While a capture is pending, a pass of handleKeys() only looks for a key to bind. Menu actions,
// cursor moves and their sounds wait until a key has been taken.
TEST_F(FrontEnd, CaptureIgnoresExcludedCodesTakesTheLowestOtherAndStopsAllElse)
{
    setScreenMode(MainMenu);
    input.KeyCapture = 1;
    input.captureIndex = BindLeft;
    // All six are codes the capture passes over, so holding them together leaves it pending and
    // the binding as it was.
    for (const int code : {13, 27, 38, 40, 91, 132})
        hold(code);
    handleKeys();
    EXPECT_EQ(input.KeyCapture, 1);
    EXPECT_EQ(input.KeyBindings[BindLeft], kVkLeft);
    EXPECT_EQ(input.MenuCursor[MainMenu], 0); // Up and Enter did nothing
    EXPECT_EQ(frontend.ScreenMode, MainMenu);
    EXPECT_EQ(std::memcmp(program.keys.previous, program.keys.held, 256), 0); // K still runs
    EXPECT_TRUE(sounds().empty());

    // 70 goes down before 65, yet 65 is bound: the lowest code held wins, not the first pressed.
    hold(70);
    hold(65);
    handleKeys();
    EXPECT_EQ(input.KeyCapture, 0);
    EXPECT_EQ(input.KeyBindings[BindLeft], 65);
    // The captured key is cleared from both arrays, so it counts neither as held nor as released
    // in the next pass. Other held keys, such as 70, stay as they are.
    EXPECT_EQ(program.keys.held[65], 0);
    EXPECT_EQ(program.keys.previous[65], 0);
    EXPECT_EQ(program.keys.held[70], 1);
    EXPECT_EQ(sounds(), std::vector<int>{kSelect});

    // The arrows that are not excluded can be bound; without sound nothing is queued.
    settings.SoundOn = 0;
    input.KeyCapture = 1;
    input.captureIndex = BindFire;
    // Dropping every held key leaves the right arrow as the only candidate.
    program.keys = KeyState{};
    press(kVkRight);
    EXPECT_EQ(input.KeyBindings[BindFire], kVkRight);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(FrontEnd, EscapeIsNeverBoundSoItsReleaseCannotTurnAKeyIntoQuit)
{
    setScreenMode(Options);
    tap(149, 200); // the Pause button starts the capture
    // Reading the sounds also empties the list. A bare call like this discards what the setup
    // played, so that later checks see only new sounds.
    sounds();
    // handleKeys() skips Escape and goes on waiting; ending a capture without a new key is left to
    // cancelKeyCapture().
    stroke(kVkEscape);
    EXPECT_EQ(input.KeyCapture, 1);
    EXPECT_EQ(input.KeyBindings[BindPause], kPauseKey);
    EXPECT_TRUE(sounds().empty());
    stroke(71);
    EXPECT_EQ(input.KeyCapture, 0);
    EXPECT_EQ(input.KeyBindings[BindPause], 71);
}

TEST_F(FrontEnd, ACaptureStartedByATapStaysPendingAcrossScreens)
{
    setScreenMode(Options);
    tap(70, 175); // Fire
    tap(60, 265); // Back
    // Back only starts a turn, and the main menu is current once the turn has finished. The
    // capture is still pending then, as changing screens does not end it.
    finishTurn();
    ASSERT_EQ(frontend.ScreenMode, MainMenu);
    sounds();
    // Enter, Down and Up can never be bound, so each is swallowed without acting on the menu. Only
    // 90 ends the capture, and the cursor is still on item 0 when Enter works again.
    stroke(kEnter);
    stroke(kVkDown);
    stroke(kVkUp);
    EXPECT_EQ(frontend.ScreenMode, MainMenu);
    EXPECT_EQ(input.MenuCursor[MainMenu], 0);
    EXPECT_TRUE(sounds().empty());
    stroke(90);
    EXPECT_EQ(input.KeyCapture, 0);
    EXPECT_EQ(input.KeyBindings[BindFire], 90);
    EXPECT_EQ(sounds(), std::vector<int>{kSelect});
    stroke(kEnter); // the Action key works again
    EXPECT_EQ(frontend.PendingMode, Playing);
}

TEST_F(FrontEnd, BindingsTurnTheTurretOnlyInARunningUnpausedGame)
{
    // The angles are compared exactly, so the product is formed first and only then converted to
    // double.
    const double step = static_cast<double>(program.clock.dt * 3.9269909858703613f);
    const struct {
        int32_t mode;
        bool paused;
        std::vector<int> held;
        double expected;
    } cases[] = {
        {Playing, false, {kVkLeft}, -step},         {Playing, false, {kVkRight}, step},
        {Playing, false, {kVkLeft, kVkRight}, 0.0}, {Playing, true, {kVkLeft}, 0.0},
        {MainMenu, false, {kVkRight}, 0.0},
    };
    for (const auto& c : cases) {
        setScreenMode(c.mode);
        game.paused = c.paused;
        game.aimAngle = 0.0;
        program.keys = KeyState{};
        for (int code : c.held)
            hold(code);
        handleKeys();
        // No key changes between the two passes, so each must turn by a full step. Left and right
        // held together cancel out to exactly zero.
        handleKeys(); // held, not only pressed
        EXPECT_EQ(game.aimAngle, 2 * c.expected) << c.mode << " " << c.held.size();
    }
    // A binding outside 0..255 never matches, not even the key of its low byte.
    setScreenMode(Playing);
    game.paused = 0;
    game.aimAngle = 0.0;
    // This is 322, whose low byte is 66, the key held below. A lookup cut to eight bits would turn
    // the turret.
    input.KeyBindings[BindRight] = 256 + 66;
    program.keys = KeyState{};
    hold(66);
    handleKeys();
    EXPECT_EQ(game.aimAngle, 0.0);
}

// Each pass moves the volume by 2 and stops at the limit on that side: 254 gives 255, and 2 gives
// 1. Only the limit in the direction of travel applies, so Left from 291 gives 289, not 255.
TEST_F(FrontEnd, VolumeRowFollowsHeldArrowsEveryFrameWithin1And255)
{
    setScreenMode(Options);
    input.MenuCursor[Options] = 1;
    const struct {
        int32_t from;
        int key;
        int32_t to;
    } cases[] = {{254, kVkRight, 255}, {255, kVkRight, 255}, {291, kVkRight, 255},
                 {100, kVkRight, 102}, {5, kVkLeft, 3},      {3, kVkLeft, 1},
                 {2, kVkLeft, 1},      {1, kVkLeft, 1},      {-102, kVkLeft, 1},
                 {291, kVkLeft, 289}};
    for (const auto& c : cases) {
        settings.Volume = c.from;
        program.keys = KeyState{};
        hold(c.key);
        // With the key already in the previous state this is no new press, which shows that the
        // row acts on held keys, unlike the menu cursors.
        program.keys.previous[c.key] = 1; // held since an earlier frame
        handleKeys();
        EXPECT_EQ(settings.Volume, c.to) << c.from;
        // The device follows the setting in the same pass, and the tick sounds even at a limit
        // where the value stays put.
        EXPECT_EQ(headless::deviceVolume(), deviceVolumeFor(c.to)) << c.from;
        EXPECT_EQ(sounds(), std::vector<int>{kTick}) << c.from;
    }
    // Held for three frames: three steps.
    settings.Volume = 10;
    program.keys = KeyState{};
    hold(kVkRight);
    for (int i = 0; i < 3; ++i)
        handleKeys();
    EXPECT_EQ(settings.Volume, 16);
    sounds();
    // Other rows do nothing with Left and Right.
    input.MenuCursor[Options] = 0;
    // The right arrow is still held from the loop above, so only the changed row keeps the volume
    // at 16.
    handleKeys();
    EXPECT_EQ(settings.Volume, 16);
    EXPECT_TRUE(sounds().empty());
}

// Cells 0 to 59 form six rows of ten, 60 to 67 a shorter row of eight, and 68 and 69 the two cells
// at the bottom. Left and Right wrap within the first seven rows but stop at the ends of the last;
// Up and Down never wrap. Columns without a cell below fall to the nearest one, so 58 and 59 both
// go down to 67.
TEST(NameGrid, MovesAsTheGridIsLaidOut)
{
    const struct {
        int from, key, to;
    } cases[] = {
        {60, kVkLeft, 67}, {0, kVkLeft, 9},    {50, kVkLeft, 59},  {5, kVkLeft, 4},
        {61, kVkLeft, 60}, {67, kVkLeft, 66},  {69, kVkLeft, 68},  {68, kVkLeft, 68},
        {9, kVkRight, 0},  {59, kVkRight, 50}, {66, kVkRight, 67}, {67, kVkRight, 60},
        {0, kVkRight, 1},  {68, kVkRight, 69}, {69, kVkRight, 69}, {10, kVkUp, 0},
        {67, kVkUp, 57},   {68, kVkUp, 58},    {69, kVkUp, 64},    {5, kVkUp, 5},
        {0, kVkDown, 10},  {57, kVkDown, 67},  {58, kVkDown, 67},  {59, kVkDown, 67},
        {60, kVkDown, 68}, {63, kVkDown, 68},  {64, kVkDown, 69},  {67, kVkDown, 69},
        {68, kVkDown, 68}, {69, kVkDown, 69},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameGridMove(c.from, c.key), c.to) << c.from << " key " << c.key;
}

TEST_F(FrontEnd, GridArrowsTickOnlyWhenTheCursorMoves)
{
    setScreenMode(NameEntry);
    input.MenuCursor[NameEntry] = 68;
    stroke(kVkUp);
    EXPECT_EQ(input.MenuCursor[NameEntry], 58);
    // Down does not undo Up here: 68 goes up to 58, but 58 goes down to 67, the end of the short
    // row.
    stroke(kVkDown);
    EXPECT_EQ(input.MenuCursor[NameEntry], 67);
    EXPECT_EQ(sounds(), (std::vector<int>{kTick, kTick}));
    input.MenuCursor[NameEntry] = 68;
    stroke(kVkLeft);
    stroke(kVkDown);
    EXPECT_EQ(input.MenuCursor[NameEntry], 68);
    EXPECT_TRUE(sounds().empty());
}

// An open box takes over the arrows on all three screens. Choice 0 is Yes and 1 is No.
TEST_F(FrontEnd, ConfirmBoxTakesLeftAndRightAsItsChoiceAndIgnoresUpAndDown)
{
    for (const int32_t mode : {MainMenu, Options, Playing}) {
        setScreenMode(mode);
        input.ConfirmBox = 1;
        input.ConfirmChoice = 0;
        input.MenuCursor[Options] = 1; // not the volume while the box is shown
        const int32_t volume = settings.Volume;
        const int32_t cursor = input.MenuCursor[mode];
        press(kVkLeft);
        EXPECT_EQ(input.ConfirmChoice, 1);
        // The box acts on a new press only, so a key held over several frames cannot make the
        // choice flicker.
        handleKeys(); // still held: no second toggle
        EXPECT_EQ(input.ConfirmChoice, 1);
        lift(kVkLeft);
        stroke(kVkRight);
        EXPECT_EQ(input.ConfirmChoice, 0);
        stroke(kVkUp);
        stroke(kVkDown);
        EXPECT_EQ(input.MenuCursor[mode], cursor);
        EXPECT_EQ(settings.Volume, volume);
        EXPECT_EQ(input.ConfirmBox, 1);
        // One tick for Left and one for Right; the held pass, Up and Down add none.
        EXPECT_EQ(sounds(), (std::vector<int>{kTick, kTick})) << mode;
    }
}

// The cursors run from 0 to 3 in the main and pause menus, 0 to 7 in the options and 0 to 10 in
// the high scores, where 0 is Back and 1 to 10 are the rows. A cursor at 11, past the last row, is
// brought back into range: Up gives 10 and Down gives 0.
TEST_F(FrontEnd, UpAndDownMoveAndWrapTheMenuCursors)
{
    const struct {
        int32_t mode, from;
        int key;
        int32_t to;
    } cases[] = {
        {MainMenu, 0, kVkUp, 3},      {MainMenu, 3, kVkDown, 0},   {MainMenu, 1, kVkDown, 2},
        {Playing, 0, kVkUp, 3},       {Playing, 3, kVkDown, 0},    {Options, 0, kVkUp, 7},
        {Options, 7, kVkDown, 0},     {Options, 4, kVkUp, 3},      {HighScores, 0, kVkUp, 10},
        {HighScores, 10, kVkDown, 0}, {HighScores, 11, kVkUp, 10}, {HighScores, 11, kVkDown, 0},
    };
    for (const auto& c : cases) {
        setScreenMode(c.mode);
        input.MenuCursor[c.mode] = c.from;
        stroke(c.key);
        EXPECT_EQ(input.MenuCursor[c.mode], c.to) << c.mode << " from " << c.from;
        EXPECT_EQ(sounds(), std::vector<int>{kTick});
    }
}

// Only the step between Back and row 1 exists. Right does not carry on down the table and Left
// does not jump to Back from row 5; a key that moves nothing is silent.
TEST_F(FrontEnd, LeftAndRightSwitchBetweenBackAndTheFirstRowOfTheTable)
{
    setScreenMode(HighScores);
    const struct {
        int32_t from;
        int key;
        int32_t to;
        bool ticks;
    } cases[] = {{1, kVkLeft, 0, true},   {0, kVkLeft, 0, false},  {0, kVkRight, 1, true},
                 {1, kVkRight, 1, false}, {5, kVkRight, 5, false}, {5, kVkLeft, 5, false}};
    for (const auto& c : cases) {
        input.MenuCursor[HighScores] = c.from;
        stroke(c.key);
        EXPECT_EQ(input.MenuCursor[HighScores], c.to);
        EXPECT_EQ(sounds().size(), c.ticks ? 1u : 0u);
    }
}

TEST_F(FrontEnd, OneBoltPerFirePress)
{
    playRunningGame();
    sounds();
    // Three passes with the key down make one press, so one bolt.
    hold(kEnter);
    for (int i = 0; i < 3; ++i)
        handleKeys();
    EXPECT_EQ(activeBolts(), 1);
    EXPECT_EQ(sounds(), (std::vector<int>{kReset, kFire}));
    lift(kEnter);
    // This pass records the release. Without it the key would still be in the previous state and
    // the next stroke would not count as a press.
    handleKeys();
    stroke(kEnter);
    EXPECT_EQ(activeBolts(), 2);
    sounds();

    // Any nonzero end tick counts as an explosion in progress, which silences the shot but does
    // not prevent it.
    game.explosionEndTick = 5; // the ball is exploding: the bolt flies silently
    stroke(kEnter);
    EXPECT_EQ(activeBolts(), 3);
    game.explosionEndTick = 0;
    settings.SoundOn = 0;
    stroke(kEnter);
    EXPECT_EQ(activeBolts(), 4);
    EXPECT_TRUE(sounds().empty());

    // Without a running game the press fires nothing, although the game is not paused.
    game.gameRunning = 0;
    stroke(kEnter);
    EXPECT_EQ(activeBolts(), 4);
}

// Fire and Action share Enter by default, and the pause state decides which one a press means. The
// press that resumes the game must not also fire, so no bolt may exist afterwards.
TEST_F(FrontEnd, WhilePausedTheFireKeyIsTheActionKeyOfThePauseMenu)
{
    playRunningGame();
    togglePause();
    input.MenuCursor[Playing] = 2; // Pause (resume)
    sounds();
    stroke(kEnter);
    EXPECT_EQ(activeBolts(), 0);
    EXPECT_EQ(game.paused, 0);
    EXPECT_EQ(sounds(), std::vector<int>{kSelect});
}

TEST_F(FrontEnd, ActionInTheMainMenu)
{
    const struct {
        int32_t cursor;
        int32_t pending; ///< the turn started, or 0
        uint8_t box;
        std::vector<int> sounds;
    } cases[] = {{0, Playing, 0, {kReset, kTurn}},
                 {1, HighScores, 0, {kReset, kTurn}},
                 {2, Options, 0, {kReset, kTurn}},
                 {3, 0, 1, {kSelect}}};
    // Setting the mode again takes the screen out of the turn that the case before it started.
    for (const auto& c : cases) {
        setScreenMode(MainMenu);
        input.MenuCursor[MainMenu] = c.cursor;
        stroke(kEnter);
        EXPECT_EQ(frontend.ScreenMode, c.pending != 0 ? Turning : MainMenu);
        // The pending mode is compared only when a turn was started; otherwise it may still hold
        // the one from an earlier case.
        if (c.pending != 0) {
            EXPECT_EQ(frontend.PendingMode, c.pending);
        }
        EXPECT_EQ(input.ConfirmBox, c.box);
        EXPECT_EQ(sounds(), c.sounds) << c.cursor;
        // An open box would take the next Enter as its answer.
        input.ConfirmBox = 0;
    }
    // The Quit question: No closes the box, Yes ends the program.
    setScreenMode(MainMenu);
    input.ConfirmBox = 1;
    // No is tried first because it leaves the program running; Yes then shows the difference.
    input.ConfirmChoice = 1;
    stroke(kEnter);
    EXPECT_EQ(input.ConfirmBox, 0);
    EXPECT_EQ(program.Running, 1);
    input.ConfirmBox = 1;
    input.ConfirmChoice = 0;
    stroke(kEnter);
    EXPECT_EQ(program.Running, 0);
    EXPECT_EQ(sounds(), (std::vector<int>{kSelect, kSelect}));
}

TEST_F(FrontEnd, ActionInThePlayScreen)
{
    // The New Game question: Yes starts one game and closes the box.
    playRunningGame();
    togglePause();
    // An energy of 40 works as a marker: only the start of a new game puts it back to 100.
    game.energy = 40;
    input.ConfirmBox = 1;
    input.ConfirmChoice = 0;
    sounds();
    press(kEnter);
    EXPECT_EQ(input.ConfirmBox, 0);
    EXPECT_EQ(game.energy, 100);
    // The marker is set again to show that holding Enter does not start a second game.
    game.energy = 40;
    handleKeys(); // still held: nothing more
    EXPECT_EQ(game.energy, 40);
    lift(kEnter);
    handleKeys();
    EXPECT_EQ(sounds(), std::vector<int>{kSelect});

    // The pause menu's items.
    input.MenuCursor[Playing] = 0;
    stroke(kEnter);
    // Enter reaches the menu because the new game begins paused; in an unpaused one it would have
    // fired a bolt.
    EXPECT_EQ(input.ConfirmBox, 1);
    input.ConfirmBox = 0;
    input.MenuCursor[Playing] = 3;
    stroke(kEnter);
    EXPECT_EQ(frontend.PendingMode, MainMenu);
    EXPECT_EQ(sounds(), (std::vector<int>{kSelect, kReset, kTurn}));

    // The item before started a turn to the main menu, so the play screen has to be set again.
    setScreenMode(Playing);
    input.MenuCursor[Playing] = 1; // Minimize: suspends silently and ends the program
    stroke(kEnter);
    EXPECT_EQ(program.Running, 0);
    EXPECT_TRUE(sounds().empty());
    // Minimize leaves the suspended game on disk. A port whose minimize handler returns true keeps
    // the program running and writes no such file.
    EXPECT_TRUE(std::filesystem::exists(folder / "mvemra.dat"));
}

TEST_F(FrontEnd, ActionInOptionsActsOnPressExceptTheKeyButtonsWhichActOnRelease)
{
    setScreenMode(Options);
    const struct {
        int32_t cursor;
        int captureIndex; ///< -1: no capture
    } keyButtons[] = {{3, 0}, {4, 1}, {5, 2}, {6, 3}, {1, -1}};
    // Rows 3 to 6 are the key buttons for captures 0 to 3, so the index is the row minus 3. The
    // volume row is the counterexample: Enter does nothing there, pressed or released.
    for (const auto& c : keyButtons) {
        input.MenuCursor[Options] = c.cursor;
        press(kEnter);
        EXPECT_EQ(input.KeyCapture, 0);
        EXPECT_TRUE(sounds().empty());
        lift(kEnter);
        handleKeys();
        EXPECT_EQ(input.KeyCapture, c.captureIndex >= 0 ? 1 : 0);
        if (c.captureIndex >= 0) {
            EXPECT_EQ(input.captureIndex, c.captureIndex);
            EXPECT_EQ(sounds(), std::vector<int>{kSelect});
        }
        // A capture left pending would swallow the Enter of the next case.
        input.KeyCapture = 0;
    }

    input.MenuCursor[Options] = 0;
    stroke(kEnter);
    EXPECT_EQ(settings.SoundOn, 0);
    stroke(kEnter);
    EXPECT_EQ(settings.SoundOn, 1);
    EXPECT_EQ(sounds(), std::vector<int>{kSelect}); // only sound coming on
    input.MenuCursor[Options] = 2;
    stroke(kEnter);
    EXPECT_EQ(input.ConfirmBox, 1);
    // A score of 1 cannot come from the default table, so its return to 300000 proves the reset.
    highScores.table[0].score = 1;
    stroke(kEnter); // Yes: the default table again
    EXPECT_EQ(input.ConfirmBox, 0);
    EXPECT_EQ(highScores.table[0].score, 300000u);
    input.MenuCursor[Options] = 7;
    stroke(kEnter);
    EXPECT_EQ(frontend.PendingMode, MainMenu);
    // One select for opening the question and one for its Yes, then the reset and turn of Back.
    EXPECT_EQ(sounds(), (std::vector<int>{kSelect, kSelect, kReset, kTurn}));
}

TEST_F(FrontEnd, ActionInHighScoresAndNameEntry)
{
    setScreenMode(HighScores);
    input.MenuCursor[HighScores] = 3;
    // Enter on a score row does nothing; only Back, at 0, leaves the screen.
    stroke(kEnter);
    EXPECT_EQ(frontend.ScreenMode, HighScores);
    input.MenuCursor[HighScores] = 0;
    stroke(kEnter);
    EXPECT_EQ(frontend.PendingMode, MainMenu);
    sounds();

    setScreenMode(NameEntry);
    std::memset(highScores.NewEntry.name, 0, 4);
    highScores.NewEntry.score = 999999;
    // A cell adds its number plus one as the code, as code 0 would end the name: 0 gives 1, 67
    // gives 68 and 25 gives 26.
    for (const int32_t cell : {0, 67, 25, 12}) { // the fourth letter does not fit
        input.MenuCursor[NameEntry] = cell;
        stroke(kEnter);
    }
    EXPECT_EQ(highScores.NewEntry.name[0], 1);
    EXPECT_EQ(highScores.NewEntry.name[1], 68);
    EXPECT_EQ(highScores.NewEntry.name[2], 26);
    EXPECT_EQ(highScores.NewEntry.name[3], 0);
    input.MenuCursor[NameEntry] = kGridBackspace;
    stroke(kEnter);
    EXPECT_EQ(highScores.NewEntry.name[2], 0);
    // Four letters and one Backspace. The refused fourth letter plays the effect too.
    EXPECT_EQ(sounds(), std::vector<int>(5, kSelect));
    input.MenuCursor[NameEntry] = kGridDone;
    stroke(kEnter);
    EXPECT_EQ(frontend.PendingMode, HighScores);
    // The new score takes row 0 of the table, and the cursor is one higher because 0 is Back.
    EXPECT_EQ(input.MenuCursor[HighScores], 1);
    EXPECT_EQ(highScores.table[0].score, 999999u);
}

TEST_F(FrontEnd, ANameTypedOnTheKeyboardIsEnteredAsOnTheGrid)
{
    setScreenMode(NameEntry);
    std::memset(highScores.NewEntry.name, 0, 4);
    highScores.NewEntry.score = 999999;
    // Starting away from Done shows that typing is what moves the cursor there.
    input.MenuCursor[NameEntry] = 12;
    // A capital, a small letter with Shift held, a digit of the keypad, then one that does
    // not fit: each plays the select effect as a grid cell does.
    stroke('V');
    hold(16);
    // The key code of a letter is the same with and without Shift. Alone it gives the capital,
    // codes 1 to 26; with Shift held it gives the small letter, from 27, so B becomes 28.
    stroke('B');
    lift(16);
    handleKeys();
    stroke(96 + 7);
    stroke('Q');
    EXPECT_EQ(highScores.NewEntry.name[0], 22); // V
    EXPECT_EQ(highScores.NewEntry.name[1], 28); // b
    EXPECT_EQ(highScores.NewEntry.name[2], 60); // 7
    EXPECT_EQ(highScores.NewEntry.name[3], 0);
    EXPECT_EQ(sounds(), std::vector<int>(4, kSelect));
    // Backspace removes the last; the digit row types digits; the cursor rests on Done.
    stroke(8);
    stroke('0');
    // The digits start at 53, so 0 is 53 and the 7 typed above is 60.
    EXPECT_EQ(highScores.NewEntry.name[2], 53);
    EXPECT_EQ(input.MenuCursor[NameEntry], kGridDone);
    // Keys that type nothing on the grid do nothing at all.
    for (const int code : {32, 189, 112, 16, 9})
        stroke(code);
    // Just Backspace and the 0 are heard; the five other keys add nothing.
    EXPECT_EQ(sounds(), std::vector<int>(2, kSelect));
    EXPECT_EQ(highScores.NewEntry.name[2], 53);
    // The arrows still work: Up from Done is cell 58, which the Action key adds.
    stroke(8);
    stroke(kVkUp);
    stroke(kEnter);
    EXPECT_EQ(highScores.NewEntry.name[2], 59); // cell 58 is the digit 6
    // Typed again, Enter finishes the name as Done does.
    stroke(8);
    // Enter left the cursor on cell 58, where another Enter would add a 6. Typing X moves it back
    // to Done, so the Enter below finishes the name.
    stroke('X');
    sounds();
    stroke(kEnter);
    EXPECT_EQ(frontend.PendingMode, HighScores);
    EXPECT_EQ(input.MenuCursor[HighScores], 1);
    EXPECT_EQ(highScores.table[0].score, 999999u);
    // Four bytes are compared, so the zero that ends the literal also checks the end of the name.
    EXPECT_EQ(std::memcmp(highScores.table[0].name, "\x16\x1c\x18", 4), 0); // "VbX"
    EXPECT_EQ(sounds(), (std::vector<int>{kReset, kTurn}));                 // the turn, as Done's
}

// Keys are looked at eight codes at a time where the tables agree: keys pressed in one pass
// type in the order of their codes, on either side of the edges of the eights (55 | 56,
// 71 | 72), beside a key of the same eight held since an earlier pass, which types nothing.
TEST_F(FrontEnd, KeysPressedTogetherTypeInCodeOrderBesideKeysHeldBefore)
{
    setScreenMode(NameEntry);
    std::memset(highScores.NewEntry.name, 0, 4);
    highScores.NewEntry.score = 999999;
    program.keys.held[65] = program.keys.previous[65] = 1; // A, held since an earlier pass
    hold('H');
    hold('7');
    hold('B');
    handleKeys();
    EXPECT_EQ(highScores.NewEntry.name[0], 53 + 7); // 7 (code 55)
    EXPECT_EQ(highScores.NewEntry.name[1], 2);      // B (66, beside the held A)
    EXPECT_EQ(highScores.NewEntry.name[2], 8);      // H (72)
    EXPECT_EQ(sounds(), std::vector<int>(3, kSelect));
    // Held on, nothing types again: the one sound is Backspace's.
    handleKeys();
    stroke(8);
    EXPECT_EQ(highScores.NewEntry.name[2], 0);
    EXPECT_EQ(sounds(), std::vector<int>{kSelect});

    // The capture takes the lowest code held, also the last one of the table.
    program.keys = KeyState{};
    setScreenMode(MainMenu);
    input.KeyCapture = 1;
    input.captureIndex = BindPause;
    press(255);
    EXPECT_EQ(input.KeyCapture, 0);
    EXPECT_EQ(input.KeyBindings[BindPause], 255);
}

TEST_F(FrontEnd, LettersTypeNothingOutsideTheNameEntry)
{
    for (const int32_t mode : {MainMenu, Options, HighScores, Playing}) {
        setScreenMode(mode);
        std::memset(highScores.NewEntry.name, 0, 4);
        stroke('A');
        stroke(8);
        EXPECT_EQ(highScores.NewEntry.name[0], 0) << mode;
    }
}

TEST_F(FrontEnd, PauseBindingTogglesInThePlayScreenWithoutAGameAndWithTheBox)
{
    setScreenMode(Playing);
    // The test depends on starting with no game and the pause flag set; the key flips the flag all
    // the same.
    ASSERT_EQ(game.gameRunning, 0);
    ASSERT_EQ(game.paused, 1);
    stroke(kPauseKey);
    EXPECT_EQ(game.paused, 0);
    input.ConfirmBox = 1;
    // Unlike Enter and the arrows, the pause key is not taken over by the box, which stays open.
    stroke(kPauseKey);
    EXPECT_EQ(game.paused, 1);
    EXPECT_EQ(input.ConfirmBox, 1);
    EXPECT_TRUE(sounds().empty());
    setScreenMode(MainMenu);
    // Cleared first, so that a toggle outside the play screen would show as 1.
    game.paused = 0;
    stroke(kPauseKey);
    EXPECT_EQ(game.paused, 0);
}

TEST_F(FrontEnd, EveryPassEndsWithPreviousEqualToHeld)
{
    hold(65);
    hold(200);
    handleKeys();
    EXPECT_EQ(std::memcmp(program.keys.previous, program.keys.held, 256), 0);
    lift(65);
    // A code marked in previous but not held would look like a key just released. The pass must
    // therefore overwrite the whole array, not only add the keys that are down.
    program.keys.previous[7] = 1; // stale
    handleKeys();
    EXPECT_EQ(std::memcmp(program.keys.previous, program.keys.held, 256), 0);
}

} // namespace
