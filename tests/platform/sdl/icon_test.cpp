/** @file icon_test.cpp  The program's icon: the ball sprite's own painting at every
 *  installed size, written as see-through PNGs of the right size. */
#include "icon.h"
#include "pictures.h"

#include "png/png_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace assetgen;

TEST(Icon, AtThirtyTwoPixelsIsTheBallSpritesCell)
{
    // The sprite sheet holds the 25 frames of the ball in 32-pixel cells.
    const Image sheet = paintBallFrames();
    for (const int frame : {0, kIconFrame, 24}) {
        const Image cell = paintBall(frame, 32);
        const int ox = (frame % 5) * 32, oy = (frame / 5) * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(cell.at(x, y).r, sheet.at(ox + x, oy + y).r) << frame;
                ASSERT_EQ(cell.at(x, y).g, sheet.at(ox + x, oy + y).g) << frame;
                ASSERT_EQ(cell.at(x, y).b, sheet.at(ox + x, oy + y).b) << frame;
                ASSERT_EQ(cell.alphaAt(x, y), sheet.alphaAt(ox + x, oy + y)) << frame;
            }
    }
}

TEST(Icon, IsPaintedAtItsOwnResolutionNotEnlarged)
{
    const std::vector<uint8_t> big = iconRgba(256);
    ASSERT_EQ(big.size(), 256u * 256u * 4u);
    // An enlargement of the 32-pixel sprite would repeat each pixel over an 8 x 8 block;
    // the painting at 256 pixels varies inside nearly every block of the ball's body.
    int uniformBlocks = 0, bodyBlocks = 0;
    for (int by = 10; by < 22; ++by)
        for (int bx = 10; bx < 22; ++bx) {
            ++bodyBlocks;
            std::set<uint32_t> colours;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const size_t i = (static_cast<size_t>(by * 8 + y) * 256 + bx * 8 + x) * 4;
                    colours.insert(uint32_t(big[i]) << 16 | uint32_t(big[i + 1]) << 8 | big[i + 2]);
                }
            if (colours.size() == 1) ++uniformBlocks;
        }
    EXPECT_EQ(uniformBlocks, 0) << "of " << bodyBlocks;
}

TEST(Icon, EverySizeIsSeeThroughAtTheCornersAndSolidAtTheBall)
{
    for (const int size : kIconSizes) {
        const std::vector<uint8_t> icon = iconRgba(size);
        ASSERT_EQ(icon.size(), static_cast<size_t>(size) * size * 4) << size;
        const auto alpha = [&](int x, int y) { return icon[(size_t(y) * size + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0) << size;
        EXPECT_EQ(alpha(size - 1, 0), 0) << size;
        EXPECT_EQ(alpha(0, size - 1), 0) << size;
        EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
        EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
        // The ball is blue: its centre has more blue than red.
        const size_t c = (size_t(size / 2) * size + size / 2) * 4;
        EXPECT_GT(icon[c + 2], icon[c]) << size;
    }
}

TEST(Icon, TheLightningFadesOutInsideThePicture)
{
    for (const int size : kIconSizes) {
        const std::vector<uint8_t> icon = iconRgba(size);
        const auto alpha = [&](int x, int y) { return int(icon[(size_t(y) * size + x) * 4 + 3]); };
        // Nothing reaches the picture's edge: its outermost row and column all round are
        // see-through.
        for (int i = 0; i < size; ++i) {
            EXPECT_EQ(alpha(i, 0), 0) << size << " top " << i;
            EXPECT_EQ(alpha(i, size - 1), 0) << size << " bottom " << i;
            EXPECT_EQ(alpha(0, i), 0) << size << " left " << i;
            EXPECT_EQ(alpha(size - 1, i), 0) << size << " right " << i;
        }
    }
    // Outside the ball's body the glow and the arcs fade: no cut where the light stops.
    // At the largest size a pixel is a small part of the design, so one step from a
    // neighbour to the next is small unless something was cut off.
    const int size = kIconSizes[0];
    const std::vector<uint8_t> icon = iconRgba(size);
    const auto alpha = [&](int x, int y) { return int(icon[(size_t(y) * size + x) * 4 + 3]); };
    const float unitsPerPixel = kIconView / static_cast<float>(size);
    int largest = 0;
    for (int y = 1; y < size; ++y)
        for (int x = 1; x < size; ++x) {
            const float dx = (x + 0.5f) * unitsPerPixel - 0.5f * kIconView;
            const float dy = (y + 0.5f) * unitsPerPixel - 0.5f * kIconView;
            if (dx * dx + dy * dy < 12.0f * 12.0f) continue; // the ball and its rim
            largest = std::max({largest, std::abs(alpha(x, y) - alpha(x - 1, y)),
                                std::abs(alpha(x, y) - alpha(x, y - 1))});
        }
    EXPECT_LE(largest, 64);
}

TEST(Icon, WritesEverySizeAsAnRgbaPngInTheIconThemeLayout)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vemra-icons-" + std::to_string(getpid()));
    fs::remove_all(dir);
    ASSERT_TRUE(writeIcons(dir.string()));
    for (const int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const fs::path file = dir / name / "apps" / "vemraball.png";
        // The colour type in the header (the byte after IHDR's size and bit depth): 6 is
        // RGB with alpha.
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> head{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GT(head.size(), 25u) << file;
        EXPECT_EQ(head[25], 6) << file;
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(readPngRgba(file.string(), &pixels, &width, &height)) << file;
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
        EXPECT_EQ(pixels, iconRgba(size)) << file;
    }
    // A folder that cannot be made is reported, not ignored.
    EXPECT_FALSE(writeIcons((dir / "256x256" / "apps" / "vemraball.png" / "below").string()));
    fs::remove_all(dir);
}

} // namespace
