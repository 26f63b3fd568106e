/** @file rasterise_triangles.cpp  The triangle rasteriser: rejection, sorting, culling,
 *  the flat lit colour, fixed-point edge set-up and the depth-tested spans of each row. */
#include "base/numeric.h"
#include "gfx2d/lanes.h"
#include "render3d/raster_limits.h"
#include "render3d/renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace raster;

namespace {

/** The flat colour of a triangle: its first stored vertex's normal lit by every enabled
 *  view light with the current material. The specular term is the plain cosine between
 *  the light's mirror direction and the viewing axis (no exponent), and the emissive
 *  colour is added once for each enabled light. */
uint16_t litColour(const Renderer3D& r, Vec3 n)
{
    const Material& mat = r.currentMaterial;
    float channel[3] = {0.0f, 0.0f, 0.0f};
    for (const LightRecord& light : r.viewLights) {
        if (light.enabled == 0) continue;
        const Vec3 l = light.direction;
        float d = (n.y * l.y + n.x * l.x) + n.z * l.z;
        float s = l.z - 2.0f * d * n.z;
        if (s < 0.0f) s = 0.0f;
        if (d < 0.0f) d = 0.0f;
        for (int c = 0; c < 3; ++c)
            channel[c] += (((mat.specular[c] * light.specular[c]) * s +
                            (mat.diffuse[c] * light.diffuse[c]) * d) +
                           mat.ambient[c] * light.ambient[c]) +
                          mat.emissive[c];
    }
    uint32_t packed = 0;
    for (int c = 0; c < 3; ++c) {
        float v = channel[c];
        if (v > 1.0f) v = 1.0f;
        if (v < 0.0f) v = 0.0f;
        const uint32_t byte = static_cast<uint32_t>(truncToInt32(v * 255.0f)) & 0xFF;
        packed |= byte << (8 * c);
    }
    return r.packRgb(packed);
}

/** What one row of a triangle needs: the long edge's position Q (1/64 pixel from the
 *  reference column's start X64), the signed width to the short edge, the depth at the
 *  long edge and the per-pixel depth step. */
struct RowSpan {
    int64_t y;
    int64_t q;
    int64_t width;
    uint32_t depth;
};

/** Per-triangle constants of the span walk. */
struct SpanSetup {
    float leftX;   ///< L.x, the smallest screen x
    int64_t xl;    ///< trunc(L.x), the reference column
    int64_t x64;   ///< 64 * xl
    int64_t zStep; ///< depth change per pixel to the right (a 32-bit value)
    bool rightward;
};

/** Bound of the slopes and of the width's change over several rows, in 1/64 pixel. Within
 *  kTriangleCoordinateLimit an edge's position is below about 2^58 units, so a width change
 *  beyond 2^60 puts the short edge far past one side of the screen, and this bound on the
 *  same side clips the span to the same pixels. Held to it, the set-up's sums stay within
 *  64 bits. */
constexpr int64_t kFarUnits = int64_t{1} << 61;

/** A per-row change of the width, taken n rows at a time: n * step, or kFarUnits with the
 *  step's sign once the product may pass kFarUnits (it is then beyond 2^60). */
struct WidthStep {
    explicit WidthStep(int64_t perRow)
        : step(perRow),
          maxRows(kFarUnits >> std::bit_width(perRow < 0 ? 0 - static_cast<uint64_t>(perRow)
                                                         : static_cast<uint64_t>(perRow)))
    {
    }
    int64_t times(int64_t rows) const
    {
        if (rows > maxRows) return step > 0 ? kFarUnits : -kFarUnits;
        return rows * step;
    }
    int64_t step;
    int64_t maxRows;
};

/** Writes the depth-tested pixel runs of one triangle, with what every run shares worked
 *  out once: the colour, the depth step to the right and its eight-lane forms. The area
 *  the runs touch is marked for clearDrawnDepth once, when the triangle is done. */
class RunWriter {
  public:
    /** `zStep` is the depth change per pixel to the right. */
    RunWriter(Renderer3D& r, uint32_t zStep)
        : r_(r), colour_(r.currentColour), step_(zStep), colours_(lanes::splat8(r.currentColour)),
          firstSteps_(lanes::Depths4{0, 1, 2, 3} * zStep), fourSteps_(4u * zStep)
    {
    }
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;
    ~RunWriter()
    {
        if (left_ <= right_) r_.markDepth(left_, right_, top_, bottom_);
    }

