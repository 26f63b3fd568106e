/** @file headless.h  Controls of the scripted backend: a virtual clock, a message queue
 *  that scripts and tests fill, the last presented frame and a log of the sound device.
 *  The game itself never includes this header; the runner and the tests do. */
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

/** Forgets the window, the queue, the display and the sound device, and that the window
 *  can be minimized; the clock goes back to 1000 ms. */
void reset();

void setTick(uint32_t tick);
void advanceClock(uint32_t ms);
uint32_t tick();

/** The path that getModuleFileName reports (the data folder plus a file name). */
void setModulePath(const std::string& path);

/** Queues a message for the game window (dropped when there is no window). */
void postMessage(uint32_t message, uint32_t wparam, uint32_t lparam);
size_t queuedMessages();

/** Whether the port can send its window away (port::Feature::Minimize; no at first), and
 *  how often it was asked to. The program's passStarting hook (hooks.h) runs at the start
 *  of every peekMessage, i.e. once per pass of the main loop. */
void setMinimizes(bool minimizes);
uint32_t minimizedCount();

WindowHandle window();
/** Makes the next createWindow fail (to test a failed start). */
void failNextWindow(bool fail);

/** The last frame handed over by GXEndDraw (240 x 320, row-major), or null. */
const uint16_t* presentedFrame();
uint64_t presentCount();
bool displayOpen();

/** One entry per waveOutWrite (the sample address) and one null entry per reset. */
struct SoundEvent {
    const uint8_t* data;
    uint32_t length;
};
std::vector<SoundEvent> takeSoundLog();
void setWaveDeviceCount(uint32_t count);
/** The last volume set on the device (0 before any), and whether one is open. */
uint32_t deviceVolume();
bool waveDeviceOpen();

} // namespace headless
