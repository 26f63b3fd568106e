/** @file app.cpp  Entry routine, start-up, main loop, window procedure and shutdown.
 *
 *  The order of start-up and shutdown matters (the renderer must exist before the
 *  display is cleared, the settings are read after a suspended game is resumed, the
 *  device volume is set from the settings, ...); both sequences are written out here,
 *  step by step, in one place. */
#include "app/app.h"

#include "app/replay_keeper.h"

#include "base/random.h"
#include "frontend/game_end.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/pending_name.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "frontend/suspend_file.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "platform/door.h"
#include "platform/hooks.h"
#include "program/world.h"
#include "screens/compose.h"
#include "sound/sound.h"

#include "resource_ids.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr const char* kWindowClass = "DIZIREVOD";
constexpr const char* kWindowTitle = "Vemra Ball";
constexpr uint32_t kClassStyleRedraw = 3; // redraw on horizontal and vertical size change
constexpr uint32_t kFullScreenFlags = 42; // hide task bar, input-panel button, start icon
constexpr int kShowNormal = 1;
constexpr size_t kScreenBytes = 240 * 320 * 2;

/** Set when start-up succeeded: only then does shutdown write the settings file, so a
 *  stored file is never overwritten with empty values. */
bool startedUp = false;

BoundKeys currentBindings(void* /*context*/)
{
    return BoundKeys{input.KeyBindings[BindFire], input.KeyBindings[BindPause],
                     input.KeyBindings[BindLeft], input.KeyBindings[BindRight]};
}

bool capturingKey(void* /*context*/) { return input.KeyCapture != 0; }

/** Whether a pass draws its frame (a replay being verified draws only its last one). */
bool framesDrawn = true;

/** What showing a frame changes in the world, whether it was drawn or not: the strike's
 *  flash is shown once, on the play screen (and under the name entry). */
void frameShown()
{
    if (frontend.ScreenMode == Playing || frontend.ScreenMode == NameEntry) game.strikeFlash = 0;
}

/** The row whose run the player chose to watch, -1 when none. */
int watchRequest = -1;
/** The replay file dropped last, until the entry takes it; empty when none. */
std::string& droppedReplay()
{
    static std::string* path = new std::string;
    return *path;
}

/** A file dropped on the window: a replay (a name ending in .vbr, in any case) is kept for
 *  the entry file, which plays it once the program has ended, and the program is asked to
 *  end as at the window's close, through the queue (a running game is suspended, a replay
 *  being watched ends); other files are ignored. */
void fileDropped(void* /*context*/, const std::string& path)
{
    constexpr std::string_view kExtension = ".vbr";
    if (path.size() <= kExtension.size()) return;
    std::string extension = path.substr(path.size() - kExtension.size());
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != kExtension) return;
    droppedReplay() = path;
    if (program.window != nullptr) postMessage(program.window, kMsgActivate, 0, 0);
}
/** The High Scores cursor the next run starts at, -1 for the Intro as always. */
int startCursor = -1;

/** A row of the High Scores screen was chosen: when its replay is kept, this run ends as
 *  at the device's deactivation (a game in memory is suspended, the settings written) and
 *  the entry watches the row, then starts the program again on that screen. The
 *  deactivation goes through the queue, so the run's own replay holds it; a replay being
 *  played back asks for nothing. */
void watchRow(void* /*context*/, int row)
{
    if (door::playingBack() || watchRequest >= 0 || !keeper::hasTableReplay(row)) return;
    watchRequest = row;
    postMessage(program.window, kMsgActivate, 0, 0);
}

void writeSettings()
{
    char path[kPathCapacity + 16];
    dataFilePath("svemra.dat", path, sizeof path);
    writeSettingsFile(path);
}

/** The port must end the program at once: what the device's deactivation keeps is kept
 *  and the settings are written, as the loop's end and shutdown would. Files only: the
 *  window, the display and the sound device are left as they are. */
void keepAtAbruptEnd(void* /*context*/)
{
    if (!startedUp) return;
    windowProc(program.window, kMsgActivate, 0, 0);
    keeper::passDone();
    keeper::programEnding();
    writeSettings();
    startedUp = false; // written once
}

LightRecord makeLight(Vec3 direction, float ambient, float diffuse, float specular)
{
    LightRecord light{};
    light.direction = direction;
    for (int i = 0; i < 3; ++i) {
        light.ambient[i] = ambient;
        light.diffuse[i] = diffuse;
        light.specular[i] = specular;
    }
    light.enabled = 1;
    return light;
}

} // namespace

