// The program's shell: program folder, frame clock, window procedure, main loop and the
// resource table.
#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "headless/runner.h"
#include "platform/headless/headless.h"
#include "platform/resources.h"
#include "program/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

// A program path and what cutModuleFolder must leave of it, with the last separator kept.
struct FolderCase {
    const char* path;
    const char* folder;
};

class ModuleFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(ModuleFolderTest, CutsAfterTheLastSeparator)
{
    char folder[kPathCapacity];
    cutModuleFolder(GetParam().path, folder, sizeof folder);
    EXPECT_STREQ(folder, GetParam().folder);
}

// The edge rows: a path without a separator stays whole instead of becoming empty, a path that
// ends in a separator is unchanged, and an empty path stays empty.
INSTANTIATE_TEST_SUITE_P(Paths, ModuleFolderTest,
                         testing::Values(FolderCase{"/home/ann/.local/share/vemraball/vemraball",
                                                    "/home/ann/.local/share/vemraball/"},
                                         FolderCase{"/vemraball", "/"},
                                         FolderCase{"vemraball", "vemraball"},
                                         FolderCase{"data/", "data/"}, FolderCase{"", ""}));

// dataFilePath joins folder and name without adding a separator. It relies on cutModuleFolder
// having kept the trailing one, so "vemraball" and "svemra.dat" run together.
TEST(ModuleFolder, DataFileNamesAreAppendedToAPathWithoutSeparator)
{
    cutModuleFolder("vemraball", program.ModuleFolder, sizeof program.ModuleFolder);
    char path[300];
    dataFilePath("svemra.dat", path, sizeof path);
    EXPECT_STREQ(path, "vemraballsvemra.dat");
}

TEST(ModuleFolder, ALongPathIsCutToTheBuffer)
{
    // 406 characters with the last separator at index 401. The result must fill the buffer but for
    // the terminating zero; cutting the shortened text back to its remaining separator would leave
    // just "/", of length 1.
    const std::string longPath = "/" + std::string(400, 'a') + "/game";
    char folder[kPathCapacity];
    cutModuleFolder(longPath.c_str(), folder, sizeof folder);
    EXPECT_EQ(std::strlen(folder), kPathCapacity - 1);
}

// Two readings of the millisecond tick and the step in seconds between them: 1033 - 1000 = 33 ms,
// or 0.033.
struct ClockCase {
    uint32_t before;
    uint32_t now;
    float dt;
};

class FrameClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(FrameClockTest, MeasuresTheUnsignedDifference)
{
    headless::reset();
    // The clock's stored tick is set by hand, so the step is measured from a known reading and not
    // from what an earlier case left.
    program.clock.tick = GetParam().before;
    headless::setTick(GetParam().now);
    frameClockStep();
    EXPECT_EQ(program.clock.tick, GetParam().now);
    EXPECT_FLOAT_EQ(program.clock.dt, GetParam().dt);
}

// Subtraction has to come before the conversion to float: near 100,000,000 neighbouring floats are
// 8 apart, too coarse for a step of 33. In the wrap row the unsigned difference 0x00000100 -
// 0xFFFFFF00 is 0x200, so 512 ms or 0.512 s.
INSTANTIATE_TEST_SUITE_P(Ticks, FrameClockTest,
                         testing::Values(ClockCase{1000, 1033, 0.033f},
                                         // beyond 2^24 a float tick would lose milliseconds
                                         ClockCase{100000001, 100000034, 0.033f},
                                         // across the wrap of the tick count
                                         ClockCase{0xFFFFFF00u, 0x00000100u, 0.512f},
                                         ClockCase{5000, 5000, 0.0f}));

