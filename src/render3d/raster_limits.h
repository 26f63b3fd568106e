/** @file raster_limits.h  Limits shared by the rasterisers (private to render3d). */
#pragma once

#include <cstdint>

namespace raster {

/** Screen coordinates beyond this many pixels from the origin (17,000 screen widths,
 *  reached only by vertices a hair in front of the eye) drop their primitive, so that the
 *  fixed-point set-up of the rasterisers stays within 64-bit integers and the walk of a
 *  line stays short. */
constexpr float kCoordinateLimit = 4194304.0f;

/** Triangles: the view depth below which all three vertices drop the triangle, and the
 *  depth value (20 * 128) at or below which no pixel is written. */
constexpr float kTriangleNearZ = 20.0f;
constexpr uint32_t kTriangleNearDepth = 2560;

/** Horizontal positions along a row are in 1/64 pixel; the screen is 15360 units wide. */
constexpr int64_t kSubpixels = 64;
constexpr int64_t kScreenUnits = 240 * kSubpixels;

} // namespace raster
