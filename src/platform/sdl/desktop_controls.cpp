/** @file desktop_controls.cpp  The desktop's own events as the device's messages. */
#include "platform/sdl/desktop_controls.h"

namespace sdlbackend {

// Held buttons are forgotten without posting their release.
void DesktopControls::reset(WindowHandle window)
{
    window_ = window;
    focusLossPending_ = false;
    focusLostAt_ = 0;
    escapeDown_ = false;
    leftDown_ = false;
    lastStylus_ = 0;
    fireCode_ = 0;
}

void DesktopControls::post(uint32_t message, uint32_t wparam, uint32_t lparam)
{
    if (window_ != nullptr) queue_.post(Message{window_, message, wparam, lparam});
}

void DesktopControls::focusGained() { focusLossPending_ = false; }

void DesktopControls::focusLost(uint64_t nowMs)
{
    // A repeated loss keeps the first time, so it cannot stretch the grace period.
    if (focusLossPending_) return;
    focusLossPending_ = true;
    focusLostAt_ = nowMs;
}

void DesktopControls::minimized()
{
    // Dropped first, so update() does not pause a second time for the same loss.
    focusLossPending_ = false;
    pause();
}

void DesktopControls::update(uint64_t nowMs)
{
    // Lost at 1000, the focus causes the pause from 1200 on, not at 1199.
    if (!focusLossPending_ || nowMs - focusLostAt_ < kFocusLossGraceMs) return;
    focusLossPending_ = false;
    pause();
}

void DesktopControls::pause()
{
    // Buttons held while the player looks away are let go: their release may never
    // reach this window.
    releaseButtons();
    // An Escape released after the pause then no longer counts as a request to close.
    escapeDown_ = false;
    post(kMsgPauseRequest, 0, 0);
}

void DesktopControls::releaseButtons()
{
    if (leftDown_) {
        leftDown_ = false;
        post(kMsgStylusUp, 0, lastStylus_);
    }
    if (fireCode_ != 0) {
        post(kMsgKeyUp, fireCode_, 0);
        fireCode_ = 0;
    }
}

void DesktopControls::closeRequested() { post(kMsgActivate, 0, 0); }

void DesktopControls::keyDown(uint8_t code)
{
    if (code == kEscape) {
        escapeDown_ = true;
        return;
    }
    if (code != 0) post(kMsgKeyDown, code, 0);
}

void DesktopControls::keyUp(uint8_t code, bool windowHasKeyboardFocus)
{
    if (code == kEscape) {
        const bool wasDown = escapeDown_;
        escapeDown_ = false;
        // Both are needed: a press seen here and focus at the release.
        if (wasDown && windowHasKeyboardFocus) closeRequested();
        return;
    }
    if (code != 0) post(kMsgKeyUp, code, 0);
}

void DesktopControls::leftButton(bool down, int x, int y)
{
    lastStylus_ = device::stylusParam(x, y);
    if (down) {
        leftDown_ = true;
        post(kMsgStylusDown, 0, lastStylus_);
    } else if (leftDown_) {
        leftDown_ = false;
        post(kMsgStylusUp, 0, lastStylus_);
    }
}

void DesktopControls::mouseMoved(int x, int y)
{
    // Movement without the button held sends nothing and leaves the last point as it was.
    if (!leftDown_) return;
    lastStylus_ = device::stylusParam(x, y);
    post(kMsgStylusMove, 0, lastStylus_);
}

void DesktopControls::rightButton(bool down, const BoundKeys& keys)
{
    if (!down) {
        if (fireCode_ == 0) return;
        // Releases the code stored at the press, not the current binding, so rebinding meanwhile
        // leaves no key stuck.
        post(kMsgKeyUp, fireCode_, 0);
        fireCode_ = 0;
        return;
    }
    // A second press while one is held is ignored, so each press has one release.
    if (fireCode_ != 0 || keys.fire == 0 || keys.fire > 255 || keys.fire == kEscape) return;
    fireCode_ = keys.fire;
    post(kMsgKeyDown, fireCode_, 0);
}

} // namespace sdlbackend
