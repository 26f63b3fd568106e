/** @file blit_test.cpp  Validation and clipping of the blitters, their pixel rules in both
 *  pixel layouts, and the whole-frame effects. */
#include "gfx2d/surface.h"

#include "gfx2d_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

// Bit 14 is clear here and set in what sourceValue returns, so a pixel the blit left alone cannot
// pass for a copied one. The source values stay distinct while x is below 64 and y below 256; a
// larger test surface would need another packing.
constexpr uint16_t kBackground = 0x1234;

/** Source pixel values that differ from each other and from the background. */
uint16_t sourceValue(int x, int y) { return uint16_t(0x4000 | (y << 6) | x); }

// ---------------------------------------------------------------------------
// Validation and clipping, through blitOpaque
// ---------------------------------------------------------------------------

struct ClipCase {
    // Doubles as the suffix of the generated test's name, so it must be unique within its table
    // and hold only letters and digits, as googletest requires.
    const char* name;
    // googletest finds this overload when it describes a failing parameter; without it the message
    // would show the raw bytes of the struct.
    friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
    int dx, dy, w, h, sx, sy;
    // The expected return value, which is separate from whether anything is drawn: a sound blit
    // that lies wholly off the frame returns true and has an empty rectangle below.
    bool valid;
    int x0, y0, x1, y1; ///< destination pixels written: [x0, x1) x [y0, y1)
    int srcX0, srcY0;   ///< source pixel drawn at (x0, y0)
};

class BlitClip : public ::testing::TestWithParam<ClipCase> {};

// Checks the return value and then the whole frame, so a pixel written outside the clipped
// rectangle fails as surely as a wrong one inside it.
TEST_P(BlitClip, WritesExactlyTheClippedRectangle)
{
    const ClipCase& c = GetParam();
    TestSurface source(20, 20, sourceValue);
    Frame frame(kBackground);
    EXPECT_EQ(frame.canvas.blitCopy(c.dx, c.dy, c.w, c.h, source.get(), c.sx, c.sy, NoColourKey),
              c.valid);
    for (int y = 0; y < Frame::kHeight; ++y)
        for (int x = 0; x < Frame::kWidth; ++x) {
            // The half-open bounds make the all-zero rectangle of the refused and off-screen cases
            // empty, so for those cases the frame must be background throughout.
            const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            // Clipping at the left or top must advance the source by the same amount. In
            // OverLeftEdge the blit starts at x = -5, so frame column 0 shows source column 5 and
            // frame column 3 shows source column 8.
            const uint16_t expected =
                inside ? source.at(c.srcX0 + x - c.x0, c.srcY0 + y - c.y0) : kBackground;
            ASSERT_EQ(frame.at(x, y), expected) << "at " << x << "," << y;
        }
}

