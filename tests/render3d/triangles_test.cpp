/** @file triangles_test.cpp  The triangle rasteriser on screen-space vertices: coverage,
 *  depth steps, off-screen starts, clipping, the depth test, culling and lighting. */
#include "platform/resources.h"
#include "render3d/model.h"
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using rtest::AttachedRenderer;
using rtest::screenVertex;

void draw(AttachedRenderer& r, std::vector<Vertex> v, int step = 3)
{
    r->drawTriangles(v.data(), static_cast<int>(v.size()), step);
}

/** The right triangle (10, 10), (74, 10), (10, 74), shifted by s, with depth 100 on the
 *  left side rising by one unit per pixel to the right: every covered pixel (x, y) has
 *  10 + s <= x <= 84 - y + s and depth 12800 + 128 (x - 10 - s). Order "A" puts the
 *  hypotenuse first (the long edge on the right: spans run leftwards), order "B" the
 *  vertical side (long edge on the left: spans run rightwards). */
struct PlaneCase {
    const char* name;
    float shift;
    bool longEdgeRight;
};

class PlaneTriangle : public testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneTriangle, CoversExactlyItsPixelsWithSteppedDepths)
{
    const PlaneCase c = GetParam();
    const float s = c.shift;
    AttachedRenderer r;
    const Vertex corner = screenVertex(10 + s, 10, 100, 1);
    const Vertex right = screenVertex(74 + s, 10, 164, 1);
    const Vertex bottom = screenVertex(10 + s, 74, 100, 1);
    if (c.longEdgeRight)
        draw(r, {corner, right, bottom});
    else
        draw(r, {right, corner, bottom});
    int expectedCount = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            const bool inside = y >= 10 && y <= 74 && x >= 10 + s && x <= 84 - y + s;
            expectedCount += inside;
            if (inside) {
                ASSERT_EQ(r.pixel(x, y), 1) << c.name << " " << x << "," << y;
                ASSERT_EQ(r.depth(x, y), uint32_t(12800 + 128 * (x - 10 - int(s))))
                    << c.name << " " << x << "," << y;
            } else {
                ASSERT_EQ(r.depth(x, y), DepthFar) << c.name << " " << x << "," << y;
            }
        }
    EXPECT_EQ(r.writtenPixels(), expectedCount);
    EXPECT_GT(expectedCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Shifts, PlaneTriangle,
                         testing::Values(PlaneCase{"LeftwardInside", 0, true},
                                         PlaneCase{"RightwardInside", 0, false},
                                         PlaneCase{"LeftwardPastLeftEdge", -40, true},
                                         PlaneCase{"RightwardPastLeftEdge", -40, false},
                                         PlaneCase{"LeftwardPastRightEdge", 200, true},
                                         PlaneCase{"RightwardPastRightEdge", 200, false},
                                         PlaneCase{"LeftwardWholeWidth", 165, true}),
                         [](const testing::TestParamInfo<PlaneCase>& info) {
                             return info.param.name;
                         });

/** Columns drawn on one row. */
std::vector<int> rowColumns(const AttachedRenderer& r, int y)
{
    std::vector<int> columns;
    for (int x = 0; x < 240; ++x)
        if (r.depth(x, y) != DepthFar) columns.push_back(x);
    return columns;
}

TEST(Triangles, FirstRowIsOnePixelUnlessTheTopEdgeIsFlat)
{
    AttachedRenderer r;
    draw(r, {screenVertex(50.5f, 10.2f, 50), screenVertex(30.3f, 40.7f, 50),
             screenVertex(70.1f, 60.3f, 50)});
    EXPECT_EQ(rowColumns(r, 10).size(), 1u);
    EXPECT_TRUE(rowColumns(r, 9).empty());
    EXPECT_GT(rowColumns(r, 11).size(), 1u);

    AttachedRenderer flat;
    draw(flat, {screenVertex(50.2f, 10.2f, 50), screenVertex(80.7f, 10.6f, 50),
                screenVertex(60.0f, 60.0f, 50)});
    const std::vector<int> top = rowColumns(flat, 10);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), 50);
    EXPECT_EQ(top.back(), 80);
}

