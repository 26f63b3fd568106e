/** @file packed_bitmaps_test.cpp  The packed form of 8-bit bitmaps that the browser build
 *  carries (base/bitmap_pack.h): every bitmap of the game comes back byte for byte, a file of
 *  another layout is carried as it is, and a damaged packed form is refused and left out of
 *  its table with nothing else lost. */
#include "formats.h"
#include "palette.h"
#include "pictures.h"

#include "base/bitmap_pack.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

std::vector<uint8_t> embedded(int id)
{
    useEmbeddedResources();
    const ResourceBytes r = findResource(id, ResourceType::Bitmap);
    return {r.data, r.data + r.size};
}

/** A bitmap file of w x h pixels numbered by position, with a palette whose order is not
 *  the sorted one. */
std::vector<uint8_t> fixture(int w, int h)
{
    assetgen::IndexedImage img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < 256; ++i)
        img.palette.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * 13)});
    for (int i = 0; i < w * h; ++i)
        img.index.push_back(static_cast<uint8_t>(i * 37 + 11));
    return assetgen::encodeBitmap(img);
}

bool roundTrips(const std::vector<uint8_t>& file)
{
    const std::vector<uint8_t> packed = packBitmap(file.data(), file.size());
    std::vector<uint8_t> back(file.size(), 0xAA);
    return packed.size() == file.size() + 256 &&
           unpackBitmap(packed.data(), packed.size(), back.data(), back.size()) && back == file;
}

} // namespace

TEST(PackedBitmaps, EveryEightBitBitmapOfTheGameAndOddShapesComeBackByteForByte)
{
    int packed = 0;
    for (int id : assetgen::pictureNumbers()) {
        const std::vector<uint8_t> file = embedded(id);
        ASSERT_FALSE(file.empty()) << id;
        if (file[28] != 8) continue;
        EXPECT_TRUE(roundTrips(file)) << "bitmap " << id;
        ++packed;
    }
    EXPECT_EQ(packed, 20); // all but the 16-colour orb shadow
    // An odd number of rows (the last row alone), rows padded to four bytes, one pixel.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 2}, std::pair{1, 1}, std::pair{240, 1}})
        EXPECT_TRUE(roundTrips(fixture(w, h))) << w << " x " << h;
}

TEST(PackedBitmaps, AFileOfAnotherLayoutIsNotPacked)
{
    const std::vector<uint8_t> good = fixture(6, 4);
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"16 colours", [](std::vector<uint8_t>& f) { f = embedded(108); }},
        {"not a bitmap", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"a row short", [](std::vector<uint8_t>& f) { f.resize(f.size() - 8); }},
        {"a byte over", [](std::vector<uint8_t>& f) { f.push_back(0); }},
        {"a 16-entry palette", [](std::vector<uint8_t>& f) { f[46] = 16; }},
        {"compressed", [](std::vector<uint8_t>& f) { f[30] = 1; }},
        {"top-down rows",
         [](std::vector<uint8_t>& f) { f[22] = 0xFC, f[23] = f[24] = f[25] = 0xFF; }},
        {"too short for a palette", [](std::vector<uint8_t>& f) { f.resize(60); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = good;
        c.change(file);
        EXPECT_TRUE(packBitmap(file.data(), file.size()).empty()) << c.what;
    }
}

TEST(PackedBitmaps, ADamagedPackedFormIsRefusedAndLeftOutOfItsTable)
{
    const std::vector<uint8_t> logo = embedded(106), font = embedded(118);
    const std::vector<uint8_t> goodLogo = packBitmap(logo.data(), logo.size());
    const std::vector<uint8_t> goodFont = packBitmap(font.data(), font.size());
    std::vector<uint8_t> out(logo.size());
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&, size_t&)> damage;
    } cases[] = {
        {"a palette number twice",
         [](std::vector<uint8_t>& p, size_t&) { p[1078 + 3] = p[1078 + 4]; }},
        {"a byte short", [](std::vector<uint8_t>& p, size_t&) { p.pop_back(); }},
        {"another file size", [](std::vector<uint8_t>&, size_t& size) { size -= 4; }},
        {"a header of another layout", [](std::vector<uint8_t>& p, size_t&) { p[28] = 4; }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> packed = goodLogo;
        size_t size = logo.size();
        c.damage(packed, size);
        EXPECT_FALSE(unpackBitmap(packed.data(), packed.size(), out.data(), size)) << c.what;

        // In a table: the damaged one is left out, the other is rebuilt.
        std::vector<uint8_t> logoBuffer(logo.size()), fontBuffer(font.size());
        ResourceEntry entries[] = {{106, ResourceType::Bitmap, nullptr, size},
                                   {118, ResourceType::Bitmap, nullptr, font.size()}};
        PackedResource list[] = {
            {&entries[0], logoBuffer.data(), packed.data(), packed.size()},
            {&entries[1], fontBuffer.data(), goodFont.data(), goodFont.size()}};
        EXPECT_EQ(unpackResources(list, 2), 1u) << c.what;
        setResourceTable({entries, 2});
        EXPECT_EQ(findResource(106, ResourceType::Bitmap).data, nullptr) << c.what;
        const ResourceBytes found = findResource(118, ResourceType::Bitmap);
        ASSERT_EQ(found.size, font.size()) << c.what;
        EXPECT_TRUE(std::equal(font.begin(), font.end(), found.data)) << c.what;
        useEmbeddedResources();
    }
}