// In OverLeftEdgeFromInnerSource ten columns start at x = -5, so five remain, and the first shown
// is source column 3 + 5 = 8. The INT_MIN and INT_MAX rows catch bounds checks whose sums overflow
// an int, such as 1 + INT_MAX in SizeHuge. SourcePastRightWhileOffScreen fixes the order: a source
// rectangle that does not fit is refused even though the destination at x = 300 would have drawn
// nothing.
const ClipCase kClipCases[] = {
    {"Inside", 10, 10, 20, 20, 0, 0, true, 10, 10, 30, 30, 0, 0},
    {"PartOfSource", 100, 50, 5, 6, 7, 9, true, 100, 50, 105, 56, 7, 9},
    {"OverLeftEdge", -5, 10, 20, 20, 0, 0, true, 0, 10, 15, 30, 5, 0},
    {"OverLeftEdgeFromInnerSource", -5, 0, 10, 4, 3, 2, true, 0, 0, 5, 4, 8, 2},
    {"OverTopEdge", 10, -5, 20, 20, 0, 0, true, 10, 0, 30, 15, 0, 5},
    {"OverTopLeftCorner", -19, -19, 20, 20, 0, 0, true, 0, 0, 1, 1, 19, 19},
    {"OverRightEdge", 230, 10, 20, 20, 0, 0, true, 230, 10, 240, 30, 0, 0},
    {"OverBottomEdge", 10, 310, 20, 20, 0, 0, true, 10, 310, 30, 320, 0, 0},
    {"LastPixel", 239, 319, 20, 20, 0, 0, true, 239, 319, 240, 320, 0, 0},
    {"AtRightEdgeDrawsNothing", 240, 10, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"PastRightEdgeDrawsNothing", 241, 10, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"AtBottomEdgeDrawsNothing", 10, 320, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"PastBottomEdgeDrawsNothing", 10, 321, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"WhollyLeft", -20, 10, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"WhollyAbove", 10, -25, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"FarLeft", INT_MIN, 10, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"FarRight", INT_MAX, INT_MAX, 20, 20, 0, 0, true, 0, 0, 0, 0, 0, 0},
    {"SourcePastRight", 10, 10, 20, 20, 1, 0, false, 0, 0, 0, 0, 0, 0},
    {"SourcePastBottom", 10, 10, 20, 20, 0, 1, false, 0, 0, 0, 0, 0, 0},
    {"SourcePastRightWhileOffScreen", 300, 10, 20, 20, 1, 0, false, 0, 0, 0, 0, 0, 0},
    {"SourceOffsetHuge", 10, 10, 1, 1, INT_MAX, 0, false, 0, 0, 0, 0, 0, 0},
    {"SizeHuge", 10, 10, INT_MAX, 1, 1, 0, false, 0, 0, 0, 0, 0, 0},
    {"NegativeSourceX", 10, 10, 5, 5, -1, 0, false, 0, 0, 0, 0, 0, 0},
    {"NegativeSourceY", 10, 10, 5, 5, 0, -1, false, 0, 0, 0, 0, 0, 0},
    {"ZeroWidth", 10, 10, 0, 5, 0, 0, false, 0, 0, 0, 0, 0, 0},
    {"ZeroHeight", 10, 10, 5, 0, 0, 0, false, 0, 0, 0, 0, 0, 0},
    {"NegativeWidth", 10, 10, -3, 5, 0, 0, false, 0, 0, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rectangles, BlitClip, ::testing::ValuesIn(kClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the order of the checks through the return values: the source first, then opacity and
// clipping, which may end the blit with true, and the display depth after clipping.
TEST(BlitValidation, AbsentThingsAndTheDisplayDepth)
{
    TestSurface source(4, 4, sourceValue);
    // Has a believable size but no pixel memory, so a check of the dimensions alone would let it
    // through.
    Surface noPixels{nullptr, 4, 4};
    Frame frame(kBackground);
    Canvas2D& canvas = frame.canvas;
    EXPECT_FALSE(canvas.blitCopy(0, 0, 4, 4, nullptr, 0, 0, NoColourKey));
    EXPECT_FALSE(canvas.blitCopy(0, 0, 4, 4, &noPixels, 0, 0, NoColourKey));
    EXPECT_FALSE(canvas.blitBlend(0, 0, 4, 4, nullptr, 0, 0, 0.0f)) << "validity before alpha";
    // An opacity of zero or less is a success that draws nothing; the frame check at the end of
    // the test confirms that these two calls wrote no pixel.
    EXPECT_TRUE(canvas.blitBlend(0, 0, 4, 4, source.get(), 0, 0, 0.0f));
    EXPECT_TRUE(canvas.blitBlend(0, 0, 4, 4, source.get(), 0, 0, -1.0f));
    // Columns 1 to 4 of a surface four wide do not fit, and zero opacity does not excuse that.
    EXPECT_FALSE(canvas.blitBlend(0, 0, 4, 4, source.get(), 1, 0, 0.0f));

    canvas.display.cBPP = 8; // checked only for a blit that would draw
    EXPECT_FALSE(canvas.blitCopy(0, 0, 4, 4, source.get(), 0, 0, NoColourKey));
    EXPECT_TRUE(canvas.blitCopy(241, 0, 4, 4, source.get(), 0, 0, NoColourKey));
    // Four columns from x = -4 end just before column 0, so nothing is visible and the wrong depth
    // goes unnoticed.
    EXPECT_TRUE(canvas.blitCopy(-4, 0, 4, 4, source.get(), 0, 0, NoColourKey));
    // Puts the depth back so that the refusals below can come only from the absent destination.
    canvas.display.cBPP = 16;

    canvas.setDestination(nullptr);
    EXPECT_FALSE(canvas.blitCopy(0, 0, 4, 4, source.get(), 0, 0, NoColourKey));
    EXPECT_FALSE(canvas.blitMasked(0, 0, 4, 4, source.get(), source.get(), 0, 0));
    // No call above may have drawn: each was refused, had no opacity or was clipped away.
    for (uint16_t p : frame.pixels)
        ASSERT_EQ(p, kBackground);
}

// ---------------------------------------------------------------------------
// The rules on side-by-side pixels equal the rules on any other pixel layout
// ---------------------------------------------------------------------------

/** The same picture addressed three ways: rows of 240 (xStep 1), columns of 320 (xStep
 *  320, yStep 1), and rows mirrored left to right (xStep -1). */
struct Layouts {
    // The picture the other two layouts are compared with; all three start with equal pixels at
    // equal coordinates.
    Frame plain{kBackground};
    std::vector<uint16_t> columns = std::vector<uint16_t>(240 * 320);
    std::vector<uint16_t> mirrored = std::vector<uint16_t>(240 * 320);
    // These canvases draw straight into the two vectors, so the vectors must keep their storage
    // for as long as the canvases are used.
    Canvas2D columnCanvas, mirroredCanvas;
    Layouts()
    {
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240; ++x) {
                // The value wraps at 16 bits and changes along both axes, so a swapped or mirrored
                // coordinate shows up. Pixel (1, 2) gets 131 + 1954 = 2085, stored at columns[322]
                // and at mirrored[718].
                const uint16_t v = uint16_t(x * 131 + y * 977);
                plain.at(x, y) = v;
                columns[size_t(x) * 320 + y] = v;
                mirrored[size_t(y) * 240 + (239 - x)] = v;
            }
        columnCanvas.xStep = 320;
        columnCanvas.yStep = 1;
        columnCanvas.setDestination(columns.data());
        mirroredCanvas.xStep = -1;
        mirroredCanvas.yStep = 240;
        // Pixel (0, 0) of the mirrored picture is the last element of the first stored row, index
        // 239. Stepping by -1 from there reaches index 0 at x = 239; a destination at the vector's
        // start would step in front of it.
        mirroredCanvas.setDestination(mirrored.data() + 239);
    }
    // The ASSERT macros return from the function they stand in, so the first mismatch ends this
    // helper but not the test that called it.
    void expectSame()
    {
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240; ++x) {
                ASSERT_EQ(columns[size_t(x) * 320 + y], plain.at(x, y)) << x << "," << y;
                ASSERT_EQ(mirrored[size_t(y) * 240 + (239 - x)], plain.at(x, y)) << x << "," << y;
            }
    }
};

using BlitOp = void (*)(Canvas2D&, const Surface*, const Surface*);

// The operations are lambdas without captures, which convert to the plain function pointer;
// anything an operation needs has to come through its three parameters.
struct LayoutCase {
    const char* name;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
    BlitOp op;
};

class BlitLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Runs one operation on the three canvases with the same source and mask, then compares the
// pictures pixel by pixel. It proves only that the layouts agree; whether the pixels are right is
// left to the tests of the rules below.
TEST_P(BlitLayouts, StridedDestinationsMatchContiguousRows)
{
    // 37 wide, so that vector loops have a remainder; zeros for the key.
    TestSurface source(37, 29, [](int x, int y) {
        return uint16_t((x * 7 + y * 3) % 5 == 0 ? 0 : x * 1789 + y * 4099);
    });
    // Only the low five bits matter as opacity, and they run through mixed levels here: (1, 0)
    // gives 3, while (11, 0) gives 33, which counts as 1.
    TestSurface mask(37, 29, [](int x, int y) { return uint16_t(x * 3 + y * 5); });
    Layouts layouts;
    for (Canvas2D* canvas : {&layouts.plain.canvas, &layouts.columnCanvas, &layouts.mirroredCanvas})
        GetParam().op(*canvas, source.get(), mask.get());
    layouts.expectSame();
}

// Most of the rectangles cross an edge, so that clipping has to follow the steps as well. Opaque
// at (-3, 300) loses three columns and keeps 20 of its 29 rows; Masked at (210, 295) keeps 30
// columns and 25 rows. Keyed also starts inside the source, at (5, 6), and its 30 by 20 pixels
// still fit in 37 by 29.
const LayoutCase kLayoutCases[] = {
    {"Opaque",
     [](Canvas2D& c, const Surface* s, const Surface*) { c.blitOpaque(-3, 300, 37, 29, s, 0, 0); }},
    {"Keyed", [](Canvas2D& c, const Surface* s,
                 const Surface*) { c.blitKeyed(220, -4, 30, 20, s, 0, 5, 6); }},
    {"Blend", [](Canvas2D& c, const Surface* s,
                 const Surface*) { c.blitBlend(100, 100, 37, 29, s, 0, 0, 0.3f); }},
    {"KeyedBlend", [](Canvas2D& c, const Surface* s,
                      const Surface*) { c.blitKeyedBlend(-10, -10, 37, 29, s, 0, 0, 0.7f, 0); }},
    {"KeyedBlendOpaque", [](Canvas2D& c, const Surface* s,
                            const Surface*) { c.blitKeyedBlend(5, 5, 37, 29, s, 0, 0, 1.0f, 0); }},
    {"Masked", [](Canvas2D& c, const Surface* s,
                  const Surface* m) { c.blitMasked(210, 295, 37, 29, s, m, 0, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Operations, BlitLayouts, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Colour keys
// ---------------------------------------------------------------------------

TEST(BlitKeys, KeyZeroSkipsBlackNoColourKeyCopiesIt)
{
    // Black on every other pixel.
    TestSurface source(6, 6, [](int x, int y) { return uint16_t((x + y) % 2 ? 0 : 0xF800 + x); });
    // The key is wider than a pixel on purpose. Cut to 16 bits, 0x10000 would become 0 and skip
    // the black pixels, so the third case fails if the key is narrowed before it is compared.
    struct {
        uint32_t key;
        // True when a black source pixel leaves the background showing, false when black itself is
        // written.
        bool blackKept;
    } cases[] = {{0, true}, {NoColourKey, false}, {0x10000, false}};
    for (const auto& c : cases) {
        // A new frame for each key, since black written under one key would hide a skipped pixel
        // under the next.
        Frame frame(kBackground);
        EXPECT_TRUE(frame.canvas.blitCopy(1, 2, 6, 6, source.get(), 0, 0, c.key));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint16_t s = source.at(x, y);
                const uint16_t expected = s == 0 && c.blackKept ? kBackground : s;
                ASSERT_EQ(frame.at(1 + x, 2 + y), expected) << "key " << c.key;
            }
    }
}

// blitKeyed takes the key ahead of sx and sy, while blitCopy takes it last. All three are plain
// integers, so swapped arguments would still compile; this test pins the order.
TEST(BlitKeys, KeyedTakesTheKeyBeforeTheSourcePosition)
{
    TestSurface source(8, 8, sourceValue);
    // The value of source (3, 2), which is 0x4083. With the source position at (2, 1) that pixel
    // falls on frame (1, 1), the one that must stay background.
    const uint16_t key = source.at(3, 2);
    Frame frame(kBackground);
    EXPECT_TRUE(frame.canvas.blitKeyed(0, 0, 4, 4, source.get(), key, 2, 1));
    EXPECT_EQ(frame.at(0, 0), source.at(2, 1));
    EXPECT_EQ(frame.at(1, 1), kBackground) << "source (3, 2) is the key";
    EXPECT_EQ(frame.at(3, 3), source.at(5, 4));
}

// ---------------------------------------------------------------------------
// Blending and masking of one pixel
// ---------------------------------------------------------------------------

struct PixelCase {
    const char* name;
    friend void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }
    // Pixel layout given to the display; 0 stands for a display with neither the 565 nor the 555
    // flag.
    uint32_t format;
    uint16_t source;
    uint16_t destination;
    float alpha;   ///< blend cases
    uint16_t mask; ///< mask cases
    uint16_t expected;
};

// Draws a single pixel at (7, 9) by one of three blits and returns what the frame holds there.
// When masked is set, keyed and the case's alpha have no effect; otherwise the mask goes unused.
uint16_t blendOnePixel(const PixelCase& c, bool keyed, bool masked)
{
    TestSurface source(1, 1, [&](int, int) { return c.source; });
    TestSurface mask(1, 1, [&](int, int) { return c.mask; });
    Frame frame(c.destination);
    // Set after the frame is made and before the blit, because the mix reads its channel layout
    // from the display.
    frame.canvas.display.ffFormat = c.format;
    bool ok = false;
    if (masked)
        ok = frame.canvas.blitMasked(7, 9, 1, 1, source.get(), mask.get(), 0, 0);
    else if (keyed)
        ok = frame.canvas.blitKeyedBlend(7, 9, 1, 1, source.get(), 0, 0, c.alpha, 0x0001);
    else
        ok = frame.canvas.blitBlend(7, 9, 1, 1, source.get(), 0, 0, c.alpha);
    // Holds for the cases with neither layout too: such a blit reports success although it writes
    // nothing.
    EXPECT_TRUE(ok);
    return frame.at(7, 9);
}

class BlendPixel : public ::testing::TestWithParam<PixelCase> {};

// The source and destination terms are rounded down separately before they are added. For
// HalfWhiteOverWhite the level is trunc(0.5 x 255) = 127, so red is 31 x 127 / 255 = 15 plus 31 x
// 128 / 255 = 15, making 30. White blended over white therefore darkens to 0xF7DE.
TEST_P(BlendPixel, MixesEachChannelWithItsOwnTruncation)
{
    EXPECT_EQ(blendOnePixel(GetParam(), false, false), GetParam().expected);
    // A key that does not match changes nothing.
    EXPECT_EQ(blendOnePixel(GetParam(), true, false), GetParam().expected);
}

// A NaN fails every ordered comparison, so tests for at most 0 or at least 1 do not catch it, and
// converting it to an integer is undefined in C++. The blend must still end at level 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// QuarterRedOverBlue has level 63: red 31 x 63 / 255 = 7 and blue 31 x 192 / 255 = 23, which pack
// to 0x3817. AlmostOne stays at level 254 and loses one step in each channel, while an alpha of 1
// or more copies the source exactly. That copy needs no channel layout, which is why it works with
// format 0 where a mix writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Alphas, BlendPixel,
    ::testing::Values(
        PixelCase{"HalfWhiteOverBlack", kfDirect565, 0xFFFF, 0x0000, 0.5f, 0, 0x7BEF},
        PixelCase{"HalfWhiteOverWhite", kfDirect565, 0xFFFF, 0xFFFF, 0.5f, 0, 0xF7DE},
        PixelCase{"QuarterRedOverBlue", kfDirect565, 0xF800, 0x001F, 0.25f, 0, 0x3817},
        PixelCase{"AlmostOne", kfDirect565, 0xFFFF, 0x0000, 0.9999999f, 0, 0xF7DE},
        PixelCase{"One", kfDirect565, 0x1234, 0xFFFF, 1.0f, 0, 0x1234},
        PixelCase{"AboveOne", kfDirect565, 0x1234, 0xFFFF, 7.5f, 0, 0x1234},
        PixelCase{"Zero", kfDirect565, 0x1234, 0xFFFF, 0.0f, 0, 0xFFFF},
        PixelCase{"Negative", kfDirect565, 0x1234, 0xFFFF, -0.5f, 0, 0xFFFF},
        PixelCase{"TinyIsLevelZero", kfDirect565, 0xFFFF, 0x5555, 0.001f, 0, 0x5555},
        PixelCase{"NaNIsLevelZero", kfDirect565, 0xFFFF, 0x5555, kNaN, 0, 0x5555},
        PixelCase{"HalfWhiteOverBlack555", kfDirect555, 0x7FFF, 0x0000, 0.5f, 0, 0x3DEF},
        PixelCase{"NeitherLayoutWritesNothing", 0, 0xFFFF, 0x0000, 0.5f, 0, 0x0000},
        PixelCase{"NeitherLayoutStillCopies", 0, 0xABCD, 0x0000, 1.0f, 0, 0xABCD}),
    [](const auto& info) { return std::string(info.param.name); });

class MaskPixel : public ::testing::TestWithParam<PixelCase> {};

// Here the scale is 31 instead of 255, so a mask value of 31 is fully opaque and 0 leaves the
// destination.
TEST_P(MaskPixel, OpacityIsTheMasksLowFiveBits)
{
    EXPECT_EQ(blendOnePixel(GetParam(), false, true), GetParam().expected);
}

// In Sixteen, red over cyan, red is 31 x 16 / 31 = 16, green 63 x 15 / 31 = 30 and blue 31 x 15 /
// 31 = 15, giving 0x83CF. The mask 0xFFE0 is transparent because its low five bits are zero,
// whatever the others hold. With neither layout even a fully opaque mask writes nothing, unlike a
// blend at alpha 1.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskPixel,
    ::testing::Values(
        PixelCase{"Opaque", kfDirect565, 0xF800, 0x07FF, 0, 0x001F, 0xF800},
        PixelCase{"Transparent", kfDirect565, 0xF800, 0x07FF, 0, 0xFFE0, 0x07FF},
        PixelCase{"Sixteen", kfDirect565, 0xF800, 0x07FF, 0, 0x0010, 0x83CF},
        PixelCase{"SixteenWhiteOverBlack", kfDirect565, 0xFFFF, 0x0000, 0, 0x0010, 0x8410},
        PixelCase{"GreyMaskActsByBlue", kfDirect565, 0xFFFF, 0x0000, 0, 0x8410, 0x8410},
        PixelCase{"Sixteen555", kfDirect555, 0x7FFF, 0x0000, 0, 0x0010, 0x4210},
        PixelCase{"NeitherLayoutWritesNothing", 0, 0xFFFF, 0x0000, 0, 0x001F, 0x0000}),
    [](const auto& info) { return std::string(info.param.name); });

/** floor(S a / scale) + floor(D (scale - a) / scale) for each channel, by plain division. */
uint16_t referenceMix(uint16_t s, uint16_t d, uint32_t a, uint32_t scale, bool is565)
{
    // The layouts differ in where red starts and in green's width; green starts at bit 5 and blue
    // at bit 0 in both.
    const unsigned redShift = is565 ? 11 : 10;
    const uint32_t greenMax = is565 ? 63 : 31;
    // Each pair is a channel's shift and its largest value, which also serves as the mask that
    // isolates it.
    const uint32_t fields[3][2] = {{redShift, 31}, {5, greenMax}, {0, 31}};
    uint32_t out = 0;
    for (const auto& f : fields) {
        const uint32_t sc = (s >> f[0]) & f[1];
        const uint32_t dc = (d >> f[0]) & f[1];
        // The two floors together cannot exceed the channel's maximum as long as a is at most
        // scale, so no carry reaches the next channel and OR can join the fields.
        out |= (sc * a / scale + dc * (scale - a) / scale) << f[0];
    }
    return uint16_t(out);
}

/** Rows of every width around the eight-pixel steps of the blitters (a ragged row ends in
 *  a group of eight that overlaps the one before), random pixels, every opacity level,
 *  mask value and key: each pixel is the plain division's or the key's, however it was
 *  computed. */
TEST(BlitRows, EveryWidthMixesLikePlainDivision)
{
    // A fixed seed makes each run draw the same pixels, so a reported failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Drops the low bits of the generator, which repeat after short periods when the modulus
        // is a power of two.
        return uint16_t(seed >> 12);
    };
    const int widths[] = {1, 7, 8, 9, 15, 16, 17, 31, 200, 240};
    for (const uint32_t format : {kfDirect565, kfDirect555}) {
        const bool is565 = format == kfDirect565;
        // Bit 15 belongs to no channel in 555 and referenceMix leaves it clear, so the random
        // pixels are made without it.
        const uint16_t valid = is565 ? 0xFFFF : 0x7FFF;
        for (const int w : widths) {
            TestSurface source(w, 4, [&](int, int) { return uint16_t(next() & valid); });
            // Runs of eight clear, eight opaque and eight mixed mask pixels in turn.
            TestSurface mask(w, 4, [&](int x, int) {
                // Columns 0 to 7 are clear, 8 to 15 opaque and 16 to 23 mixed, then the pattern
                // repeats. A row needs at least 17 columns to contain all three kinds.
                const int run = x / 8 % 3;
                return uint16_t(run == 0 ? next() & 0xFFE0 : run == 1 ? next() | 0x1F : next());
            });
            const uint16_t key = source.at(w / 2, 1); // a key that occurs
            for (const float alpha : {0.004f, 0.25f, 0.5f, 0.75f, 0.999f}) {
                // The five alphas give levels 1, 63, 127, 191 and 254, from the lowest that mixes
                // at all to the highest below a full copy.
                const uint32_t level = uint32_t(alpha * 255.0f);
                // Operation 0 is the plain blend, 1 the keyed blend, 2 the masked blit and 3 the
                // keyed copy. The last two take no alpha; they are simply repeated over new
                // destination pixels.
                for (int op = 0; op < 4; ++op) {
                    Frame frame;
                    frame.canvas.display.ffFormat = format;
                    for (uint16_t& p : frame.pixels)
                        p = uint16_t(next() & valid);
                    // The blit overwrites its destination, so the old pixels have to be kept as
                    // input for the reference.
                    const std::vector<uint16_t> before = frame.pixels;
                    // The plain blend is drawn three pixels in, the others at the left edge.
                    const int x0 = op == 0 ? 3 : 0;
                    if (op == 0) frame.canvas.blitBlend(x0, 5, w, 4, source.get(), 0, 0, alpha);
                    if (op == 1)
                        frame.canvas.blitKeyedBlend(x0, 5, w, 4, source.get(), 0, 0, alpha, key);
                    if (op == 2)
                        frame.canvas.blitMasked(x0, 5, w, 4, source.get(), mask.get(), 0, 0);
                    if (op == 3) frame.canvas.blitKeyed(x0, 5, w, 4, source.get(), key, 0, 0);
                    // Only the plain blend at width 240 is clipped: starting at x = 3 it keeps 237
                    // columns.
                    const int cw = std::min(w, Frame::kWidth - x0);
                    for (int y = 0; y < Frame::kHeight; ++y)
                        for (int x = 0; x < Frame::kWidth; ++x) {
                            const uint16_t d = before[size_t(y) * Frame::kWidth + x];
                            uint16_t expected = d;
                            // Rows 5 to 8 and the visible columns are the drawn rectangle.
                            // Everything else keeps its old value, so a group of eight that runs
                            // past the end of a row is noticed.
                            if (y >= 5 && y < 9 && x >= x0 && x < x0 + cw) {
                                const int sx = x - x0;
                                const uint16_t sp = source.at(sx, y - 5);
                                // The mask's level is out of 31 and the blend's out of 255.
                                // Operation 1 falls through to the blend formula for pixels that
                                // do not match the key.
                                if (op == 2)
                                    expected =
                                        referenceMix(sp, d, mask.at(sx, y - 5) & 0x1F, 31, is565);
                                else if (op == 3)
                                    expected = sp == key ? d : sp;
                                else if (op == 1 && sp == key)
                                    expected = d;
                                else
                                    expected = referenceMix(sp, d, level, 255, is565);
                            }
                            ASSERT_EQ(frame.at(x, y), expected)
                                << "format " << format << " width " << w << " alpha " << alpha
                                << " op " << op << " at " << x << "," << y;
                        }
                }
            }
        }
    }
}