/** A window of the headless backend with our window procedure, for the table below. */
class WindowProcTest : public testing::Test {
  protected:
    // `program` is a global that outlives a case, so keys, stylus and the running flag are put
    // back here. An ASSERT that fails in SetUp also keeps the body of the case from running with a
    // null window.
    void SetUp() override
    {
        headless::reset();
        std::memset(&program.keys, 0, sizeof program.keys);
        program.stylus = StylusState{};
        // Several cases end the program; without this the next one in the same process would begin
        // with the flag already at 0.
        program.Running = 1;
        ASSERT_TRUE(registerWindowClass("DIZIREVOD", 3, windowProc));
        window = createWindow("DIZIREVOD", "Vemra Ball", kWindowVisible);
        ASSERT_NE(window, nullptr);
        program.window = window;
        // The loop composes frames: give it a render context (a second attach keeps the
        // buffers of the first).
        renderer.attachWindow(window);
    }
    WindowHandle window = nullptr;
};

TEST_F(WindowProcTest, KeysSetAndClearTheHeldTable)
{
    windowProc(window, kMsgKeyDown, 65, 0);
    EXPECT_EQ(program.keys.held[65], 1);
    // A key held down can report itself again. The entry is a flag and not a count, so one key-up
    // clears it however many key-downs came before.
    windowProc(window, kMsgKeyDown, 65, 0);
    EXPECT_EQ(program.keys.held[65], 1);
    windowProc(window, kMsgKeyUp, 65, 0);
    EXPECT_EQ(program.keys.held[65], 0);
    // Codes index the table by their low eight bits.
    windowProc(window, kMsgKeyDown, 0x141, 0);
    // 0x141 & 0xFF is 0x41, the entry of key 65. An index taken from the whole code would land at
    // 321.
    EXPECT_EQ(program.keys.held[0x41], 1);
    EXPECT_EQ(program.Running, 1);
}

TEST_F(WindowProcTest, EscapeEndsTheProgramOnlyWhenReleased)
{
    // The key-down must leave both the running flag and the window alone; the release does the
    // work, and the window is destroyed with it.
    windowProc(window, kMsgKeyDown, 27, 0);
    EXPECT_EQ(program.Running, 1);
    EXPECT_NE(headless::window(), nullptr);
    EXPECT_EQ(windowProc(window, kMsgKeyUp, 27, 0), 0);
    EXPECT_EQ(program.Running, 0);
    EXPECT_EQ(headless::window(), nullptr) << "the window is destroyed";
}

TEST_F(WindowProcTest, DestroyAndLossOfActivationEndTheProgram)
{
    windowProc(window, kMsgActivate, 1, 0); // activated: nothing happens
    EXPECT_EQ(program.Running, 1);
    // 0x10000 has low word 0 and high word 1. Testing the whole parameter against zero would take
    // this for an activation.
    windowProc(window, kMsgActivate, 0x10000, 0); // low word 0: activation lost
    EXPECT_EQ(program.Running, 0);
    // Set back to 1 so that the 0 checked below can come from the destroy message alone.
    program.Running = 1;
    EXPECT_EQ(windowProc(window, kMsgDestroy, 0, 0), 0);
    EXPECT_EQ(program.Running, 0);
}

// The state before a pause request and the paused flag expected after it; `what` labels the
// failures.
struct PauseRequestCase {
    const char* what;
    int32_t mode;
    uint8_t gameRunning;
    uint8_t paused;
    uint8_t pausedAfter;
};

// Takes the window and the clean state from WindowProcTest and adds the parameter through the
// interface class, as a fixture that already derives from testing::Test must.
class PauseRequestTest : public WindowProcTest,
                         public testing::WithParamInterface<PauseRequestCase> {};

