/** @file platform.h
 *  Interface of the platform the game runs on. If you want to run the game on a
 *  system that is not covered by a backend yet, this is the place to start.
 *
 *  The game was written for a pocket computer: a 240 x 320 portrait screen that a
 *  display library hands out once per frame, hardware keys that arrive as window
 *  messages, a message queue, a millisecond tick count, resources inside the
 *  executable, plain files and a wave-output device that plays queued buffers.
 *  This header declares exactly those operations, with the values and results the
 *  game relies on. The device layer (device.cpp, files.cpp, resources.cpp) implements it
 *  once for every system, on top of a port chosen at link time (port.h says what a port
 *  supplies):
 *    - src/platform/sdl/       the desktop game (SDL2 window, keyboard, mouse, audio);
 *    - src/platform/web/       the browser (canvas, keys, pointer, Web Audio, IndexedDB);
 *    - src/platform/headless/  the scripted runner and the tests (virtual clock,
 *                              message script, frame capture, sound log).
 *
 *  This header includes nothing of the game's own.
 */
#pragma once

#include "base/byte_order.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Display and key device ("GX" display library)
// ---------------------------------------------------------------------------

/** Format flags of GXDisplayProperties::ffFormat. */
constexpr uint32_t kfDirect555 = 0x40;
constexpr uint32_t kfDirect565 = 0x80;

/** The 24-byte display description. Pitches are in bytes and may be negative. */
struct GXDisplayProperties {
    uint32_t cxWidth;
    uint32_t cyHeight;
    int32_t cbxPitch;
    int32_t cbyPitch;
    int32_t cBPP;
    uint32_t ffFormat;
};
static_assert(sizeof(GXDisplayProperties) == 24);

/** The 96-byte key list: eight entries of (16-bit key code, 2 bytes of alignment,
 *  a point of two 32-bit coordinates). The game reads the codes at byte offsets 48
 *  (the first application button: default Pause) and 84 (the start button: the
 *  Action key and default Fire). */
struct GXKeyList {
    uint8_t bytes[96];
};
static_assert(sizeof(GXKeyList) == 96);

/** Reads the 16-bit little-endian key code stored at a byte offset of a key list. */
inline uint16_t keyCodeAt(const GXKeyList& list, size_t offset)
{
    return getLe16(list.bytes + offset);
}

constexpr int kGXLandscapeKeys = 3;   ///< argument of GXGetDefaultKeys
constexpr uint32_t kGXFullScreen = 1; ///< flag of GXOpenDisplay

struct PlatformWindow;
using WindowHandle = PlatformWindow*;

int GXOpenInput();
/** Default keys: Up 38, Down 40, Left 37, Right 39, offset 48 = 80 ('P'),
 *  offset 84 = 13 (Enter). */
GXKeyList GXGetDefaultKeys(int options);
int GXOpenDisplay(WindowHandle window, uint32_t flags);
/** Always available, also during static initialisation: 240 x 320, x pitch 2,
 *  y pitch 480, 16 bits, 5-6-5. */
GXDisplayProperties GXGetDisplayProperties();
/** Address of pixel (0, 0) of the screen memory, valid until GXEndDraw; null when
 *  the display is not open. */
void* GXBeginDraw();
/** Shows the frame written since GXBeginDraw. */
int GXEndDraw();
int GXCloseDisplay();
int GXCloseInput();

// ---------------------------------------------------------------------------
// Windows and messages
// ---------------------------------------------------------------------------

/** Message numbers. Stylus messages carry x in the low 16 bits of lparam and y in
 *  the high 16 bits, both unsigned; key messages carry the 8-bit virtual-key code
 *  in wparam; activation carries 0 in the low 16 bits of wparam when the window
 *  lost activation. */