TEST(Triangles, SpansIncludeBothEnds)
{
    // A flat top one pixel wide: positions p and p + 64 are two pixels.
    AttachedRenderer r;
    draw(r, {screenVertex(10, 10, 50), screenVertex(11, 10, 50), screenVertex(10, 20, 50)});
    EXPECT_EQ(rowColumns(r, 10), (std::vector<int>{10, 11}));
}

TEST(Triangles, SharedEdgeGoesToTheLaterTriangleAtEqualDepth)
{
    const Vertex a = screenVertex(20, 20, 50, 1), b = screenVertex(120, 20, 50, 1),
                 c = screenVertex(20, 120, 50, 1), d = screenVertex(120, 120, 50, 2);
    // Triangle 1 (a, b, c) and triangle 2 (b, d, c) share the edge b-c.
    for (bool firstIsOne : {true, false}) {
        AttachedRenderer r;
        Vertex t1[3] = {a, b, c}, t2[3] = {b, d, c};
        for (Vertex& v : t1)
            v.colour = 1;
        for (Vertex& v : t2)
            v.colour = 2;
        if (firstIsOne) {
            r->drawTriangles(t1, 3, 3);
            r->drawTriangles(t2, 3, 3);
        } else {
            r->drawTriangles(t2, 3, 3);
            r->drawTriangles(t1, 3, 3);
        }
        const uint16_t later = firstIsOne ? 2 : 1;
        // Pixels on the diagonal x + y = 140 belong to both triangles.
        for (int x = 30; x <= 110; x += 10)
            EXPECT_EQ(r.pixel(x, 140 - x), later) << x;
        EXPECT_EQ(r.pixel(30, 30), 1);
        EXPECT_EQ(r.pixel(110, 110), 2);
    }
}

TEST(Triangles, DepthTestKeepsNearerPixels)
{
    AttachedRenderer r;
    draw(r,
         {screenVertex(10, 10, 50, 1), screenVertex(100, 10, 50, 1), screenVertex(10, 100, 50, 1)});
    draw(r, {screenVertex(10, 10, 50.5f, 2), screenVertex(100, 10, 50.5f, 2),
             screenVertex(10, 100, 50.5f, 2)});
    EXPECT_EQ(r.pixel(30, 30), 1);
    draw(r,
         {screenVertex(10, 10, 49, 3), screenVertex(100, 10, 49, 3), screenVertex(10, 100, 49, 3)});
    EXPECT_EQ(r.pixel(30, 30), 3);
    EXPECT_EQ(r.depth(30, 30), 49u * 128);
}

TEST(Triangles, NearLimitSkipsPixelsAtDepth2560OrLess)
{
    AttachedRenderer r;
    draw(r, {screenVertex(10, 100, 10), screenVertex(200, 60, 30), screenVertex(200, 140, 30)});
    int written = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            if (r.depth(x, y) != DepthFar) {
                ++written;
                ASSERT_GT(r.depth(x, y), 2560u) << x << "," << y;
            }
    EXPECT_GT(written, 1000);
    EXPECT_EQ(r.depth(12, 100), DepthFar); // near the z = 10 corner
    EXPECT_NE(r.depth(190, 100), DepthFar);

    AttachedRenderer tooNear;
    draw(tooNear,
         {screenVertex(10, 100, 19.9f), screenVertex(200, 60, 19), screenVertex(200, 140, 5)});
    EXPECT_EQ(tooNear.writtenPixels(), 0);
}

TEST(Triangles, RowsAboveTheTopAreSteppedThrough)
{
    AttachedRenderer r;
    draw(r, {screenVertex(60, -0.5f, 50), screenVertex(10, 100, 50), screenVertex(110, 150, 50)});
    EXPECT_TRUE(rowColumns(r, 0).empty());
    EXPECT_FALSE(rowColumns(r, 1).empty());

    // A top 500 rows above the screen: the rows above are stepped through with the
    // truncated 1/64-pixel slopes (long edge 4 units per row, width -9 per row), so at
    // screen row 1 (i = 501) the span runs from column 10 + (3200 + 501 * 4) / 64 = 91
    // leftwards over ((31 + 9 * 501) >> 6) + 1 = 71 pixels. Row 0 is i = 500, T.y + i < 0.
    AttachedRenderer high;
    draw(high,
         {screenVertex(60, -500.25f, 50), screenVertex(10, 100, 50), screenVertex(110, 150, 50)});
    EXPECT_TRUE(rowColumns(high, 0).empty());
    const std::vector<int> row1 = rowColumns(high, 1);
    ASSERT_EQ(row1.size(), 71u);
    EXPECT_EQ(row1.front(), 21);
    EXPECT_EQ(row1.back(), 91);
}

