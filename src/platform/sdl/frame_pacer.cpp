/** @file frame_pacer.cpp  Frame pacing of the SDL backend. */
#include "platform/sdl/frame_pacer.h"

#include "base/numeric.h"

#include <cmath>

namespace sdlbackend {

void FramePacer::configure(int refreshHz, bool vsync)
{
    periodMs_ = 1000.0 / (refreshHz > 0 ? refreshHz : 60);
    vsync_ = vsync;
    // Starts at 3 ms, above the 1 ms threshold, so vsync is believed at first; if presents then
    // take 0 ms, the average falls below 1 on the 18th.
    averagePresentMs_ = kVsyncMarginMs;
}

uint32_t FramePacer::delayBeforePresent(double sincePreviousMs) const
{
    if (!std::isfinite(sincePreviousMs) || sincePreviousMs < 0.0) return 0;
    // At 60 Hz with waiting presents the target is 13.67 ms, so 5 ms elapsed leaves 8.67.
    const double target = presentsWait() ? periodMs_ - kVsyncMarginMs : periodMs_;
    if (sincePreviousMs >= target) return 0;
    return truncToUint32(target - sincePreviousMs);
}

uint32_t FramePacer::delayWithoutPresent(double sincePreviousMs) const
{
    if (!std::isfinite(sincePreviousMs) || sincePreviousMs < 0.0) return 0;
    if (sincePreviousMs >= periodMs_) return 0;
    return truncToUint32(periodMs_ - sincePreviousMs);
}

void FramePacer::presented(double presentMs)
{
    // A NaN let into the average would stay there and make presentsWait false until the next
    // configure.
    if (!std::isfinite(presentMs) || presentMs < 0.0) return;
    // A running average over about the last 16 presents.
    averagePresentMs_ += (presentMs - averagePresentMs_) / 16.0;
}

} // namespace sdlbackend