/** Every blend level with every channel value on both sides: a row of 64 source pixels
 *  whose channels run through all their values, over a row whose channels run through
 *  them backwards, and over a black row (whose eight-pixel groups take the source's terms
 *  alone). */
TEST(BlitRows, EveryLevelAndChannelValueMixesLikePlainDivision)
{
    for (const uint32_t format : {kfDirect565, kfDirect555}) {
        const bool is565 = format == kfDirect565;
        // Blue runs opposite to red, so mixed-up channels do not cancel out. In 565, green takes
        // all 64 values once while red and blue pass through their 32 values twice.
        auto pixel = [is565](int v) {
            const uint32_t five = uint32_t(v) & 31;
            const uint32_t green = is565 ? uint32_t(v) & 63 : five;
            return uint16_t(is565 ? five << 11 | green << 5 | (31 - five)
                                  : five << 10 | green << 5 | (31 - five));
        };
        TestSurface source(64, 1, [&](int x, int) { return pixel(x); });
        for (const bool black : {false, true}) {
            // Over the reversed row each source value meets one destination value, so not every
            // pair of values is tried.
            auto under = [&](int x) { return black ? uint16_t(0) : pixel(63 - x); };
            // Level 255 is left out because an alpha of 1 copies the source instead of mixing.
            for (int level = 0; level <= 254; ++level) {
                Frame frame;
                frame.canvas.display.ffFormat = format;
                for (int x = 0; x < 64; ++x)
                    frame.at(x, 0) = under(x);
                // The level is trunc(alpha x 255): the middle of its step.
                const float alpha = (float(level) + 0.5f) / 255.0f;
                // The half step in alpha keeps float rounding away from a level's border: level
                // 127 uses 127.5 / 255 = 0.5, which truncates back to 127, where 127 / 255 could
                // land just below.
                ASSERT_TRUE(frame.canvas.blitBlend(0, 0, 64, 1, source.get(), 0, 0, alpha));
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(frame.at(x, 0),
                              referenceMix(pixel(x), under(x), uint32_t(level), 255, is565))
                        << "format " << format << " level " << level << " black " << black << " at "
                        << x;
            }
        }
    }
}

