/** @file generator_test.cpp  The generator's files, byte for byte where the game fixes
 *  the layout, and the pictures, sounds and models against what they must show. */
#include "base/byte_order.h"
#include "font.h"
#include "formats.h"
#include "lettering.h"
#include "models.h"
#include "pictures.h"
#include "sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace assetgen;

namespace {

// Drawn once, on the first call, and shared by the cases below. The list stays alive until the
// program ends, so references into it remain valid.
const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> list = makePictures();
    return list;
}

const Picture& picture(int number)
{
    for (const Picture& p : pictures())
        if (p.number == number) return p;
    // An unknown number throws, which fails the case at once. There is no picture a reference
    // could point to.
    throw std::runtime_error("no picture");
}

/** Decodes one of our bitmap files independently of the generator's structures: the
 *  packed 5-6-5 value of every pixel, top row first. */
std::vector<uint16_t> decodePacked(const Bytes& file, int* width, int* height, int* bits)
{
    *width = static_cast<int>(getLe32(file.data() + 18));
    *height = static_cast<int>(getLe32(file.data() + 22));
    *bits = getLe16(file.data() + 28);
    // Where the pixels start, as the file states it. The number of palette colours is read from
    // offset 46 and used below to check each index.
    const uint32_t offset = getLe32(file.data() + 10);
    const uint32_t colours = getLe32(file.data() + 46);
    // Rows are padded to whole groups of 4 bytes. A width of 175 at 8 bits is 1400 bits, (1400 +
    // 31) / 32 = 44 groups, so 176 bytes.
    const size_t row = ((static_cast<size_t>(*width) * *bits + 31) / 32) * 4;
    std::vector<uint16_t> out;
    for (int y = 0; y < *height; ++y) {
        // The file stores the bottom row first. Row 0 of the picture is therefore the last one in
        // the file, at offset + row * (height - 1).
        const size_t start = offset + row * static_cast<size_t>(*height - 1 - y);
        for (int x = 0; x < *width; ++x) {
            const uint8_t byte = file[start + (*bits == 8 ? x : x / 2)];
            // With 4 bits two pixels share a byte: an even x takes the high half and an odd x the
            // low half. Byte 0x3A gives 3 and then 10.
            const uint32_t index = *bits == 8 ? byte : (x % 2 == 0 ? byte >> 4 : byte & 15);
            EXPECT_LT(index, colours);
            // The palette begins after 14 + 40 = 54 bytes of headers. Its entries take 4 bytes in
            // the order blue, green, red, unused, so the three are read backwards to give red,
            // green, blue.
            const size_t p = 54 + index * 4;
            out.push_back(pack565({file[p + 2], file[p + 1], file[p]}));
        }
    }
    return out;
}

struct BitmapCase {
    int number, width, height, bits;
};

// The sizes written out by hand, independent of the generator, so that a picture that changes its
// size or depth there fails here. Add a row when a picture is added, and adapt the count of 21 in
// the case below.
const BitmapCase kBitmaps[21] = {
    {101, 240, 320, 8}, {103, 16, 16, 8},   {104, 160, 160, 8}, {105, 160, 160, 8},
    {106, 200, 200, 8}, {107, 64, 8, 8},    {108, 16, 16, 4},   {113, 240, 320, 8},
    {114, 240, 320, 8}, {115, 240, 320, 8}, {116, 240, 320, 8}, {118, 140, 140, 8},
    {122, 10, 30, 8},   {123, 10, 30, 8},   {124, 80, 80, 8},   {127, 20, 40, 8},
    {128, 48, 16, 8},   {129, 48, 16, 8},   {135, 128, 96, 8},  {137, 192, 192, 8},
    {138, 175, 58, 8},
};

// GoogleTest finds this by the type of its argument and uses it in failure messages; without it
// the row would be printed as raw bytes.
void PrintTo(const BitmapCase& c, std::ostream* os) { *os << "bitmap " << c.number; }

} // namespace

class BitmapFile : public testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapFile, HeaderSizesAndRowsMatchTheSurfaceTable)
{
    const BitmapCase c = GetParam();
    const Bytes file = encodeBitmap(picture(c.number).bitmap);
    // The palette is always full: 16 entries at 4 bits, 256 at 8. Bitmap 108, 16 x 16 at 4 bits,
    // thus takes 54 + 64 + 8 * 16 = 246 bytes.
    const uint32_t colours = c.bits == 4 ? 16 : 256;
    const size_t row = ((static_cast<size_t>(c.width) * c.bits + 31) / 32) * 4;
    // An ASSERT, because the reads below go up to offset 49 and must not leave a file that is too
    // short.
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(getLe32(file.data() + 2), file.size());
    EXPECT_EQ(getLe32(file.data() + 10), 54 + colours * 4);
    EXPECT_EQ(getLe32(file.data() + 14), 40u);
    EXPECT_EQ(static_cast<int>(getLe32(file.data() + 18)), c.width);
    EXPECT_EQ(static_cast<int>(getLe32(file.data() + 22)), c.height)
        << "positive height: rows bottom-up";
    EXPECT_EQ(getLe16(file.data() + 26), 1);
    EXPECT_EQ(getLe16(file.data() + 28), c.bits);
    EXPECT_EQ(getLe32(file.data() + 30), 0u) << "uncompressed";
    EXPECT_EQ(getLe32(file.data() + 46), colours);
    EXPECT_EQ(file.size(), 54 + colours * 4 + row * c.height);
}

INSTANTIATE_TEST_SUITE_P(AllBitmaps, BitmapFile, testing::ValuesIn(kBitmaps),
                         [](const auto& info) { return std::to_string(info.param.number); });

TEST(Pictures, ThereAreExactlyTheTwentyOneNumbers)
{
    std::set<int> numbers;
    for (const Picture& p : pictures())
        numbers.insert(p.number);
    std::set<int> expected;
    for (const BitmapCase& c : kBitmaps)
        expected.insert(c.number);
    EXPECT_EQ(numbers, expected);
    // The set hides a number that occurs twice, so the length of the list is checked as well.
    EXPECT_EQ(pictures().size(), 21u);
}

