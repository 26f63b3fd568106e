/** @file raster_limits.h  Limits and integer helpers shared by the rasterisers (private to
 *  render3d). */
#pragma once

#include <cmath>
#include <cstdint>

namespace raster {

/** Triangles with a vertex farther than this many pixels from the origin are dropped:
 *  beyond it the set-up's 1/64-pixel positions and their sums no longer fit comfortably in
 *  64-bit integers. Everything nearer is drawn with the exact integer arithmetic of the
 *  set-up, however far off the screen (a float there already steps 2^29 pixels at a time). */
constexpr float kTriangleCoordinateLimit = 4503599627370496.0f; // 2^52

/** Segments with an end farther than this are dropped: a line's integer coordinate and its
 *  pixel count must fit in 64 bits. */
constexpr float kLineCoordinateLimit = 4611686018427387904.0f; // 2^62

/** Triangles: the view depth below which all three vertices drop the triangle, and the
 *  depth value (20 * 128) at or below which no pixel is written. */
constexpr float kTriangleNearZ = 20.0f;
constexpr uint32_t kTriangleNearDepth = 2560;

/** Horizontal positions along a row are in 1/64 pixel; the screen is 15360 units wide. */
constexpr int64_t kSubpixels = 64;
constexpr int64_t kScreenUnits = 240 * kSubpixels;

/** Truncates towards zero into -limit..limit; NaN gives 0 and values beyond the range
 *  saturate. With limit below 2^63 the conversion is always defined. */
inline int64_t truncClamped(double v, int64_t limit)
{
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(limit)) return limit;
    if (v <= -static_cast<double>(limit)) return -limit;
    return static_cast<int64_t>(v);
}

/** The low 32 bits of n * step: depths are 32-bit values that wrap, so a depth stepped n
 *  times is depth + n * step modulo 2^32, whatever the size of n. */
inline uint32_t wrappingProduct(int64_t n, int64_t step)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(n)) *
           static_cast<uint32_t>(static_cast<uint64_t>(step));
}

} // namespace raster
