/** @file lines.cpp  The point and line rasterisers: single depth-tested pixels and
 *  one-pixel segments stepped along their major axis, in each vertex's own colour. */
#include "base/numeric.h"
#include "render3d/float_steps.h"
#include "render3d/raster_limits.h"
#include "render3d/renderer.h"

#include <cmath>

using namespace raster;

namespace {

constexpr float kPointNearZ = 1.0f;

/** Writes a point or line pixel when it is strictly nearer than the stored one. */
void plot(Renderer3D& r, int64_t x, int64_t y, uint32_t depth, uint16_t colour)
{
    const int64_t offset = x * r.pixelStepX + y * r.pixelStepY;
    r.markDepth(x, x, y, y);
    uint32_t& stored = r.depthOrigin[offset];
    if (depth < stored) {
        r.frameOrigin[offset] = colour;
        stored = depth;
    }
}

bool withinLimit(Vec3 p)
{
    return std::fabs(p.x) <= kLineCoordinateLimit && std::fabs(p.y) <= kLineCoordinateLimit;
}

/** Draws segment (a, b) in a's colour, walking from b towards a; a itself is not drawn. */
void drawSegment(Renderer3D& r, const Vertex& a, const Vertex& b)
{
    const Vec3 pa = a.position;
    const Vec3 pb = b.position;
    // An end at or behind the eye has no meaningful projection: the segment is dropped,
    // as is one whose integer coordinates would not fit in 64 bits (see kLineCoordinateLimit).
    if (!(pa.z > 0.0f && pb.z > 0.0f)) return;
    if (!(withinLimit(pa) && withinLimit(pb))) return;
    if (pa.z <= kPointNearZ && pb.z <= kPointNearZ) return;
    if (pa.x < 0.0f && pb.x < 0.0f) return;
    if (pa.y < 0.0f && pb.y < 0.0f) return;
    if (pa.x >= 240.0f && pb.x >= 240.0f) return;
    if (pa.y >= 320.0f && pb.y >= 320.0f) return;

    const float dx = pa.x - pb.x;
    const float dy = pa.y - pb.y;
    const double absDx = std::fabs(static_cast<double>(dx));
    const double absDy = std::fabs(static_cast<double>(dy));
    const bool xMajor = absDx > absDy; // a tie takes the y axis
    const double major = xMajor ? absDx : absDy;
    if (major == 0.0) return;
    // Pixels k = 0, 1, ... while k < major; major is at most 2^63 here.
    const int64_t pixelCount = major >= 0x1p63 ? INT64_MAX : static_cast<int64_t>(std::ceil(major));
    const int direction = (xMajor ? dx : dy) < 0.0f ? -1 : 1;
    const float minorStep = static_cast<float>(static_cast<double>(xMajor ? dy : dx) / major);
    int64_t along = truncClamped(xMajor ? pb.x : pb.y, INT64_MAX);
    float across = xMajor ? pb.y : pb.x;
    uint32_t depth = truncToUint32(pb.z * 128.0f);
    const int64_t depthStepValue = truncToInt32(static_cast<double>(pa.z - pb.z) / major * 128.0);
    const uint32_t depthStep = static_cast<uint32_t>(depthStepValue);
    const int64_t alongLimit = xMajor ? kScreenWidth : kScreenHeight;
    const float acrossLimit = xMajor ? 320.0f : 240.0f;

    // A walk that starts off the screen along its major axis reaches it after `skip`
    // pixels, none of them drawn; the float coordinate gets there by the same additions.
    int64_t k = 0;
    const int64_t skip = direction > 0 ? -along : along - (alongLimit - 1);
    if (skip > 0) {
        if (skip >= pixelCount) return;
        k = skip;
        along += direction * skip;
        across = addRepeatedly(across, minorStep, skip);
        depth += wrappingProduct(skip, depthStepValue);
    }
    for (; k < pixelCount; ++k) {
        // Once the walk has left the screen along its major axis it cannot come back.
        if (direction > 0 ? along >= alongLimit : along < 0) break;
        if (along >= 0 && along < alongLimit && across >= 0.0f && across < acrossLimit &&
            depth > 1) {
            const int64_t acrossPixel = truncToInt32(across);
            if (xMajor)
                plot(r, along, acrossPixel, depth, a.colour);
            else
                plot(r, acrossPixel, along, depth, a.colour);
        }
        along += direction;
        across += minorStep;
        depth += depthStep;
    }
}

} // namespace

void Renderer3D::drawPoints(const Vertex* v, int count)
{
    if (v == nullptr || !attached()) return;
    for (int i = 0; i < count; ++i) {
        const Vec3 p = v[i].position;
        if (!(p.x >= 0.0f && p.x < 240.0f && p.y >= 0.0f && p.y < 320.0f && p.z > kPointNearZ))
            continue;
        plot(*this, truncToInt32(p.x), truncToInt32(p.y), truncToUint32(p.z * 128.0f), v[i].colour);
    }
}

void Renderer3D::drawLineStrip(const Vertex* v, int count)
{
    if (v == nullptr || count < 2 || !attached()) return;
    for (int i = 0; i + 1 < count; ++i)
        drawSegment(*this, v[i], v[i + 1]);
}

void Renderer3D::drawLineList(const Vertex* v, int count)
{
    if (v == nullptr || count < 2 || !attached()) return;
    for (int k = 0; k < count / 2; ++k)
        drawSegment(*this, v[2 * k], v[2 * k + 1]);
}
