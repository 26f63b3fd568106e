/** @file lines_test.cpp  Points, line strips and line lists on screen-space vertices. */
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using rtest::AttachedRenderer;
using rtest::screenVertex;

using Pixels = std::vector<std::pair<int, int>>;

Pixels drawnPixels(const AttachedRenderer& r)
{
    Pixels out;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            if (r.depth(x, y) != DepthFar) out.emplace_back(x, y);
    return out;
}

struct SegmentCase {
    const char* name;
    Vertex a, b;
    Pixels pixels; ///< in row-major order
};

class Segment : public testing::TestWithParam<SegmentCase> {};

TEST_P(Segment, WalksFromBTowardsA)
{
    const SegmentCase& c = GetParam();
    AttachedRenderer r;
    const Vertex pair[2] = {c.a, c.b};
    r->drawLineList(pair, 2);
    EXPECT_EQ(drawnPixels(r), c.pixels) << c.name;
    for (auto [x, y] : c.pixels)
        EXPECT_EQ(r.pixel(x, y), c.a.colour) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Segment,
    testing::Values(
        SegmentCase{"HorizontalFiveOfSix",
                    screenVertex(10, 5, 10, 3),
                    screenVertex(15, 5, 10, 4),
                    {{11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5}}},
        // |dx| = |dy|: y is the major axis, so x is a float compared before truncation and
        // the first pixel at x = -0.5 is off the screen (x as the major axis would draw it
        // at column 0).
        SegmentCase{"DiagonalTakesY",
                    screenVertex(4.5f, 15, 10, 3),
                    screenVertex(-0.5f, 10, 10, 4),
                    {{0, 11}, {1, 12}, {2, 13}, {3, 14}}},
        SegmentCase{"SteepUpwards",
                    screenVertex(20, 10, 10, 3),
                    screenVertex(21.5f, 14, 10, 4),
                    {{20, 11}, {20, 12}, {21, 13}, {21, 14}}},
        SegmentCase{"SamePoint", screenVertex(20, 10, 10, 3), screenVertex(20, 10, 12, 4), {}},
        SegmentCase{"TooNear", screenVertex(20, 10, 1, 3), screenVertex(30, 10, 0.5f, 4), {}},
        SegmentCase{"BehindTheEye", screenVertex(20, 10, 10, 3), screenVertex(30, 10, -1, 4), {}},
        SegmentCase{"ClippedAtTheRightEdge",
                    screenVertex(236, 40, 10, 3),
                    screenVertex(243, 40, 10, 4),
                    {{237, 40}, {238, 40}, {239, 40}}}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return info.param.name; });

TEST(Lines, DepthStepsTowardsA)
{
    AttachedRenderer r;
    const Vertex pair[2] = {screenVertex(10, 5, 20, 1), screenVertex(14, 5, 10, 1)};
    r->drawLineList(pair, 2);
    // trunc((20 - 10) / 4 * 128) = 320 per pixel from b's 1280.
    EXPECT_EQ(r.depth(14, 5), 1280u);
    EXPECT_EQ(r.depth(13, 5), 1600u);
    EXPECT_EQ(r.depth(11, 5), 2240u);
}

TEST(Lines, StripSkipsOnlyItsFirstVertex)
{
    AttachedRenderer r;
    const Vertex strip[4] = {screenVertex(10, 10, 10, 1), screenVertex(20, 10, 10, 2),
                             screenVertex(20, 20, 10, 3), screenVertex(30, 20, 10, 4)};
    r->drawLineStrip(strip, 4);
    // Each later vertex is the b end where its segment's walk starts, in the colour of
    // that segment's a end; the strip's first vertex is never drawn.
    EXPECT_EQ(r.depth(10, 10), DepthFar);
    EXPECT_EQ(r.pixel(11, 10), 1);
    EXPECT_EQ(r.pixel(20, 10), 1);
    EXPECT_EQ(r.pixel(20, 20), 2);
    EXPECT_EQ(r.pixel(30, 20), 3);
    EXPECT_EQ(drawnPixels(r).size(), 30u);

    // A line list of an odd count ignores the last vertex.
    AttachedRenderer list;
    list->drawLineList(strip, 3);
    EXPECT_EQ(drawnPixels(list).size(), 10u);
}

TEST(Points, DrawnInsideTheScreenAndBeyondDepthOne)
{
    AttachedRenderer r;
    const Vertex points[] = {
        screenVertex(10.9f, 20.9f, 5, 1), screenVertex(-0.1f, 5, 5, 2),
        screenVertex(240, 5, 5, 3),       screenVertex(5, 320, 5, 4),
        screenVertex(7, 7, 1, 5),         screenVertex(239.9f, 319.9f, 1.01f, 6),
    };
    r->drawPoints(points, 6);
    EXPECT_EQ(drawnPixels(r), (Pixels{{10, 20}, {239, 319}}));
    EXPECT_EQ(r.pixel(10, 20), 1);
    EXPECT_EQ(r.depth(10, 20), 640u);
    EXPECT_EQ(r.pixel(239, 319), 6);
}

TEST(PointsAndLines, ReplaceOnlyWhenStrictlyNearer)
{
    AttachedRenderer r;
    const Vertex first[2] = {screenVertex(10, 5, 10, 1), screenVertex(15, 5, 10, 1)};
    const Vertex same[2] = {screenVertex(10, 5, 10, 2), screenVertex(15, 5, 10, 2)};
    const Vertex nearer[2] = {screenVertex(10, 5, 9, 3), screenVertex(15, 5, 9, 3)};
    r->drawLineList(first, 2);
    EXPECT_EQ(r.depth(10, 5), DepthFar); // a's own pixel is not part of the segment
    r->drawLineList(same, 2);
    EXPECT_EQ(r.pixel(12, 5), 1);
    r->drawPoints(&same[1], 1);
    EXPECT_EQ(r.pixel(15, 5), 1);
    r->drawLineList(nearer, 2);
    EXPECT_EQ(r.pixel(12, 5), 3);
    r->drawPoints(&nearer[0], 1);
    EXPECT_EQ(r.pixel(10, 5), 3);
    EXPECT_EQ(r.depth(10, 5), 9u * 128);
}

} // namespace