enum : uint32_t {
    kMsgNull = 0x0000,
    kMsgDestroy = 0x0002,
    kMsgActivate = 0x0006,
    kMsgQuit = 0x0012,
    kMsgKeyDown = 0x0100,
    kMsgKeyUp = 0x0101,
    kMsgStylusMove = 0x0200,
    kMsgStylusDown = 0x0201,
    kMsgStylusUp = 0x0202,
    /** Not a message of the device: a backend posts it when the player looks away
     *  without the device's deactivation (a desktop window lost its focus or was
     *  minimized). The window procedure pauses a running game, as the player would. */
    kMsgPauseRequest = 0x8001,
    /** Not a message of the device: the port's cancel key (Escape) was pressed while the
     *  game captures a key to bind (keyCaptureActive() said so). The capture ends and the
     *  binding keeps its code. */
    kMsgCancelCapture = 0x8002,
    /** Not a message of the device: the port's own fire button (the right mouse button),
     *  wparam 1 when it went down, 0 when it came up. The window procedure holds the key
     *  bound to Fire while the button is down, if a game runs unpaused when it goes down;
     *  anywhere else the button does nothing. */
    kMsgFireButton = 0x8003,
    /** Not a message of the device: the shell's own, posted when the program starts again
     *  after the player watched the run of a high-score row. The High Scores screen shows
     *  at once with cursor wparam (1-10 the rows). */
    kMsgShowHighScores = 0x8004,
    /** Not a message of the device: the shell's own, posted at start when the last run
     *  ended during a name entry. The entry reopens for the row it had entered: wparam
     *  holds the row (bits 0..7) and the name's three glyph codes typed so far (bits
     *  8..15, 16..23, 24..31), lparam the row's score. */
    kMsgResumeNameEntry = 0x8020,
};

struct Message {
    WindowHandle window = nullptr;
    uint32_t message = kMsgNull;
    uint32_t wparam = 0;
    uint32_t lparam = 0;
};

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uint32_t wparam,
                                uint32_t lparam);

inline uint32_t makeStylusParam(uint16_t x, uint16_t y) { return x | (uint32_t(y) << 16); }

/** Registers the game's window class; false when it cannot be registered. */
bool registerWindowClass(const char* className, uint32_t classStyle, WindowProc proc);
/** Creates the visible game window of a registered class; null on failure. */
WindowHandle createWindow(const char* className, const char* title, uint32_t style);
constexpr uint32_t kWindowVisible = 0x10000000;
/** Full-screen switch of the shell (hides the task bar, input-panel button and
 *  start icon: flags 42). */
bool setFullScreen(WindowHandle window, uint32_t flags);
bool moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
bool showWindow(WindowHandle window, int showCommand);
bool updateWindow(WindowHandle window);

struct WindowRect {
    int32_t left, top, right, bottom;
};
/** The window's rectangle in screen pixels; false for a null window. */
bool getWindowRect(WindowHandle window, WindowRect* rect);

/** Takes the oldest message of the window from the queue, without blocking.
 *  Returns false and leaves *message untouched when the queue is empty. Before
 *  it looks at the queue the backend may pump its own events (the headless
 *  backend runs its script here, the SDL backend turns its events into messages
 *  and paces the frame). */
bool peekMessage(Message* message, WindowHandle window);
void translateMessage(const Message& message);
/** Puts a message at the end of the window's queue; false for a window that is gone. */
bool postMessage(WindowHandle window, uint32_t message, uint32_t wparam, uint32_t lparam);
/** Hands a message to the window procedure of its window. A message without a
 *  window (the null message) is ignored and yields 0. */
intptr_t dispatchMessage(const Message& message);
/** What the platform does with a message the window procedure does not answer. */
intptr_t defWindowProc(WindowHandle window, uint32_t message, uint32_t wparam, uint32_t lparam);
/** Destroys the window: the window procedure receives kMsgDestroy at once. */
bool destroyWindow(WindowHandle window);
void postQuitMessage(int exitCode);

// ---------------------------------------------------------------------------
// Time, program path
// ---------------------------------------------------------------------------

/** Milliseconds, unsigned 32-bit, wrapping after 49.7 days. */
uint32_t getTickCount();

/** Full path of the program file, at most `capacity` bytes with the terminating 0.
 *  On the desktop the "program file" lies in the per-user data folder, so that the
 *  folder cut from it is where the game keeps its data files. Returns the length. */
size_t getModuleFileName(char* buffer, size_t capacity);

// ---------------------------------------------------------------------------
// Resources of the executable
// ---------------------------------------------------------------------------

enum class ResourceType : uint8_t { Bitmap, Wave, Idm };

struct ResourceBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