// Compares the two calls over the whole frame. The source is black wherever x times y is a
// multiple of three, so both skipped and copied pixels occur, and three columns are clipped at the
// left.
TEST(BlitKeyedBlend, AtFullOpacityItIsTheKeyedCopy)
{
    TestSurface source(16, 16, [](int x, int y) { return uint16_t((x * y) % 3 ? 0x7E0 + x : 0); });
    Frame keyed(kBackground), blended(kBackground);
    EXPECT_TRUE(keyed.canvas.blitKeyed(-3, 4, 16, 16, source.get(), 0, 0, 0));
    EXPECT_TRUE(blended.canvas.blitKeyedBlend(-3, 4, 16, 16, source.get(), 0, 0, 1.0f, 0));
    EXPECT_EQ(keyed.pixels, blended.pixels);
}

TEST(BlitKeyedBlend, SkipsKeyPixelsWhileBlending)
{
    TestSurface source(2, 1, [](int x, int) { return uint16_t(x ? 0xFFFF : 0x0000); });
    Frame frame(0x0000);
    // Red under the key pixel makes a wrong blend visible: black mixed in at half opacity would
    // leave 0x7800. Over the black of the rest of the frame nothing would show.
    frame.at(0, 0) = 0xF800;
    EXPECT_TRUE(frame.canvas.blitKeyedBlend(0, 0, 2, 1, source.get(), 0, 0, 0.5f, 0));
    EXPECT_EQ(frame.at(0, 0), 0xF800) << "a key pixel is not blended";
    EXPECT_EQ(frame.at(1, 0), 0x7BEF);
}

