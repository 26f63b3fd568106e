/** @file lines_test.cpp  Points, line strips and line lists on screen-space vertices, and
 *  segments with far ends against a pixel-by-pixel walk. */
#include "render3d/float_steps.h"
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <ostream>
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

// ---------------------------------------------------------------------------
// Far ends
// ---------------------------------------------------------------------------

/** The segment walk taken literally: every pixel k < major from b, the float coordinate
 *  advanced by one float addition per pixel, each visited pixel tested and written. */
void referenceSegment(std::vector<uint16_t>& frame, std::vector<uint32_t>& depths, const Vertex& a,
                      const Vertex& b)
{
    const Vec3 pa = a.position, pb = b.position;
    if ((pa.z <= 1 && pb.z <= 1) || (pa.x < 0 && pb.x < 0) || (pa.y < 0 && pb.y < 0) ||
        (pa.x >= 240 && pb.x >= 240) || (pa.y >= 320 && pb.y >= 320))
        return;
    const float dx = pa.x - pb.x, dy = pa.y - pb.y;
    const bool xMajor = std::fabs(double(dx)) > std::fabs(double(dy));
    const double major = xMajor ? std::fabs(double(dx)) : std::fabs(double(dy));
    if (major == 0) return;
    const int direction = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const float step = float(double(xMajor ? dy : dx) / major);
    int64_t along = int64_t(xMajor ? pb.x : pb.y);
    float across = xMajor ? pb.y : pb.x;
    uint32_t depth = uint32_t(pb.z * 128);
    const uint32_t depthStep = uint32_t(int32_t(double(pa.z - pb.z) / major * 128));
    for (int64_t k = 0; double(k) < major; ++k) {
        const bool inside = xMajor ? along >= 0 && along < 240 && across >= 0 && across < 320
                                   : along >= 0 && along < 320 && across >= 0 && across < 240;
        if (inside && depth > 1) {
            const int64_t x = xMajor ? along : int64_t(across);
            const int64_t y = xMajor ? int64_t(across) : along;
            if (depth < depths[size_t(y * 240 + x)]) {
                frame[size_t(y * 240 + x)] = a.colour;
                depths[size_t(y * 240 + x)] = depth;
            }
        }
        along += direction;
        across += step;
        depth += depthStep;
    }
}

struct FarSegmentCase {
    const char* name;
    friend void PrintTo(const FarSegmentCase& c, std::ostream* os) { *os << c.name; }
    Vertex a, b;
};

class FarSegment : public testing::TestWithParam<FarSegmentCase> {};

TEST_P(FarSegment, DrawsItsOnScreenPixelsAsThePixelWalkDoes)
{
    const FarSegmentCase& c = GetParam();
    std::vector<uint16_t> frame(240 * 320, 0);
    std::vector<uint32_t> depths(240 * 320, DepthFar);
    referenceSegment(frame, depths, c.a, c.b);
    int expectedCount = 0;
    for (uint32_t d : depths)
        expectedCount += d != DepthFar;
    ASSERT_GT(expectedCount, 20) << "the fixture should cross the screen";

    AttachedRenderer r;
    const Vertex pair[2] = {c.a, c.b};
    r->drawLineList(pair, 2);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            ASSERT_EQ(r.depth(x, y), depths[size_t(y * 240 + x)]) << x << "," << y;
            ASSERT_EQ(r.pixel(x, y), frame[size_t(y * 240 + x)]) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FarSegment,
    testing::Values(
        // The walk comes in from 5 million pixels away; y creeps by float additions that
        // round the step of -2e-5 to the spacing of floats near 150.
        FarSegmentCase{"InFromFarLeft", screenVertex(100, 50, 10, 1), screenVertex(-5e6f, 150, 20)},
        FarSegmentCase{"InFromFarRight", screenVertex(20, 300, 10, 2), screenVertex(5e6f, 10, 20)},
        FarSegmentCase{"InFromFarAbove", screenVertex(100, 100, 10, 3),
                       screenVertex(-30, -5e6f, 20)},
        FarSegmentCase{"InFromFarBelow", screenVertex(200, 10, 10, 4), screenVertex(50, 5e6f, 20)},
        FarSegmentCase{"OutToFarLeft", screenVertex(-5e6f, 100, 10, 5), screenVertex(120, 160, 20)},
        FarSegmentCase{"FarEndsBothSides", screenVertex(4e6f, 8e6f, 10, 6),
                       screenVertex(-4e6f, -8e6f, 20)},
        FarSegmentCase{"FarDiagonal", screenVertex(200, 200, 10, 7),
                       screenVertex(-5e6f, -5e6f, 20)},
        // 5 million depth steps of 1023 wrap the 32-bit depth on the way in.
        FarSegmentCase{"DepthWrapsOnTheWayIn", screenVertex(100, 50, 4e7f, 8),
                       screenVertex(-5e6f, 150, 2)}),
    [](const testing::TestParamInfo<FarSegmentCase>& info) { return info.param.name; });

