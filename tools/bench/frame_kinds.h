/** @file frame_kinds.h  The frames the benchmarks time, one of each kind the program draws:
 *  the floor of a frame and every screen, each set up as the program shows it. The same
 *  set-ups run in vemraball-bench and in the frame timer of the web build (native and
 *  WebAssembly), so that their figures compare. */
#pragma once

#include <cstddef>
#include <cstdint>

namespace frame_kinds {

struct FrameKind {
    const char* name;
    /** Puts the program in the state of the frame (the program must have started). */
    void (*setUp)();
    /** Draws and presents one frame. */
    void (*draw)();
};

/** Floor, Intro, MainMenu, HighScores, Options, Turning, PlayBusy, PlayPaused. */
extern const FrameKind kKinds[];
extern const size_t kKindCount;

/** Starts the program on the headless backend once (window, renderer, resources, label
 *  tables, settings), with its files under `folder`; false when start-up failed. */
bool startProgram(const char* folder);

/** The median time of one copy of a 240 x 320 frame (153,600 bytes), in nanoseconds,
 *  measured now: the physical floor of a frame, to compare frames with. */
double memcpyNanoseconds();

} // namespace frame_kinds
