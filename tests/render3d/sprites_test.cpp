/** @file sprites_test.cpp  Depth-scaled sprites: sizes, texel steps and their carries,
 *  clipping, colour keys and the strict depth test. */
#include "gfx2d/surface.h"
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using rtest::AttachedRenderer;

/** A surface whose texels are computed from their position. */
struct TestSurface {
    TestSurface(int w, int h, const std::function<uint16_t(int, int)>& texel)
        : pixels(static_cast<size_t>(w) * h)
    {
        // Rows are stored one after another, so texel (3, 2) of a 240-wide surface is element 2 *
        // 240 + 3 = 483.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y) * w + x] = texel(x, y);
        // The surface borrows the vector's storage, so the vector must keep its size and outlive
        // every draw that uses the surface.
        surface.pixels = pixels.data();
        surface.width = w;
        surface.height = h;
    }
    std::vector<uint16_t> pixels;
    Surface surface;
};

// Texels run from 1 to 240, so a pixel names the source column it came from, and 0 is left to mean
// that nothing was drawn there.
const TestSurface kColumns(240, 320, [](int x, int) { return static_cast<uint16_t>(x + 1); });
const TestSurface kRows(240, 320, [](int, int y) { return static_cast<uint16_t>(y + 1); });

/** The view-space centre of the screen at depth z (identity world and view). */
Vertex centreAt(float z) { return Vertex{{0, 0, z}, {0, 0, 0}, 0}; }

// The limits start inverted so that the first drawn pixel replaces all four. With nothing drawn,
// the width right - left + 1 comes out as -240, which matches no expected size.
struct Box {
    int left = 240, top = 320, right = -1, bottom = -1;
};

// Looks at depth rather than colour, so a pixel counts even if its texel is 0. The result is a
// bounding box and does not show holes.
Box drawnBox(const AttachedRenderer& r)
{
    Box b;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            if (r.depth(x, y) != DepthFar) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

struct SizeCase {
    float depth;
    int width, height, left, top;
    std::vector<int> firstColumns; ///< source columns of the first screen columns
    std::vector<int> firstRows;
};

class SpriteSize : public testing::TestWithParam<SizeCase> {};

TEST_P(SpriteSize, PerspectiveSizeAndTexelSteps)
{
    const SizeCase& c = GetParam();
    AttachedRenderer r;
    // The expected sizes fit texels * scale * 240 / depth, truncated: at depth 64, 240 * 0.121 *
    // 240 / 64 = 108.9 gives 108 columns. The left edge is 120 minus the truncated half width: 120
    // - 54 = 66, and for 139 columns 120 - 69 = 51.
    r->drawSprite(&kColumns.surface, centreAt(c.depth), 240, 320, 0, 0, NoColourKey, 0.121f);
    const Box b = drawnBox(r);
    EXPECT_EQ(b.right - b.left + 1, c.width);
    EXPECT_EQ(b.bottom - b.top + 1, c.height);
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.top, c.top);
    // Depth is stored in 1/128 units, so 64 becomes 8192.
    EXPECT_EQ(r.depth(b.left, b.top), uint32_t(c.depth * 128));
    for (size_t k = 0; k < c.firstColumns.size(); ++k)
        EXPECT_EQ(r.pixel(b.left + static_cast<int>(k), b.top), c.firstColumns[k] + 1) << k;

    // The rows need a renderer of their own: in the first one the second sprite would meet its own
    // depth and fail the strict test.
    AttachedRenderer rows;
    rows->drawSprite(&kRows.surface, centreAt(c.depth), 240, 320, 0, 0, NoColourKey, 0.121f);
    for (size_t k = 0; k < c.firstRows.size(); ++k)
        EXPECT_EQ(rows.pixel(b.left, b.top + static_cast<int>(k)), c.firstRows[k] + 1) << k;
}

