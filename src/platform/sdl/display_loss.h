/** @file display_loss.h  The program's end when its display goes away under it.
 *
 *  When the X server ends (a logout, a virtual display stopped), Xlib reports the lost
 *  connection through its I/O error handler, from inside whatever call of SDL's noticed
 *  it, and by default calls exit(): the exit handlers then shut SDL down, and SDL waits
 *  on the dead connection for good. The backend's own handler instead has the game keep
 *  what the device's deactivation keeps (keepProgramAtAbruptEnd: a running game to its
 *  file, a pending score, the settings; files only) and ends the process at once, so that
 *  nothing of SDL runs after the connection is gone. */
#pragma once

namespace sdlbackend {

/** Installs the handler where SDL shows its windows through X11 (after SDL's video has
 *  started); elsewhere, and in builds without X11, nothing. */
void watchDisplayConnection();

} // namespace sdlbackend