TEST(Pictures, KeyedSpritesAreSeeThroughExactlyWherePainted)
{
    // A near-black colour inside a sprite would pack to the key and become a hole;
    // a stray non-key pixel outside would become a speck.
    for (const Picture& p : pictures()) {
        // Pictures of the other kinds have no key colour, so the comparison would mean nothing for
        // them.
        if (p.kind != PictureKind::KeyedBlack && p.kind != PictureKind::KeyedRed) continue;
        // The key after packing to 5-6-5: black is 0x0000, pure red 0xF800. The comparison uses
        // packed values, since several 8-bit colours fall on the same packed one.
        const uint16_t key = p.kind == PictureKind::KeyedBlack ? 0x0000 : 0xF800;
        int w = 0, h = 0, bits = 0;
        // The picture goes through the encoded file and back, so palette reduction and packing
        // have had their effect before pixels are compared with the key.
        const std::vector<uint16_t> packed = decodePacked(encodeBitmap(p.bitmap), &w, &h, &bits);
        int holes = 0, specks = 0, solid = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A pixel that the painting covers by at least half must be drawn; one covered
                // less must be the key. So even partly covered edge pixels end up on one side.
                const bool wanted = p.painting.alphaAt(x, y) >= 0.5f;
                const bool isKey = packed[static_cast<size_t>(y) * w + x] == key;
                holes += wanted && isKey;
                specks += !wanted && !isKey;
                solid += wanted;
            }
        EXPECT_EQ(holes, 0) << p.name;
        EXPECT_EQ(specks, 0) << p.name;
        // A picture painted with nothing would have neither holes nor specks; this rules it out.
        EXPECT_GT(solid, 0) << p.name;
    }
}

TEST(Pictures, OrbShadowIsADarkDiscWithPureRedCorners)
{
    const Picture& p = picture(108);
    // Besides the four corners, the middle of the top row and of the left column are looked at:
    // the disc must stay clear of those edges too.
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}, {8, 0}, {0, 8}})
        EXPECT_EQ(p.bitmap.colourAt(x, y), (Rgb8{255, 0, 0})) << x << "," << y;
    const Rgb8 centre = p.bitmap.colourAt(8, 8);
    // The three channels together stay below 60 of 765: dark, but not the key, as the next check
    // makes sure.
    EXPECT_LT(centre.r + centre.g + centre.b, 60);
    EXPECT_NE(pack565(centre), 0xF800);
}

TEST(Pictures, OrbBodyIsARoundBallWithKeyedCorners)
{
    const Picture& p = picture(103);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Measured from the middle of the pixel to the middle of the 16 x 16 picture. The
            // corner pixel lies at hypot(7.5, 7.5), about 10.6, well outside.
            const float d = std::hypot(x + 0.5f - 8.0f, y + 0.5f - 8.0f);
            const uint16_t v = pack565(p.bitmap.colourAt(x, y));
            // Inside 6.5 no pixel may be the key and beyond 8 each one must be. The ring between
            // is left open, because there the rounded edge may fall either way.
            if (d < 6.5f) {
                EXPECT_NE(v, 0) << x << "," << y;
            }
            if (d > 8.0f) {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
}

TEST(Pictures, MasksAreGreyAndFollowThePaintedCoverage)
{
    for (int number : {104, 107, 122, 137}) {
        const Picture& p = picture(number);
        ASSERT_EQ(p.kind, PictureKind::Mask);
        for (int y = 0; y < p.bitmap.height; ++y)
            for (int x = 0; x < p.bitmap.width; ++x) {
                const Rgb8 c = p.bitmap.colourAt(x, y);
                // A mask carries one value per pixel, so the three channels have to agree. ASSERT
                // stops at the first bad pixel instead of reporting thousands.
                ASSERT_TRUE(c.r == c.g && c.g == c.b) << number;
                // Coverage from 0 to 1 becomes a level from 0 to 31, rounded to the nearest.
                // Coverage 0.5 gives 15.5, which lround takes to 16.
                const int expected =
                    static_cast<int>(std::lround(p.painting.alphaAt(x, y) * 31.0f));
                ASSERT_EQ(maskLevel(p.bitmap, x, y), expected) << number << " at " << x << "," << y;
            }
    }
}

TEST(Pictures, SparkGlowShrinksCellByCell)
{
    const Picture& p = picture(107);
    // Larger than any total a cell can reach (64 pixels * 31 = 1984), so the first cell passes the
    // comparison.
    int previous = 1 << 30;
    for (int cell = 0; cell < 8; ++cell) {
        int total = 0;
        // The eight cells of 8 x 8 lie side by side, so cell 3 covers x from 24 to 31. Adding up
        // the levels measures size and strength together.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                total += maskLevel(p.bitmap, cell * 8 + x, y);
        EXPECT_GT(total, 0) << cell;
        EXPECT_LT(total, previous) << cell;
        previous = total;
    }
    EXPECT_EQ(maskLevel(p.bitmap, 4, 4), 31) << "the head's centre is fully opaque";
}

TEST(Pictures, EveryBallFrameAndShardFrameHasItsOwnPicture)
{
    // Each row gives bitmap number, number of cells, cells per row and side of a cell. For 104
    // that is 5 cells of 32 pixels, the full width of 160.
    for (auto [number, cells, columns, size] : {std::tuple{104, 25, 5, 32},
                                                {105, 25, 5, 32},
                                                {137, 36, 6, 32},
                                                {124, 25, 5, 16},
                                                {135, 12, 4, 32}}) {
        const IndexedImage& img = picture(number).bitmap;
        std::set<std::string> distinct; // cells as byte strings
        // Cells are numbered row by row: cell 7 of a sheet with 5 columns starts at (2 * 32, 1 *
        // 32) = (64, 32).
        for (int c = 0; c < cells; ++c) {
            std::string cell;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    cell.push_back(static_cast<char>(
                        img.index[static_cast<size_t>((c / columns) * size + y) * img.width +
                                  (c % columns) * size + x]));
            // Equal cells give equal strings and fall together in the set, so a frame that repeats
            // another lowers the count below the number of cells. Palette indices are compared,
            // not colours.
            distinct.insert(cell);
        }
        EXPECT_EQ(static_cast<int>(distinct.size()), cells) << number;
    }
}

namespace {

/** Which pixels of lightning cell f (0..11) are drawn (not the key), 32 x 32. */
std::vector<bool> lightningCell(int f)
{
    // The sheet is 128 x 96 and holds 4 cells per row in 3 rows. Cell 6, for example, starts at
    // (64, 32).
    const IndexedImage& img = picture(135).bitmap;
    std::vector<bool> lit;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            lit.push_back(pack565(img.colourAt((f % 4) * 32 + x, (f / 4) * 32 + y)) != 0);
    return lit;
}

int count(const std::vector<bool>& cell)
{
    return static_cast<int>(std::count(cell.begin(), cell.end(), true));
}

} // namespace

TEST(Pictures, LightningGrowsAsTheEnergyFalls)
{
    auto lit = [](int f) { return count(lightningCell(f)); };
    EXPECT_GT(lit(0), 0);
    // The cell number rises as the energy falls. Neighbouring cells are not compared, since
    // flicker may make one a little smaller; the last cell against the first, and cell 8 against
    // cell 2, show the growth.
    EXPECT_GT(lit(11), 3 * lit(0));
    EXPECT_GT(lit(8), lit(2));
}

// The cells are drawn at (104, 104), over the middle of the arena: what they draw is that
// arena brightened by the arcs and their glow, never darkened into a dark halo or
// tinted towards magenta.
TEST(Pictures, LightningIsLightAddedToTheArenaBeneathIt)
{
    const IndexedImage& img = picture(135).bitmap;
    const IndexedImage& arena = picture(101).bitmap;
    int brighter = 0;
    for (int f = 0; f < 12; ++f)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const Rgb8 c = img.colourAt((f % 4) * 32 + x, (f / 4) * 32 + y);
                // Pixels of the key colour are not drawn, so the arena shows there unchanged and
                // there is nothing to compare.
                if (pack565(c) == 0) continue;
                // The arena pixel that this cell pixel covers on the screen: the cell's position
                // in the arena plus the offset within the cell, the same for the 12 cells.
                const Rgb8 under = arena.colourAt(kBallCellX + x, kBallCellY + y);
                ASSERT_GE(c.r, under.r) << "cell " << f << " at " << x << "," << y;
                ASSERT_GE(c.g, under.g) << "cell " << f << " at " << x << "," << y;
                ASSERT_GE(c.b, under.b) << "cell " << f << " at " << x << "," << y;
                // Red must not exceed the weaker of green and blue; a magenta tint would need red
                // above green.
                ASSERT_LE(c.r, std::min(c.g, c.b)) << "cell " << f << " at " << x << "," << y;
                // The checks above also hold where a pixel merely equals the arena. Counting
                // strictly brighter ones makes sure that some light is added.
                brighter += c.r + c.g + c.b > under.r + under.g + under.b;
            }
    EXPECT_GT(brighter, 0);
}

