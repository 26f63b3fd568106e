/** @file display_loss.cpp  Xlib's I/O error handler of the desktop game. */
#include "platform/sdl/display_loss.h"

#include "platform/platform.h"

#include <SDL.h>

#include <cstring>

#ifdef VEMRA_HAVE_X11
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace sdlbackend {

#ifdef VEMRA_HAVE_X11

namespace {

/** Never returns: Xlib would exit() when it did. Runs on the game's own thread, between
 *  or inside the passes of its loop, where the game's state is whole. */
int onDisplayLost(Display* /*display*/)
{
    constexpr char kNote[] =
        "vemraball: the connection to the display was lost; the game is kept for the next "
        "start\n";
    // Nothing buffered: the process ends without flushing anything.
    if (write(STDERR_FILENO, kNote, sizeof kNote - 1) < 0) {
        // Nobody to tell.
    }
    keepProgramAtAbruptEnd();
    _exit(1);
}

} // namespace

void watchDisplayConnection()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    XSetIOErrorHandler(onDisplayLost);
}

#else

void watchDisplayConnection() {}

#endif

} // namespace sdlbackend