TEST_P(PauseRequestTest, PausesOnlyARunningGameAndNeverEndsTheProgram)
{
    const PauseRequestCase& c = GetParam();
    frontend.ScreenMode = c.mode;
    game.gameRunning = c.gameRunning;
    game.paused = c.paused;
    // The start tick is cleared and the clock set to 7000, so a start tick of 7000 afterwards
    // shows that this request recorded it.
    game.pauseStartTick = 0;
    program.clock.tick = 7000;
    windowProc(window, kMsgPauseRequest, 0, 0);
    EXPECT_EQ(game.paused, c.pausedAfter) << c.what;
    // The start tick is checked just where the request itself pauses the game. For the row that
    // was paused before, the flag alone is compared.
    if (c.paused == 0 && c.pausedAfter != 0) {
        EXPECT_EQ(game.pauseStartTick, 7000u) << c.what;
    }
    EXPECT_EQ(program.Running, 1) << c.what;
    EXPECT_NE(headless::window(), nullptr) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    States, PauseRequestTest,
    testing::Values(PauseRequestCase{"a running game pauses", Playing, 1, 0, 1},
                    PauseRequestCase{"a paused game stays paused", Playing, 1, 1, 1},
                    PauseRequestCase{"an ended game is left alone", Playing, 0, 0, 0},
                    PauseRequestCase{"menus are left alone", MainMenu, 1, 0, 0}),
    [](const testing::TestParamInfo<PauseRequestCase>& info) {
        // Rows are named by index because a parameter name may hold only letters, digits and
        // underscores, and the texts in `what` contain spaces.
        return std::to_string(info.index);
    });

TEST(BoundKeys, FollowTheGamesBindingsOnceStartUpNamedThem)
{
    // Hooks are global and may be left from an earlier case. With none registered, boundKeys
    // answers with its fixed defaults, which the next lines pin down.
    clearHooks();
    const BoundKeys defaults = boundKeys();
    EXPECT_EQ(defaults.fire, 13);
    EXPECT_EQ(defaults.pause, 80);
    EXPECT_EQ(defaults.left, 37);
    EXPECT_EQ(defaults.right, 39);

    // Start-up names the query: after a run the backend sees the game's bindings.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "bound-keys";
    std::filesystem::create_directories(folder);
    RunnerOptions options;
    options.dataDir = folder.string();
    std::ostringstream out, err;
    RunnerCommand frames;
    frames.kind = RunnerCommand::Frames;
    frames.a = 2;
    // The run goes through start-up, which registers the query, and leaves both the hooks and the
    // input state in place for the checks below.
    ASSERT_EQ(runScript(options, {frames}, out, err), 0);
    // The bindings change after start-up has finished, so the values seen below prove that the
    // query reads the live table and not a copy taken when it was registered.
    input.KeyBindings[BindFire] = 32;
    input.KeyBindings[BindLeft] = 65;
    const BoundKeys bound = boundKeys();
    EXPECT_EQ(bound.fire, 32);
    // Pause and right were not changed here, so they are compared with whatever the table holds
    // after the run and not with fixed codes.
    EXPECT_EQ(bound.pause, input.KeyBindings[BindPause]);
    EXPECT_EQ(bound.left, 65);
    EXPECT_EQ(bound.right, input.KeyBindings[BindRight]);
    renewWorld(); // the hooks go with the world
    EXPECT_EQ(boundKeys().fire, 13);
}

// A message that ends the program, with the parameter that makes it do so.
struct EndMessageCase {
    const char* what;
    uint32_t message;
    uint32_t wparam;
};

class NameEntryAtTheEndTest : public WindowProcTest,
                              public testing::WithParamInterface<EndMessageCase> {};

