/** @file bitmap_test.cpp  The bitmap decoder: good files of both depths and orientations,
 *  and a table of broken files that must all yield no image. */
#include "gfx2d/bitmap.h"

#include "gfx2d_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct GoodCase {
    const char* name;
    // GoogleTest finds this friend through the argument's type and prints the name in failure
    // messages. Without it, it would dump the struct's raw bytes, pointer included.
    friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }
    int32_t width;
    int32_t height;
    uint16_t bits;
};

class DecodeGood : public ::testing::TestWithParam<GoodCase> {};

// The expected colour is worked out from the same index function and palette that built the file,
// with y counted from the top of the picture whatever the stored order. A negative height stores
// the rows top first, and the decoded image must still report a positive one.
TEST_P(DecodeGood, EveryPixelIsItsPaletteColourWithoutSkew)
{
    const GoodCase& c = GetParam();
    BitmapSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.bitsPerPixel = c.bits;
    const uint32_t colours = 1u << c.bits;
    // Varies along both axes, so a skew of one row or a swapped row order shows.
    spec.index = [=](int x, int y) { return uint32_t(x * 3 + y * 7) % colours; };
    const std::vector<uint32_t> palette = paletteOf(spec);

    const std::vector<uint8_t> bytes = makeBitmap(spec);
    const auto image = decodeBitmap(bytes.data(), bytes.size());
    ASSERT_TRUE(image.has_value());
    const int32_t h = c.height < 0 ? -c.height : c.height;
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, h);
    ASSERT_EQ(image->colours.size(), size_t(c.width) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(image->colours[size_t(y) * c.width + x], palette[spec.index(x, y)])
                << "at " << x << "," << y;
}

