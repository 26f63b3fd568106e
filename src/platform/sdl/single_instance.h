/** @file single_instance.h  One copy of the desktop game at a time for each data folder.
 *
 *  Two copies would read and write the same two data files, and the last to end would
 *  overwrite the other's settings and scores. The copy that runs holds a lock on the file
 *  "vemraball.lock" in its data folder for as long as it runs (the system lets go of it
 *  when the process ends, however it ends). A later copy finds the lock held: it asks the
 *  copy that holds it to bring its window to the front, or, where it cannot ask, says that
 *  the game is already running; its own window is refused, so it ends without touching
 *  the data files. Where the lock cannot be taken for another reason (a file system
 *  without locks), the game runs as before. */
#pragma once

namespace sdlbackend {

struct Window;

/** True when this copy may show the game's window: it holds the lock from now on (a
 *  second call answers from what the first found). False when another copy holds it;
 *  that copy has then been asked to come to the front, or the player told. */
bool claimSingleInstance();

/** Once per pass of the loop: when a later copy asked for it, the window is restored if
 *  it was minimized and raised to the front. */
void comeForwardWhenAsked(Window* window);

} // namespace sdlbackend