// Ending while a name is being typed must enter the score as if the name had been finished. The
// row is the message; the expected table is the same for the three ways out.
TEST_P(NameEntryAtTheEndTest, TheScoreIsEnteredBeforeTheProgramEnds)
{
    const EndMessageCase& c = GetParam();
    game = GameState{}; // the game is over: nothing is suspended
    // The table starts from its reset state, in which 45000 earns the place at index 9. Scores
    // left by another case could move it elsewhere.
    resetHighScores();
    setScreenMode(NameEntry);
    highScores.NewEntry = HighScoreEntry{{1, 2, 0, 0}, 45000};
    windowProc(window, c.message, c.wparam, 0);
    EXPECT_EQ(program.Running, 0) << c.what;
    EXPECT_EQ(highScores.table[9].score, 45000u) << c.what;
    EXPECT_EQ(highScores.table[9].name[0], 1) << c.what;
    EXPECT_EQ(highScores.table[9].name[1], 2) << c.what;
    // Two letters were typed, so they are kept and the third place stays 0. The placeholder name
    // belongs to an entry with nothing typed, as in AnAbruptEndDuringNameEntryKeepsTheScore.
    EXPECT_EQ(highScores.table[9].name[2], 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Ends, NameEntryAtTheEndTest,
                         testing::Values(EndMessageCase{"activation lost", kMsgActivate, 0},
                                         EndMessageCase{"the window destroyed", kMsgDestroy, 0},
                                         EndMessageCase{"Escape released", kMsgKeyUp, 27}),
                         [](const testing::TestParamInfo<EndMessageCase>& info) {
                             return std::to_string(info.index);
                         });

TEST_F(WindowProcTest, ThePortsCancelAndFireButtonMessagesNeverEndTheProgram)
{
    setScreenMode(Options);
    input = InputState{};
    // The fire binding is set to 70 here, so the checks of held[70] show that the button goes
    // through the binding and not through a fixed key.
    input.KeyBindings[BindFire] = 70;
    input.KeyCapture = 1;
    EXPECT_EQ(windowProc(window, kMsgCancelCapture, 0, 0), 0);
    EXPECT_EQ(input.KeyCapture, 0);
    EXPECT_EQ(windowProc(window, kMsgCancelCapture, 0, 0), 0); // again: nothing to cancel

    // The fire button holds the Fire binding in a running game only.
    EXPECT_EQ(windowProc(window, kMsgFireButton, 1, 0), 0);
    // Still on the Options screen: the press is accepted with result 0 but must not mark the key
    // as held.
    EXPECT_EQ(program.keys.held[70], 0);
    EXPECT_EQ(windowProc(window, kMsgFireButton, 0, 0), 0);
    setScreenMode(Playing);
    // Screen mode, running flag and paused flag are set together, since the button works as the
    // fire key in an unpaused running game. Parameter 1 presses it and 0 releases it.
    game.gameRunning = 1;
    game.paused = 0;
    windowProc(window, kMsgFireButton, 1, 0);
    EXPECT_EQ(program.keys.held[70], 1);
    windowProc(window, kMsgFireButton, 0, 0);
    EXPECT_EQ(program.keys.held[70], 0);
    EXPECT_EQ(program.Running, 1);
    EXPECT_NE(headless::window(), nullptr);
    // The running game is global state; it is cleared so that later cases do not inherit it.
    game = GameState{};
}

TEST(PortQueries, FollowTheGameOnceStartUpNamedThem)
{
    // Without hooks the queries must still answer, and both answer false.
    clearHooks();
    EXPECT_FALSE(keyCaptureActive());
    EXPECT_FALSE(minimizeWindow(nullptr)) << "a port that cannot: the game suspends instead";

    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "queries";
    std::filesystem::create_directories(folder);
    RunnerOptions options;
    options.dataDir = folder.string();
    std::ostringstream out, err;
    RunnerCommand frames;
    frames.kind = RunnerCommand::Frames;
    frames.a = 2;
    ASSERT_EQ(runScript(options, {frames}, out, err), 0);
    // The flag is switched on and off after start-up, and the answer follows each time: the query
    // reads the input state when it is called.
    input.KeyCapture = 1;
    EXPECT_TRUE(keyCaptureActive());
    input.KeyCapture = 0;
    EXPECT_FALSE(keyCaptureActive());
    // Removes the hooks that the run registered, so that later cases meet the backend without
    // them.
    clearHooks();
}

/** The game started on the headless backend in a folder of its own, left in the loop. */
class StartedProgramTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // One folder per case: CTest runs the cases at once, each in its own process.
        folder = std::filesystem::path(testing::TempDir()) /
                 (std::string("abrupt-end-") +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files kept from an earlier run would satisfy the exists() checks or be there at
        // start-up, so the folder begins empty.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        renewWorld();
        headless::reset();
        // Set before appStart, so that the program's data files land in `folder`, where exists()
        // looks for them. The last component stands for the program itself and does not become a
        // folder.
        headless::setModulePath((folder / "vemraball-headless").string());
        ASSERT_TRUE(appStart());
    }
    void TearDown() override
    {
        // A case may have called end() already; `ended` keeps the main loop's end and the shutdown
        // from running twice. The world is renewed afterwards in either case.
        if (!ended) end();
        renewWorld();
        headless::reset();
    }
    void end()
    {
        // The main loop is closed before the shutdown, in the order of a normal end of the
        // program.
        endMainLoop();
        shutdown();
        ended = true;
    }
    bool exists(const char* name) const { return std::filesystem::exists(folder / name); }
    std::filesystem::path folder;
    bool ended = false;
};