void setDefaultLights()
{
    program.MainLight = makeLight({-0.5f, 0.5f, 0.70710677f}, 0.4f, 0.9f, 0.8f);
    program.PlayLight = makeLight({-0.5f, 0.5f, 0.70710677f}, 0.6f, 0.0f, 0.0f);
    program.IntroLight = makeLight({-0.70710677f, 0.70710677f, 0.0f}, 0.0f, 0.0f, 0.0f);
}

int appMain(int showCommand, const ProgramHooks& hooks)
{
    if (appStart(hooks)) {
        while (mainLoopPass()) {
        }
        endMainLoop();
    }
    shutdown();
    return showCommand;
}

bool appStart(const ProgramHooks& hooks)
{
    // The run's hooks: whoever runs the program gave its own parts, the shell adds its
    // answers.
    ProgramHooks record = hooks;
    record.boundKeys = currentBindings;
    record.keyCaptureActive = capturingKey;
    record.keepAtAbruptEnd = keepAtAbruptEnd;
    record.watchRow = watchRow;
    record.fileDropped = fileDropped;
    registerHooks(record);
    // A name entry the last run was left in is read before this run records: the run's
    // replay holds it as the message that reopens the entry (posted below), and a run
    // played back takes that message from its replay instead.
    PendingNameEntry pendingName;
    const bool namePending = !door::playingBack() && takePendingName(&pendingName);
    keeper::programStarting();
    setScreenMode(Intro);
    watchRequest = -1;
    if (!startup()) return false;
    program.Running = 1;
    beginMainLoop();
    // The reopened entry ends on the High Scores screen at its row.
    if (namePending && reopenPendingName(pendingName)) startCursor = -1;
    if (startCursor >= 0) postMessage(program.window, kMsgShowHighScores, startCursor, 0);
    startCursor = -1;
    return true;
}

bool startup()
{
    startedUp = false;
    // The window, full screen, at (0, 0) with the size of the screen.
    registerWindowClass(kWindowClass, kClassStyleRedraw, windowProc);
    program.window = createWindow(kWindowClass, kWindowTitle, kWindowVisible);
    setFullScreen(program.window, kFullScreenFlags);
    moveWindow(program.window, 0, 0, 240, 320, false);
    showWindow(program.window, kShowNormal);
    updateWindow(program.window);

    // The key device and its default key list.
    GXOpenInput();
    program.keyList = GXGetDefaultKeys(kGXLandscapeKeys);

    // Without a window and a render context there is no game.
    if (program.window == nullptr || !renderer.attachWindow(program.window)) return false;

    // The display, cleared.
    GXOpenDisplay(program.window, kGXFullScreen);
    if (void* screen = GXBeginDraw()) std::memset(screen, 0, kScreenBytes);
    GXEndDraw();

    // Renderer settings and the default lights.
    renderer.lightingEnabled = 1;
    renderer.cullMode = CullNone;
    setDefaultLights();

    // The three models (their results are not looked at).
    turretModel.loadFromResource(ModelTurret);
    carouselModel.loadFromResource(ModelCarousel);
    eyeballModel.loadFromResource(ModelEyeball);

    // The 23 Surfaces of the 21 bitmaps, shardWhite filled with white.
    loadSurfaceSet(canvas, surfaces);

    // The spark glow target, the label tables, the coil positions.
    game.glowTarget = Rgb{0, 255, 64};
    buildLabelTables();
    placeCoils();

    // The random seed; the sound device and the nine effects.
    seedRandom(getTickCount());
    openSound();

    // The program's folder, where the data files live.
    char programPath[kPathCapacity];
    getModuleFileName(programPath, sizeof programPath);
    cutModuleFolder(programPath, program.ModuleFolder, sizeof program.ModuleFolder);

    // A suspended game is resumed, then its file is deleted.
    char path[kPathCapacity + 16];
    dataFilePath("mvemra.dat", path, sizeof path);
    const FileHandle suspended = openFile(path, kGenericRead, kOpenExisting, kAttributeHidden);
    if (suspended != kInvalidFile) {
        resumeGame(suspended);
        deleteFile(path);
    }

    // The settings and high scores, then the device volume.
    dataFilePath("svemra.dat", path, sizeof path);
    loadSettingsFile(path);
    setDeviceVolume(settings.Volume);

    // Every menu cursor starts at its first item. (The texts of the times and key codes
    // need no set-up: the screens format them as they draw.)
    for (int32_t& cursor : input.MenuCursor)
        cursor = 0;

    startedUp = true;
    return true;
}

