/** @file frame_pacer.h  Keeps the game's busy main loop at the display's refresh rate.
 *
 *  The game renders one frame per pass and never sleeps. Where the renderer's present
 *  waits for the vertical blank, that wait paces the loop; where it does not (no vsync,
 *  a virtual X server, a driver that ignores the request), the backend sleeps before
 *  the present until one refresh period has passed since the previous one. */
#pragma once

#include <cstdint>

namespace sdlbackend {

class FramePacer {
  public:
    /** `refreshHz` <= 0 (unknown) means 60 Hz. `vsync`: the renderer accepted the
     *  request to wait for the vertical blank. */
    void configure(int refreshHz, bool vsync);

    /** Milliseconds to sleep before the present, given the time since the previous
     *  present began, so that presents begin one refresh period apart. While presents
     *  are seen to wait for the vertical blank, the sleep ends a safety margin early,
     *  so that the present still meets that blank. */
    uint32_t delayBeforePresent(double sincePreviousMs) const;

    /** Milliseconds to sleep in place of a present that is left out (the frame did not
     *  change), so that the loop still runs one pass per refresh period: nothing waits
     *  for the blank then, so no margin is kept. */
    uint32_t delayWithoutPresent(double sincePreviousMs) const;

    /** Reports how long a present took, to tell whether vsync actually holds. */
    void presented(double presentMs);

    double periodMs() const { return periodMs_; }
    bool presentsWait() const { return vsync_ && averagePresentMs_ >= kWaitingPresentMs; }

    /** A present that takes this long on average is taken to wait for the blank. */
    static constexpr double kWaitingPresentMs = 1.0;
    /** How early the sleep ends while presents wait for the blank. */
    static constexpr double kVsyncMarginMs = 3.0;

  private:
    double periodMs_ = 1000.0 / 60.0;
    bool vsync_ = false;
    double averagePresentMs_ = kVsyncMarginMs; // trusted until measured otherwise
};

} // namespace sdlbackend
