/** @file device.h  The device layer's controls for ports and for the program's tools:
 *  what lies behind platform.h once, for every port. */
#pragma once

#include "platform/message_queue.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace device {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

/** The game's window, or null while there is none. */
WindowHandle window();
/** The title the port shows for the game's window (nothing while there is none). */
void setWindowTitle(const std::string& title);

/** Queues a message for the game's window (dropped when there is none). A stylus move
 *  right behind another one replaces it: a pointer reports hundreds of moves a second and
 *  the game takes one message per pass. */
void post(uint32_t message, uint32_t wparam, uint32_t lparam);
/** Queues a message as it is, never merged (the scripted backend's messages). */
void postExact(uint32_t message, uint32_t wparam, uint32_t lparam);
/** The queue itself, for a port's controls that post into it. */
MessageQueue& queue();
size_t queuedMessages();
void clearQueue();

/** The port's clock (ms), whatever the program's tick count is (a replay being played
 *  gives the program its recorded ticks). */
uint32_t realTicks();
/** While a replay plays and the loop runs no pass (the watcher paused it): the port's
 *  events are taken and what it posted goes to the door's live handler. */
void pumpLiveMessages();

/** A file the player dropped on the window: handed to the program's fileDropped hook
 *  (hooks.h), which decides what it is. */
void dropFile(const std::string& path);

/** The last frame handed over by GXEndDraw (the display's frame memory itself: between
 *  GXBeginDraw and GXEndDraw it holds the frame as far as it is written), and how many
 *  were. */
const uint16_t* presentedFrame();
uint64_t presentCount();
bool displayOpen();

/** Whether a sound output is open, and the last volume the game set on it. */
bool waveOpen();
uint32_t waveVolume();

/** Detached, the device runs without its port: the windows and sound outputs opened
 *  meanwhile stay the device's own (nothing is shown or played), and the port's events are
 *  not taken. A replay being looked through before it is watched runs so. */
void setDetached(bool detached);
bool detached();

/** Forgets the window class, the window, the queue, the display and the sound device,
 *  as a fresh process has them (tests and a program started again in one process). */
void reset();

} // namespace device