TEST(Triangles, BottomEdgeClipsAtRow319)
{
    for (float top : {300.0f, -0.5f}) {
        AttachedRenderer r;
        draw(r, {screenVertex(60, top, 50), screenVertex(10, 500, 50), screenVertex(110, 450, 50)});
        EXPECT_FALSE(rowColumns(r, 319).empty()) << top;
        // Row 320 would be the first element after the screen.
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(r->frameOrigin[320 * 240 + x], 0) << x;
    }
}

TEST(Triangles, ZeroHeightAndRejectedTrianglesDrawNothing)
{
    const std::vector<std::vector<Vertex>> cases = {
        {screenVertex(10, 50, 50), screenVertex(100, 50, 50), screenVertex(60, 50, 50)},
        {screenVertex(-10, 50, 50), screenVertex(-100, 60, 50), screenVertex(-1, 90, 50)},
        {screenVertex(10, 320, 50), screenVertex(100, 330, 50), screenVertex(60, 400, 50)},
        {screenVertex(10, 50, -5), screenVertex(100, 50, 50), screenVertex(60, 90, 50)},
        {screenVertex(10, 50, 0), screenVertex(100, 50, 50), screenVertex(60, 90, 50)},
        {screenVertex(10, 50, NAN), screenVertex(100, 50, 50), screenVertex(60, 90, 50)},
        // Positions that 64-bit 1/64-pixel arithmetic cannot hold, and none at all.
        {screenVertex(1e30f, 50, 50), screenVertex(100, 50, 50), screenVertex(60, 90, 50)},
        {screenVertex(-INFINITY, 50, 50), screenVertex(100, 50, 50), screenVertex(60, 90, 50)},
        {screenVertex(NAN, 50, 50), screenVertex(100, 50, 50), screenVertex(60, 90, 50)},
        {screenVertex(100, -1e30f, 50), screenVertex(10, 50, 50), screenVertex(60, 90, 50)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        AttachedRenderer r;
        draw(r, cases[i]);
        EXPECT_EQ(r.writtenPixels(), 0) << i;
    }
}

TEST(Triangles, CullingByTheTurnOnTheScreen)
{
    const Vertex a = screenVertex(10, 10, 50), b = screenVertex(50, 10, 50),
                 c = screenVertex(10, 50, 50);
    struct Case {
        int32_t mode;
        std::vector<Vertex> v;
        bool drawn;
    };
    const Vertex z0 = screenVertex(10, 10, 50), z1 = screenVertex(20, 20, 50),
                 z2 = screenVertex(30, 30, 50);
    const Case cases[] = {
        {CullNone, {a, b, c}, true},
        {CullNone, {a, c, b}, true},
        {CullClockwise, {a, b, c}, false}, // clockwise on the screen (y down)
        {CullClockwise, {a, c, b}, true},
        {CullCounterClockwise, {a, b, c}, true},
        {CullCounterClockwise, {a, c, b}, false},
        {7, {a, c, b}, false},               // any other mode culls like counter-clockwise
        {CullClockwise, {z0, z1, z2}, true}, // zero area passes both
        {CullCounterClockwise, {z0, z1, z2}, true},
    };
    for (const Case& cs : cases) {
        AttachedRenderer r;
        r->cullMode = cs.mode;
        draw(r, cs.v);
        EXPECT_EQ(r.writtenPixels() > 0, cs.drawn) << cs.mode;
    }
}

TEST(Triangles, StripTakesEveryTripleInStoredOrder)
{
    // A band of 4 triangles wound the usual alternating way: with culling every second
    // one is lost.
    std::vector<Vertex> v;
    for (int k = 0; k < 6; ++k)
        v.push_back(screenVertex(20.0f + 20.0f * k, k % 2 ? 140.0f : 100.0f, 50,
                                 static_cast<uint16_t>(k + 1)));
    AttachedRenderer all;
    draw(all, v, 1);
    AttachedRenderer culled;
    culled->cullMode = CullCounterClockwise;
    draw(culled, v, 1);
    for (uint16_t colour = 1; colour <= 4; ++colour) {
        bool inAll = false, inCulled = false;
        for (uint16_t p : all.frame())
            inAll |= p == colour;
        for (uint16_t p : culled.frame())
            inCulled |= p == colour;
        EXPECT_TRUE(inAll) << colour;
        EXPECT_EQ(inCulled, colour % 2 == 0) << colour;
    }
}

TEST(Triangles, CounterClockwiseCullingRemovesExactlyTheBackFacesOfACube)
{
    const std::vector<uint8_t> bytes = rtest::p3dBytes({rtest::cubePart(10, Material{})});
    rtest::useIdmResource(500, bytes);
    Model3D cube;
    ASSERT_TRUE(cube.loadFromResource(500));
    ASSERT_EQ(cube.vertexCount[0], 36);

    const CameraRecord cameras[] = {{{25, 30, -60}, {0, 0, 0}, 1, 0},
                                    {{-40, -20, -45}, {0, 0, 0}, 1, 0},
                                    {{0, 300, -48}, {0, 0, -48.01f}, -1, 0}};
    const Matrix4 worlds[] = {rotationY(0.5), rotationY(-2.2),
                              multiply(rotationY(0.3), translation(0, 0, -48))};
    for (int view = 0; view < 3; ++view) {
        int front = 0;
        for (int t = 0; t < 12; ++t) {
            const Vertex* tri = cube.vertices + 3 * t;
            AttachedRenderer r;
            r->setCamera(cameras[view]);
            r->setWorldMatrix(worlds[view]);
            r->cullMode = CullCounterClockwise;
            r->drawVertices(tri, 3, TriangleList);
            // Facing the eye: the world normal points towards the eye from the face.
            const Vec3 centre = transformPoint(worlds[view], tri[0].position);
            const Vec3 n = transformDirection(worlds[view], tri[0].normal);
            const Vec3 eye = cameras[view].eye;
            const float facing = dot(n, Vec3{eye.x - centre.x, eye.y - centre.y, eye.z - centre.z});
            ASSERT_GT(std::fabs(facing), 1.0f);
            EXPECT_EQ(r.writtenPixels() > 0, facing > 0) << view << " " << t;
            front += facing > 0;

            AttachedRenderer both;
            both->setCamera(cameras[view]);
            both->setWorldMatrix(worlds[view]);
            both->drawVertices(tri, 3, TriangleList);
            EXPECT_GT(both.writtenPixels(), 0) << view << " " << t;
        }
        EXPECT_GE(front, 2);
        EXPECT_LE(front, 6);
    }
    useEmbeddedResources();
}

// ---------------------------------------------------------------------------
// Far vertices against a reference of the rasteriser's arithmetic
// ---------------------------------------------------------------------------

/** 128-bit integers: wide enough that the reference below never needs to bound a value. */
__extension__ typedef __int128 Wide;

/** trunc of a float; the fixtures keep every value that reaches an integer finite. */
Wide truncWide(float v)
{
    EXPECT_TRUE(std::isfinite(v)) << v;
    return std::isfinite(v) ? static_cast<Wide>(v) : 0;
}

/** Floor division by 64 (the column of a 1/64-pixel position). */
Wide columnOf(Wide p) { return p >= 0 ? p / 64 : -((-p + 63) / 64); }

/** The frame and depth buffer that the reference draws into, cleared as the renderer's. */
struct ReferenceFrame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(240 * 320, 0);
    std::vector<uint32_t> depth = std::vector<uint32_t>(240 * 320, DepthFar);
    int written = 0;
    void put(Wide x, Wide y, uint32_t d, uint16_t colour)
    {
        if (x < 0 || x > 239 || y < 0 || y > 319) return;
        const size_t at = static_cast<size_t>(y * 240 + x);
        if (d <= depth[at] && d > 2560) {
            written += depth[at] == DepthFar;
            pixels[at] = colour;
            depth[at] = d;
        }
    }
};

