// The pictures of every screen mode, composed through composeFrame and read back from
// the display: boxes, labels, times, bars, the carousel at rest, the strike flash, the
// confirm box and unknown modes.
#include "screens_fixture.h"

#include <cstring>

namespace {

// One row of the box table. DrawsTheBoxOfTheCursorAtItsPixels copies the cursor into the slot of
// its mode, and paused, capture, confirm and choice into the game and input state. It then expects
// exactly these boxes to be added to the picture.
struct BoxCase {
    const char* name;
    int mode;
    int cursor;
    uint8_t paused;
    uint8_t capture;
    uint8_t confirm;
    // 0 puts the highlight on Yes. The rows with 1 and 5 both expect it on No, so a value other
    // than 0 or 1 must still give a valid button.
    int32_t choice;
    std::vector<ExpectedBox> boxes;
};

/** What the options screen draws after its boxes besides labels: the sound icon and the
 *  volume bar. */
const std::vector<ExpectedBox> kOptionsDrawnLater = {{BoxKind::Panel, 140, 75, 20, 20},
                                                     {BoxKind::Panel, 60, 95, 160, 16}};

constexpr BoxKind H = BoxKind::Highlight;
constexpr BoxKind P = BoxKind::Panel;
// Listed before the button highlight in each confirm row, because the highlight lies inside the
// panel and has to be drawn over it.
const ExpectedBox kConfirmPanel{P, 20, 80, 200, 80};

// The rows pin down the layout rules. High score row n has its panel at y = 115 + 20 * (n - 1), so
// cursor 10 gives 295. Name cells are 14 by 20 in rows of ten: cell 37 is column 7, row 3, hence x
// = 50 + 7 * 14 = 148 and y = 20 + 3 * 20 = 80. While a key is being captured, the selected key
// cell turns from highlight to panel, but Back keeps its highlight.
const BoxCase kBoxCases[] = {
    {"MainMenuPlay", MainMenu, 0, 0, 0, 0, 0, {{H, 50, 85, 133, 20}}},
    {"MainMenuHighScores", MainMenu, 1, 0, 0, 0, 0, {{H, 80, 143, 165, 20}}},
    {"MainMenuOptions", MainMenu, 2, 0, 0, 0, 0, {{H, 115, 205, 117, 20}}},
    {"MainMenuQuit", MainMenu, 3, 0, 0, 0, 0, {{H, 80, 265, 69, 20}}},
    {"HighScoresBack", HighScores, 0, 0, 0, 0, 0, {{H, 50, 78, 66, 20}}},
    {"HighScoresFirstRow", HighScores, 1, 0, 0, 0, 0, {{P, 8, 115, 176, 20}}},
    {"HighScoresLastRow", HighScores, 10, 0, 0, 0, 0, {{P, 8, 295, 176, 20}}},
    {"OptionsSound", Options, 0, 0, 0, 0, 0, {{H, 55, 75, 110, 20}}},
    {"OptionsVolume", Options, 1, 0, 0, 0, 0, {{H, 55, 95, 170, 20}}},
    {"OptionsClear", Options, 2, 0, 0, 0, 0, {{H, 55, 120, 178, 20}}},
    {"OptionsFire", Options, 3, 0, 0, 0, 0, {{H, 70, 175, 56, 40}}},
    {"OptionsFireCapturing", Options, 3, 0, 1, 0, 0, {{P, 70, 175, 56, 40}}},
    {"OptionsPause", Options, 4, 0, 0, 0, 0, {{H, 149, 175, 70, 40}}},
    {"OptionsLeftCapturing", Options, 5, 0, 1, 0, 0, {{P, 70, 215, 56, 40}}},
    {"OptionsRight", Options, 6, 0, 0, 0, 0, {{H, 149, 215, 70, 40}}},
    {"OptionsBackWhileCapturing", Options, 7, 0, 1, 0, 0, {{H, 55, 270, 64, 20}}},
    {"NameEntryFirstCell", NameEntry, 0, 0, 0, 0, 0, {{H, 50, 20, 14, 20}}},
    {"NameEntryCell37", NameEntry, 37, 0, 0, 0, 0, {{H, 148, 80, 14, 20}}},
    {"NameEntryBlankCell", NameEntry, 67, 0, 0, 0, 0, {{H, 148, 140, 14, 20}}},
    {"NameEntryDone", NameEntry, 68, 0, 0, 0, 0, {{H, 20, 160, 56, 20}}},
    {"NameEntryBackspace", NameEntry, 69, 0, 0, 0, 0, {{H, 94, 160, 126, 20}}},
    {"PauseNewGame", Playing, 0, 1, 0, 0, 0, {{H, 48, 100, 128, 20}}},
    {"PauseMinimize", Playing, 1, 1, 0, 0, 0, {{H, 48, 120, 128, 20}}},
    {"PauseResume", Playing, 2, 1, 0, 0, 0, {{H, 0, 255, 80, 20}}},
    {"PauseBack", Playing, 3, 1, 0, 0, 0, {{H, 0, 295, 64, 20}}},
    {"ConfirmYesOverPlay", Playing, 0, 0, 0, 1, 0, {kConfirmPanel, {H, 50, 130, 42, 20}}},
    {"ConfirmNoOverMenu", MainMenu, 3, 0, 0, 1, 1, {kConfirmPanel, {H, 148, 130, 28, 20}}},
    {"ConfirmOverTurning", Turning, 0, 0, 0, 1, 0, {kConfirmPanel, {H, 50, 130, 42, 20}}},
    {"ConfirmOverOptions", Options, 2, 0, 0, 1, 5, {kConfirmPanel, {H, 148, 130, 28, 20}}},
};

class BoxTest : public ScreensTest, public testing::WithParamInterface<BoxCase> {};

// The frame with the box equals the frame without it (a cursor that has no box, or the
// confirm box closed) with the bevelled box drawn over it, labels staying on top.
TEST_P(BoxTest, DrawsTheBoxOfTheCursorAtItsPixels)
{
    const BoxCase& c = GetParam();
    enter(c.mode);
    // Both frames are composed at this same angle, so the carousel cancels out and only the
    // confirm box differs.
    if (c.mode == Turning) frontend.CarouselAngle = 2.0;
    game.paused = c.paused;
    input.KeyCapture = c.capture;
    input.ConfirmChoice = c.choice;
    const int mode = c.mode == NameEntry ? NameEntry : c.mode;

    // Every mode has its own cursor slot, so the value must go into the slot of the mode being
    // drawn.
    input.MenuCursor[mode] = c.cursor;
    input.ConfirmBox = c.confirm;
    const Frame with = compose();
    // The reference frame differs from the first in one thing only. For a confirm case the whole
    // confirm box is closed and the menu cursor stays, so a menu box underneath is in both frames
    // and is not listed. Otherwise the cursor is moved off the menu.
    if (c.confirm != 0)
        input.ConfirmBox = 0;
    else
        input.MenuCursor[mode] = 99; // no box for this value; the labels stay
    const Frame without = compose();

    // The extra list matters where later drawing covers a box. The sound highlight spans x 55 to
    // 164 and the icon sits at 140 to 159 in the same rows, so those pixels show the icon and not
    // the box.
    const int glyphPixels =
        expectBoxes(with, without, c.boxes,
                    c.mode == Options ? kOptionsDrawnLater : std::vector<ExpectedBox>{});
    // The confirm box brings its own labels.
    if (c.confirm != 0) {
        // In the menu cases the labels are in both frames. Here they vanish with the box, so a
        // good number of text pixels must turn up in the comparison.
        EXPECT_GT(glyphPixels, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, BoxTest, testing::ValuesIn(kBoxCases),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                             // GoogleTest builds the test name from this string, so each case name
                             // must be unique within the table and made of letters and digits.
                             return info.param.name;
                         });

// Apart from the labels the frame must equal the bare background. A bevel or shaded box would
// leave pixels that are not in a font colour and fail the loop.
TEST_F(ScreensTest, ACursorOutsideTheMenuDrawsNoBoxButAllLabels)
{
    enter(MainMenu);
    input.MenuCursor[MainMenu] = -1;
    const Frame f = compose();
    Frame bare = pictureOf(surfaces.mainMenuBg);
    int changed = 0;
    for (size_t i = 0; i < f.pixels.size(); ++i)
        if (f.pixels[i] != bare.pixels[i]) {
            ++changed;
            EXPECT_TRUE(isFontColour(f.pixels[i])) << "pixel " << i;
        }
    // Without this check the loop above would also pass on a frame with no labels at all.
    EXPECT_GT(changed, 0);
    // Each label starts 5 pixels right of the box of its entry in kBoxCases, at the same y: the
    // Play box is at x = 50 and its text at 55.
    expectText(f, "Play Game", 55, 85);
    expectText(f, "High Scores", 85, 143);
    expectText(f, "Options", 120, 205);
    expectText(f, "Quit", 85, 265);
}

struct TimeOnScreenCase {
    uint32_t ms;
    const char* text;
};

class PlayTimeTest : public ScreensTest, public testing::WithParamInterface<TimeOnScreenCase> {};

// Paused, running and exploding games all show the same game time.
TEST_P(PlayTimeTest, ShowsTheGameTimeWhilePausedRunningAndExploding)
{
    enter(Playing);
    game.gameRunning = 1;
    game.gameStartTick = 0xFFFFF000u; // the clock wraps during the game
    // The start lies 4096 ticks before the wrap. For 83456 ms, now becomes 79360, and only an
    // unsigned 32-bit difference gives 83456 back.
    const uint32_t now = game.gameStartTick + GetParam().ms;

    game.paused = 1;
    game.pauseStartTick = now;
    // The clock runs on past the start of the pause, so the text is right only if it is taken from
    // pauseStartTick and not from the current tick.
    program.clock.tick = now + 7777;
    expectText(compose(), GetParam().text, 92, 295);

    game.paused = 0;
    program.clock.tick = now;
    expectText(compose(), GetParam().text, 92, 295);

    // The explosion ends 5000 ms after now and the clock is already 3000 ms into it. The text must
    // still be the time at now, so it stands still from the moment the explosion began.
    game.explosionEndTick = now + 5000;
    program.clock.tick = now + 3000;
    expectText(compose(), GetParam().text, 92, 295);
}

// 83456 ms is 1 minute and 23 seconds, the first two fields of the text. 3599999 is the last
// millisecond before a full hour, the largest value the minutes field is tested with.
INSTANTIATE_TEST_SUITE_P(Screens, PlayTimeTest,
                         testing::Values(TimeOnScreenCase{83456, "01.23.28"},
                                         TimeOnScreenCase{0, "00.00.00"},
                                         TimeOnScreenCase{3599999, "59.59.99"}));

TEST_F(ScreensTest, ANewGameWaitingForItsFirstResumeShowsNoTimePlayed)
{
    // New Game in the pause menu 20 s after the pause began, then the same after the
    // tick count wrapped; the time shows zero until the game is resumed.
    for (const uint32_t pausedAt : {100000u, 0xFFFFF000u}) {
        enter(Playing);
        game.paused = 1;
        game.pauseStartTick = pausedAt;
        headless::setTick(pausedAt + 20000u);
        // The new game begins 20 s after pauseStartTick. A paused game takes its time from that
        // tick, so an unsigned difference from a later start would wrap to a huge value instead of
        // zero.
        newGame();
        expectText(compose(), "00.00.00", 92, 295);
        // Resumed a second later: the rebase restarts the clock, and 1.5 s later the
        // time runs from zero.
        headless::setTick(pausedAt + 21000u);
        updateFrame();
        togglePause();
        updateFrame();
        // 22500 - 21000 = 1500 ms since the resume, so neither the 20 s before New Game nor the
        // second after it may count. In the second round the tick has already wrapped by the time
        // newGame is called.
        program.clock.tick = pausedAt + 22500u;
        expectText(compose(), "00.01.50", 92, 295);
    }
}

TEST_F(ScreensTest, NoTimeIsShownWithoutAGame)
{
    enter(Playing);
    game.gameRunning = 1;
    game.paused = 1;
    const Frame running = compose();
    game.gameRunning = 0;
    const Frame over = compose();
    // The time row right of "Back" differs only because of the time text.
    int differing = 0;
    // The area holds the eight characters of the time, 14 pixels each: x 92 to 203, y 295 to 314.
    for (int y = 295; y < 315; ++y)
        for (int x = 92; x < 92 + 8 * 14; ++x)
            differing += running.at(x, y) != over.at(x, y);
    EXPECT_GT(differing, 0);
    // The labels of the pause menu do not depend on a running game and must survive when the time
    // goes.
    expectText(over, "Back", 5, 295);
    expectText(over, "Pause", 5, 255);
}

TEST_F(ScreensTest, HighScoresShowTimesAndNamesAndLeaveZeroRowsEmpty)
{
    enter(HighScores);
    highScores.table[2].score = 83456;
    // Letters are numbered from 1, so this is ABC. The closing 0 draws nothing.
    const uint8_t abc[4] = {1, 2, 3, 0};
    std::memcpy(highScores.table[2].name, abc, 4);
    highScores.table[3].score = 0;
    // Cursor 0 is Back, so table row n is selected by cursor n + 1. Row 3 is drawn at y = 115 + 3
    // * 20 = 175.
    input.MenuCursor[HighScores] = 4; // row 3: its panel shows although the row is empty
    const Frame f = compose();

    expectText(f, "05.00.00", 72, 115);
    expectText(f, "___", 8, 115);
    expectText(f, "01.23.28", 72, 155);
    expectText(f, "ABC", 8, 155);
    // Row 9 still holds its default score: the defaults start at 300000 ms and fall by 30000 per
    // row.
    expectText(f, "00.30.00", 72, 295); // 300000 - 9 x 30000 ms
    expectText(f, "Back", 55, 78);

    // The expected band is the background and the panel alone, compared over the full width, so
    // neither a zero time nor the name of the empty row may appear.
    Frame expected = pictureOf(surfaces.highScoresBg);
    applyBox(expected, {P, 8, 175, 176, 20});
    for (int y = 175; y < 195; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(f.at(x, y), expected.at(x, y)) << "(" << x << ", " << y << ")";
}

// Codes of 32768 and above show as negative numbers: 65535 - 65536 = -1. Lower codes such as 300
// show unchanged. Each number stands 14 pixels right of its label and 20 below it.
TEST_F(ScreensTest, OptionsShowKeyCodesAsSigned16BitNumbers)
{
    enter(Options);
    input.MenuCursor[Options] = 99;
    input.KeyBindings[BindFire] = 32768;
    input.KeyBindings[BindPause] = 65535;
    input.KeyBindings[BindLeft] = 37;
    input.KeyBindings[BindRight] = 300;
    const Frame f = compose();
    expectText(f, "-32768", 84, 195);
    expectText(f, "-1", 163, 195);
    expectText(f, "37", 84, 235);
    expectText(f, "300", 163, 235);
    expectText(f, "Sound", 60, 75);
    expectText(f, "Clear", 60, 120);
    expectText(f, "Scores", 144, 120);
    expectText(f, "Back", 60, 270);
    expectText(f, "Buttons", 60, 145);
    expectText(f, "Fire", 70, 175);
    expectText(f, "Pause", 149, 175);
    expectText(f, "Left", 70, 215);
    expectText(f, "Right", 149, 215);
}

TEST_F(ScreensTest, TheSoundIconShowsTheCellOfTheSwitch)
{
    enter(Options);
    // The highlight of the sound entry would reach under the icon, and the comparison below
    // expects the plain background there.
    input.MenuCursor[Options] = 99;
    Frame under = pictureOf(surfaces.optionsBg);
    for (uint8_t on : {uint8_t(1), uint8_t(0)}) {
        settings.SoundOn = on;
        // The icon picture holds two cells of 20 by 20, one above the other: on at row 0, off at
        // row 20. Where the cell is transparent, the background must show.
        expectKeyedCell(compose(), under, surfaces.soundIcon, 0, on ? 0 : 20, 20, 20, 140, 75);
    }
}

/** Columns of a bar: filled where the expected ranges say, empty elsewhere. */
struct Range {
    int from, to; ///< inclusive screen columns
};
// One bar value and the columns it must light. An empty list means that the whole bar stays empty.
struct BarCase {
    const char* name;
    int32_t value;
    std::vector<Range> filled;
};

// Checks bars against two frames of the same screen, one with the bar full and one with it empty.
// The tests therefore depend only on which columns are lit, not on what the bar pictures look
// like.
class BarTest : public ScreensTest {
  protected:
    /** Compares rows y..y+15 of columns x0..x1 with the bar full and the bar empty. */
    void expectBar(const Frame& f, const Frame& full, const Frame& empty, int x0, int x1, int y,
                   const std::vector<Range>& filled)
    {
        // Checks every column, so a gap inside the bar or a lit column past its end fails as
        // surely as a wrong length.
        for (int x = x0; x <= x1; ++x) {
            bool on = false;
            for (const Range& r : filled)
                on = on || (x >= r.from && x <= r.to);
            const Frame& expected = on ? full : empty;
            for (int row = y; row < y + 16; ++row)
                ASSERT_EQ(f.at(x, row), expected.at(x, row))
                    << "column " << x << " row " << row << (on ? " filled" : " empty");
        }
    }
    /** The frame with barOn unusable: every piece empty. */
    Frame withoutFill()
    {
        Surface* on = surfaces.barOn;
        surfaces.barOn = nullptr;
        Frame f = compose();
        // Must be restored before returning, because the caller goes on to compose the frame under
        // test.
        surfaces.barOn = on;
        return f;
    }
    // Tells whether the full and empty pictures differ at all in one piece of 16 by 16 pixels. If
    // they were alike, expectBar could not tell a lit piece from an unlit one.
    static bool piecesDiffer(const Frame& a, const Frame& b, int x0, int y)
    {
        for (int x = x0; x < x0 + 16; ++x)
            for (int row = y; row < y + 16; ++row)
                if (a.at(x, row) != b.at(x, row)) return true;
        return false;
    }
};

class EnergyBarTest : public BarTest, public testing::WithParamInterface<BarCase> {};

TEST_P(EnergyBarTest, FillsEnergyTimes123Over100Pixels)
{
    enter(Playing);
    // Far above the normal 100, so that all eight pieces light up, including the last columns,
    // which an energy of 100 leaves empty.
    game.energy = 1000;
    const Frame full = compose();
    const Frame empty = withoutFill();
    for (int x0 = 92; x0 < 220; x0 += 16)
        ASSERT_TRUE(piecesDiffer(full, empty, x0, 255)) << x0;
    game.energy = GetParam().value;
    expectBar(compose(), full, empty, 92, 219, 255, GetParam().filled);
}

// With F = energy * 123 / 100, truncated, the first piece lights F columns and the later pieces
// light up to column 92 + F + 1. Energy 50 gives F = 61 and ends at 154. Energy 13 gives F = 15:
// columns 92 to 106, then 108, with 107 left empty. For Huge the product exceeds 32 bits, yet the
// bar must be full.
INSTANTIATE_TEST_SUITE_P(
    Screens, EnergyBarTest,
    testing::Values(BarCase{"Full", 100, {{92, 216}}}, BarCase{"Half", 50, {{92, 154}}},
                    BarCase{"Empty", 0, {}}, BarCase{"Negative", -40, {}},
                    // F = 15: the first middle piece starts before the left end is full
                    BarCase{"Thirteen", 13, {{92, 106}, {108, 108}}},
                    BarCase{"Huge", 2000000000, {{92, 219}}}, BarCase{"Lowest", INT32_MIN, {}}),
    [](const testing::TestParamInfo<BarCase>& info) { return info.param.name; });

class VolumeBarTest : public BarTest, public testing::WithParamInterface<BarCase> {};

TEST_P(VolumeBarTest, FillsVolumeTimes155Over255Pixels)
{
    enter(Options);
    input.MenuCursor[Options] = 99;
    settings.Volume = 100000;
    const Frame full = compose();
    const Frame empty = withoutFill();
    for (int x0 = 60; x0 < 220; x0 += 16)
        ASSERT_TRUE(piecesDiffer(full, empty, x0, 95)) << x0;
    settings.Volume = GetParam().value;
    expectBar(compose(), full, empty, 60, 219, 95, GetParam().filled);
}

// The same rule with F = volume * 155 / 255 and a left edge of 60: 255 gives F = 155 and ends at
// 216, 25 gives F = 15. A volume of 1 truncates to 0 and lights nothing. Values outside 1 to 255
// must clamp to an empty or a full bar.
INSTANTIATE_TEST_SUITE_P(
    Screens, VolumeBarTest,
    testing::Values(BarCase{"Max", 255, {{60, 216}}}, BarCase{"Min", 1, {}},
                    BarCase{"FirstMiddleStartsAt15", 25, {{60, 74}, {76, 76}}},
                    BarCase{"DraggedBelow", -102, {}}, BarCase{"DraggedAbove", 291, {{60, 219}}},
                    BarCase{"Highest", INT32_MAX, {{60, 219}}}, BarCase{"Lowest", INT32_MIN, {}}),
    [](const testing::TestParamInfo<BarCase>& info) { return info.param.name; });

struct FaceCase {
    const char* name;
    double angle;
    // A pointer to a member, so the table can name a picture without a SurfaceSet at hand. The
    // test applies it to the fixture's surfaces.
    LazySurface SurfaceSet::*picture;
};

class CarouselTest : public ScreensTest, public testing::WithParamInterface<FaceCase> {};

// At rest the face at the turn's end is drawn texel for texel at the size of the screen.
// Its centre projects a fraction of a pixel above the screen's centre (the Turning eye
// sits 0.01 above the carousel's axis), so the picture starts one row up: frame row y
// shows texel row y + 1, and the bottom row keeps what lay under the face.
TEST_P(CarouselTest, AtRestTheFaceIsTheFlatScreenOneRowUp)
{
    enter(Turning);
    frontend.CarouselAngle = GetParam().angle;
    frontend.CarouselOffset = 0.0f;
    const Frame f = compose();
    const Frame flat = pictureOf(surfaces.*GetParam().picture);
    int differing = 0;
    // Stops at row 318, because row y is compared with texel row y + 1 and the picture has no row
    // 320.
    for (int y = 0; y < 319; ++y)
        for (int x = 0; x < 240; ++x)
            differing += f.at(x, y) != flat.at(x, y + 1);
    EXPECT_EQ(differing, 0);
    // This count only goes into the test report and does not decide whether the test passes.
    int bottomFromGrid = 0;
    for (int x = 0; x < 240; ++x)
        bottomFromGrid += f.at(x, 319) == surfaces.gridBg->pixels[319 * surfaces.gridBg->width + x];
    RecordProperty("bottomRowPixelsOfTheGrid", bottomFromGrid);
}

// Each face is compared with its background picture alone, so labels, boxes or game pieces on a
// face would fail the test.
INSTANTIATE_TEST_SUITE_P(
    Screens, CarouselTest,
    testing::Values(FaceCase{"MainMenu", kFaceMainMenu, &SurfaceSet::mainMenuBg},
                    FaceCase{"HighScores", kFaceHighScores, &SurfaceSet::highScoresBg},
                    FaceCase{"Options", kFaceOptions, &SurfaceSet::optionsBg},
                    FaceCase{"Playing", kFacePlaying, &SurfaceSet::arena}),
    [](const testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

TEST_F(ScreensTest, ATurningCarouselShowsTheGridTheModelAndSmallerFaces)
{
    enter(Turning);
    frontend.CarouselAngle = 2.4;
    frontend.CarouselOffset = 12.0f;
    const Frame f = compose();
    const Frame grid = pictureOf(surfaces.gridBg);
    // The grid shows at the corners, the carousel and its faces in the middle.
    EXPECT_EQ(f.at(0, 0), grid.at(0, 0));
    EXPECT_EQ(f.at(239, 319), grid.at(239, 319));
    // Counts the pixels that are not grid. The two limits require that the carousel covers a real
    // part of the screen and also leaves a real part of the grid visible.
    int covered = 0;
    for (size_t i = 0; i < f.pixels.size(); ++i)
        covered += f.pixels[i] != grid.pixels[i];
    EXPECT_GT(covered, 5000);
    EXPECT_LT(covered, 240 * 320 - 5000);
}

TEST_F(ScreensTest, TheStrikeFlashInvertsOnlyWhatWasDrawnBeforeIt)
{
    enter(Playing);
    game.gameRunning = 1;
    game.energy = 60;
    game.gameStartTick = 1000;
    program.clock.tick = 1000 + 83456;
    // An orb and a bolt are placed so that the inversion is also tested on game pieces, not just
    // on the arena and the bar.
    game.orbs[0] = Orb{60.0f, 70.0f, 0.0f, 0.0f, 1.0f, 1, {}, 0};
    game.bolts[0] = Bolt{180.0f, 100.0f, 0.0f, 0.0f, 1, {}, 2, 1.0f};
    const Frame plain = compose();

    game.strikeFlash = 1;
    const Frame flash = compose();
    EXPECT_EQ(game.strikeFlash, 1); // drawing changes nothing: the pass clears it
    expectText(flash, "01.23.28", 92, 295);
    expectText(flash, "Back", 5, 295);
    expectText(flash, "Pause", 5, 255);

    int kept = 0, wrong = 0;
    for (size_t i = 0; i < plain.pixels.size(); ++i) {
        // The cast is needed because ~ works on int: for a pixel of 0 it gives -1, which never
        // equals 0xFFFF. A pixel can never equal its own inverse, so the two conditions cannot
        // both hold.
        if (flash.pixels[i] == uint16_t(~plain.pixels[i])) continue;
        if (flash.pixels[i] == plain.pixels[i] && isFontColour(plain.pixels[i]))
            ++kept;
        else
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // Makes sure that the labels and the time really were drawn uninverted, since a fully inverted
    // frame would also give wrong == 0.
    EXPECT_GT(kept, 200);
    game.strikeFlash = 0;
    EXPECT_EQ(compose(), plain);
}

TEST_F(ScreensTest, TheBallAndItsLightningAreGoneDuringTheExplosion)
{
    enter(Playing);
    game.gameRunning = 1;
    game.aimAngle = 3.14159;
    game.gameStartTick = 0;
    const Frame intact = compose();
    // The time shown during the explosion is the same as before it.
    game.gameStartTick = 0;
    // Puts the start of the explosion at the current tick, so the frozen time equals the running
    // time in the first frame and the text cannot cause a difference.
    game.explosionEndTick = program.clock.tick + 5000;
    const Frame burst = compose();
    Surface* ball = surfaces.ballFrames;
    // With both pictures taken away, the frame shows the same game without the ball and its
    // lightning. The pointers are put back before the comparisons.
    surfaces.ballFrames = nullptr;
    Surface* lightning = surfaces.lightningFrames;
    surfaces.lightningFrames = nullptr;
    game.explosionEndTick = 0;
    const Frame withoutBall = compose();
    surfaces.ballFrames = ball;
    surfaces.lightningFrames = lightning;
    EXPECT_EQ(burst, withoutBall);
    // Shows that the ball is visible in the first frame. Otherwise the equality above would prove
    // nothing.
    EXPECT_NE(intact, burst);
}

struct LightningCase {
    int32_t energyA, energyB;
    bool sameFrame;
};

class LightningTest : public ScreensTest, public testing::WithParamInterface<LightningCase> {};

// The lightning frame is (100 - energy) / 8, truncated, at most 11: energies in the same
// step draw the same ball.
TEST_P(LightningTest, PicksTheFrameByEnergySteps)
{
    enter(Playing);
    game.gameRunning = 1;
    // Reads only the 32 by 32 pixels at (104, 104). The energy bar also changes with the energy,
    // so comparing whole frames would report a difference within the same step.
    auto ball = [&](int32_t energy) {
        game.energy = energy;
        const Frame f = compose();
        std::vector<uint16_t> area;
        for (int y = 104; y < 136; ++y)
            for (int x = 104; x < 136; ++x)
                area.push_back(f.at(x, y));
        return area;
    };
    EXPECT_EQ(ball(GetParam().energyA) == ball(GetParam().energyB), GetParam().sameFrame)
        << GetParam().energyA << " and " << GetParam().energyB;
}

// 93 gives 7 / 8 = 0 like 100, while 92 gives 8 / 8 = 1. 13 gives 87 / 8 = 10 and 12 gives 88 / 8
// = 11, the last frame. For INT32_MIN, 100 - energy does not fit in 32 bits, yet frame 11 is still
// expected.
INSTANTIATE_TEST_SUITE_P(Screens, LightningTest,
                         testing::Values(LightningCase{100, 93, true},
                                         LightningCase{100, 92, false},
                                         LightningCase{12, -50, true}, LightningCase{13, 12, false},
                                         LightningCase{12, INT32_MIN, true}));

TEST_F(ScreensTest, NameEntryShowsTheGridTheNameAndTheScore)
{
    enter(NameEntry);
    highScores.NewEntry.score = 83456;
    const uint8_t name[4] = {1, 2, 0, 0};
    std::memcpy(highScores.NewEntry.name, name, 4);
    input.MenuCursor[NameEntry] = 99;
    const Frame f = compose();
    expectText(f, "AB", 99, 180);
    expectText(f, "01.23.28", 64, 200);
    expectText(f, "Done", 20, 160);
    expectText(f, "Backspace", 94, 160);
    // Cells run A to Z, a to z, 0 to 9, then the signs, ten to a row. Cell 50 is therefore y, in
    // row 5 at y = 20 + 5 * 20 = 120. The last row has seven signs, which leaves cell 67 blank.
    expectText(f, "ABCDEFGHIJ", 50, 20);
    expectText(f, "yz01234567", 50, 120);
    expectText(f, "89-_.!?", 50, 140);
}

TEST_F(ScreensTest, TheIntroLogoFadesInWithTheTimer)
{
    enter(Intro);
    frontend.IntroTimer = 0.0f;
    const Frame dark = compose();
    Surface* logo = surfaces.logo;
    surfaces.logo = nullptr;
    const Frame noLogo = compose();
    surfaces.logo = logo;
    // At timer 0 the logo must be completely invisible, so the frame equals one composed with no
    // logo picture.
    EXPECT_EQ(dark, noLogo);

    frontend.IntroTimer = 0.5f;
    const Frame half = compose();
    EXPECT_NE(half, noLogo);
    EXPECT_NE(half, dark);

    // From 1.0 on the fade is complete: the logo appears texel for texel at (20, 60) and stays
    // that way late in the intro.
    for (float timer : {1.0f, 2.9f}) {
        frontend.IntroTimer = timer;
        const Frame f = compose();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(f.at(20 + x, 60 + y), logo->pixels[y * logo->width + x]) << x << "," << y;
    }
}

TEST_F(ScreensTest, AModeOutsideOneToSevenShowsBlackAndTheConfirmBox)
{
    const Frame black;
    // 0 and 8 are the nearest values on either side of the valid modes. The others are far
    // outside, where using the mode as an array index would leave the array.
    for (int32_t mode : {0, 8, -1, 1000, INT32_MIN}) {
        frontend.ScreenMode = mode;
        input.ConfirmBox = 0;
        EXPECT_EQ(compose(), black) << mode;
        input.ConfirmBox = 1;
        input.ConfirmChoice = 0;
        // The confirm box does not depend on the mode, so over black it must show the same panel,
        // Yes highlight and labels as over a real screen.
        EXPECT_GT(expectBoxes(compose(), black, {kConfirmPanel, {H, 50, 130, 42, 20}}), 100)
            << mode;
    }
}

TEST_F(ScreensTest, WithoutDisplayMemoryNothingIsPresented)
{
    enter(MainMenu);
    GXCloseDisplay();
    const uint64_t before = headless::presentCount();
    // Called directly, since the point is that composing a frame with the display closed returns
    // normally and adds nothing to the present count.
    composeFrame();
    EXPECT_EQ(headless::presentCount(), before);
    // The next frame with an open display is shown again.
    ASSERT_EQ(GXOpenDisplay(headless::window(), kGXFullScreen), 1);
    expectText(compose(), "Quit", 85, 265);
}

} // namespace
