/** @file sprites.cpp  Depth-scaled sprites: a rectangle of a Surface drawn flat and
 *  screen-aligned around a projected point, sized by perspective, with one depth. */
#include "base/numeric.h"
#include "gfx2d/lanes.h"
#include "gfx2d/surface.h"
#include "render3d/renderer.h"

#include <algorithm>
#include <cstddef>

namespace {

/** Source positions advance by a whole step plus a fraction in thousandths; the fraction
 *  carries one texel only when it exceeds 1000 (reaching exactly 1000 waits for the next
 *  addition). */
struct TexelWalk {
    int64_t whole;
    int64_t thousandths;

    /** Offset in texels after `steps` steps from a fraction of 0. */
    int64_t offsetAfter(int64_t steps) const
    {
        const int64_t total = steps * thousandths;
        const int64_t carries = total > 0 ? (total - 1) / 1000 : 0;
        return steps * whole + carries;
    }
};

/** Reduces a run of `count` pixels until its last texel lies before `limit` (the source's
 *  width or height); the truncated steps keep it inside for any sane size, this makes
 *  sure of it. */
int64_t fitRun(int64_t first, int64_t count, const TexelWalk& walk, int64_t limit)
{
    while (count > 0 && first + walk.offsetAfter(count - 1) >= limit)
        --count;
    return count;
}

} // namespace