TEST(FarSegments, IntegerCoordinateBeyond32Bits)
{
    // b.x = -3e9 and a.x - b.x = 3e9 + 200, which is 3000000256 as a float: the walk's
    // 3000000256 pixels run from column -3e9 to column 255, so all of row 100 is drawn.
    AttachedRenderer r;
    const Vertex pair[2] = {screenVertex(200, 100.5f, 10, 9), screenVertex(-3e9f, 100.5f, 10)};
    r->drawLineList(pair, 2);
    const Pixels drawn = drawnPixels(r);
    ASSERT_EQ(drawn.size(), 240u);
    for (int x = 0; x < 240; ++x) {
        EXPECT_EQ(drawn[size_t(x)], std::make_pair(x, 100));
        EXPECT_EQ(r.pixel(x, 100), 9);
        EXPECT_EQ(r.depth(x, 100), 1280u);
    }
}

TEST(FarSegments, UnrepresentableEndsDrawNothing)
{
    for (float far : {1e30f, INFINITY, -INFINITY, NAN}) {
        AttachedRenderer r;
        const Vertex pairs[4] = {screenVertex(100, 100, 10, 1), screenVertex(far, 100, 10),
                                 screenVertex(100, far, 10, 1), screenVertex(100, 100, 10)};
        r->drawLineList(pairs, 4);
        EXPECT_EQ(r.writtenPixels(), 0) << far;
    }
}

/** x after n single float additions of step. */
float addOneByOne(float x, float step, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        x += step;
    return x;
}

TEST(FloatSteps, RunsMatchSingleAdditions)
{
    struct Case {
        float x, step;
        int64_t n;
    };
    const float third = 1.0f / 3.0f;
    std::vector<Case> cases = {
        {150, -2e-5f, 5000000},    // step rounded to the spacing near 150, across binades
        {0.001f, 0.3f, 100000},    // upwards through many binades
        {1000, -0.0007f, 2000000}, // downwards, through zero and out the other side
        {-3.7f, 0.01f, 1000},      // through zero
        {8388608, 1.5f, 1000},     // a tie from an even start: steps of 2
        {8388609, 1.5f, 1000},     // a tie from an odd start: one step of 1, then 2
        {8388609, 0.5f, 10},       // a tie that moves once, then stays
        {1e8f, 1, 10},             // absorbed at once
        {16777000, 1, 1000},       // stops at 2^24, where 1 is half the spacing
        {0, 1e-44f, 100000},       // subnormal steps
        {-1e-40f, 3e-41f, 1000},   // subnormal values through zero
        {0.75f, third, 3},         // short
        {5, 0.1f, 0},              // no steps
        {-4e9f, 1, 1000000},       // stuck far out
        {-1e6f, 1, 1000200},       // exact integers
    };
    // Pseudo-random starts and steps over many magnitudes, both signs, with odd multiples of
    // a half spacing among the steps.
    uint64_t seed = 0x9E3779B97F4A7C15u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 300; ++i) {
        const float x = std::ldexp(float(next() % 0x1000000), int(next() % 40) - 50) *
                        (next() % 2 ? 1.0f : -1.0f);
        float step = std::ldexp(float(next() % 0x1000000), int(next() % 30) - 50) *
                     (next() % 2 ? 1.0f : -1.0f);
        if (i % 3 == 0) step = std::ldexp(float(2 * (next() % 8) + 1), int(next() % 20) - 30);
        cases.push_back({x, step, int64_t(next() % 200000)});
    }
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    for (const Case& c : cases)
        ASSERT_EQ(bits(raster::addRepeatedly(c.x, c.step, c.n)),
                  bits(addOneByOne(c.x, c.step, c.n)))
            << std::hexfloat << c.x << " + " << c.step << " x " << std::dec << c.n;
}

} // namespace
