/** @file app.h  The program's spine: entry routine, start-up, main loop, window
 *  procedure and shutdown, and the state other parts read: Running, KeyState,
 *  StylusState, FrameClock, the program folder, the key list and the lights. */
#pragma once

#include "platform/platform.h"
#include "render3d/renderer.h"

#include <cstdint>

struct KeyState {
    uint8_t held[256];
    uint8_t previous[256];
};

struct StylusState {
    uint8_t down;
    int32_t x;
    int32_t y;
};

struct FrameClock {
    uint32_t tick; ///< milliseconds, the time of the current frame
    float dt;      ///< seconds between the previous frame and this one
};

constexpr size_t kPathCapacity = 260;

struct AppState {
    uint8_t Running;
    WindowHandle window;
    char ModuleFolder[kPathCapacity];
    GXKeyList keyList;
    KeyState keys;
    StylusState stylus;
    FrameClock clock;
    LightRecord MainLight;
    LightRecord PlayLight;
    LightRecord IntroLight;
};

extern AppState app;

/** The Action key: the code at byte offset 84 of the key list. */
inline uint16_t actionKey() { return keyCodeAt(app.keyList, 84); }

/** The entry routine: Intro, start-up, the loop when start-up succeeded, shutdown.
 *  Returns the show command it was given. */
int appMain(int showCommand);
bool startup();
/** The loop of the entry routine, in three parts for platforms that cannot block in a
 *  loop of their own (a browser runs one pass per animation frame): beginMainLoop sets
 *  the frame clock, mainLoopPass takes one message and draws one frame (false once the
 *  program stops running), endMainLoop closes the display. mainLoop runs all three. */
void beginMainLoop();
bool mainLoopPass();
void endMainLoop();
void mainLoop();
/** The entry routine's first half: the Intro mode, start-up, Running set and the loop
 *  begun; false when start-up failed (shutdown must still run). */
bool appStart();
intptr_t windowProc(WindowHandle window, uint32_t message, uint32_t wparam, uint32_t lparam);
void shutdown();

/** The three light records as start-up sets them (MainLight, PlayLight, IntroLight). */
void setDefaultLights();
/** now = tick count; dt = float(now - tick) * 0.001f; tick = now. */
void frameClockStep();
/** Cuts a program path after its last '/' (or '\\'), keeping the separator; a path
 *  without one is kept whole. Writes at most `capacity` bytes with the 0. */
void cutModuleFolder(const char* path, char* folder, size_t capacity);
/** ModuleFolder followed by `name`, into `out`. */
void dataFilePath(const char* name, char* out, size_t capacity);
