/** @file port.h  What a port supplies: the few operations that differ between systems.
 *
 *  Everything the device did that is the same everywhere is written once in the device
 *  layer (device.cpp): the window class and the window, the message queue (one message
 *  per pass, the last one handed again), the display's begin/end draw and its 240 x 320
 *  5-6-5 frame, the default key list, the wave-output checks, result codes and handles,
 *  files and resources. A port is one folder under src/platform/ that implements the
 *  functions below and links with vemra_platform:
 *
 *    1. pumpEvents     turn the system's pending events into messages (device::post);
 *    2. presentFrame   show a finished frame;
 *    3. ticks          read a millisecond clock;
 *    4. programPath    name the data folder (a file name inside it);
 *    5. openWindow / closeWindow / showWindow   the system's window, if it has one;
 *    6. audio*         open, feed, reset, set the volume of and close a sound output;
 *    7. hasFeature     which of the things a port may or may not do it does (send its
 *                      window away, full screen), and minimizeWindow where it can.
 *
 *  Its own additions (full screen, icons, on-screen buttons, the page's lifecycle) stay in
 *  its folder. The headless backend (src/platform/headless/) is the smallest example. */
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace port {

/** Called at the start of every peekMessage, i.e. once per pass of the main loop: turns
 *  the system's pending events into messages for the window (device::post). */
void pumpEvents();

/** Shows a finished frame: 240 x 320 pixels of 5-6-5, row-major. Also the place to pace
 *  the loop to the display, if the system needs it. */
void presentFrame(const uint16_t* pixels);

/** Milliseconds of a clock that never goes back; the device keeps the low 32 bits. */
uint32_t ticks();

/** The "program file": a file name inside the folder where the game keeps its data. */
std::string programPath();

/** Creates the system's window for the game; false when it cannot. Called once per
 *  createWindow, never while a window is open. */
bool openWindow(const char* title, bool visible);
/** The game's window is gone. */
void closeWindow();
void showWindow(bool visible);
/** The text the system shows for the window (its title bar, the task bar), where it has
 *  one: what is shown around the game's picture. */
void setWindowTitle(const char* title);

/** How many sound outputs there are (0: the game stays silent). */
uint32_t audioDeviceCount();
/** Opens a sound output for one channel of 8- or 16-bit samples at a rate the device
 *  layer has checked; false when it cannot be opened. `deviceId` is kWaveMapper or an
 *  index below audioDeviceCount(). */
bool audioOpen(int deviceId, uint32_t samplesPerSec, int bitsPerSample);
/** Queues a prepared buffer behind the ones queued; its samples are read while it plays,
 *  until it is played, forgotten or the output reset. */
void audioWrite(const WaveHeader* header);
/** The buffer's memory is about to go: forget every queued entry of it. */
void audioForget(const WaveHeader* header);
/** Stops what plays and forgets every queued buffer, at once. */
void audioReset();
/** The level, as the game passed it (low 16 bits: 0..65535), applies at once. */
void audioVolume(uint32_t volume);
void audioClose();

/** Where the system runs one copy of the program at a time for a data folder: hands a
 *  replay file's path to the copy that runs, which plays it as a file dropped on its
 *  window; true when that copy took it (`*holder` names its process). False where no copy
 *  runs, or the port has no such thing. */
bool handToRunningCopy(const std::string& path, long* holder);

/** What a port may or may not do. */
enum class Feature {
    Minimize,   ///< send its window away while the program runs on (minimizeWindow)
    FullScreen, ///< show its window on the whole screen (the port's own toggle)
};
bool hasFeature(Feature feature);
/** Sends the game's window away (to the task bar); only where hasFeature(Minimize). True
 *  when it went. */
bool minimizeWindow();

} // namespace port