void Renderer3D::drawSprite(const Surface* surface, const Vertex& position, int width, int height,
                            int srcX, int srcY, uint32_t key, float scale)
{
    const Vec3 p = projectVertex(position).position;
    if (!(p.z > 0.0f)) return;
    const float f = static_cast<float>(viewportWidth) / p.z;

    int64_t w =
        truncToInt32(static_cast<float>(truncToInt32(static_cast<float>(width) * f)) * scale);
    int64_t h =
        truncToInt32(static_cast<float>(truncToInt32(static_cast<float>(height) * f)) * scale);
    int64_t left = static_cast<int64_t>(truncToInt32(p.x)) - (w >> 1);
    int64_t top = static_cast<int64_t>(truncToInt32(p.y)) - (h >> 1);

    if (!attached() || surface == nullptr || surface->pixels == nullptr) return;
    if (w <= 0 || h <= 0) return;
    // An empty or negative source rectangle (possible with a negative scale) would walk
    // backwards out of the surface: nothing is drawn.
    if (width <= 0 || height <= 0) return;
    if (srcX < 0 || srcY < 0) return;
    if (static_cast<int64_t>(srcX) + width > surface->width ||
        static_cast<int64_t>(srcY) + height > surface->height)
        return;
    const int64_t displayWidth = display.cxWidth;
    const int64_t displayHeight = display.cyHeight;
    if (left > displayWidth || top > displayHeight) return;

    const float stepX = static_cast<float>(width) / static_cast<float>(w);
    const float stepY = static_cast<float>(height) / static_cast<float>(h);
    int64_t sourceX = srcX;
    int64_t sourceY = srcY;
    if (left < 0) {
        w += left;
        sourceX -= truncToInt32(static_cast<float>(left) * stepX);
        left = 0;
    }
    if (top < 0) {
        h += top;
        sourceY -= truncToInt32(static_cast<float>(top) * stepY);
        top = 0;
    }
    w = std::min(w, displayWidth - left);
    h = std::min(h, displayHeight - top);

    const int32_t intX = truncToInt32(stepX);
    const TexelWalk walkX{intX,
                          -1000 * static_cast<int64_t>(intX) - truncToInt32(stepX * -1000.0f)};
    const int32_t intY = truncToInt32(stepY);
    const TexelWalk walkY{intY,
                          truncToInt32(stepY * 1000.0f - static_cast<float>(int64_t{intY} * 1000))};
    const uint32_t depth = truncToUint32(p.z * 128.0f);

    w = fitRun(sourceX, w, walkX, surface->width);
    h = fitRun(sourceY, h, walkY, surface->height);
    if (w <= 0 || h <= 0) return;

    markDepth(left, left + w - 1, top, top + h - 1);
    // Keys above 0xFFFF match no texel, like NoColourKey.
    const bool keyed = key < NoColourKey;

    // The walk across a row is the same for every row: its source columns are worked out
    // once, and each row gathers its texels through them.
    spriteColumns.resize(static_cast<size_t>(w));
    spriteTexels.resize(static_cast<size_t>(w));
    int64_t column = sourceX;
    int64_t fraction = 0;
    for (int64_t k = 0; k < w; ++k) {
        spriteColumns[static_cast<size_t>(k)] = static_cast<int32_t>(column);
        column += walkX.whole;
        fraction += walkX.thousandths;
        if (fraction > 1000) {
            fraction -= 1000;
            ++column;
        }
    }
    const int32_t* columns = spriteColumns.data();
    const lanes::Depths4 depths = lanes::splat4(depth);
    // The unsigned depth test as a signed one, both sides offset by 2^31: one compare on
    // every vector unit.
    using Signed4 = int32_t __attribute__((vector_size(16)));
    constexpr uint32_t kBias = 0x80000000u;
    const Signed4 biasedDepths = Signed4(depths ^ kBias);
    const lanes::Pixels8 keys = lanes::splat8(static_cast<uint16_t>(key));
    uint16_t* texels = spriteTexels.data();

    const int64_t rowStart = left * pixelStepX + top * pixelStepY;
    int64_t row = sourceY;
    int64_t rowFraction = 0;
    for (int64_t j = 0; j < h; ++j) {
        const uint16_t* source = surface->pixels + row * surface->width;
        uint16_t* frame = frameOrigin + rowStart + j * pixelStepY;
        uint32_t* zbuf = depthOrigin + rowStart + j * pixelStepY;
        for (int64_t k = 0; k < w; ++k)
            texels[k] = source[columns[k]];
        // A pixel is written where the sprite is nearer and its texel is not the key; the
        // test picks the values without a branch, eight pixels at a time where they lie
        // side by side.
        if (pixelStepX == 1) {
            int64_t k = 0;
            for (; k + lanes::kLanes <= w; k += lanes::kLanes) {
                const lanes::Pixels8 t = lanes::load8(texels + k);
                const lanes::Depths4 low = lanes::load4(zbuf + k);
                const lanes::Depths4 high = lanes::load4(zbuf + k + 4);
                lanes::Pixels8 write =
                    lanes::narrowMasks(lanes::Depths4(biasedDepths < Signed4(low ^ kBias)),
                                       lanes::Depths4(biasedDepths < Signed4(high ^ kBias)));
                if (keyed) write &= lanes::Pixels8(t != keys);
                lanes::store8(frame + k, lanes::select8(write, t, lanes::load8(frame + k)));
                lanes::store4(zbuf + k, lanes::select4(lanes::widenLowMasks(write), depths, low));
                lanes::store4(zbuf + k + 4,
                              lanes::select4(lanes::widenHighMasks(write), depths, high));
            }
            for (; k < w; ++k) {
                const uint16_t texel = texels[k];
                const uint32_t stored = zbuf[k];
                const bool write = depth < stored && !(keyed && uint32_t{texel} == key);
                frame[k] = write ? texel : frame[k];
                zbuf[k] = write ? depth : stored;
            }
        } else {
            for (int64_t k = 0; k < w; ++k) {
                const uint16_t texel = texels[k];
                uint16_t& pixel = frame[k * pixelStepX];
                uint32_t& stored = zbuf[k * pixelStepX];
                const bool write = depth < stored && !(keyed && uint32_t{texel} == key);
                pixel = write ? texel : pixel;
                stored = write ? depth : stored;
            }
        }
        row += walkY.whole;
        rowFraction += walkY.thousandths;
        if (rowFraction > 1000) {
            rowFraction -= 1000;
            ++row;
        }
    }
}