// Every arc starts under the ball's body (11 pixels round the cell's centre) and reaches
// out from there: nothing drawn lies loose away from the ball.
TEST(Pictures, EveryPieceOfLightningTouchesTheBall)
{
    for (int f = 0; f < 12; ++f) {
        // The cell is cut out of the sheet first, so the flood below cannot run into a
        // neighbouring cell.
        const std::vector<bool> lit = lightningCell(f);
        std::vector<int> piece(lit.size(), -1);
        int pieces = 0;
        for (size_t start = 0; start < lit.size(); ++start) {
            // Skips what is not drawn and what an earlier flood has reached. Any other pixel is
            // the start of a new piece.
            if (!lit[start] || piece[start] >= 0) continue;
            // Flood the piece (8-connected) and note its pixel nearest the centre.
            std::vector<size_t> todo{start};
            // Pixels are marked when they are put on the list, here and below, and not when they
            // are taken off. Otherwise one pixel could be added by several neighbours.
            piece[start] = pieces;
            float nearest = 1e9f;
            while (!todo.empty()) {
                const size_t p = todo.back();
                todo.pop_back();
                const int x = static_cast<int>(p % 32), y = static_cast<int>(p / 32);
                // Distance from the pixel's middle to the cell's centre at (16, 16). For the pixel
                // at (16, 16) that is hypot(0.5, 0.5), about 0.7.
                nearest = std::min(nearest, std::hypot(x + 0.5f - 16.0f, y + 0.5f - 16.0f));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Without this check x = 32 would become index 0 of the next row and join
                        // pixels at opposite edges.
                        if (nx < 0 || ny < 0 || nx >= 32 || ny >= 32) continue;
                        const size_t q = static_cast<size_t>(ny) * 32 + nx;
                        if (!lit[q] || piece[q] >= 0) continue;
                        piece[q] = pieces;
                        todo.push_back(q);
                    }
            }
            // The nearest pixel of the piece decides: below 11 it lies under the ball's body. The
            // message names the piece by the pixel where the scan from the top left first met it.
            EXPECT_LT(nearest, 11.0f) << "cell " << f << ": a piece from " << start % 32 << ","
                                      << start / 32 << " starts away from the ball";
            ++pieces;
        }
        // An empty cell has no loose piece either and would pass the check above.
        EXPECT_GT(pieces, 0) << "cell " << f;
    }
}

