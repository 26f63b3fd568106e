/** @file port_controls.cpp  The record of the program's hooks (hooks.h), what a backend's
 *  own controls ask of the game through it (the keys they stand for, whether a key is
 *  being captured), and the game's answers to a port's own ways out of sight and to its
 *  end. */
#include "platform/door.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "platform/port.h"

namespace {

ProgramHooks& hooks()
{
    static ProgramHooks* instance = new ProgramHooks;
    return *instance;
}

} // namespace

void registerHooks(const ProgramHooks& record) { hooks() = record; }
const ProgramHooks& programHooks() { return hooks(); }
void clearHooks() { hooks() = ProgramHooks{}; }

BoundKeys boundKeys()
{
    const ProgramHooks& h = hooks();
    if (h.boundKeys != nullptr) return h.boundKeys(h.context);
    return BoundKeys{13, 80, 37, 39};
}

bool keyCaptureActive()
{
    const ProgramHooks& h = hooks();
    return h.keyCaptureActive != nullptr && h.keyCaptureActive(h.context);
}

bool minimizeWindow(WindowHandle window)
{
    // The game goes on differently when the window went away (a paused game in a
    // running program) than when it did not (the game suspended, the program ended), so
    // the answer is part of a replay; a replay being watched sends no window away.
    if (door::playingBack()) return door::answer(false);
    const bool sent =
        window != nullptr && port::hasFeature(port::Feature::Minimize) && port::minimizeWindow();
    return door::answer(sent);
}

void keepProgramAtAbruptEnd()
{
    // Taken first: the callback runs once even if ending it fails the same way again.
    void (*keep)(void*) = hooks().keepAtAbruptEnd;
    hooks().keepAtAbruptEnd = nullptr;
    if (keep != nullptr) keep(hooks().context);
}