    /** One run: `count` pixels from column `first`, moving by `direction` columns, with
     *  depths `depth`, depth + s, ... where s is the step in that direction (wrapping like
     *  the 32-bit depth arithmetic). Columns outside the screen are skipped. Equal depth
     *  passes; depths at or below the near limit do not. */
    [[gnu::always_inline]] void write(int64_t y, int64_t first, int64_t count, int direction,
                                      uint32_t depth)
    {
        int64_t kBegin = 0;
        int64_t kEnd = count;
        if (direction > 0) {
            kBegin = std::max<int64_t>(kBegin, -first);
            kEnd = std::min<int64_t>(kEnd, kScreenWidth - first);
        } else {
            kBegin = std::max<int64_t>(kBegin, first - (kScreenWidth - 1));
            kEnd = std::min<int64_t>(kEnd, first + 1);
        }
        if (kBegin >= kEnd) return;
        const uint32_t step = direction > 0 ? step_ : 0u - step_;
        uint32_t d = depth + static_cast<uint32_t>(kBegin) * step;
        const int64_t column = first + direction * kBegin;
        const int64_t lastColumn = first + direction * (kEnd - 1);
        const int64_t left = std::min(column, lastColumn);
        left_ = std::min(left_, left);
        right_ = std::max(right_, std::max(column, lastColumn));
        top_ = std::min(top_, y);
        bottom_ = std::max(bottom_, y);
        if (r_.pixelStepX == 1) {
            // Each pixel's test and write are its own, so the run can be walked from its
            // left end whichever way it was stepped: there the depth is the last one, and it
            // steps by the step to the right (all modulo 2^32, as the 32-bit depth
            // arithmetic wraps).
            const int64_t n = kEnd - kBegin;
            if (direction < 0) d += static_cast<uint32_t>(n - 1) * step;
            writeRightward(y, left, n, d);
            return;
        }
        const int64_t offset = column * r_.pixelStepX + y * r_.pixelStepY;
        const int64_t stride = static_cast<int64_t>(direction) * r_.pixelStepX;
        uint16_t* frame = r_.frameOrigin + offset;
        uint32_t* zbuf = r_.depthOrigin + offset;
        for (int64_t k = kBegin; k < kEnd; ++k) {
            if (d <= *zbuf && d > kTriangleNearDepth) {
                *frame = colour_;
                *zbuf = d;
            }
            frame += stride;
            zbuf += stride;
            d += step;
        }
    }

  private:
    /** n pixels side by side from column `left` of row y, the first with depth d. */
    void writeRightward(int64_t y, int64_t left, int64_t n, uint32_t d)
    {
        const int64_t offset = left + y * r_.pixelStepY;
        uint16_t* frame = r_.frameOrigin + offset;
        uint32_t* zbuf = r_.depthOrigin + offset;
        int64_t k = 0;
        for (; k + lanes::kLanes <= n; k += lanes::kLanes, d += 2u * fourSteps_)
            eight(frame + k, zbuf + k, d);
#if defined(__wasm_simd128__)
        // In WebAssembly, where a pixel walked alone costs the more, a run's last pixels
        // (most of a small triangle's rows are fewer than eight) are eight of which only the
        // run's own may change: the row's next ones are on the screen too, and keep their
        // pixels and depths. Natively the walk below measured faster (the frames of the
        // intro and of the turning carousel), so it stays there.
        const int64_t rest = n - k;
        if (rest > 0 && left + k + lanes::kLanes <= kScreenWidth) {
            eight(frame + k, zbuf + k, d, lanes::load4(kFirstLanes + lanes::kLanes - rest),
                  lanes::load4(kFirstLanes + lanes::kLanes - rest + 4));
            return;
        }
#endif
        for (; k < n; ++k, d += step_) {
            const uint32_t stored = zbuf[k];
            const bool pass = d <= stored && d > kTriangleNearDepth;
            frame[k] = pass ? colour_ : frame[k];
            zbuf[k] = pass ? d : stored;
        }
    }