// As the energy falls one step, the arcs of the frame before stay where they were and
// only flicker, with new ones added: nearly every bright core pixel of one frame has one
// of the next frame's within a pixel.
TEST(Pictures, LightningFlickersFromOneFrameToTheNext)
{
    const IndexedImage& img = picture(135).bitmap;
    // Red picks out the bright middle of the arcs: by the case on added light it is at most as
    // strong as green and blue, so a red of 180 or more means that the three channels are high.
    auto cores = [&](int f) {
        std::vector<bool> core;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                core.push_back(img.colourAt((f % 4) * 32 + x, (f / 4) * 32 + y).r >= 180);
        return core;
    };
    // Eleven pairs of neighbours, 0 with 1 up to 10 with 11. Cell 11 has no follower.
    for (int f = 0; f + 1 < 12; ++f) {
        const std::vector<bool> a = cores(f), b = cores(f + 1);
        int kept = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                if (!a[static_cast<size_t>(y) * 32 + x]) continue;
                // Looks at the pixel itself and the eight around it in the next frame, so an arc
                // may shift by one pixel and still count as kept. Places outside the cell count as
                // dark.
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        near = near || (nx >= 0 && ny >= 0 && nx < 32 && ny < 32 &&
                                        b[static_cast<size_t>(ny) * 32 + nx]);
                    }
                kept += near;
            }
        // With no core pixels the next check would read 0 >= 0 and pass.
        ASSERT_GT(count(a), 0) << "cell " << f;
        // Nine tenths in whole numbers: of 50 core pixels at least 45 have to be found again, 450
        // >= 450.
        EXPECT_GE(kept * 10, count(a) * 9) << "cell " << f << " to " << f + 1;
    }
}

// Title letters are drawn from their centre lines at the size asked for: each one inks
// exactly the box that titleWidth and the cap height promise, capitals from their top
// to the baseline, lower case down to the baseline or, with descenders, below it.
TEST(Lettering, EveryLetterFillsItsBoxAndNoMore)
{
    // Glow off and the outline colour left at its default, so that what is measured on the black
    // picture is the letter itself and not the effects round it.
    TitleStyle style;
    style.capHeight = 40.0f;
    style.glowStrength = 0.0f;
    style.outline = Rgb{};
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
        // Stops at a letter without a glyph; measuring an empty picture would give failures that
        // hide the reason.
        ASSERT_TRUE(hasTitleGlyph(c)) << c;
        const std::string text(1, c);
        // The picture is larger than the box: 30 pixels free on the left and 20 above, so ink that
        // spills over is seen and not cut off.
        Image img(140, 100, Rgb{}, 0.0f);
        drawTitle(img, text, 30.0f, 20.0f, style);
        const float right = 30.0f + titleWidth(text, style);
        // The limits start outside the picture, so the first pixel with ink replaces them.
        int ink = 0, outside = 0, top = 1000, left = 1000, bottom = -1, rightmost = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 140; ++x) {
                const Rgb p = img.at(x, y);
                // Faint edge pixels, below 30 over the three channels, do not count as ink.
                // Smoothing would otherwise widen each letter beyond its box.
                if (p.r + p.g + p.b < 30.0f) continue;
                ++ink;
                // The box runs from the top of the capitals at 20 down to 20 + 1.28 * 40 = 71.2,
                // which leaves room for descenders below the baseline at 60.
                outside += x < 30 || x > right || y < 20 || y > 20 + 1.28f * 40.0f;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                rightmost = std::max(rightmost, x);
            }
        EXPECT_GT(ink, 60) << c;
        EXPECT_EQ(outside, 0) << c;
        EXPECT_LE(left, 31) << c << " starts at its left edge";
        EXPECT_GE(rightmost, static_cast<int>(right) - 2) << c << " ends at its right edge";
        if (std::isupper(static_cast<unsigned char>(c))) {
            EXPECT_LE(top, 21) << c << " reaches the top of the capitals";
        }
        const bool descends = std::string("gjpqy").find(c) != std::string::npos;
        if (descends) {
            // A descender has to reach row 68 or lower, 8 pixels below the baseline.
            EXPECT_GE(bottom, 20 + 48) << c << " has a descender";
        } else if (c != 'Q') {
            // The last inked row may be 58, 59 or 60: the baseline is at 20 + 40, give or take the
            // soft edge. Q takes no part, since it is neither listed as a descender nor held to
            // the baseline.
            EXPECT_GE(bottom, 58) << c << " sits on the baseline";
            EXPECT_LE(bottom, 60) << c << " sits on the baseline";
        }
    }
}

TEST(Pictures, FontCellsHoldTheGlyphsAndTheLastThreeAreBlack)
{
    const IndexedImage& font = picture(118).bitmap;
    // The sheet is 140 x 140: ten cells of 14 pixels in each of seven rows of 20, which makes 70.
    for (int cell = 0; cell < 70; ++cell) {
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 14; ++x) {
                const Rgb8 c = font.colourAt((cell % 10) * 14 + x, (cell / 10) * 20 + y);
                if (pack565(c) == 0) continue;
                ++ink;
                // Holds for each pixel that is not the key, the dark shadow included, so the
                // shadow must be a dark red and not a grey.
                EXPECT_GT(c.r, c.g) << "glyphs are red, cell " << cell;
                EXPECT_GT(c.r, c.b) << "glyphs are red, cell " << cell;
            }
        // Cells 67 to 69 hold no glyph and have to be the key throughout. The others need more
        // than 8 drawn pixels, so a glyph that is missing is noticed.
        if (cell >= 67) {
            EXPECT_EQ(ink, 0) << cell;
        } else {
            EXPECT_GT(ink, 8) << cell;
        }
    }
}

/** The pixels of a character's cell of the font sheet (bitmap 118) that the game shows
 *  bright: the glyph, without its dark drop shadow. */
std::vector<bool> brightCell(char c)
{
    const IndexedImage& font = picture(118).bitmap;
    // The cell is looked up with cellOfChar, so the cases below see the glyph that stands for the
    // character and not one at an assumed place.
    const int cell = cellOfChar(c);
    std::vector<bool> ink(14 * 20, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 14; ++x)
            ink[static_cast<size_t>(y) * 14 + x] =
                font.colourAt((cell % 10) * 14 + x, (cell / 10) * 20 + y).r > 120;
    return ink;
}

/** How many pixels two cells differ in when laid over each other at the best of the
 *  offsets of up to one pixel each way (a glyph one pixel off is the same shape). */