// Guards against giving a 16-bit value such as 0xFFFF the meaning of no key. Both alphas are tried
// because full opacity and mixing can take different paths. Half white over blue is 15, 31 and 15
// + 15 = 30, or 0x7BFE; half red over blue is 0x780F.
TEST(BlitKeyedBlend, EverySixteenBitKeyIsARealKeyWhiteIncluded)
{
    // White (0xFFFF) and red on alternate pixels, over a blue frame.
    TestSurface source(5, 4, [](int x, int y) { return uint16_t((x + y) % 2 ? 0xFFFF : 0xF800); });
    constexpr uint16_t kBlue = 0x001F;
    struct Case {
        uint32_t key;
        float alpha;
        uint16_t white; ///< what a white source pixel leaves
        uint16_t red;   ///< what a red source pixel leaves
    } cases[] = {
        {0xFFFF, 1.0f, kBlue, 0xF800},   {0xFFFF, 0.5f, kBlue, 0x780F},
        {0xF800, 1.0f, 0xFFFF, kBlue},   {0xF800, 0.5f, 0x7BFE, kBlue},
        {0x10000, 1.0f, 0xFFFF, 0xF800}, // above 16 bits: matches no pixel
        {0x10000, 0.5f, 0x7BFE, 0x780F},
    };
    for (const Case& c : cases) {
        Frame frame(kBlue);
        EXPECT_TRUE(frame.canvas.blitKeyedBlend(3, 6, 5, 4, source.get(), 0, 0, c.alpha, c.key));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(frame.at(3 + x, 6 + y), source.at(x, y) == 0xFFFF ? c.white : c.red)
                    << "key " << std::hex << c.key << " alpha " << c.alpha << " at " << x << ","
                    << y;
    }
}