/** Looks a resource up by number and type; {nullptr, 0} when there is none. */
ResourceBytes findResource(int id, ResourceType type);

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kCreateNew = 1;    ///< fails when the file exists
constexpr uint32_t kOpenExisting = 3; ///< fails when the file does not exist
constexpr uint32_t kOpenAlways = 4;   ///< created when missing, else opened at its start
constexpr uint32_t kAttributeHidden = 2;

/** Opens a file without sharing; kInvalidFile on failure. The hidden attribute
 *  has no meaning on this system and is accepted and ignored. */
FileHandle openFile(const char* path, uint32_t access, uint32_t disposition, uint32_t attributes);
/** Reads up to `count` bytes; false on an error. *done receives the bytes read. */
bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done);
/** Writes `count` bytes; false unless all of them were written. */
bool writeFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* done);
/** Forces written bytes to the disk; false on failure. */
bool flushFile(FileHandle file);
bool closeFile(FileHandle file);
bool deleteFile(const char* path);
/** Renames `from` to `to`, replacing `to` in one step. */
bool replaceFile(const char* from, const char* to);
/** Creates a folder; true when it exists afterwards. */
bool createFolder(const char* path);

// ---------------------------------------------------------------------------
// Wave output
// ---------------------------------------------------------------------------

struct WaveDevice;
using WaveOutHandle = WaveDevice*;

constexpr int kWaveMapper = -1; ///< any device that can play the format

/** The 18-byte wave format record. */
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

/** A buffer header: sample address, length in bytes, then fields that start at 0
 *  and belong to the device while the buffer is queued. */
struct WaveHeader {
    const uint8_t* data;
    uint32_t length;
    uint32_t bytesRecorded;
    uintptr_t user;
    uint32_t flags;
    uint32_t loops;
    WaveHeader* next;
    uintptr_t reserved;
};
constexpr uint32_t kWaveHeaderPrepared = 0x02;

/** Results: 0 on success, non-zero on failure. */
uint32_t waveOutGetNumDevs();
uint32_t waveOutOpen(WaveOutHandle* device, int deviceId, const WaveFormat* format);
uint32_t waveOutPrepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t headerSize);
/** Appends the buffer to the device's queue; queued buffers play one after another. */
uint32_t waveOutWrite(WaveOutHandle device, WaveHeader* header, uint32_t headerSize);
uint32_t waveOutUnprepareHeader(WaveOutHandle device, WaveHeader* header, uint32_t headerSize);
/** Stops what plays and empties the queue at once. */
uint32_t waveOutReset(WaveOutHandle device);
/** Low 16 bits: the level of the left (or only) channel, 0..65535. Applies at once. */
uint32_t waveOutSetVolume(WaveOutHandle device, uint32_t volume);
uint32_t waveOutClose(WaveOutHandle device);

// ---------------------------------------------------------------------------
// Controls of a port that stand for the game's keys
// ---------------------------------------------------------------------------

/** The key codes the game binds to its four actions. A backend's own controls (a mouse
 *  button, buttons on a touch screen) send these codes, so that rebinding applies. */
struct BoundKeys {
    uint16_t fire;
    uint16_t pause;
    uint16_t left;
    uint16_t right;
};
/** The current bindings, as the program's hooks tell them (hooks.h); the device's
 *  defaults (Enter, 'P', Left, Right) before start-up has registered them. */
BoundKeys boundKeys();

/** True while the game waits for a key to bind (Options): a port's Escape then cancels
 *  the capture (kMsgCancelCapture) instead of ending the program. False before start-up
 *  has registered the program's hooks. */
bool keyCaptureActive();

// ---------------------------------------------------------------------------
// A port's own ways out of sight and to its end
// ---------------------------------------------------------------------------

/** Sends the window away where the port can (port::Feature::Minimize: a desktop window
 *  minimized to the task bar, the program running on); true when it went. False where it
 *  cannot (the device, a browser): there the pause menu's Minimize suspends the game and
 *  ends the program instead. */
bool minimizeWindow(WindowHandle window);

/** What the program keeps when its port must end it at once, without another message or
 *  frame (the desktop's display went away: nothing can be shown or asked of the window
 *  system any more): the hooks' keepAtAbruptEnd (hooks.h), at most once; nothing when
 *  none is registered. The port ends the process afterwards without running anything of
 *  its window system. */
void keepProgramAtAbruptEnd();
