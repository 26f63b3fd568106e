/** @file app.h  The program's spine: entry routine, start-up, main loop, window
 *  procedure and shutdown: the shell that runs the program. */
#pragma once

#include "platform/hooks.h"
#include "program/program.h"

#include <string>

/** The entry routine: Intro, start-up, the loop when start-up succeeded, shutdown.
 *  Returns the show command it was given. `hooks`: the parts of the program's hooks that
 *  whoever runs it gives (appStart). */
int appMain(int showCommand, const ProgramHooks& hooks = {});
bool startup();
/** The loop of the entry routine, in three parts for platforms that cannot block in a
 *  loop of their own (a browser runs one pass per animation frame): beginMainLoop sets
 *  the frame clock, mainLoopPass takes one message and draws one frame (false once the
 *  program stops running), endMainLoop closes the display. mainLoop runs all three. */
void beginMainLoop();
bool mainLoopPass();
void endMainLoop();
/** Whether the passes draw their frames (true at first). A replay being verified skips
 *  drawing but for its last frame: a pass changes the same world either way. */
void setFramesDrawn(bool drawn);
void mainLoop();
/** The entry routine's first half: the run's hooks registered (hooks.h: the parts in
 *  `hooks` with their context, and the shell's own answers: the bindings, the key capture,
 *  the abrupt end, a chosen row, a dropped file), the Intro mode, start-up, Running set and
 *  the loop begun; false when start-up failed (shutdown must still run). */
bool appStart(const ProgramHooks& hooks = {});
intptr_t windowProc(WindowHandle window, uint32_t message, uint32_t wparam, uint32_t lparam);
void shutdown();

/** After the run has ended: the high-score row (0..9) whose run the player chose to watch
 *  (the run ended for it), or -1; asking again gives -1. */
int takeWatchRequest();
/** A replay file dropped on the window (the run ended for it), once; false when none was. */
bool takeDroppedReplay(std::string* path);
/** The next appStart shows the High Scores screen at `cursor` (1-10 a row) at its first
 *  pass: where a player returns to after watching a row's run. */
void startAtHighScores(int cursor);

/** The three light records as start-up sets them (MainLight, PlayLight, IntroLight). */
void setDefaultLights();
/** Every frame after the message and the keys: the frame clock, the carousel, the Intro
 *  or the game step with the check for its end, and the rebase of the game's timers. */
void updateFrame();