/** One triangle, lighting and culling off, stepped row by row with every integer exact:
 *  rejection, sorting, set-up and the rightward and leftward spans of each row. */
void referenceTriangle(ReferenceFrame& f, const Vertex (&v)[3])
{
    const Vec3 p[3] = {v[0].position, v[1].position, v[2].position};
    if (p[0].z < 20 && p[1].z < 20 && p[2].z < 20) return;
    if (p[0].x < 0 && p[1].x < 0 && p[2].x < 0) return;
    if (p[0].y < 0 && p[1].y < 0 && p[2].y < 0) return;
    if (p[0].x >= 240 && p[1].x >= 240 && p[2].x >= 240) return;
    if (p[0].y >= 320 && p[1].y >= 320 && p[2].y >= 320) return;
    const int ti = p[0].y < p[1].y && p[0].y < p[2].y ? 0 : p[1].y < p[2].y ? 1 : 2;
    const int bi = p[0].y > p[1].y && p[0].y > p[2].y ? 0 : p[1].y > p[2].y ? 1 : 2;
    const int mi = ti != 0 && bi != 0 ? 0 : ti != 1 && bi != 1 ? 1 : 2;
    const int li = p[0].x < p[1].x && p[0].x < p[2].x ? 0 : p[1].x < p[2].x ? 1 : 2;
    const int ri = p[0].x > p[1].x && p[0].x > p[2].x ? 0 : p[1].x > p[2].x ? 1 : 2;
    const Vec3 T = p[ti], M = p[mi], B = p[bi], L = p[li], R = p[ri];
    if (!(L.x <= 240 && R.x >= 0 && T.y <= 320 && B.y >= 0)) return;
    const uint16_t colour = v[0].colour;

    const Wide xl = truncWide(L.x);
    const Wide x64 = 64 * xl;
    const Wide y0 = truncWide(T.y);
    Wide rows = truncWide(B.y - T.y);
    if (y0 + rows >= 320) rows = 320 - y0;
    if (rows < 0) return;
    Wide q = truncWide((T.x - L.x) * 64);
    const Wide longStep = truncWide((B.x - T.x) / (B.y - T.y) * 64);
    Wide width = 0;
    Wide widthStep = M.y != T.y ? -longStep - truncWide((M.x - T.x) / (M.y - T.y) * -64) : 0;
    uint32_t z = static_cast<uint32_t>(T.z * 128);
    const uint32_t zRowStep = static_cast<uint32_t>(truncWide((B.z - T.z) / (B.y - T.y) * 128));
    const float t = (M.y - T.y) / (B.y - T.y);
    const float planeDx = (M.x - T.x) - t * (B.x - T.x);
    const uint32_t zStep =
        planeDx != 0
            ? static_cast<uint32_t>(truncWide(((M.z - T.z) - t * (B.z - T.z)) / planeDx * 128))
            : 0;
    const bool rightward = (T.x - B.x) * (M.y - B.y) > (T.y - B.y) * (M.x - B.x);

    for (Wide i = 0; i <= rows; ++i) {
        const Wide y = y0 + i;
        if (y == truncWide(M.y)) {
            width = truncWide((M.x - L.x) * 64 - static_cast<float>(q));
            widthStep = M.y != B.y ? -longStep - truncWide((M.x - B.x) / (M.y - B.y) * -64) : 0;
        }
        const float rowTop = T.y + static_cast<float>(i);
        if (rowTop >= 0 && rowTop < 320) {
            const Wide farEdge = x64 + width + q;
            Wide start = q, length = width;
            uint32_t depth = z;
            if (rightward) {
                if (x64 + q < 0) {
                    start = truncWide(-64 * L.x);
                    depth = z + static_cast<uint32_t>(columnOf(start - q)) * zStep;
                    length = farEdge > 15360 ? 15360 : width - start + q;
                } else if (farEdge > 15360) {
                    length = (240 - xl) * 64 - q;
                }
                if (length > -32) {
                    const Wide count = columnOf(length + 31) + 1;
                    EXPECT_LE(count, 300) << "row " << static_cast<int64_t>(y);
                    for (Wide k = 0; k < count && k < 300; ++k)
                        f.put(xl + columnOf(start) + k, y, depth + static_cast<uint32_t>(k) * zStep,
                              colour);
                }
            } else {
                if (x64 + q > 15360) {
                    start = truncWide((239 - L.x) * 64);
                    depth = z + static_cast<uint32_t>(columnOf(start - q)) * zStep;
                    length = farEdge < 0 ? -15360 : width - start + q;
                } else if (farEdge < 0) {
                    length = -(x64 + q);
                }
                if (length < 32) {
                    const Wide count = columnOf(31 - length) + 1;
                    EXPECT_LE(count, 300) << "row " << static_cast<int64_t>(y);
                    for (Wide k = 0; k < count && k < 300; ++k)
                        f.put(xl + columnOf(start) - k, y, depth - static_cast<uint32_t>(k) * zStep,
                              colour);
                }
            }
        }
        q += longStep;
        z += zRowStep;
        width += widthStep;
    }
}