TEST_F(StartedProgramTest, AnAbruptEndKeepsTheRunningGameAndTheSettingsOnce)
{
    setScreenMode(Playing);
    newGame();
    // The new game is set unpaused and then taken through one pass, so the abrupt end meets a game
    // in full run.
    game.paused = 0;
    mainLoopPass();
    keepProgramAtAbruptEnd();
    EXPECT_EQ(program.Running, 0);
    EXPECT_TRUE(exists("mvemra.dat"));
    // The kept game has a fixed size. A file that was merely created, or written in part, would
    // pass the check above but not this one.
    EXPECT_EQ(std::filesystem::file_size(folder / "mvemra.dat"), 2132u);
    EXPECT_TRUE(exists("svemra.dat"));

    // Written once: neither a second abrupt end nor the shutdown that may follow writes again.
    std::filesystem::remove(folder / "mvemra.dat");
    std::filesystem::remove(folder / "svemra.dat");
    // Both files have just been deleted, so a second write by this call or by the shutdown in
    // end() would show up as a new file.
    keepProgramAtAbruptEnd();
    end();
    EXPECT_FALSE(exists("mvemra.dat"));
    EXPECT_FALSE(exists("svemra.dat"));
}

TEST_F(StartedProgramTest, AnAbruptEndDuringNameEntryKeepsTheScore)
{
    setScreenMode(NameEntry);
    // The name is empty, which makes the program fill in a placeholder. No game was started, so no
    // suspended game may appear beside the settings.
    highScores.NewEntry = HighScoreEntry{{}, 45000};
    keepProgramAtAbruptEnd();
    EXPECT_FALSE(exists("mvemra.dat"));
    ASSERT_TRUE(exists("svemra.dat"));
    EXPECT_EQ(highScores.table[9].score, 45000u);
    EXPECT_EQ(highScores.table[9].name[0], 67) << "no name typed: ???";
}

TEST_F(WindowProcTest, ASecondStylusDownWhileDownIsNoSecondTap)
{
    windowProc(window, kMsgStylusDown, 0, makeStylusParam(30, 40));
    EXPECT_EQ(program.stylus.down, 1);
    EXPECT_EQ(program.stylus.x, 30);
    EXPECT_EQ(program.stylus.y, 40);
    // A second down without an up between is ignored, position included: (30, 40) stays and (100,
    // 200) is dropped.
    windowProc(window, kMsgStylusDown, 0, makeStylusParam(100, 200));
    EXPECT_EQ(program.stylus.x, 30) << "the stored down position stays that of the first tap";
    EXPECT_EQ(program.stylus.y, 40);
    windowProc(window, kMsgStylusUp, 0, 0);
    EXPECT_EQ(program.stylus.down, 0);
    // After the up message the same position counts as a new tap and is stored.
    windowProc(window, kMsgStylusDown, 0, makeStylusParam(100, 200));
    EXPECT_EQ(program.stylus.x, 100);
}

