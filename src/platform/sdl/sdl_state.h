/** @file sdl_state.h  The desktop backend's shared state and the operations its parts
 *  (system, video, events, audio) call on one another.
 *
 *  The backend is the port of port.h on SDL2, in four files, one per concern:
 *    - sdl_system.cpp  start and end of SDL, the clock, the data folder;
 *    - sdl_video.cpp   the window and the presentation of frames;
 *    - sdl_events.cpp  SDL's events turned into the device's messages (keys, mouse,
 *                      controllers, focus, closing);
 *    - sdl_audio.cpp   the sound output.
 *  Only the files of this folder include this header. */
#pragma once

#include "platform/device.h"
#include "platform/platform.h"
#include "platform/port.h"

#include "platform/sdl/desktop_controls.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/frame_scaler.h"
#include "platform/sdl/sdl_owners.h"
#include "platform/sdl/wave_queue.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdlbackend {
constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;
} // namespace sdlbackend

namespace sdlbackend {

/** The SDL objects that show the game's window, and what they show. The window is declared
 *  before the renderer and the renderer before its texture, so that they go in the
 *  opposite order. */
struct Window {
    SdlWindowPtr sdl;
    // Frames go through SDL's renderer where OpenGL (or Direct3D, Metal) runs on a GPU ...
    SdlRendererPtr renderer;
    SdlTexturePtr texture;
    // ... or, where it runs on the CPU, into the window's own surface (frame_scaler.h).
    bool useSurface = false;
    std::vector<uint32_t> palette; // the surface's pixel for each RGB565 value
    uint32_t paletteFormat = 0;    // the SDL pixel format the palette was made for
    // The frame on screen: an equal frame is not presented again.
    uint16_t shown[sdlbackend::kWidth * sdlbackend::kHeight] = {};
    bool shownValid = false;
    bool redrawNeeded = true; // exposed, resized, new: the next present redraws everything
};

/** The open sound output: an SDL audio device fed from our own queue. The device is
 *  declared after the queue, so that it is closed (its callback done) before the queue
 *  goes. */
struct AudioOutput {
    WaveQueue queue;
    SdlAudioDevice device;
};

struct Backend {
    // --- system (sdl_system.cpp)
    bool exitHandlerSet = false;
    bool videoTried = false;
    bool videoReady = false;
    bool audioTried = false;
    bool audioReady = false;
    bool modulePathKnown = false;
    std::string modulePath;

    // --- the window (sdl_video.cpp)
    std::unique_ptr<Window> window;
    FramePacer pacer;
    uint64_t lastPresent = 0; // performance counter when the previous present began

    // --- events and messages (sdl_events.cpp)
    DesktopControls controls{device::queue()};
    bool swallowed[SDL_NUM_SCANCODES] = {}; // key-downs kept from the game, by scancode
    std::vector<SdlControllerPtr> controllers;

    // --- wave output (sdl_audio.cpp)
    std::unique_ptr<AudioOutput> wave;
};

/** The backend's state lives until the process ends: static objects of the game may
 *  still call the platform while they are destroyed, after the exit handler ran. */
Backend& backend();

// --- sdl_system.cpp
/** Readies SDL once and registers the exit handler that ends it. */
void prepareSdl();
/** Starts SDL's video and events (and, when they can, game controllers); false when
 *  video cannot start. Tried once. */
bool startVideo();
/** Starts SDL's audio; false when it cannot start. Tried once. */
bool startAudio();

// --- sdl_video.cpp
/** Destroys the SDL objects of the window; the handle stays a valid, closed object. */
void destroyWindowObjects(Window& window);
void toggleFullScreen(Window& window);
/** The window's picture was lost or resized: the next frame is presented in full. */
void frameNeedsRedraw();
/** The screen pixel under a point of the window in window coordinates (SDL has already
 *  mapped it where its renderer presents). */
void windowToScreen(int x, int y, int* screenX, int* screenY);
/** Reads the refresh rate of the window's display and whether presents wait for it. */
void configurePacer(Window& window);

// --- sdl_events.cpp
/** Makes SIGTERM, SIGHUP and SIGINT close the window as its close button does. */
void installCloseSignals();
/** Resets the per-window event state when a window is opened or closed: the controls
 *  post to `window` from now on (nothing while it is null). */
void resetEventState(WindowHandle window);
/** Turns SDL's pending events into window messages. */
void pumpEvents();
/** Closes the game controllers still open. */
void closeControllers();

// --- sdl_audio.cpp
/** Closes the device's SDL audio device and forgets its queue. */
void closeAudioDevice(AudioOutput& device);

} // namespace sdlbackend
