/** @file sdl_events.cpp  The device's messages made from SDL's events.
 *
 *  The keyboard, the mouse (and touch, which SDL turns into mouse events) and game
 *  controllers become key and stylus messages; the focus, closing and termination
 *  signals become a pause request or the device's deactivation (desktop_controls.h says
 *  which). The device layer takes them from its queue, one per pass. */
#include "platform/sdl/sdl_state.h"

#include "platform/sdl/key_map.h"
#include "platform/sdl/single_instance.h"

#include <csignal>
#include <cstring>

namespace sdlbackend {

namespace {

/** Set by a termination signal (SIGTERM from a logout or `kill`, SIGHUP from the end of
 *  the session or terminal, SIGINT from Ctrl+C); the event pump turns it into the
 *  window's closing. Only this flag is touched inside the handler. */
volatile std::sig_atomic_t closeSignalled = 0;

void onCloseSignal(int /*signal*/) { closeSignalled = 1; }

void post(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    device::post(message, wparam, lparam);
}

bool windowHasKeyboardFocus()
{
    Backend& b = backend();
    return b.window && b.window->sdl != nullptr && SDL_GetKeyboardFocus() == b.window->sdl.get();
}

void onKey(const SDL_KeyboardEvent& event)
{
    Backend& b = backend();
    const SDL_Scancode scancode = event.keysym.scancode;
    const bool validScancode =
        static_cast<int>(scancode) >= 0 && static_cast<int>(scancode) < SDL_NUM_SCANCODES;
    const uint8_t code = virtualKeyFor(event.keysym.sym, scancode);
    if (event.type == SDL_KEYDOWN) {
        if (event.repeat != 0) return; // the game sees a held key, not a stream of presses
        if (isFullScreenToggle(event.keysym.sym, event.keysym.mod)) {
            if (validScancode) b.swallowed[scancode] = true;
            if (b.window) toggleFullScreen(*b.window);
            return;
        }
        b.controls.keyDown(code, keyCaptureActive());
        return;
    }
    if (validScancode && b.swallowed[scancode]) {
        b.swallowed[scancode] = false;
        return;
    }
    b.controls.keyUp(code, windowHasKeyboardFocus());
}

void onMouseButton(const SDL_MouseButtonEvent& event)
{
    Backend& b = backend();
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    int x = 0, y = 0;
    windowToScreen(event.x, event.y, &x, &y);
    if (event.button == SDL_BUTTON_LEFT)
        b.controls.leftButton(down, x, y);
    else if (event.button == SDL_BUTTON_RIGHT)
        b.controls.rightButton(down);
}

void onControllerAdded(int deviceIndex)
{
    Backend& b = backend();
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const SdlControllerPtr& controller : b.controllers)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller.get())) == id) return;
    if (SdlControllerPtr controller{SDL_GameControllerOpen(deviceIndex)})
        b.controllers.push_back(std::move(controller));
}

void onControllerRemoved(SDL_JoystickID id)
{
    Backend& b = backend();
    for (auto it = b.controllers.begin(); it != b.controllers.end(); ++it) {
        SDL_GameController* controller = it->get();
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) != id) continue;
        // Buttons held when the controller goes are released, so no key stays down.
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
            const auto which = static_cast<SDL_GameControllerButton>(button);
            const uint8_t code = virtualKeyForButton(button);
            if (code != 0 && SDL_GameControllerGetButton(controller, which) != 0)
                post(kMsgKeyUp, code, 0);
        }
        b.controllers.erase(it);
        return;
    }
}

void onWindowEvent(const SDL_WindowEvent& event)
{
    Backend& b = backend();
    if (!b.window || b.window->sdl == nullptr ||
        event.windowID != SDL_GetWindowID(b.window->sdl.get()))
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: b.controls.focusGained(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: b.controls.focusLost(SDL_GetTicks64()); break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: b.controls.minimized(); break;
    case SDL_WINDOWEVENT_CLOSE: b.controls.closeRequested(); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        configurePacer(*b.window);
        frameNeedsRedraw();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED: frameNeedsRedraw(); break;
    default: break;
    }
}

void onEvent(const SDL_Event& event)
{
    Backend& b = backend();
    switch (event.type) {
    case SDL_QUIT: b.controls.closeRequested(); break;
    case SDL_DROPFILE:
        // A replay dropped on the window is watched (the entry file plays it).
        if (event.drop.file != nullptr) {
            device::dropFile(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_WINDOWEVENT: onWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: onKey(event.key); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: onMouseButton(event.button); break;
    case SDL_MOUSEMOTION: {
        int x = 0, y = 0;
        windowToScreen(event.motion.x, event.motion.y, &x, &y);
        b.controls.mouseMoved(x, y);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED: onControllerAdded(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: onControllerRemoved(event.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (const uint8_t code = virtualKeyForButton(event.cbutton.button))
            post(event.type == SDL_CONTROLLERBUTTONDOWN ? kMsgKeyDown : kMsgKeyUp, code, 0);
        break;
    default: break;
    }
}

} // namespace

void installCloseSignals()
{
#if defined(__unix__) || defined(__APPLE__)
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        // A signal that whoever started the game ignores (nohup) or handles stays so.
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(number, &action, nullptr);
    }
#endif
}

void resetEventState(WindowHandle window)
{
    Backend& b = backend();
    b.controls.reset(window);
    std::memset(b.swallowed, 0, sizeof b.swallowed);
}

void pumpEvents()
{
    Backend& b = backend();
    if (!b.videoReady) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        onEvent(event);
    if (closeSignalled != 0 && b.window) {
        closeSignalled = 0;
        b.controls.closeRequested();
    }
    b.controls.update(SDL_GetTicks64());
    comeForwardWhenAsked(b.window.get());
    takeHandedFiles();
}

void closeControllers()
{
    Backend& b = backend();
    b.controllers.clear();
}

} // namespace sdlbackend

void port::pumpEvents() { sdlbackend::pumpEvents(); }