int differingPixels(const std::vector<bool>& a, const std::vector<bool>& b)
{
    // Reads beyond the cell as empty. The shifted comparison below needs this, since it looks up
    // to two pixels past the edge.
    const auto at = [](const std::vector<bool>& ink, int x, int y) {
        return x >= 0 && y >= 0 && x < 14 && y < 20 && ink[static_cast<size_t>(y) * 14 + x];
    };
    int best = 14 * 20;
    // Nine positions are tried and the smallest difference counts, so two glyphs of the same shape
    // that sit one pixel apart come out as alike.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int differing = 0;
            // The loops go one pixel beyond the cell on each side. A pixel that the shift moves
            // over the edge is then still compared, instead of dropping out and making the glyphs
            // look more alike.
            for (int y = -1; y <= 20; ++y)
                for (int x = -1; x <= 14; ++x)
                    differing += at(a, x, y) != at(b, x + dx, y + dy);
            best = std::min(best, differing);
        }
    return best;
}

// Names are read at the game's own size, one screen pixel per pixel of the sheet. The
// characters a player could take for one another in a name differ in at least 16
// pixels (a stroke of the doubled glyphs is 2 pixels wide: at least four strokes' worth),
// and no two characters a name can hold come closer than 8.
TEST(Font, CharactersOfANameAreToldApartAtTheGamesOwnSize)
{
    for (const char* pair : {"DO", "D0", "O0", "Il", "I1", "l1", "S5", "B8", "Z2", "G6", "Co", "co",
                             "CO", "Oo", "0o", "Ss", "Zz"}) {
        EXPECT_GE(differingPixels(brightCell(pair[0]), brightCell(pair[1])), 16) << pair;
    }
    // 62 characters, which makes 62 * 61 / 2 = 1891 pairs. The inner loop starts at i + 1, so a
    // character is not compared with itself and no pair comes twice.
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (size_t i = 0; i < name.size(); ++i)
        for (size_t j = i + 1; j < name.size(); ++j)
            EXPECT_GE(differingPixels(brightCell(name[i]), brightCell(name[j])), 8)
                << name[i] << name[j];
}

TEST(Pictures, BarPiecesShareOneOutlineAndTheRightEndIsThirteenPixelsLong)
{
    const IndexedImage& on = picture(129).bitmap;
    const IndexedImage& off = picture(128).bitmap;
    // Last drawn column of the right end, counted within that piece. The sheet holds three pieces
    // of 16 pixels: left end at x 0, middle at 16, right end at 32.
    int lastColumn = -1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool a = pack565(on.colourAt(x, y)) != 0, b = pack565(off.colourAt(x, y)) != 0;
            // Filled and empty pieces must cover the same pixels. Otherwise the rim of one would
            // stay visible, or leave a gap, where the bar changes from filled to empty.
            EXPECT_EQ(a, b) << x << "," << y;
            if (a && x >= 32) lastColumn = std::max(lastColumn, x - 32);
        }
    // A full bar fills the right end over its first 13 pixels: the piece ends there.
    EXPECT_EQ(lastColumn, 12);
    // The middle piece is solid across its whole width, so pieces join without gaps.
    for (int x = 16; x < 32; ++x)
        EXPECT_NE(pack565(on.colourAt(x, 8)), 0) << x;
    // Taken from the centre of the middle piece, where the fill shows and not the rim.
    const Rgb8 filled = on.colourAt(24, 8), empty = off.colourAt(24, 8);
    EXPECT_GT(filled.b, filled.r + 60) << "filled pieces are blue";
    EXPECT_LT(std::abs(empty.r - empty.b), 40) << "empty pieces are grey";
}

TEST(Pictures, SoundIconIsBlueWhenOnAndGreyWhenOff)
{
    const IndexedImage& icon = picture(127).bitmap;
    long blueOverRed = 0, countOn = 0, spreadOff = 0, countOff = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The sheet is 20 x 40: the icon for sound on is above and the one for sound off is 20
            // rows below.
            const Rgb8 on = icon.colourAt(x, y), off = icon.colourAt(x, 20 + y);
            if (pack565(on) != 0) {
                // Signed on purpose: blue above red adds and red above blue takes away, so the
                // average shows a real lean to blue. For the grey icon the absolute difference is
                // used, so that opposite tints cannot cancel out.
                blueOverRed += on.b - on.r;
                ++countOn;
            }
            if (pack565(off) != 0) {
                spreadOff += std::abs(off.b - off.r);
                ++countOff;
            }
        }
    // Guards the division below as well as the meaning: an icon without pixels has no average.
    ASSERT_GT(countOn, 0);
    EXPECT_GT(blueOverRed / countOn, 60);
    ASSERT_GT(countOff, 0);
    EXPECT_LT(spreadOff / countOff, 30);
}

TEST(Pictures, CoilLightCellsAreGreyRedGreen)
{
    const IndexedImage& c = picture(123).bitmap;
    // The same spot in each of the three cells of 10 x 10, one below the other: rows 6, 16 and 26.
    // The order is the meaning of the cells, so changing it would change which light is shown.
    const Rgb8 grey = c.colourAt(3, 6), red = c.colourAt(3, 16), green = c.colourAt(3, 26);
    EXPECT_LT(std::abs(grey.r - grey.b), 40);
    EXPECT_GT(red.r, red.g + 100);
    EXPECT_GT(green.g, green.r + 100);
    const IndexedImage& mask = picture(122).bitmap;
    for (int cell = 0; cell < 3; ++cell) {
        // The middle of each light is fully opaque (31) and its corner fully transparent (0), so
        // the light shows as a spot and not as a square.
        EXPECT_EQ(maskLevel(mask, 5, cell * 10 + 5), 31);
        EXPECT_EQ(maskLevel(mask, 0, cell * 10), 0);
    }
}

TEST(Pictures, ArenaCoilSocketsAreDarkAndRingedAtTheCoilPositions)
{
    const IndexedImage& arena = picture(101).bitmap;
    for (const CoilSocket& s : kCoilSockets) {
        const Rgb8 centre = arena.colourAt(s.x, s.y);
        // The socket's centre must be dark: below 120 of 765 over the three channels.
        EXPECT_LT(centre.r + centre.g + centre.b, 120) << s.x << "," << s.y;
        int brightRing = 0;
        // Sixteen points on a circle of radius 7 round the centre, pi / 8 or 22.5 degrees apart,
        // rounded to whole pixels.
        for (int k = 0; k < 16; ++k) {
            const double a = k * 3.14159265 / 8;
            const Rgb8 c = arena.colourAt(s.x + static_cast<int>(std::lround(7 * std::cos(a))),
                                          s.y + static_cast<int>(std::lround(7 * std::sin(a))));
            // A point counts as ring when its channels add up to over 60 more than the centre's.
            // Half of the points suffice, so shading may leave part of the ring dark.
            brightRing += (c.r + c.g + c.b) > centre.r + centre.g + centre.b + 60;
        }
        EXPECT_GE(brightRing, 8) << s.x << "," << s.y;
    }
}

