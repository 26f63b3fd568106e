/** @file pipeline_test.cpp  Projection, normal scaling and the batches of drawVertices. */
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using rtest::AttachedRenderer;

struct ProjectionCase {
    Vec3 view;
    float sx, sy;
};

class Projection : public testing::TestWithParam<float> {};

TEST_P(Projection, LandsOnTheScreenEdgesAndCentre)
{
    const float z = GetParam();
    AttachedRenderer r;
    const ProjectionCase cases[] = {
        {{0, 0, z}, 120, 160},       {{z / 2, 0, z}, 240, 160},      {{-z / 2, 0, z}, 0, 160},
        {{0, 2 * z / 3, z}, 120, 0}, {{0, -2 * z / 3, z}, 120, 320},
    };
    std::vector<Vertex> vertices;
    for (const ProjectionCase& c : cases)
        vertices.push_back(Vertex{c.view, {0, 0, 1}, 0});
    r->drawVertices(vertices.data(), static_cast<int>(vertices.size()), 5); // no rasteriser
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex p = r->projectVertex(vertices[i]);
        EXPECT_NEAR(p.position.x, cases[i].sx, 1e-4) << i;
        EXPECT_NEAR(p.position.y, cases[i].sy, 1e-4) << i;
        EXPECT_EQ(p.position.z, z);
        EXPECT_NEAR(r->work[i].position.x, cases[i].sx, 1e-4) << i;
        EXPECT_NEAR(r->work[i].position.y, cases[i].sy, 1e-4) << i;
        EXPECT_EQ(r->work[i].position.z, z);
    }
    EXPECT_EQ(r.writtenPixels(), 0); // mode 5 draws nothing
}

INSTANTIATE_TEST_SUITE_P(Depths, Projection, testing::Values(1.0f, 29.0f, 64.0f, 300.0f, 3.3f));

TEST(Pipeline, TheTwoProjectionsMultiplyInTheirOwnOrder)
{
    // drawVertices forms (x W)(1/z), projectVertex x ((1/z) W); both orders are kept.
    AttachedRenderer r;
    const Vertex v{{1.7f, -0.9f, 3.1f}, {0, 0, 1}, 0};
    r->drawVertices(&v, 1, 5);
    const float inverse = 1.0f / 3.1f;
    EXPECT_EQ(r->work[0].position.x, (1.7f * 240.0f) * inverse + 120.0f);
    EXPECT_EQ(r->work[0].position.y, 160.0f - (-0.9f * 240.0f) * inverse);
    const float k = inverse * 240.0f;
    EXPECT_EQ(r->projectVertex(v).position.x, 1.7f * k + 120.0f);
    EXPECT_EQ(r->projectVertex(v).position.y, 160.0f - -0.9f * k);
}

TEST(Pipeline, UniformlyScaledWorldGivesUnitNormals)
{
    AttachedRenderer r;
    Matrix4 scale = identityMatrix();
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2.0f;
    r->setWorldMatrix(multiply(multiply(scale, rotationY(0.6)), translation(0, 0, 50)));
    const std::vector<Vertex> vertices = {
        {{0, 0, 0}, {0, 0, -1}, 0}, {{1, 0, 0}, {0.6f, 0.8f, 0}, 0}, {{0, 1, 0}, {1, 0, 0}, 0}};
    r->drawVertices(vertices.data(), 3, 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(vectorLength(r->work[i].normal), 1.0f, 1e-6) << i;
    // The transformed, unscaled normal of projectVertex keeps the world's scale.
    EXPECT_NEAR(vectorLength(r->projectVertex(vertices[0]).normal), 2.0f, 1e-6);
}

TEST(Pipeline, NoVerticesLeaveTheWorkAreaAlone)
{
    AttachedRenderer r;
    r->work[0].position.x = 1234.0f;
    const Vertex v{{0, 0, 50}, {0, 0, 1}, 0};
    r->drawVertices(&v, 0, TriangleList);
    r->drawVertices(&v, -3, TriangleList);
    EXPECT_EQ(r->work[0].position.x, 1234.0f);
}

/** Vertices of a long call whose primitives are all collapsed onto one point, except the
 *  ones around the batch boundary, which get distinct colours and real shapes. */
struct BatchCase {
    const char* name;
    int mode;
    int count;
    int firstShaped;             ///< index of the first vertex placed on the screen
    std::vector<int> mustAppear; ///< colours (vertex index + 1) that must be drawn
};

class Batches : public testing::TestWithParam<BatchCase> {};

TEST_P(Batches, NoPrimitiveIsCutAtTheBoundary)
{
    const BatchCase& c = GetParam();
    AttachedRenderer r;
    std::vector<Vertex> v(c.count);
    for (int i = 0; i < c.count; ++i) {
        const int k = std::max(0, i - c.firstShaped);
        float sx = 0, sy = 0;
        switch (c.mode) {
        case TriangleList: { // separate triangles in cells of 24 x 40 pixels
            const int t = k / 3, corner = k % 3;
            sx = 10.0f + 24.0f * static_cast<float>(t % 9) + (corner == 1 ? 18.0f : 0.0f);
            sy = 20.0f + 40.0f * static_cast<float>(t / 9) + (corner == 2 ? 30.0f : 0.0f);
            break;
        }
        case TriangleStrip: // a zigzag band
            sx = 10.0f + 10.0f * static_cast<float>(k);
            sy = (k % 2 == 0) ? 100.0f : 140.0f;
            break;
        default: // a polyline stepping right and down
            sx = 10.0f + 12.0f * static_cast<float>(k);
            sy = 50.0f + 7.0f * static_cast<float>(k);
        }
        v[i] = Vertex{rtest::unproject(sx, sy, 100.0f), {0, 0, -1}, static_cast<uint16_t>(i + 1)};
    }
    r->drawVertices(v.data(), c.count, c.mode);
    std::set<int> seen;
    for (uint16_t p : r.frame())
        seen.insert(p);
    for (int colour : c.mustAppear)
        EXPECT_TRUE(seen.count(colour)) << c.name << " " << colour;
    for (int colour : seen)
        EXPECT_TRUE(colour == 0 || colour > c.firstShaped - 1) << c.name << " " << colour;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Batches,
    testing::Values(
        // Triangles 331..333; with a cut at 1000 the last one (999, 1000, 1001) is lost.
        BatchCase{"TriangleList", TriangleList, 1002, 993, {994, 997, 1000}},
        // Triangles 994..1001 of the strip; 998 and 999 straddle the boundary.
        BatchCase{
            "TriangleStrip", TriangleStrip, 1004, 994, {995, 996, 997, 998, 999, 1000, 1001, 1002}},
        // Segments 990..1004; segment 999 joins the two batches.
        BatchCase{"LineStrip", LineStrip, 1006, 990, {991, 995, 998, 999, 1000, 1001, 1002, 1005}},
        BatchCase{"LineList", LineList, 1004, 990, {991, 993, 999, 1001, 1003}}),
    [](const testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

} // namespace