// The mask must match the source in both dimensions, even where, as here, the 4 by 4 pixels asked
// for would lie inside it.
TEST(BlitMasked, MaskOfAnotherSizeOrNoMaskDrawsNothing)
{
    TestSurface source(8, 8, sourceValue);
    TestSurface wider(9, 8, [](int, int) { return uint16_t(0x1F); });
    TestSurface taller(8, 9, [](int, int) { return uint16_t(0x1F); });
    // Its size matches the source, so only a check of the pixel pointer can refuse it.
    Surface noPixels{nullptr, 8, 8};
    Frame frame(kBackground);
    EXPECT_FALSE(frame.canvas.blitMasked(0, 0, 4, 4, source.get(), wider.get(), 0, 0));
    EXPECT_FALSE(frame.canvas.blitMasked(0, 0, 4, 4, source.get(), taller.get(), 0, 0));
    EXPECT_FALSE(frame.canvas.blitMasked(0, 0, 4, 4, source.get(), nullptr, 0, 0));
    EXPECT_FALSE(frame.canvas.blitMasked(0, 0, 4, 4, source.get(), &noPixels, 0, 0));
    for (uint16_t p : frame.pixels)
        ASSERT_EQ(p, kBackground);
}

// The blit reads from (1, 3), so frame (10, 10) uses mask (1, 3), which is clear, and (11, 10)
// uses mask (2, 3), which is opaque. Read from the mask's own corner instead, both pixels would
// stay background.
TEST(BlitMasked, MaskIsReadAtTheSourcePosition)
{
    TestSurface source(4, 4, sourceValue);
    // Opaque only at (2, 3).
    TestSurface mask(4, 4, [](int x, int y) { return uint16_t(x == 2 && y == 3 ? 0x1F : 0); });
    Frame frame(kBackground);
    EXPECT_TRUE(frame.canvas.blitMasked(10, 10, 2, 1, source.get(), mask.get(), 1, 3));
    EXPECT_EQ(frame.at(10, 10), kBackground);
    EXPECT_EQ(frame.at(11, 10), source.at(2, 3));
}