TEST_F(WindowProcTest, TheLastMessageIsHandledAgainWhenTheQueueIsEmpty)
{
    // The main loop dispatches the record it keeps in every pass. A key-up of 'A' taken in
    // the first pass clears the held entry again in every later pass.
    int passes = 0;
    ProgramHooks hooks;
    // The hook is a plain function pointer without captures, so the counter reaches it through the
    // context pointer.
    hooks.context = &passes;
    hooks.passStarting = [](void* context) {
        int& passes = *static_cast<int*>(context);
        ++passes;
        // Posted once, in the first pass. The passes after that find the queue empty until the
        // destroy message of pass 5.
        if (passes == 1) headless::postMessage(kMsgKeyUp, 65, 0);
        // Each pass from the second on checks the entry and then sets it to 1 again. Pass 2 finds
        // the 0 that SetUp and the key-up left; from pass 3 on, a 0 can come only from the kept
        // key-up being handled again in the pass before.
        if (passes >= 2) {
            EXPECT_EQ(program.keys.held[65], 0) << "pass " << passes;
            program.keys.held[65] = 1;
        }
        // The way out of mainLoop: the destroy message clears the running flag within the fifth
        // pass, hence exactly 5 passes.
        if (passes == 5) headless::postMessage(kMsgDestroy, 0, 0);
    };
    registerHooks(hooks);
    frontend.ScreenMode = 0;
    mainLoop();
    clearHooks();
    EXPECT_EQ(passes, 5);
    EXPECT_EQ(program.Running, 0);
}

TEST_F(WindowProcTest, TheStrikeFlashLastsOnePassOnThePlayScreenDrawnOrNot)
{
    struct Case {
        int32_t mode;
        bool drawn;
        uint8_t after;
    };
    // The play screen and name entry must clear the flash even in a pass that draws nothing. The
    // menus leave it at 1, drawn or not.
    for (const Case c : {Case{Playing, true, 0}, Case{Playing, false, 0}, Case{NameEntry, false, 0},
                         Case{MainMenu, true, 1}, Case{Options, false, 1}}) {
        beginMainLoop();
        frontend.ScreenMode = c.mode;
        game.strikeFlash = 1;
        setFramesDrawn(c.drawn);
        mainLoopPass();
        // Drawing is a global switch; it goes back on before the check so that later rows and
        // cases draw again.
        setFramesDrawn(true);
        EXPECT_EQ(game.strikeFlash, c.after) << "mode " << c.mode << " drawn " << c.drawn;
    }
}

TEST(Resources, LookupByNumberAndType)
{
    static const uint8_t bitmap[] = {'B', 'M'};
    static const uint8_t wave[] = {'R', 'I', 'F', 'F'};
    // Two entries share number 101 and differ in type, so a lookup by number alone would return
    // the bitmap for both.
    static const ResourceEntry entries[] = {{101, ResourceType::Bitmap, bitmap, sizeof bitmap},
                                            {101, ResourceType::Wave, wave, sizeof wave}};
    setResourceTable({entries, 2});
    EXPECT_EQ(findResource(101, ResourceType::Bitmap).data, bitmap);
    EXPECT_EQ(findResource(101, ResourceType::Wave).size, 4u);
    // A miss, by type or by number, yields an entry with null data and size 0 instead of an error.
    EXPECT_EQ(findResource(101, ResourceType::Idm).data, nullptr);
    EXPECT_EQ(findResource(102, ResourceType::Bitmap).size, 0u);
    // An empty table has a null pointer and count 0; the lookup must not read through it.
    setResourceTable({nullptr, 0});
    EXPECT_EQ(findResource(101, ResourceType::Bitmap).data, nullptr);
    // The table is global and points to data of this case, so the built-in one is put back for the
    // cases that follow.
    useEmbeddedResources();
}

} // namespace