struct FarTriangleCase {
    const char* name;
    friend void PrintTo(const FarTriangleCase& c, std::ostream* os) { *os << c.name; }
    Vertex v[3];
};

class FarTriangle : public testing::TestWithParam<FarTriangleCase> {};

TEST_P(FarTriangle, DrawsItsOnScreenPartAsTheExactArithmeticDoes)
{
    const FarTriangleCase& c = GetParam();
    ReferenceFrame expected;
    referenceTriangle(expected, c.v);
    ASSERT_GT(expected.written, 200) << "the fixture should cover part of the screen";

    AttachedRenderer r;
    r->drawTriangles(c.v, 3, 3);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            ASSERT_EQ(r.depth(x, y), expected.depth[y * 240 + x]) << x << "," << y;
            ASSERT_EQ(r.pixel(x, y), expected.pixels[y * 240 + x]) << x << "," << y;
        }
    if (std::getenv("VEMRA_WRITE_PNG") != nullptr)
        r.writePng(std::string("/tmp/far_triangle_") + c.name + ".png");
}

FarTriangleCase farCase(const char* name, Vec3 a, Vec3 b, Vec3 c)
{
    return {name,
            {screenVertex(a.x, a.y, a.z, 0xF800), screenVertex(b.x, b.y, b.z, 0x07E0),
             screenVertex(c.x, c.y, c.z, 0x001F)}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FarTriangle,
    testing::Values(
        farCase("FarLeft", {-5e6f, 100, 50}, {200, 40, 60}, {180, 260, 70}),
        farCase("FarRight", {5e6f, 150, 50}, {30, 60, 60}, {60, 280, 40}),
        farCase("FarAbove", {120, -5e6f, 50}, {20, 200, 60}, {220, 300, 70}),
        farCase("FarBelow", {100, 5e6f, 50}, {10, 20, 60}, {230, 100, 70}),
        farCase("FarCorner", {-3e6f, -4e6f, 30}, {230, 50, 90}, {60, 310, 50}),
        farCase("FarBothSides", {-5e6f, 10, 50}, {5e6f, 300, 50}, {120, 150, 50}),
        farCase("FlatTopToFarRight", {1e9f, 50, 50}, {100, 50, 50}, {60, 290, 50}),
        // 64 x 1e8 and trunc(3e9) no longer fit in 32 bits.
        farCase("PositionsBeyond32Bits", {-1e8f, 120, 40}, {210, 30, 60}, {150, 290, 80}),
        farCase("ColumnBeyond32Bits", {3e9f, 10, 50}, {20, 100, 60}, {100, 300, 70}),
        // The depth step times the columns to the screen wraps the 32-bit depth.
        farCase("DepthProductWraps", {-1e8f, 120, 1e9f}, {210, 30, 60}, {150, 290, 80}),
        // Far to the right, so that L and the long edge keep their on-screen positions (far
        // to the left, floats there would absorb the other vertices' x differences).
        farCase("NearTheLimit", {4e15f, 150, 50}, {20, 20, 60}, {40, 300, 70}),
        // T.y = -0.9 puts row 10 past trunc(M.y) = 9 although M and B are 0.01 apart: that
        // row steps the width by a slope of about -2.6e19 (1/64 pixel per row).
        farCase("HugeSlopeOnTheLastRow", {120, -0.9f, 50}, {4e15f, 9.95f, 50}, {100, 9.96f, 50})),
    [](const testing::TestParamInfo<FarTriangleCase>& info) { return info.param.name; });

/** The colour of one triangle lit with the given normal, material and lights. */
uint16_t litColour(Vec3 normal, const Material& material, const std::vector<LightRecord>& lights)
{
    AttachedRenderer r;
    r->lightingEnabled = 1;
    r->currentMaterial = material;
    for (size_t i = 0; i < lights.size(); ++i)
        r->setLight(static_cast<int>(i), lights[i]);
    draw(r, {screenVertex(10, 10, 50, 0, normal), screenVertex(60, 10, 50, 0, normal),
             screenVertex(10, 60, 50, 0, normal)});
    EXPECT_EQ(r.pixel(20, 20), r->currentColour);
    return r->currentColour;
}

uint16_t grey(int level) { return Renderer3D{}.packRgb(level | level << 8 | level << 16); }

Material material(float ambient, float diffuse, float specular, float emissive)
{
    return Material{{ambient, ambient, ambient},
                    {diffuse, diffuse, diffuse},
                    {specular, specular, specular},
                    {emissive, emissive, emissive}};
}

LightRecord whiteLight(Vec3 direction, float ambient = 0, float diffuse = 1, float specular = 1)
{
    return LightRecord{direction,
                       {ambient, ambient, ambient},
                       {diffuse, diffuse, diffuse},
                       {specular, specular, specular},
                       1};
}

TEST(Triangles, LitColour)
{
    const Vec3 towardsEye{0, 0, -1};
    const LightRecord dark{{0, 0, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1};
    struct Case {
        const char* name;
        Vec3 normal;
        Material mat;
        std::vector<LightRecord> lights;
        uint16_t expected;
    };
    const Case cases[] = {
        {"ZeroLight", towardsEye, material(1, 1, 1, 0), {dark}, 0x0000},
        {"NoLights", towardsEye, material(1, 1, 1, 0.5f), {}, 0x0000},
        {"EmissivePerLight", towardsEye, material(0, 0, 0, 0.1f), {dark, dark}, grey(51)},
        {"EmissiveOneLight", towardsEye, material(0, 0, 0, 0.1f), {dark}, grey(25)},
        {"Diffuse", towardsEye, material(0, 0.5f, 0, 0), {whiteLight({0, 0, -1})}, grey(127)},
        // Specular is the plain cosine: light (0, 0.6, -0.8) mirrors to 0.8.
        {"SpecularNoExponent",
         towardsEye,
         material(0, 0, 1, 0),
         {whiteLight({0, 0.6f, -0.8f})},
         grey(204)},
        // The mirror term comes from d before d is clamped at 0.
        {"SpecularFromUnclampedD",
         {0, 0, 1},
         material(0, 0, 1, 0),
         {whiteLight({0, 0.6f, -0.8f})},
         grey(204)},
        {"LightBehind", towardsEye, material(0.25f, 1, 1, 0), {whiteLight({0, 0, 1}, 1)}, grey(63)},
        {"Saturates", towardsEye, material(1, 1, 1, 1), {whiteLight({0, 0, -1}, 1)}, 0xFFDF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(litColour(c.normal, c.mat, c.lights), c.expected) << c.name;
}

TEST(Triangles, LightingUsesTheFirstStoredVertexNormal)
{
    // P0 is the bottom vertex; its normal faces the light, the others face away.
    AttachedRenderer r;
    r->lightingEnabled = 1;
    r->currentMaterial = material(0, 1, 0, 0);
    r->setLight(0, whiteLight({0, 0, -1}, 0, 1, 0));
    draw(r, {screenVertex(10, 60, 50, 0, {0, 0, -1}), screenVertex(10, 10, 50, 0, {0, 0, 1}),
             screenVertex(60, 10, 50, 0, {0, 0, 1})});
    EXPECT_EQ(r->currentColour, 0xFFDF);

    // Lighting off: the first vertex's colour.
    AttachedRenderer plain;
    draw(plain, {screenVertex(10, 60, 50, 0x1234), screenVertex(10, 10, 50, 0x5678),
                 screenVertex(60, 10, 50, 0x9ABC)});
    EXPECT_EQ(plain.pixel(15, 20), 0x1234);
}

} // namespace