// ---------------------------------------------------------------------------
// Whole-frame effects
// ---------------------------------------------------------------------------

struct FrameEffectCase {
    const char* name;
    friend void PrintTo(const FrameEffectCase& c, std::ostream* os) { *os << c.name; }
    uint32_t format;
    // Picks the effect: true inverts the frame, false darkens it.
    bool invert;
    uint16_t before;
    uint16_t after;
};

class FrameEffect : public ::testing::TestWithParam<FrameEffectCase> {};

TEST_P(FrameEffect, ChangesEveryPixel)
{
    const FrameEffectCase& c = GetParam();
    Frame frame(c.before);
    frame.canvas.display.ffFormat = c.format;
    c.invert ? frame.canvas.invertFrame() : frame.canvas.darkenFrame();
    for (uint16_t p : frame.pixels)
        ASSERT_EQ(p, c.after);
}

// Darkening shifts the pixel right by one and clears the bits that crossed into a lower channel.
// For 0x0861, with red 1, green 3 and blue 1, the shift gives 0x0430 and the mask leaves 0x0020,
// which is green 1. Inversion flips all 16 bits, bit 15 of a 555 pixel included. With neither
// layout both effects leave the frame alone.
INSTANTIATE_TEST_SUITE_P(
    Values, FrameEffect,
    ::testing::Values(FrameEffectCase{"DarkenWhite", kfDirect565, false, 0xFFFF, 0x7BEF},
                      FrameEffectCase{"DarkenRed", kfDirect565, false, 0xF800, 0x7800},
                      FrameEffectCase{"DarkenRoundsDown", kfDirect565, false, 0x0861, 0x0020},
                      FrameEffectCase{"DarkenWhite555", kfDirect555, false, 0x7FFF, 0x3DEF},
                      FrameEffectCase{"DarkenNeither", 0, false, 0xFFFF, 0xFFFF},
                      FrameEffectCase{"Invert", kfDirect565, true, 0x1234, 0xEDCB},
                      FrameEffectCase{"Invert555", kfDirect555, true, 0x0000, 0xFFFF},
                      FrameEffectCase{"InvertNeither", 0, true, 0x1234, 0x1234}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameEffects, EveryLengthOfRunChangesItsOwnPixelsOnly)
{
    // Runs that end inside a group of thirty-two, inside a group of eight and on both
    // boundaries, over pixels that all differ: each pixel is its own halving or inversion.
    for (const int length : {1, 7, 8, 9, 31, 32, 33, 45, 71, 240, 76799, 76800}) {
        for (const bool invert : {false, true}) {
            Frame frame;
            // The multiplier is odd, so any 65536 consecutive pixels get different values, and a
            // result taken from a neighbouring pixel does not match.
            for (size_t i = 0; i < frame.pixels.size(); ++i)
                frame.pixels[i] = uint16_t(i * 40503u + 17u);
            const std::vector<uint16_t> before = frame.pixels;
            // One row whose pitch is twice the length in bytes makes a run of exactly that many
            // 16-bit pixels. Length 45 is 32 + 8 + 5, so it needs every step size; 76800 is the
            // whole frame and 76799 stops one pixel short.
            frame.canvas.display.cyHeight = 1;
            frame.canvas.display.cbyPitch = 2 * length;
            invert ? frame.canvas.invertFrame() : frame.canvas.darkenFrame();
            for (size_t i = 0; i < frame.pixels.size(); ++i) {
                const uint16_t changed =
                    invert ? uint16_t(~before[i]) : uint16_t((before[i] >> 1) & 0x7BEF);
                // Pixels from the run's end onward must keep their old value, which catches a last
                // group that writes too far.
                ASSERT_EQ(frame.pixels[i], i < size_t(length) ? changed : before[i])
                    << "length " << length << (invert ? " invert" : " darken") << " at " << i;
            }
        }
    }
}

TEST(FrameEffects, InvertTwiceRestoresAndTheRunIsHeightTimesRowPitch)
{
    Frame frame;
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = uint16_t(i * 40503u);
    const std::vector<uint16_t> before = frame.pixels;
    frame.canvas.invertFrame();
    // Without this check an inversion that did nothing would also pass as restoring the frame.
    EXPECT_NE(frame.pixels, before);
    frame.canvas.invertFrame();
    EXPECT_EQ(frame.pixels, before);

    // A display of 2 rows of 480 bytes: the run is 480 pixels; the rest is not touched.
    frame.fill(0xFFFF);
    frame.canvas.display.cyHeight = 2;
    frame.canvas.darkenFrame();
    // Index 479 is the last pixel of the run and 480 the first beyond it, so the pair catches a
    // length that is off by one in either direction.
    EXPECT_EQ(frame.pixels[479], 0x7BEF);
    EXPECT_EQ(frame.pixels[480], 0xFFFF);

    frame.canvas.display.cbyPitch = -480; // a negative run is no run
    frame.canvas.invertFrame();
    // Still the darkened white from before; an inversion would have turned it into 0x8410.
    EXPECT_EQ(frame.pixels[0], 0x7BEF);

    // With no destination both effects must return without touching memory. There is nothing to
    // compare, so reaching the end of the test is the check.
    frame.canvas.setDestination(nullptr);
    frame.canvas.darkenFrame();
    frame.canvas.invertFrame();
}

} // namespace