// A step is a whole part plus thousandths. For 240 texels on 108 pixels it is 2, remainder 24, and
// 24 * 1000 / 108 = 222. The fractions add up to 888 after four steps and 1110 after the fifth,
// which carries one extra texel: 8 + 2 + 1 = 11, with 110 left over.
INSTANTIATE_TEST_SUITE_P(
    Depths, SpriteSize,
    testing::Values(
        // Steps 2.222 (2 + 222/1000) and 2.207 (2 + 206/1000).
        SizeCase{64, 108, 145, 66, 88, {0, 2, 4, 6, 8, 11, 13}, {0, 2, 4, 6, 8, 11, 13}},
        // Steps 1 + 726/1000 and 1 + 729/1000.
        SizeCase{50, 139, 185, 51, 68, {0, 1, 3, 5, 6, 8}, {0, 1, 3, 5, 6, 8}},
        // Steps 2 + 696/1000 and 2 + 689/1000.
        SizeCase{78, 89, 119, 76, 101, {0, 2, 5, 8, 10, 13}, {0, 2, 5, 8, 10, 13}},
        // The carousel's face at rest: the whole screen, texel for texel.
        SizeCase{29, 240, 320, 0, 0, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}));

TEST(Sprites, FractionReachingExactly1000CarriesOneStepLater)
{
    // Scale 1 at depth 360: 240 texels become 160 pixels, a step of 1 + 500/1000.
    AttachedRenderer r;
    r->drawSprite(&kColumns.surface, centreAt(360), 240, 320, 0, 0, NoColourKey, 1.0f);
    const Box b = drawnBox(r);
    ASSERT_EQ(b.right - b.left + 1, 160);
    // The fraction carries only once it exceeds 1000. It reads 500, then 1000 at column 2 without
    // a carry, then 1500 at column 3, which gives 2 + 1 + 1 = 4 and leaves 500.
    const int expected[] = {0, 1, 2, 4, 5, 7, 8, 10};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(r.pixel(b.left + k, b.top), expected[k] + 1) << k;
}

TEST(Sprites, LeftEdgeShowsTheMiddleTexelFirst)
{
    AttachedRenderer r;
    // The centre projects to 120 - 14.5 * 240 / 29 = 0, so the sprite spans columns -120 to 119.
    // The 120 clipped columns must still advance the source, hence texel 120 at column 0.
    r->drawSprite(&kColumns.surface, Vertex{{-14.5f, 0, 29}, {}, 0}, 240, 320, 0, 0, NoColourKey,
                  0.121f);
    const Box b = drawnBox(r);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 119);
    EXPECT_EQ(r.pixel(0, 0), 120 + 1);
    EXPECT_EQ(r.pixel(119, 0), 239 + 1);

    // Above the top edge: the first drawn row shows the middle row.
    AttachedRenderer top;
    // View-space y points up: 160 - (29 * 2 / 3) * 240 / 29 = 0 puts the centre on row 0.
    top->drawSprite(&kRows.surface, Vertex{{0, 29.0f * 2 / 3, 29}, {}, 0}, 240, 320, 0, 0,
                    NoColourKey, 0.121f);
    EXPECT_EQ(drawnBox(top).bottom, 159);
    EXPECT_EQ(top.pixel(0, 0), 160 + 1);
}

TEST(Sprites, ColourKeySkipsTexelsAndTheirDepth)
{
    const TestSurface checker(240, 320, [](int x, int) -> uint16_t { return x % 2 ? 0xFFFF : 7; });
    AttachedRenderer noKey;
    noKey->drawSprite(&checker.surface, centreAt(29), 240, 320, 0, 0, NoColourKey, 0.121f);
    EXPECT_EQ(noKey.pixel(1, 5), 0xFFFF);
    EXPECT_EQ(noKey.pixel(2, 5), 7);

    AttachedRenderer keyed;
    keyed->drawSprite(&checker.surface, centreAt(29), 240, 320, 0, 0, 7, 0.121f);
    EXPECT_EQ(keyed.pixel(1, 5), 0xFFFF);
    // A keyed texel leaves both buffers as they were, so something farther away can still be drawn
    // through the gap later.
    EXPECT_EQ(keyed.pixel(2, 5), 0);
    EXPECT_EQ(keyed.depth(2, 5), DepthFar);
    EXPECT_EQ(keyed.depth(1, 5), 29u * 128);

    // A key above 0xFFFF is no texel's, whatever its low 16 bits.
    AttachedRenderer wideKey;
    wideKey->drawSprite(&checker.surface, centreAt(29), 240, 320, 0, 0, 0x10007, 0.121f);
    EXPECT_EQ(wideKey.frame(), noKey.frame());
}

