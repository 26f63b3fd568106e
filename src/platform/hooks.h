/** @file hooks.h  What the layers below the program ask of it and tell it: one record of
 *  callbacks, each called with the context it was registered with.
 *
 *  The shell registers the record at the start of each run of the program (appStart),
 *  with its own answers (the bindings, the key capture, what an abrupt end keeps, a chosen
 *  High Scores row, a dropped file) and the parts of whoever runs the program (the entry
 *  file, a replay being watched, the runner, a test), whose context it is. Renewing the
 *  world clears it. A callback left null is not called: its default stands.
 *
 *  A callback that a system forces to run inside its own callback (a page being hidden,
 *  the display gone) says so where it is called, and why it acts there and not later. */
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct ProgramHooks {
    /** Handed to every callback. */
    void* context = nullptr;

    // --- asked by a port's own controls --------------------------------------------
    /** The key codes the game binds to its four actions (a mouse button, on-screen
     *  buttons send them); the device's defaults when null. */
    BoundKeys (*boundKeys)(void* context) = nullptr;
    /** Whether the game waits for a key to bind (a port's Escape then cancels it). */
    bool (*keyCaptureActive)(void* context) = nullptr;

    // --- told by a port ---------------------------------------------------------------
    /** The port must end the program at once, without another message or frame (the
     *  display went away): what the device's deactivation keeps is kept, files only. */
    void (*keepAtAbruptEnd)(void* context) = nullptr;
    /** A file the player dropped on the window: the program decides what it is. */
    void (*fileDropped)(void* context, const std::string& path) = nullptr;
    /** The page is hidden and the window's deactivation has been posted: the program must
     *  end before this returns (a hidden page gets no more frames and may be killed). */
    void (*endNow)(void* context) = nullptr;
    /** The headless backend: at the start of every pass (its script's next commands). */
    void (*passStarting)(void* context) = nullptr;
    /** While a replay plays back: what the port posted (the watcher's own keys). */
    void (*liveMessage)(void* context, const Message& message) = nullptr;

    // --- told by the program's own parts ------------------------------------------
    /** A row of the High Scores screen (0..9) was chosen to watch its run. */
    void (*watchRow)(void* context, int row) = nullptr;
    /** A new game started (not one that resumed a suspended game), in a run that records. */
    void (*gameStarted)(void* context) = nullptr;
    /** A game ended and its replay is final (after the name entry when there was one):
     *  the replay, and the name entered when the game made the table (empty when not). */
    void (*gameFinished)(void* context, const std::vector<uint8_t>& replay,
                         const std::string& name) = nullptr;
};

/** Registers the record for this run of the program (the shell's start does). */
void registerHooks(const ProgramHooks& hooks);
/** The record registered; an empty one when none is. */
const ProgramHooks& programHooks();
/** Forgets the record (renewing the world does). */
void clearHooks();