    /** Eight pixels side by side, with depths from `first`; when `takeLow` and `takeHigh`
     *  are given, only the lanes they hold may change. The unsigned tests as signed ones
     *  (both sides offset by 2^31, which for the depths is one more constant added): "d <= z
     *  and d > near" is "not d > z, and d > near", two compares that every vector unit has. */
    template <class... Take>
    [[gnu::always_inline]] void eight(uint16_t* frame, uint32_t* zbuf, uint32_t first,
                                      Take... take) const
    {
        using Signed4 = int32_t __attribute__((vector_size(16)));
        constexpr uint32_t kBias = 0x80000000u;
        const Signed4 near = Signed4(lanes::splat4(kTriangleNearDepth ^ kBias));
        const lanes::Depths4 dLow = lanes::splat4(first) + firstSteps_;
        const lanes::Depths4 dHigh = dLow + fourSteps_;
        const lanes::Depths4 zLow = lanes::load4(zbuf);
        const lanes::Depths4 zHigh = lanes::load4(zbuf + 4);
        const Signed4 sdLow = Signed4(dLow ^ kBias);
        const Signed4 sdHigh = Signed4(dHigh ^ kBias);
        lanes::Depths4 passLow =
            lanes::Depths4(sdLow > near) & ~lanes::Depths4(sdLow > Signed4(zLow ^ kBias));
        lanes::Depths4 passHigh =
            lanes::Depths4(sdHigh > near) & ~lanes::Depths4(sdHigh > Signed4(zHigh ^ kBias));
        if constexpr (sizeof...(Take) == 2) {
            const lanes::Depths4 takes[2] = {take...};
            passLow &= takes[0];
            passHigh &= takes[1];
        }
        const lanes::Pixels8 pass = lanes::narrowMasks(passLow, passHigh);
        lanes::store8(frame, lanes::select8(pass, colours_, lanes::load8(frame)));
        lanes::store4(zbuf, lanes::select4(passLow, dLow, zLow));
        lanes::store4(zbuf + 4, lanes::select4(passHigh, dHigh, zHigh));
    }

#if defined(__wasm_simd128__)
    /** Eight lanes from element 8 - n on: the first n of them are all ones. */
    static constexpr uint32_t kFirstLanes[16] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                                 0,   0,   0,   0,   0,   0,   0,   0};
#endif

    Renderer3D& r_;
    const uint16_t colour_;
    const uint32_t step_;
    const lanes::Pixels8 colours_;
    const lanes::Depths4 firstSteps_;
    const uint32_t fourSteps_;
    int64_t left_ = INT64_MAX, right_ = INT64_MIN, top_ = INT64_MAX, bottom_ = INT64_MIN;
};

/** Draws the span of one row, from the long edge towards the short edges, including both
 *  ends; a long edge beyond the screen's side starts the span at that side. */