namespace {

/** The record of the last message taken: when the queue is empty that message is handled
 *  once more, which keeps stylus aiming going while the stylus rests. */
Message lastMessage{};

} // namespace

void beginMainLoop()
{
    program.clock.tick = getTickCount();
    program.clock.dt = 33.333332f;
    lastMessage = Message{};
}

bool mainLoopPass()
{
    if (program.Running == 0) return false;
    peekMessage(&lastMessage, program.window);
    translateMessage(lastMessage);
    dispatchMessage(lastMessage);
    handleKeys();
    updateFrame();
    if (framesDrawn) composeFrame();
    frameShown();
    keeper::passDone();
    return program.Running != 0;
}

void setFramesDrawn(bool drawn) { framesDrawn = drawn; }

void endMainLoop() { GXCloseDisplay(); }

void mainLoop()
{
    beginMainLoop();
    while (mainLoopPass()) {
    }
    endMainLoop();
}

void updateFrame()
{
    frameClockStep();
    carouselStep();
    if (frontend.ScreenMode == Intro) {
        introStep();
    } else if (frontend.ScreenMode == Playing && game.paused == 0) {
        gameStep();
        checkGameEnd();
    }
    rebaseGameTimers();
}

intptr_t windowProc(WindowHandle window, uint32_t message, uint32_t wparam, uint32_t lparam)
{
    switch (message) {
    case kMsgDestroy:
        // The program ends: a score waiting for its name is entered first (the device
        // lost it), so that shutdown writes it with the settings.
        keepUnfinishedNameEntry();
        postQuitMessage(0);
        program.Running = 0;
        return 0;
    case kMsgActivate:
        if ((wparam & 0xFFFF) == 0) {
            if (game.gameRunning != 0) suspendGame();
            keepUnfinishedNameEntry();
            program.Running = 0;
        }
        break;
    case kMsgKeyDown:
        if (program.keys.held[wparam & 0xFF] == 0) program.keys.held[wparam & 0xFF] = 1;
        break;
    case kMsgKeyUp:
        if (wparam == static_cast<uint32_t>(kVkEscape)) {
            destroyWindow(window);
            program.Running = 0;
            return 0;
        }
        program.keys.held[wparam & 0xFF] = 0;
        break;
    case kMsgStylusMove:
        if (program.stylus.down != 0) onStylusMove(lparam & 0xFFFF, lparam >> 16);
        break;
    case kMsgStylusDown:
        if (program.stylus.down == 0) {
            const int x = static_cast<int>(lparam & 0xFFFF);
            const int y = static_cast<int>(lparam >> 16);
            onStylusDown(x, y);
            program.stylus.down = 1;
            program.stylus.x = x;
            program.stylus.y = y;
        }
        break;
    case kMsgStylusUp: program.stylus.down = 0; break;
    case kMsgPauseRequest:
        if (frontend.ScreenMode == Playing && game.gameRunning != 0 && game.paused == 0)
            togglePause();
        return 0;
    case kMsgCancelCapture: cancelKeyCapture(); return 0;
    case kMsgFireButton: fireButton(wparam != 0); return 0;
    case kMsgShowHighScores: showHighScoresAt(static_cast<int>(wparam)); return 0;
    case kMsgResumeNameEntry: resumeNameEntry(wparam, lparam); return 0;
    default: break;
    }
    return defWindowProc(window, message, wparam, lparam);
}

int takeWatchRequest()
{
    const int row = watchRequest;
    watchRequest = -1;
    return row;
}

void startAtHighScores(int cursor) { startCursor = cursor; }

bool takeDroppedReplay(std::string* path)
{
    if (droppedReplay().empty()) return false;
    *path = droppedReplay();
    droppedReplay().clear();
    return true;
}

void shutdown()
{
    // A program that did not start up (a second copy refused its window) keeps nothing.
    if (startedUp)
        keeper::programEnding();
    else
        keeper::programAbandoned();
    // The settings and high scores are written, unless start-up failed.
    if (startedUp) writeSettings();
    // Then the key device, the Surfaces, the label tables, the sound and the canvas
    // destination are let go.
    GXCloseInput();
    freeSurfaceSet(surfaces);
    freeLabelTables();
    closeSound();
    canvas.setDestination(nullptr);
    startedUp = false;
}
