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

/** Never returns: Xlib would exit() when it did. So what the game keeps is kept here,
 *  inside Xlib's callback, and not by the loop later: there is no later moment (Xlib gives
 *  no way back into the loop, and anything drawn or asked of the window system now would
 *  call this again). It runs on the game's own thread, between or inside the passes of its
 *  loop, where the game's state is whole, and keeps it with files only. */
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