[[gnu::always_inline]] inline void drawSpan(RunWriter& runs, const SpanSetup& s, const RowSpan& row)
{
    const int64_t q = row.q;
    const int64_t far = s.x64 + row.width + q; // the short edge, from the reference start
    int64_t start = q;
    uint32_t depth = row.depth;
    int64_t length = row.width;
    if (s.rightward) {
        if (s.x64 + q < 0) {
            start = truncClamped(-64.0f * s.leftX, kFarUnits);
            depth += wrappingProduct((start - q) >> 6, s.zStep);
            length = far > kScreenUnits ? kScreenUnits : row.width - start + q;
        } else if (far > kScreenUnits) {
            length = (kScreenWidth - s.xl) * kSubpixels - q;
        }
        if (length <= -32) return;
        runs.write(row.y, s.xl + (start >> 6), ((length + 31) >> 6) + 1, 1, depth);
    } else {
        if (s.x64 + q > kScreenUnits) {
            start = truncClamped((239.0f - s.leftX) * 64.0f, kFarUnits);
            depth += wrappingProduct((start - q) >> 6, s.zStep);
            length = far < 0 ? -kScreenUnits : row.width - start + q;
        } else if (far < 0) {
            length = -(s.x64 + q);
        }
        if (length >= 32) return;
        runs.write(row.y, s.xl + (start >> 6), ((31 - length) >> 6) + 1, -1, depth);
    }
}

/** Index (0, 1, 2) of the smallest of three values: the first if it is smaller than both
 *  others, else the second if it is smaller than the third, else the third. */
int firstSmallest(float a, float b, float c)
{
    if (a < b && a < c) return 0;
    return b < c ? 1 : 2;
}

int firstLargest(float a, float b, float c)
{
    if (a > b && a > c) return 0;
    return b > c ? 1 : 2;
}

bool withinLimit(Vec3 p)
{
    return std::fabs(p.x) <= kTriangleCoordinateLimit && std::fabs(p.y) <= kTriangleCoordinateLimit;
}

/** trunc(v) for the 1/64-pixel quantities of the set-up. */
int64_t units(float v) { return truncClamped(v, kFarUnits); }

