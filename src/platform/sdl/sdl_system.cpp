/** @file sdl_system.cpp  Start and end of SDL, the clock and the data folder.
 *
 *  SDL is started on first use (the display properties are constants, so they can be
 *  read while static objects are constructed, before anything of SDL runs) and shut
 *  down when the program exits. */
#include "platform/sdl/sdl_state.h"

#include "platform/sdl/display_loss.h"
#include "platform/sdl/single_instance.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace sdlbackend {

Backend& backend()
{
    static Backend* instance = new Backend;
    return *instance;
}

namespace {

/** Runs when the program exits: closes what is still open and ends SDL. Handles stay
 *  valid objects, so late calls of the game find a closed device, not freed memory. */
void shutDownSdl()
{
    Backend& b = backend();
    if (b.wave) closeAudioDevice(*b.wave);
    closeControllers();
    if (b.window) destroyWindowObjects(*b.window);
    b.videoReady = false;
    b.audioReady = false;
    SDL_Quit();
}

} // namespace

void prepareSdl()
{
    Backend& b = backend();
    if (b.exitHandlerSet) return;
    b.exitHandlerSet = true;
    SDL_SetMainReady();
    std::atexit(shutDownSdl);
}

bool startVideo()
{
    Backend& b = backend();
    if (b.videoTried) return b.videoReady;
    b.videoTried = true;
    prepareSdl();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    // The backend's own handlers make termination signals close the window the way its
    // close button does (SDL's would miss SIGHUP).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    installCloseSignals();
#if defined(__unix__) || defined(__APPLE__)
    // A write to a display connection that has gone must reach Xlib as an error (which
    // display_loss.h handles), not end the process at once and lose the game.
    struct sigaction brokenPipe {};
    if (sigaction(SIGPIPE, nullptr, &brokenPipe) == 0 && brokenPipe.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    b.videoReady = true;
    watchDisplayConnection();
    // Controllers are welcome but not needed; those already plugged in arrive as
    // device-added events.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    return true;
}

bool startAudio()
{
    Backend& b = backend();
    if (b.audioTried) return b.audioReady;
    b.audioTried = true;
    prepareSdl();
    b.audioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return b.audioReady;
}

} // namespace sdlbackend

using sdlbackend::Backend;
using sdlbackend::backend;

// --- the port -----------------------------------------------------------------

uint32_t port::ticks() { return static_cast<uint32_t>(SDL_GetTicks64()); }

bool port::handToRunningCopy(const std::string& path, long* holder)
{
    return sdlbackend::handToRunningCopy(path, holder);
}

bool port::hasFeature(Feature feature)
{
    switch (feature) {
    case Feature::Minimize:
    case Feature::FullScreen: return true;
    }
    return false;
}

/** The pause menu's Minimize on the desktop: the window goes to the task bar and the
 *  program runs on (the minimized window pauses a running game, desktop_controls.h). */
bool port::minimizeWindow()
{
    Backend& b = backend();
    if (device::window() == nullptr || !b.window || b.window->sdl == nullptr) return false;
    SDL_MinimizeWindow(b.window->sdl.get());
    return true;
}

std::string port::programPath()
{
    Backend& b = backend();
    if (!b.modulePathKnown) {
        b.modulePathKnown = true;
        // The per-user data folder ($XDG_DATA_HOME/vemraball/ and the like), created
        // when missing; the "program file" lies in it.
        if (char* folder = SDL_GetPrefPath("", "vemraball")) {
            b.modulePath = std::string(folder) + "vemraball";
            SDL_free(folder);
        } else {
            b.modulePath = "./vemraball";
        }
    }
    return b.modulePath;
}