TEST(Pictures, PaletteColoursSurviveTheGamesPackingExactly)
{
    for (const Picture& p : pictures())
        for (const Rgb8& c : p.bitmap.palette)
            for (uint8_t v : {c.r, c.g, c.b})
                ASSERT_EQ(levelValue(v >> 3), v) << p.name;
}

TEST(Generator, SameOutputOnEveryRun)
{
    // Compares a fresh set with the one kept by pictures(), made earlier in the same process.
    // Random numbers that carry on from one run to the next, or data left unset, would show as a
    // difference.
    const std::vector<Picture> again = makePictures();
    // Checked first, since the loop indexes both lists by the length of the new one.
    ASSERT_EQ(again.size(), pictures().size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(encodeBitmap(again[i].bitmap), encodeBitmap(pictures()[i].bitmap))
            << again[i].name;
    const auto s1 = makeSounds(), s2 = makeSounds();
    for (size_t i = 0; i < s1.size(); ++i)
        EXPECT_EQ(s1[i].samples, s2[i].samples);
    const auto m1 = makeModels(), m2 = makeModels();
    for (size_t i = 0; i < m1.size(); ++i)
        EXPECT_EQ(encodeModel(m1[i].parts), encodeModel(m2[i].parts));
}

// ---------------------------------------------------------------------------------------
// Sounds

struct WaveCase {
    // The number of a sound and how many samples it has; at one byte per sample this is also the
    // size of its data.
    int number;
    uint32_t size;
};
const WaveCase kWaves[9] = {{109, 2218},  {125, 9717}, {134, 6313}, {139, 12462}, {140, 833},
                            {141, 19361}, {142, 1823}, {143, 6650}, {145, 3364}};

void PrintTo(const WaveCase& c, std::ostream* os) { *os << "wave " << c.number; }

class WaveFile : public testing::TestWithParam<WaveCase> {};

TEST_P(WaveFile, ChunksSitWhereThePlayerLooksAndTheSamplesAreClean)
{
    const WaveCase c = GetParam();
    std::vector<uint8_t> samples;
    for (const Sound& s : makeSounds())
        if (s.number == c.number) samples = s.samples;
    // A number that makeSounds does not produce leaves the list empty and fails here, before
    // front() and back() are used on it.
    ASSERT_EQ(samples.size(), c.size);
    const Bytes f = encodeWave(samples);
    // 58 bytes come before the samples, and an odd count gets one byte of padding. Sound 125 has
    // 9717 samples, so its file takes 58 + 9717 + 1 = 9776 bytes.
    ASSERT_EQ(f.size(), 58 + c.size + c.size % 2);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    // The size in the RIFF header leaves out the eight bytes of its own name and size.
    EXPECT_EQ(getLe32(f.data() + 4), f.size() - 8);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    // The format block is 18 bytes long, from 20 to 37, because it ends with the two-byte extra
    // size. This is what puts "fact" at 38 and, after its 4 bytes of content, "data" at 50.
    EXPECT_EQ(getLe32(f.data() + 16), 18u);
    EXPECT_EQ(getLe16(f.data() + 20), 1);      // PCM
    EXPECT_EQ(getLe16(f.data() + 22), 1);      // mono
    EXPECT_EQ(getLe32(f.data() + 24), 16000u); // samples per second
    EXPECT_EQ(getLe32(f.data() + 28), 16000u); // bytes per second
    EXPECT_EQ(getLe16(f.data() + 32), 1);      // block alignment
    EXPECT_EQ(getLe16(f.data() + 34), 8);      // bits
    EXPECT_EQ(getLe16(f.data() + 36), 0);      // extra size
    EXPECT_EQ(std::string(f.begin() + 38, f.begin() + 42), "fact");
    EXPECT_EQ(getLe32(f.data() + 42), 4u);
    EXPECT_EQ(std::string(f.begin() + 50, f.begin() + 54), "data");
    // The size of the data does not include the padding byte, though the size in the RIFF header
    // does.
    EXPECT_EQ(getLe32(f.data() + 54), c.size);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), f.begin() + 58));

    int peak = 0;
    // Samples are unsigned bytes with silence at 128. The lowest value allowed is 1, so the swing
    // is at most 127 to either side; a 0 would be 128 below the middle.
    for (uint8_t s : samples) {
        EXPECT_GT(s, 0) << "no clipping";
        peak = std::max(peak, std::abs(s - 128));
    }
    EXPECT_GT(peak, 50) << "audible";
    EXPECT_LE(peak, 127);
    // Silence at both ends, reached gently: no click when the effect starts or stops.
    EXPECT_EQ(samples.front(), 128);
    EXPECT_EQ(samples.back(), 128);
    // The second to fourth sample from either end may be at most 6 away from silence, so the sound
    // swells from and fades to 128 without a jump.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_LE(std::abs(samples[i] - 128), 6) << i;
        EXPECT_LE(std::abs(samples[samples.size() - 1 - i] - 128), 6) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllWaves, WaveFile, testing::ValuesIn(kWaves),
                         [](const auto& info) { return std::to_string(info.param.number); });

// ---------------------------------------------------------------------------------------
// Models

