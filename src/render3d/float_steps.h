/** @file float_steps.h  A float coordinate advanced by many equal float additions at once
 *  (private to render3d): the line rasteriser's walk to the screen from a far end. */
#pragma once

#include <cmath>
#include <cstdint>

namespace raster {

namespace detail {

/** A stretch of the float line on which floats are evenly spaced: [lo, hi] holds exactly
 *  the multiples of the spacing between lo and hi, with lo and hi themselves floats. */
struct EvenStretch {
    double lo, hi;
};

/** The even stretch around v (a finite float): its binade [2^e, 2^(e+1)] on v's side of
 *  zero, or [-2^-125, 2^-125] for small values, where subnormals and the lowest normals all
 *  lie 2^-149 apart. */
inline EvenStretch evenStretchOf(float v)
{
    const double smallest = std::ldexp(1.0, -125);
    if (std::fabs(v) < smallest) return {-smallest, smallest};
    const double low = std::ldexp(1.0, std::ilogb(v));
    return v > 0.0f ? EvenStretch{low, 2.0 * low} : EvenStretch{-2.0 * low, -low};
}

} // namespace detail

/** x after `count` additions of `step`, each sum rounded to float (to nearest, ties to
 *  even), exactly as `count` single additions give it. x and step must be finite.
 *
 *  Why runs can be taken at once: inside one even stretch [lo, hi] with spacing u, adding
 *  step to a multiple y of u and rounding gives y + d, with d the step rounded to a
 *  multiple of u; only when step is an odd multiple of u / 2 does the rounding depend on y,
 *  and then the first such addition lands on an even multiple, after which d is the same
 *  for every later one. So once an addition has stayed inside one stretch (start, sum and
 *  result), the next addition's move repeats for as long as each sum stays in the stretch;
 *  the sums are checked in double precision, where all these values are exact. */
inline float addRepeatedly(float x, float step, int64_t count)
{
    while (count > 0) {
        const float next = x + step;
        --count;
        if (next == x) return next; // every later sum rounds back to it
        const detail::EvenStretch s = detail::evenStretchOf(next);
        const double prev = x;
        const double y = next;
        if (count > 0 && prev >= s.lo && prev <= s.hi && y > s.lo && y < s.hi) {
            const float after = next + step;
            const double d = static_cast<double>(after) - y; // exact: both lie in the stretch
            if (after > s.lo && after < s.hi && d != 0.0) {
                // The sums y + j d + step for j = 0, 1, ... must stay in [lo, hi].
                const double room = d > 0.0 ? s.hi - y - step : y + step - s.lo;
                if (room >= 0.0) {
                    const double move = std::fabs(d);
                    double extra = std::floor(room / move);
                    while (extra > 0.0 && extra * move > room)
                        extra -= 1.0; // the division may round up by one
                    const double run = std::fmin(extra + 1.0, static_cast<double>(count));
                    x = static_cast<float>(y + run * d);
                    count -= static_cast<int64_t>(run);
                    continue;
                }
            }
        }
        x = next;
    }
    return x;
}

} // namespace raster
