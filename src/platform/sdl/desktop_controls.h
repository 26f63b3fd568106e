/** @file desktop_controls.h  Which of the device's messages the desktop's own events send.
 *
 *  The game was made for a pocket device whose "deactivation" meant that another program
 *  took the whole screen and which had no Escape key a player would press by habit. On
 *  the desktop the backend chooses:
 *    - focus lost for longer than a moment, minimized or hidden -> kMsgPauseRequest (a
 *      running game pauses; the program goes on); held mouse buttons are let go first;
 *    - the close button, Alt+F4, the window manager, SIGTERM/SIGHUP/SIGINT and the
 *      release of Escape -> the device's deactivation (kMsgActivate, 0 in wparam's low
 *      word), which suspends a running game to its file and ends the program;
 *    - Escape never reaches the game as a key;
 *    - the right mouse button sends the key bound to Fire (so rebinding applies);
 *    - the left mouse button (and touch, which SDL turns into it) is the stylus.
 *  The class holds no SDL object, so that the rules can be tested without a window. */
#pragma once

#include "platform/message_queue.h"
#include "platform/platform.h"

#include <cstdint>

namespace sdlbackend {

class DesktopControls {
  public:
    /** A loss of focus that is undone within this time (a window manager's grab, the
     *  switch to full screen) does not pause the game. */
    static constexpr uint64_t kFocusLossGraceMs = 200;
    static constexpr uint8_t kEscape = 27;

    explicit DesktopControls(device::MessageQueue& queue) : queue_(queue) {}

    /** A new window (or none): every held control and pending loss of focus is forgotten;
     *  messages go to `window`, nothing is posted while it is null. */
    void reset(WindowHandle window);

    void focusGained();
    void focusLost(uint64_t nowMs);
    /** Minimized or hidden: pauses at once. */
    void minimized();
    /** Called after each batch of events: a loss of focus that lasted the grace time
     *  pauses the game. */
    void update(uint64_t nowMs);

    /** The window is asked to close (close button, Alt+F4, window manager, a signal). */
    void closeRequested();

    /** A key with a code (no auto-repeat). Escape is the backend's: its press is
     *  remembered, its release closes the window when the window still has the keyboard
     *  focus (SDL releases held keys itself when the focus goes). */
    void keyDown(uint8_t code);
    void keyUp(uint8_t code, bool windowHasKeyboardFocus);

    /** The stylus: x, y in screen pixels (clamped to the screen). */
    void leftButton(bool down, int x, int y);
    void mouseMoved(int x, int y);
    /** The right button presses and releases the key bound to Fire at the moment of the
     *  press. A binding the game could never see as a key (0, above 255) sends nothing,
     *  and neither does Escape's code, whose release ends the program. */
    void rightButton(bool down, const BoundKeys& keys);

    bool focusLossPending() const { return focusLossPending_; }

  private:
    void post(uint32_t message, uint32_t wparam, uint32_t lparam);
    void releaseButtons();
    void pause();

    device::MessageQueue& queue_;
    WindowHandle window_ = nullptr;
    bool focusLossPending_ = false;
    uint64_t focusLostAt_ = 0;
    bool escapeDown_ = false;
    bool leftDown_ = false;
    uint32_t lastStylus_ = 0;
    uint16_t fireCode_ = 0; // the code the right button pressed, 0 while it is up
};

} // namespace sdlbackend