namespace {

struct P {
    float x, y, z;
    // Orders points by x, then y, then z, so that they can be keys of a map. Comparison is exact:
    // corners that are meant to be shared need identical coordinates, and a rounding difference
    // would tear the surface apart.
    bool operator<(const P& o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
    bool operator==(const P& o) const { return x == o.x && y == o.y && z == o.z; }
};
P pos(const ModelVertex& v) { return {v.x, v.y, v.z}; }
P minus(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P crossP(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dotP(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/** Groups a part's triangles into pieces that share vertices. */
std::vector<std::vector<int>> pieces(const ModelPart& part)
{
    const int n = static_cast<int>(part.vertices.size()) / 3;
    // One entry per triangle, each its own parent at first. Triangles that share a corner are
    // joined step by step, and those with the same root form a piece.
    std::vector<int> parent(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        parent[static_cast<size_t>(i)] = i;
    // Climbs to the root, the triangle that is its own parent. The chains are not shortened, which
    // is fast enough for models of at most a hundred triangles or so.
    auto find = [&](int i) {
        while (parent[static_cast<size_t>(i)] != i)
            i = parent[static_cast<size_t>(i)];
        return i;
    };
    std::map<P, int> owner;
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            const P p = pos(part.vertices[static_cast<size_t>(3 * t + k)]);
            // The first triangle to use a position becomes its owner. A later one finds the entry
            // taken and has its root hung below the owner's, which joins the two groups whole.
            auto [it, fresh] = owner.emplace(p, t);
            if (!fresh) parent[static_cast<size_t>(find(t))] = find(it->second);
        }
    // The parents are final by now, so the root can serve as the key. The result lists triangle
    // indices, not vertex indices; triangle t uses vertices 3t to 3t + 2.
    std::map<int, std::vector<int>> groups;
    for (int t = 0; t < n; ++t)
        groups[find(t)].push_back(t);
    std::vector<std::vector<int>> out;
    for (auto& [root, list] : groups)
        out.push_back(list);
    return out;
}

} // namespace

struct ModelCase {
    int number;
    size_t bytes;
    // Number of vertices of each part, in order; its length is the number of parts. Three vertices
    // make a triangle and none are shared, so each value is a multiple of 3.
    std::vector<size_t> vertices;
    int boundaryEdges; ///< edges used once only: the open rims of the model
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << "model " << c.number; }

class ModelFile : public testing::TestWithParam<ModelCase> {};

TEST_P(ModelFile, LayoutCountsAndSize)
{
    const ModelCase c = GetParam();
    Model model;
    for (const Model& m : makeModels())
        if (m.number == c.number) model = m;
    const Bytes b = encodeModel(model.parts);
    // The size follows from the layout: 7 bytes of header, and for each part 4 + 28 bytes per
    // vertex + 48 of material. Model 102 with 33 vertices gives 7 + 4 + 924 + 48 = 983. As an
    // ASSERT it also keeps the reads below inside the file.
    ASSERT_EQ(b.size(), c.bytes);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "P3D");
    EXPECT_EQ(getLe32(b.data() + 3), c.vertices.size());
    // Position of the current part, after the three letters and the 4-byte count. It moves on by
    // what each part takes up.
    size_t at = 7;
    for (size_t i = 0; i < c.vertices.size(); ++i) {
        // An ASSERT, because a wrong count would shift each later offset and index the part's
        // vertices beyond their end.
        ASSERT_EQ(getLe32(b.data() + at), c.vertices[i]);
        const ModelPart& part = model.parts[i];
        for (size_t v = 0; v < c.vertices[i]; ++v) {
            // Start of a vertex record: after the part's 4-byte count, 28 bytes for each vertex
            // before it. Within it the position starts at 0, the last normal component is at 20,
            // the colour at 24 and the reserved field at 26.
            const size_t rec = at + 4 + 28 * v;
            EXPECT_EQ(getLeF32(b.data() + rec), part.vertices[v].x);
            EXPECT_EQ(getLeF32(b.data() + rec + 20), part.vertices[v].nz);
            EXPECT_EQ(getLe16(b.data() + rec + 24), i) << "colour holds the part index";
            EXPECT_EQ(getLe16(b.data() + rec + 26), 0) << "reserved";
        }
        // The material comes directly after the last vertex and takes 48 bytes, so the next part
        // begins at mat + 48.
        const size_t mat = at + 4 + 28 * c.vertices[i];
        EXPECT_EQ(getLeF32(b.data() + mat), part.material.ambient[0]);
        EXPECT_EQ(getLeF32(b.data() + mat + 36), 0.0f) << "no emission";
        at = mat + 48;
    }
    // The walk must end exactly at the end of the file, with no bytes left over after the last
    // material.
    EXPECT_EQ(at, b.size());
}

TEST_P(ModelFile, FaceNormalsPointOutAndEdgesPairUp)
{
    const ModelCase c = GetParam();
    Model model;
    for (const Model& m : makeModels())
        if (m.number == c.number) model = m;
    int boundary = 0;
    for (const ModelPart& part : model.parts) {
        ASSERT_EQ(part.vertices.size() % 3, 0u);
        // Edges with their direction, collected for one part at a time. An edge where two parts
        // meet is therefore not paired and counts as open in both.
        std::map<std::pair<P, P>, int> edges;
        for (size_t t = 0; t < part.vertices.size(); t += 3) {
            const ModelVertex& a = part.vertices[t];
            const ModelVertex& b = part.vertices[t + 1];
            const ModelVertex& d = part.vertices[t + 2];
            // The normal that the order of the corners implies. The stored normals must agree with
            // it, so swapping two corners without turning the normals fails.
            const P n = crossP(minus(pos(b), pos(a)), minus(pos(d), pos(a)));
            const float len = std::sqrt(dotP(n, n));
            // Rules out triangles with no area, whose normal has no direction and would be divided
            // by zero below.
            ASSERT_GT(len, 1e-3f);
            for (const ModelVertex* v : {&a, &b, &d}) {
                EXPECT_NEAR(v->nx, n.x / len, 1e-5f);
                EXPECT_NEAR(v->ny, n.y / len, 1e-5f);
                EXPECT_NEAR(v->nz, n.z / len, 1e-5f);
            }
            // The three edges in the direction the triangle runs round them. Two neighbours with
            // the same orientation run along their common edge in opposite directions.
            for (auto [p, q] : {std::pair{pos(a), pos(b)}, {pos(b), pos(d)}, {pos(d), pos(a)}})
                ++edges[{p, q}];
        }
        for (const auto& [e, count] : edges) {
            EXPECT_EQ(count, 1) << "a directed edge used twice: a flipped neighbour";
            // No edge runs the other way, so there is no neighbour and the edge belongs to an open
            // rim. For model 102, 33 directed edges less 7 open ones leave 26, which are 13 shared
            // edges.
            if (!edges.count({e.second, e.first})) ++boundary;
        }
        // Outward: each convex piece's faces point away from the piece's centre; a flat
        // piece (the second lid) away from the model's centre.
        for (const std::vector<int>& piece : pieces(part)) {
            // The average of the corners of the piece's triangles. A corner used by several
            // triangles counts several times, which does no harm: for a convex piece the average
            // still lies inside.
            P centre{0, 0, 0};
            for (int t : piece)
                for (int k = 0; k < 3; ++k) {
                    const P p = pos(part.vertices[static_cast<size_t>(3 * t + k)]);
                    centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
                }
            const float m = 3.0f * static_cast<float>(piece.size());
            centre = {centre.x / m, centre.y / m, centre.z / m};
            for (int t : piece) {
                const ModelVertex& a = part.vertices[static_cast<size_t>(3 * t)];
                const ModelVertex& b = part.vertices[static_cast<size_t>(3 * t + 1)];
                const ModelVertex& d = part.vertices[static_cast<size_t>(3 * t + 2)];
                const P mid{(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
                // Positive when the normal points away from the piece's centre. For a flat piece
                // the centre lies in the same plane and the product is about 0, so the next line
                // measures from the model's origin instead.
                float out = dotP({a.nx, a.ny, a.nz}, minus(mid, centre));
                if (std::fabs(out) < 1e-4f) out = dotP({a.nx, a.ny, a.nz}, mid);
                EXPECT_GT(out, 0.0f) << "model " << c.number << " triangle " << t;
            }
        }
    }
    EXPECT_EQ(boundary, c.boundaryEdges);
}

// Each row gives number, file size, vertices per part and open edges. The products spell out how
// the open edges are counted, for example 4 + 8 * 3 = 28 for model 111.
INSTANTIATE_TEST_SUITE_P(AllModels, ModelFile,
                         testing::Values(ModelCase{102, 983, {33}, 7},
                                         ModelCase{111, 3251, {114}, 4 + 8 * 3},
                                         ModelCase{121, 9235, {252, 36, 36}, 3 * 12}),
                         [](const auto& info) { return std::to_string(info.param.number); });

TEST(Models, DimensionsAndMaterialsOfTheThreeModels)
{
    // The axis is passed as a pointer to a member, so one function measures x, y and z. The limits
    // start far outside any model and close in on the vertices.
    auto bounds = [](const ModelPart& p, float P::*axis, float* lo, float* hi) {
        *lo = 1e9f;
        *hi = -1e9f;
        for (const ModelVertex& v : p.vertices) {
            const P q = pos(v);
            *lo = std::min(*lo, q.*axis);
            *hi = std::max(*hi, q.*axis);
        }
    };
    float lo = 0, hi = 0;
    const Model turret = makeTurret();
    bounds(turret.parts[0], &P::y, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -0.52f);
    EXPECT_FLOAT_EQ(hi, 9.39f);
    bounds(turret.parts[0], &P::z, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -7.2f);
    EXPECT_FLOAT_EQ(hi, 10.5f);
    bounds(turret.parts[0], &P::x, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -20.8f);
    EXPECT_FLOAT_EQ(hi, 20.2f);
    int topTriangles = 0;
    // Looks at the first corner of each triangle, which is enough for the direction since the
    // three normals of a flat face are equal. The comparisons are exact: the top faces must be
    // level and lie at the very height of 9.39.
    for (size_t t = 0; t < turret.parts[0].vertices.size(); t += 3)
        topTriangles +=
            turret.parts[0].vertices[t].ny == 1.0f && turret.parts[0].vertices[t].y == 9.39f;
    EXPECT_EQ(topTriangles, 3);
    EXPECT_FLOAT_EQ(turret.parts[0].material.diffuse[2], 0.656f);

    const Model carousel = makeCarousel();
    bounds(carousel.parts[0], &P::y, &lo, &hi);
    EXPECT_FLOAT_EQ(hi, 32.1f);
    EXPECT_FLOAT_EQ(lo, -32.0f);
    bounds(carousel.parts[0], &P::x, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -41.0f);
    EXPECT_FLOAT_EQ(hi, 41.0f);
    int tips = 0;
    // A tip lies 41 from the vertical axis and 21.9 above or below the middle. Vertices are not
    // shared, so each tip appears once for each face that meets there: 8 * 3 = 24.
    for (const ModelVertex& v : carousel.parts[0].vertices)
        tips += std::fabs(std::hypot(v.x, v.z) - 41.0f) < 1e-3f &&
                std::fabs(std::fabs(v.y) - 21.9f) < 1e-5f;
    EXPECT_EQ(tips, 8 * 3) << "eight spikes, three faces meeting at each tip";
    EXPECT_FLOAT_EQ(carousel.parts[0].material.specular[0], 0.896f);

    const Model eye = makeEyeball();
    bounds(eye.parts[0], &P::x, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -16.6f);
    EXPECT_FLOAT_EQ(hi, 19.0f);
    // No corner of the first part may stand out beyond a sphere of radius 19.2 round the origin;
    // the small allowance covers rounding in the square root.
    for (const ModelVertex& v : eye.parts[0].vertices)
        EXPECT_LE(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 19.2f + 1e-4f);
    // The first part ends at x = -16.6 and this one runs from -16.5 to -19.3, so the two overlap
    // by 0.1 and no gap shows between them. The third part reaches to -19.9 and so stands 0.6 in
    // front.
    bounds(eye.parts[1], &P::x, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -19.3f);
    EXPECT_FLOAT_EQ(hi, -16.5f);
    bounds(eye.parts[2], &P::x, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -19.9f);
    EXPECT_FLOAT_EQ(hi, -18.1f);
    EXPECT_FLOAT_EQ(eye.parts[1].material.ambient[2], 0.676f);
    EXPECT_FLOAT_EQ(eye.parts[2].material.specular[0], 0.8f);
}
