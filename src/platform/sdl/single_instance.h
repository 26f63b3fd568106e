/** @file single_instance.h  One copy of the desktop game at a time for each data folder.
 *
 *  Two copies would read and write the same two data files, and the last to end would
 *  overwrite the other's settings and scores. The copy that runs holds a lock on the file
 *  "vemraball.lock" in its data folder for as long as it runs (the system lets go of it
 *  when the process ends, however it ends). A later copy finds the lock held: it asks the
 *  copy that holds it to bring its window to the front, or, where it cannot ask, says that
 *  the game is already running; its own window is refused, so it ends without touching
 *  the data files. Where the lock cannot be taken for another reason (a file system
 *  without locks), the game runs as before.
 *
 *  The copy that holds the lock also listens on "vemraball.sock" in its data folder (a Unix
 *  socket only its user may use): `vemraball --watch FILE` started meanwhile hands it the
 *  file's path, and the running copy takes it as a file dropped on its window; the later
 *  start then ends. Both ends check that the other is a process of the same user. */
#pragma once

#include <string>

namespace sdlbackend {

struct Window;

/** True when this copy may show the game's window: it holds the lock from now on (a
 *  second call answers from what the first found). False when another copy holds it;
 *  that copy has then been asked to come to the front, or the player told. */
bool claimSingleInstance();

/** Once per pass of the loop: when a later copy asked for it, the window is restored if
 *  it was minimized and raised to the front. */
void comeForwardWhenAsked(Window* window);

/** Once per pass of the loop: the paths that later copies handed over, each given to the
 *  device as a file dropped on the window. */
void takeHandedFiles();

/** A later copy: hands `path` (made absolute) to the copy that holds the lock; true when
 *  that copy took it (and *holder names it). False when no copy runs for this data folder
 *  or it cannot be reached. */
bool handToRunningCopy(const std::string& path, long* holder);

} // namespace sdlbackend
