/** @file numeric.h  Float-to-integer truncation that is defined for every input, and
 *  comparisons of wrapping millisecond ticks. */
#pragma once

#include <cmath>
#include <cstdint>

/** Truncates towards zero; NaN gives 0, values beyond the range saturate. */
inline int32_t truncToInt32(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

/** Truncates towards zero into 0..2^32-1; NaN and negative values give 0, values
 *  beyond the range saturate. */
inline uint32_t truncToUint32(double v)
{
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

/** True when tick a lies before tick b, judged by their signed 32-bit distance, so
 *  that the answer stays right across the wrap of the tick count. */
inline bool tickBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
