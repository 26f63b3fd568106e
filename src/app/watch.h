/** @file watch.h  Watching a replay in the program's own window: the recorded runs are
 *  played again one after the other, each from a fresh start of the program, at the pace
 *  they were played (or 2, 4 or 8 times faster), every frame drawn and shown. The replay's
 *  input stands in for the device's (the door plays it back), so the files the program
 *  writes while it is watched go to memory: watching never changes a score, a setting or
 *  a suspended game.
 *
 *  The watcher's own keys come from the port while the replay plays:
 *    1, 2, 3, 4     1x, 2x, 4x, 8x
 *    Space or P     pause and go on
 *    Escape         (the device's deactivation) ends watching; so does closing the window
 *
 *  A port drives it from its loop: begin, then advance with the real clock until it
 *  answers false. One replay is watched at a time in a process (the program's state is
 *  global). */
#pragma once

#include "platform/hooks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace watch {

/** Starts watching a replay file's bytes: the first run starts (its window opens).
 *  False with a one-line reason for a file that is not a replay of this build. `hooks`:
 *  the owner's parts of each run's hooks (hooks.h); the watcher's keys are watching's. */
bool begin(const std::vector<uint8_t>& bytes, std::string* reason, const ProgramHooks& hooks = {});

/** Runs the passes that are due by the port's real clock and hands the watcher's keys
 *  over. False once watching has ended (the last run played and its last frame shown a
 *  moment, or the watcher ended it); the program has then shut down. */
bool advance();

/** Ends watching at once (the program shuts down); nothing when not watching. */
void stop();

bool watching();
/** 1, 2, 4 or 8. */
int speed();
bool paused();
/** The passes played so far, over all runs. */
uint64_t passesPlayed();
/** Where the replay parted from this program, or empty when it never did. */
const std::string& desyncReason();

} // namespace watch
