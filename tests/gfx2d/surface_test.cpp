/** @file surface_test.cpp  Colour packing, making and filling Surfaces, and the set of 23
 *  Surfaces loaded from (fixture) bitmap resources. */
#include "gfx2d/surface.h"

#include "gfx2d_fixtures.h"
#include "platform/resources.h"
#include "resource_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// One row of the table below: the display format flags and bit depth to set on a canvas, the
// colour to pack and the 16-bit value expected back.
struct PackCase {
    uint32_t format;
    int32_t bits;
    uint32_t colour;
    uint16_t packed;
    // GoogleTest finds this by argument-dependent lookup, so a failing case shows its inputs
    // rather than raw bytes. std::hex comes last, which leaves format and bits in decimal.
    friend void PrintTo(const PackCase& c, std::ostream* os)
    {
        *os << "format " << c.format << " bits " << c.bits << " colour " << std::hex << c.colour;
    }
};

class PackColour : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackColour, PacksByTheDisplayLayout)
{
    // The display fields are changed after the canvas is constructed, so packColour has to read
    // them at each call; masks worked out once in the constructor would fail these cases.
    const PackCase& c = GetParam();
    Canvas2D canvas;
    canvas.display.ffFormat = c.format;
    canvas.display.cBPP = c.bits;
    EXPECT_EQ(canvas.packColour(c.colour), c.packed);
}

// Each channel keeps its top 5 bits. For 0x808080 in 565 that is 16 per channel: 16 << 11 is
// 0x8000, 16 << 6 is 0x0400 and 16 stays 0x0010, together 0x8410. Green's sixth bit (0x0020) stays
// clear, hence 0xFFDF for white. With both flags set the 565 layout wins, and an unsupported
// format or depth packs to 0.
INSTANTIATE_TEST_SUITE_P(
    Colours, PackColour,
    ::testing::Values(PackCase{kfDirect565, 16, 0xFFFFFF, 0xFFDF}, // white: green keeps 5 bits
                      PackCase{kfDirect565, 16, 0x00FF00, 0x07C0}, // 0x00FF00 is pure green
                      PackCase{kfDirect565, 16, 0x0000FF, 0xF800}, // red is the low byte
                      PackCase{kfDirect565, 16, 0xFF0000, 0x001F}, // blue the high byte
                      PackCase{kfDirect565, 16, 0x808080, 0x8410},
                      PackCase{kfDirect565, 16, 0x000000, 0x0000},
                      PackCase{kfDirect565, 16, 0xFF070707, 0x0000}, // bits above 23 ignored
                      PackCase{kfDirect555, 16, 0xFFFFFF, 0x7FFF},
                      PackCase{kfDirect555, 16, 0x0000FF, 0x7C00},
                      PackCase{kfDirect555, 16, 0x00FF00, 0x03E0},
                      PackCase{kfDirect565 | kfDirect555, 16, 0xFFFFFF, 0xFFDF},
                      PackCase{0x01, 16, 0xFFFFFF, 0x0000},       // neither layout
                      PackCase{kfDirect565, 8, 0xFFFFFF, 0x0000}, // not 16 bits
                      PackCase{kfDirect565, 32, 0x0000FF, 0x0000}));

// The steps count 16-bit pixels, not bytes: going down one row of the 240-pixel display is 240,
// where a byte pitch would be 480. A null destination is accepted and detaches the canvas.
TEST(Canvas2D, ReadsTheDisplayAndHalvesThePitches)
{
    Canvas2D canvas;
    EXPECT_EQ(canvas.display.cxWidth, 240u);
    EXPECT_EQ(canvas.display.cyHeight, 320u);
    EXPECT_EQ(canvas.xStep, 1);
    EXPECT_EQ(canvas.yStep, 240);
    EXPECT_EQ(canvas.destination, nullptr);
    uint16_t pixel = 0;
    canvas.setDestination(&pixel);
    EXPECT_EQ(canvas.destination, &pixel);
    canvas.setDestination(nullptr);
    EXPECT_EQ(canvas.destination, nullptr);
}