// Stored rows are padded to a multiple of 4 bytes, and the widths cover different paddings: 10
// pixels at 8 bits take 12 bytes, 175 take 176, 16 at 4 bits fill 8 exactly, and 5 at 4 bits need
// 2.5 bytes and take 4. A decoder that forgot the padding would skew all but the 16-wide case.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, DecodeGood,
    ::testing::Values(GoodCase{"w10_8bit", 10, 30, 8}, GoodCase{"w175_8bit", 175, 58, 8},
                      GoodCase{"w16_4bit", 16, 16, 4}, GoodCase{"w5_4bit_odd", 5, 3, 4},
                      GoodCase{"w1_8bit", 1, 1, 8}, GoodCase{"topdown_8bit", 10, -7, 8},
                      GoodCase{"topdown_4bit", 9, -4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeBitmap, TopRowComesFromTheLastStoredRow)
{
    BitmapSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.index = [](int, int y) { return uint32_t(y == 0 ? 1 : 2); };
    std::vector<uint8_t> bytes = makeBitmap(spec);
    // Rows are 4 bytes; the first stored row (offset 54 + 1024) is the picture's bottom.
    const size_t pixelOffset = 54 + 256 * 4;
    EXPECT_EQ(bytes[pixelOffset], 2);
    EXPECT_EQ(bytes[pixelOffset + 4], 1);
    const auto image = decodeBitmap(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    const std::vector<uint32_t> palette = paletteOf(spec);
    EXPECT_EQ(image->colours[0], palette[1]);
    // With a width of 3, element 3 is the first pixel of the second row, so the two checks read
    // one pixel from each row.
    EXPECT_EQ(image->colours[3], palette[2]);
}

TEST(DecodeBitmap, AcceptsMissingOptionalSizesAndLongerFiles)
{
    BitmapSpec spec;
    spec.width = 6;
    spec.height = 5;
    std::vector<uint8_t> bytes = makeBitmap(spec);
    putLe32(bytes.data() + 34, 0);         // image size may be left 0
    putLe32(bytes.data() + 46, 0);         // colour count 0 means the full palette
    // Growing the vector leaves the headers as they were, so the file size they state is now 17
    // less than the byte count given. That direction is accepted, while a stated size above the
    // byte count is refused.
    bytes.resize(bytes.size() + 17, 0xAB); // bytes after the file are not read
    EXPECT_TRUE(decodeBitmap(bytes.data(), bytes.size()).has_value());
}

// Broken files: each case breaks one thing of a good 8-bit 6 x 5 bitmap with a
// palette of 16 colours (pixel offset 54 + 64 = 118, rows of 8 bytes).
struct BadCase {
    const char* name;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(std::vector<uint8_t>&)> breakIt;
};

class DecodeBad : public ::testing::TestWithParam<BadCase> {};

// The file is 118 + 5 * 8 = 158 bytes long. Pixel indices run from 0 to 5 + 4 = 9, so they fit the
// 16 colours but not a palette cut to 4, which one of the broken cases relies on.
std::vector<uint8_t> goodSmallBitmap()
{
    BitmapSpec spec;
    spec.width = 6;
    spec.height = 5;
    spec.palette.resize(16);
    for (size_t i = 0; i < 16; ++i)
        spec.palette[i] = uint32_t(i * 0x0F0F0F);
    spec.index = [](int x, int y) { return uint32_t(x + y) % 16; };
    return makeBitmap(spec);
}

TEST_P(DecodeBad, YieldsNoImage)
{
    std::vector<uint8_t> bytes = goodSmallBitmap();
    // Decoding the unbroken file first ensures that a later refusal comes from the one thing the
    // case changed and not from a fault in the builder.
    ASSERT_TRUE(decodeBitmap(bytes.data(), bytes.size())) << "the unbroken file must decode";
    GetParam().breakIt(bytes);
    // A copy of exactly the remaining bytes, so that the sanitizer sees any read past them.
    std::vector<uint8_t> exact(bytes);
    // A vector made shorter by resize keeps its old allocation, so a read past its end could go
    // unnoticed there. The trimmed copy puts the end of the data at the end of the allocation.
    exact.shrink_to_fit();
    EXPECT_FALSE(decodeBitmap(exact.data(), exact.size()).has_value());
}

// Many cases miss a limit by the smallest step. An image size of 39 is one below the 40 bytes of 5
// rows, 17 colours is one more than the palette holds, and index 16 is one past the last colour. A
// sixth row would need 48 bytes where 40 are left. The huge values check that sums and products
// are not wrapped before they are compared.
const BadCase kBadCases[] = {
    {"Empty", [](auto& b) { b.clear(); }},
    {"ShorterThanHeaders", [](auto& b) { b.resize(53); }},
    {"NotBM", [](auto& b) { b[1] = 'A'; }},
    {"FileSizeBeyondBytes", [](auto& b) { putLe32(b.data() + 2, uint32_t(b.size() + 1)); }},
    {"FileCutShort", [](auto& b) { b.resize(b.size() - 1); }},
    {"FileSizeTooSmallForPixels", [](auto& b) { putLe32(b.data() + 2, uint32_t(b.size() - 8)); }},
    {"FileSizeHuge", [](auto& b) { putLe32(b.data() + 2, 0xFFFFFFFFu); }},
    {"PixelOffsetPastEnd", [](auto& b) { putLe32(b.data() + 10, uint32_t(b.size())); }},
    {"PixelOffsetHuge", [](auto& b) { putLe32(b.data() + 10, 0xFFFFFFF0u); }},
    {"PixelOffsetInsidePalette", [](auto& b) { putLe32(b.data() + 10, 54 + 15 * 4); }},
    {"InfoHeaderTooSmall", [](auto& b) { putLe32(b.data() + 14, 12); }},
    {"InfoHeaderPastPixels", [](auto& b) { putLe32(b.data() + 14, 0xFFFFFFF0u); }},
    {"WidthZero", [](auto& b) { putLe32(b.data() + 18, 0); }},
    {"WidthNegative", [](auto& b) { putLe32(b.data() + 18, uint32_t(-6)); }},
    {"HeightZero", [](auto& b) { putLe32(b.data() + 22, 0); }},
    {"HeightMostNegative", [](auto& b) { putLe32(b.data() + 22, 0x80000000u); }},
    {"WidthTimesHeightOverflows",
     [](auto& b) {
         putLe32(b.data() + 18, 0x7FFFFFFFu);
         putLe32(b.data() + 22, 0x7FFFFFFFu);
     }},
    {"WidthTimesHeightWraps32",
     [](auto& b) {
         // The product is exactly 2 to the power 32, which is 0 in 32 bits. A size check on the
         // wrapped product would find that no pixels are needed and let the file through.
         putLe32(b.data() + 18, 0x10000u);
         putLe32(b.data() + 22, 0x10000u);
     }},
    {"RowsBeyondFile", [](auto& b) { putLe32(b.data() + 22, 6); }},
    {"PlanesTwo", [](auto& b) { putLe16(b.data() + 26, 2); }},
    {"Depth1", [](auto& b) { putLe16(b.data() + 28, 1); }},
    {"Depth24", [](auto& b) { putLe16(b.data() + 28, 24); }},
    {"Depth16", [](auto& b) { putLe16(b.data() + 28, 16); }},
    {"CompressedRle8", [](auto& b) { putLe32(b.data() + 30, 1); }},
    {"CompressedBitfields", [](auto& b) { putLe32(b.data() + 30, 3); }},
    {"ImageSizeLies", [](auto& b) { putLe32(b.data() + 34, 39); }},
    {"ColourCountAbove256", [](auto& b) { putLe32(b.data() + 46, 257); }},
    {"ColourCountHuge", [](auto& b) { putLe32(b.data() + 46, 0x40000000u); }},
    {"ColourCountBeyondPalettePresent", [](auto& b) { putLe32(b.data() + 46, 17); }},
    {"FullPaletteImpliedButAbsent", [](auto& b) { putLe32(b.data() + 46, 0); }},
    {"PixelIndexBeyondPalette", [](auto& b) { b[118 + 8 * 4] = 16; }},
    {"PixelIndexBeyondSmallerPalette",
     [](auto& b) {
         putLe32(b.data() + 46, 4); // fewer colours than the pixels use
     }},
    {"Depth4ColourCount17",
     [](auto& b) {
         // Four bits can address 16 colours, so 17 is too many for this depth even though an 8-bit
         // file may have that many.
         putLe16(b.data() + 28, 4);
         putLe32(b.data() + 46, 17);
     }},
};

INSTANTIATE_TEST_SUITE_P(Bitmaps, DecodeBad, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stated length of 100 is more than the 54 bytes of headers, so a check for short input alone
// would not catch the null pointer.
TEST(DecodeBitmap, NullBytesYieldNoImage) { EXPECT_FALSE(decodeBitmap(nullptr, 100)); }

} // namespace