void rasteriseTriangle(Renderer3D& r, const Vertex& v0, const Vertex& v1, const Vertex& v2)
{
    const Vec3 p[3] = {v0.position, v1.position, v2.position};
    // Vertices at or behind the eye have no meaningful projection: such a triangle is
    // dropped, as is one beyond the reach of 64-bit positions (see kTriangleCoordinateLimit).
    if (!(p[0].z > 0.0f && p[1].z > 0.0f && p[2].z > 0.0f)) return;
    if (!(withinLimit(p[0]) && withinLimit(p[1]) && withinLimit(p[2]))) return;

    // Trivial rejection.
    if (p[0].z < kTriangleNearZ && p[1].z < kTriangleNearZ && p[2].z < kTriangleNearZ) return;
    if (p[0].x < 0.0f && p[1].x < 0.0f && p[2].x < 0.0f) return;
    if (p[0].y < 0.0f && p[1].y < 0.0f && p[2].y < 0.0f) return;
    if (p[0].x >= 240.0f && p[1].x >= 240.0f && p[2].x >= 240.0f) return;
    if (p[0].y >= 320.0f && p[1].y >= 320.0f && p[2].y >= 320.0f) return;

    // Sorting: top, bottom, middle by y; left and right by x.
    const int ti = firstSmallest(p[0].y, p[1].y, p[2].y);
    const int bi = firstLargest(p[0].y, p[1].y, p[2].y);
    int mi = 0;
    while (mi == ti || mi == bi)
        ++mi;
    const Vec3 top = p[ti];
    const Vec3 bottom = p[bi];
    const Vec3 mid = p[mi];
    const Vec3 left = p[firstSmallest(p[0].x, p[1].x, p[2].x)];
    const Vec3 right = p[firstLargest(p[0].x, p[1].x, p[2].x)];

    // Bounding rejection.
    if (!(left.x <= 240.0f && right.x >= 0.0f && top.y <= 320.0f && bottom.y >= 0.0f)) return;

    // Culling by the turn on the screen (y down: positive area is clockwise).
    if (r.cullMode != CullNone) {
        const float area =
            (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        const bool keep = r.cullMode == CullClockwise ? area <= 0.0f : area >= 0.0f;
        if (!keep) return;
    }

    r.currentColour = r.lightingEnabled != 0 ? litColour(r, v0.normal) : v0.colour;

    // Set-up. A triangle of zero height has no row or depth steps and draws nothing; the
    // other divisions by zero (a flat top or bottom edge, a zero-area triangle) give
    // slopes that are never used, so they are skipped and count as 0.
    const float height = bottom.y - top.y;
    if (!(height != 0.0f)) return;
    SpanSetup s;
    s.leftX = left.x;
    s.xl = units(left.x);
    s.x64 = s.xl * kSubpixels;
    const int64_t y0 = units(top.y);
    int64_t rows = units(height);
    if (y0 + rows >= kScreenHeight) rows = kScreenHeight - y0;
    if (rows < 0) return;
    const int64_t q0 = units((top.x - left.x) * 64.0f);
    // A height below one row can make the slopes huge, but then only row 0 is drawn. From
    // row 1 on, i <= rows <= height keeps i * longStep within 64 |B.x - T.x|, so the long
    // edge needs no bound.
    const int64_t longStep = units((bottom.x - top.x) / height * 64.0f);
    const int64_t upperSlope =
        mid.y != top.y ? units((mid.x - top.x) / (mid.y - top.y) * -64.0f) : 0;
    const int64_t lowerSlope =
        mid.y != bottom.y ? units((mid.x - bottom.x) / (mid.y - bottom.y) * -64.0f) : 0;
    const WidthStep upperWidthStep(-longStep - upperSlope);
    const WidthStep lowerWidthStep(-longStep - lowerSlope);
    const uint32_t z0 = truncToUint32(top.z * 128.0f);
    const int64_t zRowStep = truncToInt32((bottom.z - top.z) / height * 128.0f);
    const float t = (mid.y - top.y) / height;
    const float planeDx = (mid.x - top.x) - t * (bottom.x - top.x);
    s.zStep = planeDx != 0.0f
                  ? truncToInt32(((mid.z - top.z) - t * (bottom.z - top.z)) / planeDx * 128.0f)
                  : 0;
    s.rightward = (top.x - bottom.x) * (mid.y - bottom.y) > (top.y - bottom.y) * (mid.x - bottom.x);

    // Rows. Every quantity steps by a constant per row, so a row's values follow from its
    // index; rows above the screen are thereby stepped through without being walked. On
    // the row of trunc(M.y) the width restarts from M and follows the lower short edge.
    const int64_t switchRow = units(mid.y) - y0;
    const int64_t switchWidth =
        switchRow >= 0 && switchRow <= rows
            ? units((mid.x - left.x) * 64.0f - static_cast<float>(q0 + switchRow * longStep))
            : 0;
    const int64_t firstRow = std::max<int64_t>(0, -y0);
    // Row 320 can come up when T.y is negative (it is then T.y + i < 320); the screen
    // ends at row 319, so the span walk stops there.
    const int64_t lastRow = std::min<int64_t>(rows, kScreenHeight - 1 - y0);
    RunWriter runs(r, static_cast<uint32_t>(s.zStep));
    for (int64_t i = firstRow; i <= lastRow; ++i) {
        const float rowTop = top.y + static_cast<float>(i);
        if (!(rowTop >= 0.0f && rowTop < 320.0f)) continue;
        RowSpan row;
        row.y = y0 + i;
        row.q = q0 + i * longStep;
        row.depth = z0 + wrappingProduct(i, zRowStep);
        row.width = switchRow >= 0 && i >= switchRow
                        ? switchWidth + lowerWidthStep.times(i - switchRow)
                        : upperWidthStep.times(i);
        drawSpan(runs, s, row);
    }
}

} // namespace

void Renderer3D::drawTriangles(const Vertex* v, int count, int step)
{
    if (v == nullptr || count < 3 || step <= 0 || !attached()) return;
    for (int64_t i = 0; i < static_cast<int64_t>(count) - 2; i += step)
        rasteriseTriangle(*this, v[i], v[i + 1], v[i + 2]);
}
