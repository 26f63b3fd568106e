/** @file port_controls.cpp  What a backend's own controls ask of the game (the keys they
 *  stand for, whether a key is being captured) and the game's answers to a port's own ways
 *  out of sight and to its end. */
#include "platform/door.h"
#include "platform/platform.h"

namespace {

BoundKeysQuery boundKeysQuery = nullptr;
KeyCaptureQuery keyCaptureQuery = nullptr;
MinimizeWindowHandler minimizeWindowHandler = nullptr;
AbruptEndHandler abruptEndHandler = nullptr;

} // namespace

void setBoundKeysQuery(BoundKeysQuery query) { boundKeysQuery = query; }

BoundKeys boundKeys()
{
    if (boundKeysQuery != nullptr) return boundKeysQuery();
    return BoundKeys{13, 80, 37, 39};
}

void setKeyCaptureQuery(KeyCaptureQuery query) { keyCaptureQuery = query; }

bool keyCaptureActive() { return keyCaptureQuery != nullptr && keyCaptureQuery(); }

void setMinimizeWindowHandler(MinimizeWindowHandler handler) { minimizeWindowHandler = handler; }

bool minimizeWindow(WindowHandle window)
{
    // The game goes on differently when the window went away (a paused game in a
    // running program) than when it did not (the game suspended, the program ended), so
    // the answer is part of a replay; a replay being watched sends no window away.
    if (door::playingBack()) return door::answer(false);
    return door::answer(minimizeWindowHandler != nullptr && minimizeWindowHandler(window));
}

void setAbruptEndHandler(AbruptEndHandler handler) { abruptEndHandler = handler; }

void keepProgramAtAbruptEnd()
{
    // Taken first: the handler runs once even if ending it fails the same way again.
    const AbruptEndHandler handler = abruptEndHandler;
    abruptEndHandler = nullptr;
    if (handler != nullptr) handler();
}