TEST(Sprites, StrictDepthTest)
{
    AttachedRenderer r;
    for (int x = 0; x < 240; ++x) {
        // The sprite's own depth is 29 * 128 = 3712. These rows must be set before the draw, and
        // row 13 stays at DepthFar for comparison.
        r->depthOrigin[x + 10 * 240] = 29 * 128;     // equal: kept
        r->depthOrigin[x + 11 * 240] = 29 * 128 - 1; // nearer: kept
        r->depthOrigin[x + 12 * 240] = 29 * 128 + 1; // farther: replaced
    }
    r->drawSprite(&kColumns.surface, centreAt(29), 240, 320, 0, 0, NoColourKey, 0.121f);
    EXPECT_EQ(r.pixel(50, 10), 0);
    EXPECT_EQ(r.pixel(50, 11), 0);
    EXPECT_EQ(r.pixel(50, 12), 51);
    EXPECT_EQ(r.pixel(50, 13), 51);
}

TEST(Sprites, InvalidRequestsDrawNothing)
{
    struct Case {
        const char* name;
        const Surface* surface;
        Vertex position;
        int width, height, srcX, srcY;
        float scale;
    };
    Surface noPixels{nullptr, 240, 320};
    // Each case breaks one condition. At depth 200000 the width is about 0.03 and truncates to 0.
    // Source row 21 plus 300 rows ends at 321, past 320. A negative size times a negative scale is
    // positive again, so the product alone would not reveal it.
    const Case cases[] = {
        {"NullSurface", nullptr, centreAt(29), 240, 320, 0, 0, 0.121f},
        {"NoPixels", &noPixels, centreAt(29), 240, 320, 0, 0, 0.121f},
        {"BehindTheEye", &kColumns.surface, centreAt(-29), 240, 320, 0, 0, 0.121f},
        {"OnTheEye", &kColumns.surface, centreAt(0), 240, 320, 0, 0, 0.121f},
        {"TooSmall", &kColumns.surface, centreAt(200000), 240, 320, 0, 0, 0.121f},
        {"NegativeSource", &kColumns.surface, centreAt(29), 100, 100, -1, 0, 0.121f},
        {"PastTheSource", &kColumns.surface, centreAt(29), 240, 320, 1, 0, 0.121f},
        {"PastTheSourceRows", &kColumns.surface, centreAt(29), 240, 300, 0, 21, 0.121f},
        {"NegativeSizeAndScale", &kColumns.surface, centreAt(29), -240, -320, 0, 0, -0.121f},
        {"RightOfTheScreen", &kColumns.surface, Vertex{{80, 0, 29}, {}, 0}, 10, 10, 0, 0, 0.121f},
        {"BelowTheScreen", &kColumns.surface, Vertex{{0, -80, 29}, {}, 0}, 10, 10, 0, 0, 0.121f},
    };
    for (const Case& c : cases) {
        // A fresh renderer per case keeps one case's pixels out of the next one's count.
        AttachedRenderer r;
        r->drawSprite(c.surface, c.position, c.width, c.height, c.srcX, c.srcY, NoColourKey,
                      c.scale);
        EXPECT_EQ(r.writtenPixels(), 0) << c.name;
    }
    // With no buffers attached there is nothing to inspect; the check is that the call returns.
    Renderer3D unattached;
    unattached.drawSprite(&kColumns.surface, centreAt(29), 240, 320, 0, 0, NoColourKey, 0.121f);
}

TEST(Sprites, HugeMagnificationStaysInsideTheSource)
{
    // A 3 x 3 rectangle a hair in front of the eye: thousands of pixels per texel, clipped
    // to the screen, reading only the rectangle's own texels.
    AttachedRenderer r;
    // The sprite would be 3 * 240 / 0.001 = 720000 pixels wide, centred on column 120 + 24 = 144.
    r->drawSprite(&kColumns.surface, Vertex{{0.0001f, 0, 0.001f}, {}, 0}, 3, 3, 5, 5, NoColourKey,
                  1.0f);
    // Source columns 5 to 7 hold 6 to 8. A 0 fails as well, so the sprite must also cover the
    // whole screen.
    for (uint16_t p : r.frame())
        ASSERT_TRUE(p >= 6 && p <= 8) << p;
}

} // namespace
