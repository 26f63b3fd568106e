/** @file stylus_test.cpp  Taps on the rectangles of every screen, the confirm box, the
 *  volume drag and aiming by dragging. */
#include "frontend_fixture.h"

#include <cmath>

namespace {

using namespace fixture;

// Sends stylus taps and drags to each screen and checks what they changed and which sounds they
// queued. Most taps are rows of a table: the test enters the row's mode, runs its preparation,
// empties the sound queue, taps, and then runs the row's check. The confirm box, the volume slider
// and aiming have tests of their own, since they depend on where the stylus went down or on
// repeated moves. All of them work on the shared frontend, input, settings, game and highScores
// globals.
void setName(std::initializer_list<uint8_t> codes)
{
    std::memset(highScores.NewEntry.name, 0, 4);
    size_t i = 0;
    for (uint8_t c : codes)
        highScores.NewEntry.name[i++] = c;
}

// Reads the name up to its first zero or to three codes, so a full name needs no terminator here.
std::vector<int> name()
{
    std::vector<int> codes;
    for (int i = 0; i < 3 && highScores.NewEntry.name[i] != 0; ++i)
        codes.push_back(highScores.NewEntry.name[i]);
    return codes;
}

void expectTurnTo(int32_t mode)
{
    EXPECT_EQ(frontend.ScreenMode, Turning);
    EXPECT_EQ(frontend.PendingMode, mode);
}

// For taps that must miss. The expected sound, volume and Running values are the ones a test
// starts with, so it does not suit a row whose preparation changes them.
void expectUnchanged(int32_t mode)
{
    EXPECT_EQ(frontend.ScreenMode, mode);
    EXPECT_EQ(input.ConfirmBox, 0);
    EXPECT_EQ(input.KeyCapture, 0);
    EXPECT_EQ(settings.SoundOn, 1);
    EXPECT_EQ(settings.Volume, 255);
    EXPECT_EQ(program.Running, 1);
}

// The cursor counts all option rows and the index only the bindings, so the two differ by 3: Fire
// is 3 and 0, Right is 6 and 3.
void expectCapture(int cursor, int index)
{
    EXPECT_EQ(input.MenuCursor[Options], cursor);
    EXPECT_EQ(input.KeyCapture, 1);
    EXPECT_EQ(input.captureIndex, index);
}

void noPrep() {}
void prepOptions() { setScreenMode(Options); }
void prepOptionsSoundOff()
{
    setScreenMode(Options);
    settings.SoundOn = 0;
}
void prepNameEntry()
{
    setScreenMode(NameEntry);
    setName({});
}
// Entering Playing pauses the game, so the pause is lifted last.
void prepPlayingRunning()
{
    setScreenMode(Playing);
    newGame();
    game.paused = 0;
}
void prepPlayingPaused()
{
    prepPlayingRunning();
    togglePause();
}
// The pause that came with entering the mode stays on, so the pause menu is active although there
// is no game.
void prepPlayingNoGame()
{
    setScreenMode(Playing);
    game.gameRunning = 0;
}

struct TapCase {
    const char* name;
    void (*prepare)();
    int32_t mode; ///< the mode the tap lands in (set after prepare unless prepare set it)
    int x, y;
    std::vector<int> sounds;
    void (*check)();
};

// Many points lie on the edge of a rectangle, such as x 21 for a hit and x 20 for a miss. Where
// two rectangles overlap both act in order: at y 215 Fire is selected first and Left second, so
// Left's capture is what remains.
const TapCase kTapCases[] = {
    // Main menu.
    {"MainPlayGame", noPrep, MainMenu, 21, 80, {kReset, kTurn}, [] { expectTurnTo(Playing); }},
    {"MainPlayGameMissLeft", noPrep, MainMenu, 20, 80, {}, [] { expectUnchanged(MainMenu); }},
    {"MainHighScores",
     noPrep,
     MainMenu,
     240,
     169,
     {kReset, kTurn},
     [] { expectTurnTo(HighScores); }},
    {"MainOptions", noPrep, MainMenu, 86, 231, {kReset, kTurn}, [] { expectTurnTo(Options); }},
    {"MainQuit",
     noPrep,
     MainMenu,
     53,
     292,
     {kSelect},
     [] {
         // Quit only opens the box; the program keeps running until the answer is Yes.
         EXPECT_EQ(input.ConfirmBox, 1);
         EXPECT_EQ(program.Running, 1);
     }},
    {"MainBetweenItems", noPrep, MainMenu, 100, 113, {}, [] { expectUnchanged(MainMenu); }},
    // Options.
    {"OptionsSoundOff", prepOptions, Options, 60, 75, {}, [] { EXPECT_EQ(settings.SoundOn, 0); }},
    {"OptionsSoundOn",
     prepOptionsSoundOff,
     Options,
     160,
     80,
     {kSelect},
     [] { EXPECT_EQ(settings.SoundOn, 1); }},
    {"OptionsY95TogglesSoundAndSetsVolume",
     prepOptionsSoundOff,
     Options,
     100,
     95,
     {kSelect, kTick},
     [] {
         // y 95 belongs to both the sound row and the slider. The sound is switched on first,
         // which is why the slider's tick can be queued at all.
         EXPECT_EQ(settings.SoundOn, 1);
         EXPECT_EQ(settings.Volume, 62);
         // The device gets the square of the setting: 62 x 62 = 3844.
         EXPECT_EQ(headless::deviceVolume(), 3844u);
     }},
    {"OptionsVolumeLeftEnd",
     prepOptions,
     Options,
     62,
     115,
     {kTick},
     [] {
         // The slider's left end would work out as 0 but is held at 1, the least volume.
         EXPECT_EQ(settings.Volume, 1);
         EXPECT_EQ(headless::deviceVolume(), 1u);
     }},
    {"OptionsVolumeRightEnd",
     prepOptions,
     Options,
     217,
     105,
     {kTick},
     [] {
         EXPECT_EQ(settings.Volume, 255);
         EXPECT_EQ(headless::deviceVolume(), 65025u);
     }},
    {"OptionsClear",
     prepOptions,
     Options,
     230,
     140,
     {kSelect},
     [] { EXPECT_EQ(input.ConfirmBox, 1); }},
    {"OptionsFire", prepOptions, Options, 70, 175, {kSelect}, [] { expectCapture(3, 0); }},
    {"OptionsLeftColumnY215SelectsFireThenLeft",
     prepOptions,
     Options,
     100,
     215,
     {kSelect, kSelect},
     [] { expectCapture(5, 2); }},
    {"OptionsRightColumnY215SelectsPauseThenRight",
     prepOptions,
     Options,
     213,
     215,
     {kSelect, kSelect},
     [] { expectCapture(6, 3); }},
    {"OptionsPause", prepOptions, Options, 149, 200, {kSelect}, [] { expectCapture(4, 1); }},
    {"OptionsRight", prepOptions, Options, 149, 255, {kSelect}, [] { expectCapture(6, 3); }},
    {"OptionsBetweenButtonColumns",
     prepOptions,
     Options,
     140,
     200,
     {},
     [] { expectUnchanged(Options); }},
    {"OptionsBack",
     prepOptions,
     Options,
     114,
     295,
     {kReset, kTurn},
     [] { expectTurnTo(MainMenu); }},
    // High scores.
    {"HighScoresBack", noPrep, HighScores, 55, 78, {kReset, kTurn}, [] { expectTurnTo(MainMenu); }},
    {"HighScoresBelowBack", noPrep, HighScores, 111, 99, {}, [] { expectUnchanged(HighScores); }},
    // Name entry.
    {"NameFirstCell",
     prepNameEntry,
     NameEntry,
     50,
     20,
     {kSelect},
     [] { EXPECT_EQ(name(), std::vector<int>{1}); }},
    {"NameLastCellOfFirstRow",
     prepNameEntry,
     NameEntry,
     176,
     39,
     {kSelect},
     [] { EXPECT_EQ(name(), std::vector<int>{10}); }},
    {"NameLastBlankCell",
     prepNameEntry,
     NameEntry,
     189,
     159,
     {kSelect},
     [] { EXPECT_EQ(name(), std::vector<int>{70}); }},
    {"NameRightOfGrid", prepNameEntry, NameEntry, 190, 50, {}, [] { EXPECT_TRUE(name().empty()); }},
    {"NameBelowGridLeftOfButtons",
     prepNameEntry,
     NameEntry,
     60,
     160,
     {},
     [] { EXPECT_TRUE(name().empty()); }},
    {"NameFullStillSelects",
     [] {
         setScreenMode(NameEntry);
         setName({1, 2, 3});
     },
     NameEntry,
     60,
     60,
     {kSelect},
     [] {
         // A fourth letter is dropped, yet the tap still gives the select sound.
         EXPECT_EQ(name(), (std::vector<int>{1, 2, 3}));
     }},
    {"NameBackspace",
     [] {
         setScreenMode(NameEntry);
         setName({5, 6});
     },
     NameEntry,
     94,
     180,
     {kSelect},
     [] { EXPECT_EQ(name(), std::vector<int>{5}); }},
    {"NameBackspaceOnEmptyName",
     prepNameEntry,
     NameEntry,
     220,
     160,
     {kSelect},
     [] { EXPECT_TRUE(name().empty()); }},
    {"NameDoneIntoTheTable",
     [] {
         setScreenMode(NameEntry);
         setName({7});
         // Below the top score of 300000, so the new entry goes to index 1 and pushes the lower
         // ones down.
         highScores.NewEntry.score = 280000; // between entries 0 and 1
     },
     NameEntry,
     20,
     160,
     {kReset, kTurn},
     [] {
         expectTurnTo(HighScores);
         // The cursor is the table index plus one, so index 1 gives 2.
         EXPECT_EQ(input.MenuCursor[HighScores], 2);
         EXPECT_EQ(highScores.table[1].score, 280000u);
         EXPECT_EQ(highScores.table[1].name[0], 7);
     }},
    {"NameDoneNotInTheTable",
     [] {
         setScreenMode(NameEntry);
         highScores.NewEntry.score = 10;
     },
     NameEntry,
     56,
     180,
     {kReset, kTurn},
     [] {
         expectTurnTo(HighScores);
         // A score of 10 is below the lowest entry, 30000, and 11 is one past the ten places.
         EXPECT_EQ(input.MenuCursor[HighScores], 11);
     }},
    // Play screen.
    {"PlayBackWhileRunning",
     prepPlayingRunning,
     Playing,
     74,
     320,
     {kReset, kTurn},
     [] {
         expectTurnTo(MainMenu);
         // The turn pauses the running game, as entering Turning does.
         EXPECT_EQ(game.paused, 1);
     }},
    {"PlayBackWhilePaused",
     prepPlayingPaused,
     Playing,
     0,
     290,
     {kReset, kTurn},
     [] { expectTurnTo(MainMenu); }},
    {"PlayPauseWhileRunning",
     prepPlayingRunning,
     Playing,
     90,
     250,
     {kSelect},
     [] {
         EXPECT_EQ(game.paused, 1);
         EXPECT_EQ(input.ConfirmBox, 0);
     }},
    {"PlayPauseWhilePausedResumes",
     prepPlayingPaused,
     Playing,
     10,
     280,
     {kSelect},
     [] { EXPECT_EQ(game.paused, 0); }},
    {"PauseMenuNewGameAsks",
     prepPlayingPaused,
     Playing,
     49,
     95,
     {kSelect},
     [] {
         // A game is in progress, so New Game asks before throwing it away.
         EXPECT_EQ(input.ConfirmBox, 1);
         EXPECT_EQ(program.Running, 1);
     }},
    {"PauseMenuNewGameWithoutAGameStartsOne",
     prepPlayingNoGame,
     Playing,
     189,
     100,
     {kSelect},
     [] {
         EXPECT_EQ(input.ConfirmBox, 0);
         EXPECT_EQ(game.gameRunning, 1);
         // The new game starts paused: the pause set on entering the screen is not lifted by
         // starting it.
         EXPECT_EQ(game.paused, 1);
     }},
    {"PauseMenuY120IsNewGameAndMinimize",
     prepPlayingPaused,
     Playing,
     100,
     120,
     {kSelect, kSelect},
     [] {
         // y 120 is the shared edge of two items, so one tap opens the box and also clears
         // Running.
         EXPECT_EQ(input.ConfirmBox, 1);
         EXPECT_EQ(program.Running, 0);
     }},
    {"PauseMenuMinimizeWithoutAGame",
     prepPlayingNoGame,
     Playing,
     100,
     145,
     {kSelect},
     [] { EXPECT_EQ(program.Running, 1); }},
    {"PauseMenuLeftOfMenu",
     prepPlayingPaused,
     Playing,
     48,
     100,
     {},
     [] { EXPECT_EQ(input.ConfirmBox, 0); }},
    {"PauseMenuIgnoredWhileRunning",
     prepPlayingRunning,
     Playing,
     100,
     100,
     {},
     [] {
         // The pause menu takes taps only while paused; the same point opens the box when a paused
         // game is in progress.
         EXPECT_EQ(input.ConfirmBox, 0);
         EXPECT_EQ(game.paused, 0);
     }},
};

class Tap : public FrontEnd, public ::testing::WithParamInterface<TapCase> {};

TEST_P(Tap, ActsOnEveryRectangleThatContainsIt)
{
    const TapCase& c = GetParam();
    // The mode comes before prepare, because entering Playing would pause the game again and undo
    // what prepare set up.
    setScreenMode(c.mode);
    c.prepare();
    ASSERT_EQ(frontend.ScreenMode, c.mode);
    // Drops the sounds of the preparation, so that the final comparison sees the tap alone.
    sounds();
    tap(c.x, c.y);
    c.check();
    EXPECT_EQ(sounds(), c.sounds);
}

INSTANTIATE_TEST_SUITE_P(Rectangles, Tap, ::testing::ValuesIn(kTapCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ConfirmCase {
    int32_t mode;
    int x, y;
    void (*check)();
};

// The first three rows answer Yes and the last three No. The same box quits the program, resets
// the scores or starts a game, depending on the mode it was opened in.
const ConfirmCase kConfirmCases[] = {
    {MainMenu, 45, 125, [] { EXPECT_EQ(program.Running, 0); }},
    {Options, 97, 155, [] { EXPECT_EQ(highScores.table[0].score, 300000u); }},
    {Playing, 70, 140,
     [] {
         EXPECT_EQ(game.gameRunning, 1);
         EXPECT_EQ(game.energy, 100);
     }},
    {MainMenu, 143, 125, [] { EXPECT_EQ(program.Running, 1); }},
    {Options, 181, 155, [] { EXPECT_EQ(highScores.table[0].score, 1u); }},
    {Playing, 160, 130, [] { EXPECT_EQ(game.gameRunning, 0); }},
};

class ConfirmTap : public FrontEnd, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmTap, TakesEveryTapAndOnlyYesOrNoCloseIt)
{
    const ConfirmCase& c = GetParam();
    setScreenMode(c.mode);
    // A score unlike the default 300000, so both a reset and an untouched table can be recognised.
    highScores.table[0].score = 1;
    // With the game paused the pause menu would be live, so the box has to be what keeps taps away
    // from it.
    game.paused = 1;
    input.ConfirmBox = 1;
    sounds();
    // Taps on the screen's own items, and just outside the answers, do nothing.
    const std::pair<int, int> elsewhere[] = {{21, 80},   {60, 75},   {62, 100}, {60, 265},
                                             {74, 320},  {90, 250},  {44, 125}, {98, 140},
                                             {142, 125}, {182, 140}, {60, 124}, {60, 156}};
    // The later points lie one pixel outside the answers: Yes spans x 45 to 97, No x 143 to 181,
    // both y 125 to 155.
    for (const auto& [x, y] : elsewhere) {
        onStylusDown(x, y);
        ASSERT_EQ(input.ConfirmBox, 1) << x << "," << y;
    }
    EXPECT_EQ(frontend.ScreenMode, c.mode);
    EXPECT_EQ(settings.SoundOn, 1);
    EXPECT_EQ(settings.Volume, 255);
    EXPECT_TRUE(sounds().empty());

    onStylusDown(c.x, c.y);
    EXPECT_EQ(input.ConfirmBox, 0);
    c.check();
    EXPECT_EQ(sounds(), std::vector<int>{kSelect});
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, ConfirmTap, ::testing::ValuesIn(kConfirmCases));

TEST_F(FrontEnd, WithSoundOffTapsQueueNothing)
{
    settings.SoundOn = 0;
    tap(53, 292); // Quit opens the box
    // This answers No, which closes the box; left open, it would swallow the taps that follow.
    onStylusDown(150, 130);
    setScreenMode(Options);
    tap(100, 105);
    tap(70, 175);
    tap(60, 265);
    // Stopping the sound does not depend on the setting, whereas the select, tick and turn sounds
    // do.
    EXPECT_EQ(sounds(), std::vector<int>{kReset}); // only the turn's stopSound
}

TEST_F(FrontEnd, VolumeDragStaysWithinTheSlidersEnds)
{
    setScreenMode(Options);
    tap(100, 100);
    // Past the left end the volume is the least (it was -102, which plays at 10404, louder
    // than near the left end), past the right end the most (it was 291).
    const struct {
        int x, y;
        int32_t volume;
        uint32_t device;
    } drags[] = {{0, 100, 1, 1},         {239, 100, 255, 65025}, {62, 45, 1, 1},
                 {63, 100, 1, 1},        {64, 100, 3, 9},        {216, 100, 253, 64009},
                 {217, 155, 255, 65025}, {100, 44, 255, 65025},  {100, 156, 255, 65025}};
    // The expected values follow (x - 62) x 255 / 155, cut to a whole number and held to 1 to 255:
    // x 64 gives 3 and x 216 gives 253. A drag counts from y 45 to 155; at y 44 and 156 the last
    // volume stays.
    for (const auto& d : drags) {
        onStylusMove(d.x, d.y);
        EXPECT_EQ(settings.Volume, d.volume) << d.x << "," << d.y;
        EXPECT_EQ(headless::deviceVolume(), d.device) << d.x << "," << d.y;
    }
    // The last two drags are out of range vertically and make no sound, which leaves seven of the
    // nine.
    EXPECT_EQ(sounds(), std::vector<int>(8, kTick)); // the tap and seven drags in range
}

TEST_F(FrontEnd, VolumeDragNeedsTheStylusToHaveGoneDownOnTheSlider)
{
    setScreenMode(Options);
    tap(100, 118); // between the slider and Clear
    // This point is on the slider, but the stylus went down outside it, so the drag must not take
    // hold.
    onStylusMove(150, 100);
    EXPECT_EQ(settings.Volume, 255);
    // The remembered position lies on the slider while the first field says the stylus is up;
    // position alone must not be enough.
    program.stylus = StylusState{0, 100, 100}; // went down on the slider, lifted since
    onStylusMove(150, 100);
    EXPECT_EQ(settings.Volume, 255);
    EXPECT_TRUE(sounds().empty());
}

class Aim : public FrontEnd {
  protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        prepPlayingRunning();
        program.clock.dt = 0.02f;
        program.stylus = StylusState{1, 120, 120};
    }
    // The threshold is multiplied in single precision and then widened, while move() widens dt
    // first and multiplies in double. Both are about 0.0785 radians, but they differ in the last
    // digits and the tests compare exactly.
    static double step() { return static_cast<double>(0.02f * 3.9269909858703613f); }
    static double move() { return static_cast<double>(0.02f) * 3.9269909262657166; }
};

TEST_F(Aim, TurnsOneStepTowardsTheStylusOrRestsWithinAStep)
{
    const double up = 0.0;
    // Angles are measured from the centre 120,120 with up as 0 and right as positive, so x 200 is
    // 80 to the right and gives pi/2.
    const double right = std::atan2(80.0, 0.0);
    EXPECT_EQ(right, M_PI / 2);
    // From 0.5 towards 0 the aim moves one step, to about 0.4215. A gap of 0.9 of a step, about
    // 0.071, is left alone, so the turret does not jitter around its target.
    const struct {
        int x, y;
        double from, to;
    } cases[] = {
        {120, 10, 0.5, 0.5 - move()}, // above: t = 0
        {120, 119, -0.5, -0.5 + move()},
        {120, 10, up + 0.9 * step(), up + 0.9 * step()}, // within one step: stays
        {120, 10, up - 0.9 * step(), up - 0.9 * step()},
        {200, 120, 0.0, move()}, // right: t = pi/2
        {40, 120, 0.0, -move()}, // left: t = -pi/2
        {200, 120, right, right},
    };
    for (const auto& c : cases) {
        game.aimAngle = c.from;
        onStylusMove(c.x, c.y);
        EXPECT_EQ(game.aimAngle, c.to) << c.x << "," << c.y << " from " << c.from;
    }
}

TEST_F(Aim, CrossesThePiSeamTheShortWay)
{
    // A full circle in single precision, widened to double so that the sums below match exactly.
    // Inside this test it hides the sound code of the same name.
    constexpr double kTurn = 6.2831854820251465;
    game.aimAngle = 3.1; // near +pi; the stylus just left of straight down: t near -pi
    onStylusMove(119, 300);
    // 3.1 is first taken a full circle down, to about -3.183, and then one step up to about
    // -3.105. Without the wrap the aim would turn back to about 3.02 and go the long way round.
    EXPECT_EQ(game.aimAngle, (3.1 - kTurn) + move());
    game.aimAngle = -3.1;
    onStylusMove(121, 300);
    EXPECT_EQ(game.aimAngle, (-3.1 + kTurn) - move());
}

TEST_F(Aim, KeepsTurningWhileTheStylusRestsUntilWithinAStep)
{
    game.aimAngle = 0.0;
    // The quarter turn takes about 20 steps; the remaining calls repeat the same point and must
    // not carry the aim away again.
    for (int frame = 0; frame < 200; ++frame)
        onStylusMove(200, 120);
    EXPECT_LT(std::fabs(game.aimAngle - M_PI / 2), step());
}

TEST_F(Aim, NothingWhilePausedOrInAnotherScreenAndNeverNaN)
{
    game.aimAngle = 1.0;
    game.paused = 1;
    onStylusMove(120, 10);
    EXPECT_EQ(game.aimAngle, 1.0);
    game.paused = 0;
    setScreenMode(MainMenu);
    onStylusMove(120, 10);
    EXPECT_EQ(game.aimAngle, 1.0);

    // A frame of no measurable time with the turret exactly on target.
    setScreenMode(Playing);
    // Entering Playing has just paused the game, and a paused game ignores the move, so the case
    // would otherwise test nothing.
    game.paused = 0;
    program.clock.dt = 0.0f;
    // Both the gap and the step are 0 here. A direction worked out as gap divided by its own size
    // would be 0 / 0, and the aim would stop being a number.
    game.aimAngle = M_PI / 2;
    onStylusMove(200, 120);
    EXPECT_EQ(game.aimAngle, M_PI / 2);
}

} // namespace