// Surfaces from loadSurface go back through freeSurface, not delete. unique_ptr skips the deleter
// for null, so a failed load needs no special case.
struct SurfaceDeleter {
    void operator()(Surface* s) const { freeSurface(s); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;

// Callers pass the temporary returned by makeBitmap, which is gone once the statement ends, and
// read the pixels later. The Surface must therefore hold its own pixels and not point into bytes.
SurfacePtr load(const Canvas2D& canvas, const std::vector<uint8_t>& bytes)
{
    return SurfacePtr(loadSurface(canvas, bytes.data(), bytes.size()));
}

TEST(LoadSurface, PacksEveryPixelTopRowFirst)
{
    Canvas2D canvas;
    // Neither width is a multiple of 4, so the stored rows carry padding: 10 pixels take 12 bytes
    // and 175 take 176. A loader that ignored the padding would slant the picture.
    for (int32_t width : {10, 175}) {
        BitmapSpec spec;
        spec.width = width;
        spec.height = 9;
        // The index changes by 5 along a row and by 11 down a column, so shifted, swapped or
        // upside-down rows show up. The positive height makes makeBitmap store the bottom row
        // first, which the loader has to turn round.
        spec.index = [](int x, int y) { return uint32_t(x * 5 + y * 11) % 256; };
        const std::vector<uint32_t> palette = paletteOf(spec);
        SurfacePtr s = load(canvas, makeBitmap(spec));
        ASSERT_TRUE(s);
        ASSERT_NE(s->pixels, nullptr);
        ASSERT_EQ(s->width, width);
        ASSERT_EQ(s->height, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(s->pixels[y * width + x], canvas.packColour(palette[spec.index(x, y)]))
                    << "width " << width << " at " << x << "," << y;
    }
}

TEST(LoadSurface, WhiteBecomesFFDFNeverTheNoKeyValue)
{
    Canvas2D canvas;
    BitmapSpec spec;
    // At 4 bits two pixels share a byte, the left one in the high half; 7 pixels fill 28 bits of a
    // 4-byte row.
    spec.bitsPerPixel = 4;
    spec.width = 7;
    spec.height = 3;
    // Only 3 colours are written, so the pixels begin at 54 + 3 * 4 = 66, not at 118 as with a
    // full 16-entry palette. The loader has to honour the offset or colour count in the header.
    spec.palette = {0xFFFFFF, 0x000000, 0x00FF00};
    spec.index = [](int x, int) { return uint32_t(x % 3); };
    SurfacePtr s = load(canvas, makeBitmap(spec));
    ASSERT_TRUE(s && s->pixels);
    EXPECT_EQ(s->pixels[0], 0xFFDF);
    EXPECT_EQ(s->pixels[1], 0x0000);
    EXPECT_EQ(s->pixels[2], 0x07C0);
    for (int i = 0; i < 21; ++i)
        EXPECT_NE(s->pixels[i], NoColourKey);
}

// Two outcomes are told apart: no bytes at all gives a null pointer, while bytes that cannot be
// decoded, or a display that cannot be packed for, give a Surface whose pixels are null. Users
// have to check both.
TEST(LoadSurface, FailuresGiveNullOrAnEmptySurface)
{
    Canvas2D canvas;
    EXPECT_EQ(loadSurface(canvas, nullptr, 0), nullptr);

    // 0x42 is 'B', so the first signature byte matches and only the second, which should be 'M',
    // is wrong. 80 bytes is also longer than the 54 header bytes, so length alone does not explain
    // the refusal.
    const std::vector<uint8_t> notABitmap(80, 0x42);
    SurfacePtr broken = load(canvas, notABitmap);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->pixels, nullptr);
    EXPECT_EQ(broken->width, 0);
    EXPECT_EQ(broken->height, 0);

    canvas.display.cBPP = 8; // a display that is not 16-bit gets no pixels
    SurfacePtr noPixels = load(canvas, makeBitmap(BitmapSpec{}));
    ASSERT_TRUE(noPixels);
    EXPECT_EQ(noPixels->pixels, nullptr);
}

TEST(FillSurface, WritesTheLow16BitsEverywhere)
{
    Canvas2D canvas;
    SurfacePtr s = load(canvas, makeBitmap(BitmapSpec{}));
    ASSERT_TRUE(s && s->pixels);
    // Bit 16 is set on purpose: 0x1ABCD is cut to 0xABCD when stored in a 16-bit pixel.
    fillSurface(s.get(), 0x1ABCD);
    for (int i = 0; i < s->width * s->height; ++i)
        EXPECT_EQ(s->pixels[i], 0xABCD);

    Surface empty;
    fillSurface(&empty, 1); // no pixels: nothing happens
    fillSurface(nullptr, 1);
    freeSurface(nullptr);
    EXPECT_EQ(empty.pixels, nullptr);
}

// The members in the order the bitmap numbers are listed.
constexpr LazySurface SurfaceSet::*kMembers[23] = {
    &SurfaceSet::arena,         &SurfaceSet::orbBody,
    &SurfaceSet::ballFrames,    &SurfaceSet::ballMask,
    &SurfaceSet::sparkMask,     &SurfaceSet::sparkColour,
    &SurfaceSet::orbShadow,     &SurfaceSet::highScoresBg,
    &SurfaceSet::mainMenuBg,    &SurfaceSet::optionsBg,
    &SurfaceSet::logo,          &SurfaceSet::gridBg,
    &SurfaceSet::font,          &SurfaceSet::coilLightColours,
    &SurfaceSet::coilLightMask, &SurfaceSet::boltFrames,
    &SurfaceSet::soundIcon,     &SurfaceSet::barOn,
    &SurfaceSet::barOff,        &SurfaceSet::lightningFrames,
    &SurfaceSet::shardWhite,    &SurfaceSet::shardMask,
    &SurfaceSet::hudPanel,
};

// The set, from fixture resources: bitmap n is n x 3 pixels, every pixel palette
// colour n, so each Surface shows which bitmap it came from.
class SurfaceSetTest : public ::testing::Test {
  protected:
    // Builds all files before taking any pointer to them, then installs the table. The pixel index
    // is the id itself, which makeBitmap stores in one byte, so ids have to stay below 256.
    void SetUp() override
    {
        for (int id : kSurfaceBitmaps) {
            // The list names some bitmaps twice, such as 107 and 137; one file and one table entry
            // serve both Surfaces.
            if (files.count(id)) continue;
            BitmapSpec spec;
            spec.width = id;
            spec.height = 3;
            spec.index = [id](int, int) { return uint32_t(id); };
            files[id] = makeBitmap(spec);
        }
        for (const auto& [id, bytes] : files)
            entries.push_back({id, ResourceType::Bitmap, bytes.data(), bytes.size()});
        // The table refers to these entries and does not copy them, so the vector must neither
        // grow nor die while it is installed.
        setResourceTable({entries.data(), entries.size()});
    }
    // Runs after the test body and before the members are destroyed, so the table stops pointing
    // at entries and files while they still exist.
    void TearDown() override
    {
        freeSurfaceSet(set);
        useEmbeddedResources();
    }
    // Owns the bytes that entries points to. Map nodes stay where they are as others are added, so
    // the data pointers remain valid.
    std::map<int, std::vector<uint8_t>> files;
    std::vector<ResourceEntry> entries;
    Canvas2D canvas;
    SurfaceSet set;
};

TEST_F(SurfaceSetTest, LoadsTheBitmapsInOrderIntoIndependentSurfaces)
{
    loadSurfaceSet(canvas, set);
    // SetUp leaves the palette and the 8-bit depth at their defaults, so this one ramp holds for
    // every fixture bitmap.
    const std::vector<uint32_t> palette = paletteOf(BitmapSpec{});
    for (int i = 0; i < 23; ++i) {
        // Converting the LazySurface member to a pointer is a use of it, so the Surface is made
        // here if it was not yet.
        const Surface* s = set.*kMembers[i];
        ASSERT_NE(s, nullptr) << i;
        ASSERT_NE(s->pixels, nullptr) << i;
        EXPECT_EQ(s->width, kSurfaceBitmaps[i]) << "Surface " << i;
        // This one is filled with 0xFFFF after loading, so it no longer shows its palette colour;
        // it is checked separately below.
        if (s == set.shardWhite) continue;
        EXPECT_EQ(s->pixels[0], canvas.packColour(palette[kSurfaceBitmaps[i]])) << i;
    }
    // 107 and 137 are each loaded twice into Surfaces that do not share pixels.
    EXPECT_NE(set.sparkMask, set.sparkColour);
    EXPECT_NE(set.sparkMask->pixels, set.sparkColour->pixels);
    EXPECT_NE(set.shardMask->pixels, set.shardWhite->pixels);
    for (int i = 0; i < 137 * 3; ++i)
        ASSERT_EQ(set.shardWhite->pixels[i], 0xFFFF);
    EXPECT_EQ(set.shardMask->pixels[0], canvas.packColour(palette[137]));

    // Writing to one of the two Surfaces made from bitmap 107 must leave the other as loaded.
    fillSurface(set.sparkColour, 0x1234);
    EXPECT_EQ(set.sparkMask->pixels[0], canvas.packColour(palette[107]));

    // TearDown frees the same set again, so freeing has to reset the members and be harmless when
    // repeated.
    freeSurfaceSet(set);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(set.*kMembers[i], nullptr);
}

TEST_F(SurfaceSetTest, AMissingOrBrokenBitmapLeavesThatSurfaceUnusable)
{
    // Spoils the signature in place; the entry for 116 still exists, so this is the broken case,
    // while leaving out 103 below is the missing one.
    files[116][0] = 'X';
    entries.clear();
    for (const auto& [id, bytes] : files)
        if (id != 103) entries.push_back({id, ResourceType::Bitmap, bytes.data(), bytes.size()});
    // Installed again because the rebuilt vector has one entry fewer than the count given in
    // SetUp.
    setResourceTable({entries.data(), entries.size()});
    loadSurfaceSet(canvas, set);
    // A missing resource compares equal to null, but a broken one gives a Surface without pixels.
    // The font shows that other bitmaps still load.
    EXPECT_EQ(set.orbBody, nullptr);
    ASSERT_NE(set.gridBg, nullptr);
    EXPECT_EQ(set.gridBg->pixels, nullptr);
    ASSERT_NE(set.font, nullptr);
    EXPECT_NE(set.font->pixels, nullptr);
}

} // namespace

namespace {

/** Width and height of each Surface of the set, in creation order. */
constexpr int kSetSizes[23][2] = {
    {240, 320}, {16, 16},   {160, 160}, {160, 160}, {64, 8},    {64, 8},    {16, 16},  {240, 320},
    {240, 320}, {240, 320}, {200, 200}, {240, 320}, {140, 140}, {10, 30},   {10, 30},  {80, 80},
    {20, 40},   {48, 16},   {48, 16},   {128, 96},  {192, 192}, {192, 192}, {175, 58},
};

TEST(GameBitmaps, EverySurfaceOfTheSetHasItsSize)
{
    useEmbeddedResources();
    // Bitmap 101 stands for the whole set: without it the test is skipped, not failed.
    if (findResource(101, ResourceType::Bitmap).data == nullptr)
        GTEST_SKIP() << "this build embeds no bitmaps";
    Canvas2D canvas;
    SurfaceSet set;
    loadSurfaceSet(canvas, set);
    for (int i = 0; i < 23; ++i) {
        const Surface* s = set.*kMembers[i];
        ASSERT_NE(s, nullptr) << "bitmap " << kSurfaceBitmaps[i];
        ASSERT_NE(s->pixels, nullptr) << "bitmap " << kSurfaceBitmaps[i];
        EXPECT_EQ(s->width, kSetSizes[i][0]) << "bitmap " << kSurfaceBitmaps[i];
        EXPECT_EQ(s->height, kSetSizes[i][1]) << "bitmap " << kSurfaceBitmaps[i];
        // Its fill value is not a packed colour, so the check below that no picture pixel equals
        // NoColourKey does not apply to it.
        if (s == set.shardWhite) continue;
        for (int p = 0; p < s->width * s->height; ++p)
            ASSERT_NE(s->pixels[p], NoColourKey) << "bitmap " << kSurfaceBitmaps[i];
    }
    for (int p = 0; p < 192 * 192; ++p)
        ASSERT_EQ(set.shardWhite->pixels[p], 0xFFFF);
    freeSurfaceSet(set);
}

// Each Surface is made on its first use, from the same bytes as loadSurface makes at once:
// nothing is decoded before, a fill before is applied when it is made, one after at once.
TEST(GameBitmaps, EachSurfaceIsMadeOnItsFirstUseAsLoadSurfaceMakesIt)
{
    useEmbeddedResources();
    if (findResource(101, ResourceType::Bitmap).data == nullptr)
        GTEST_SKIP() << "this build embeds no bitmaps";
    Canvas2D canvas;
    SurfaceSet set;
    loadSurfaceSet(canvas, set);
    set.sparkColour.fill(0x1234);
    set.sparkColour.fill(0x4321); // the last fill before it is made counts
    for (int i = 0; i < 23; ++i) {
        // Bound by reference to the LazySurface; taking a Surface pointer here would make the
        // Surface and defeat the check on made().
        const LazySurface& lazy = set.*kMembers[i];
        EXPECT_NE(lazy, nullptr) << i; // asking whether it is there makes nothing
        EXPECT_FALSE(lazy.made()) << i;
    }
    for (int i = 0; i < 23; ++i) {
        const ResourceBytes bitmap = findResource(kSurfaceBitmaps[i], ResourceType::Bitmap);
        Surface* const direct = loadSurface(canvas, bitmap.data, bitmap.size);
        ASSERT_NE(direct, nullptr);
        // The directly loaded copy gets the same fills as the set: the later of the two given to
        // sparkColour, and the white that loadSurfaceSet gives shardWhite.
        if (kMembers[i] == &SurfaceSet::sparkColour) fillSurface(direct, 0x4321);
        if (kMembers[i] == &SurfaceSet::shardWhite) fillSurface(direct, 0xFFFF);
        const Surface* const made = set.*kMembers[i];
        ASSERT_TRUE((set.*kMembers[i]).made()) << i;
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->pixels, nullptr);
        ASSERT_EQ(made->width, direct->width) << i;
        ASSERT_EQ(made->height, direct->height) << i;
        const size_t bytes = size_t(direct->width) * size_t(direct->height) * 2;
        EXPECT_EQ(std::memcmp(made->pixels, direct->pixels, bytes), 0) << "bitmap " << i;
        EXPECT_EQ(static_cast<const Surface*>(set.*kMembers[i]), made) << i; // made once
        freeSurface(direct);
    }
    // The Surface exists by now, so this fill has to change its pixels and not wait for a later
    // making.
    set.sparkColour.fill(0x0F0F);
    for (int p = 0; p < set.sparkColour->width * set.sparkColour->height; ++p)
        ASSERT_EQ(set.sparkColour->pixels[p], 0x0F0F);
    freeSurfaceSet(set);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(set.*kMembers[i], nullptr);
}

// A picture made after the program's start (a late resource) is asked for only when its
// Surface is first used: loading the set and asking whether a Surface is there make nothing.
std::vector<ResourceEntry>* lateEntries = nullptr;
std::map<int, const uint8_t*> lateBytes; // each late picture's bytes when it is made
// Ids in the order the maker was asked for them; a repeated id would mean a picture was made
// twice.
std::vector<int> lateMade;

// Stands in for the program's maker of late pictures: logs the request and puts the data pointer
// into the installed table's own entry, where the lookup then finds it. An id not in lateBytes
// makes at() throw.
void makeLate(int id, ResourceType type)
{
    lateMade.push_back(id);
    for (ResourceEntry& e : *lateEntries)
        if (e.id == id && e.type == type) e.data = lateBytes.at(id);
}

TEST(GameBitmaps, ALatePictureIsAskedForOnlyWhenItsSurfaceIsFirstUsed)
{
    useEmbeddedResources();
    if (findResource(101, ResourceType::Bitmap).data == nullptr)
        GTEST_SKIP() << "this build embeds no bitmaps";
    std::vector<ResourceEntry> entries;
    for (int id : kSurfaceBitmaps) {
        const ResourceBytes bytes = findResource(id, ResourceType::Bitmap);
        // Comparing with the last entry is enough because the repeated ids stand next to each
        // other in the list. A null pointer with the true size marks the picture as not made yet.
        if (entries.empty() || entries.back().id != id)
            entries.push_back({id, ResourceType::Bitmap, nullptr, bytes.size});
        // Kept before the table is replaced, since findResource would no longer reach the embedded
        // bytes afterwards.
        lateBytes[id] = bytes.data;
    }
    lateEntries = &entries;
    lateMade.clear();
    setResourceTable({entries.data(), entries.size()});
    setLateResourceMaker(makeLate);
    Canvas2D canvas;
    SurfaceSet set;
    loadSurfaceSet(canvas, set);
    for (int i = 0; i < 23; ++i)
        EXPECT_NE(set.*kMembers[i], nullptr) << i;
    EXPECT_TRUE(lateMade.empty());

    // The conversion to a pointer is the first use, so exactly one request, for this bitmap, is
    // expected.
    const Surface* const grid = set.gridBg;
    EXPECT_EQ(lateMade, std::vector<int>{BitmapGridBg});
    // By now the entry has its data, so this lookup must not call the maker again; the second
    // check of lateMade covers it.
    const ResourceBytes bitmap = findResource(BitmapGridBg, ResourceType::Bitmap);
    EXPECT_EQ(bitmap.data, lateBytes.at(BitmapGridBg));
    Surface* const direct = loadSurface(canvas, bitmap.data, bitmap.size);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::memcmp(grid->pixels, direct->pixels, size_t(direct->width) * direct->height * 2),
              0);
    freeSurface(direct);
    EXPECT_EQ(lateMade, std::vector<int>{BitmapGridBg}) << "made once";

    // The maker and table are global while entries is local, so both are put back before the test
    // returns and later tests see the embedded resources.
    setLateResourceMaker(nullptr);
    freeSurfaceSet(set);
    useEmbeddedResources();
}

} // namespace
