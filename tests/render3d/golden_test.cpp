/** @file golden_test.cpp  Whole-frame checks of small scenes against FNV-1a 64 hashes of
 *  frames that were looked at. On a mismatch, or with VEMRA_WRITE_PNG set, the frame is
 *  written to /tmp/render3d_<scene>.png for a person to look at before a hash changes. */
#include "gfx2d/surface.h"
#include "platform/resources.h"
#include "render3d/model.h"
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using rtest::AttachedRenderer;

void expectFrame(const AttachedRenderer& r, const std::string& scene, uint64_t expected)
{
    const uint64_t actual = r.frameHash();
    const std::string path = "/tmp/render3d_" + scene + ".png";
    if (actual != expected || std::getenv("VEMRA_WRITE_PNG") != nullptr) r.writePng(path);
    EXPECT_EQ(actual, expected) << scene << ": actual 0x" << std::hex << actual
                                << ", frame written to " << path;
}

const Material kSteel{{0.2f, 0.22f, 0.26f}, {0.45f, 0.5f, 0.6f}, {0.8f, 0.8f, 0.8f}, {0, 0, 0}};
const LightRecord kLight{{0.36f, 0.48f, -0.8f}, {1, 1, 1}, {1, 1, 1}, {0.6f, 0.6f, 0.6f}, 1};

/** A lit cube model loaded through the P3D reader. */
struct CubeScene {
    CubeScene()
    {
        bytes = rtest::p3dBytes({rtest::cubePart(12, kSteel)});
        rtest::useIdmResource(700, bytes);
        cube.loadFromResource(700);
        useEmbeddedResources();
    }
    void setUp(AttachedRenderer& r, double angle) const
    {
        r->lightingEnabled = 1;
        r->cullMode = CullCounterClockwise;
        r->setClearColour(24, 28, 40);
        r->clearFrame();
        r->setCamera(CameraRecord{{0, 22, -60}, {0, 0, 0}, 1, 0});
        r->setLight(0, kLight);
        r->setWorldMatrix(multiply(rotationY(angle), translation(0, 0, 0)));
    }
    std::vector<uint8_t> bytes;
    Model3D cube;
};

TEST(Golden, LitCubeTurning)
{
    CubeScene scene;
    ASSERT_EQ(scene.cube.partCount, 1);
    const uint64_t expected[4] = {0x7b11257a72e5d953, 0x6a77a6264363c543, 0x9b0b6061ad990e50,
                                  0xba6056199c4e649b};
    for (int step = 0; step < 4; ++step) {
        AttachedRenderer r;
        scene.setUp(r, 0.35 * step);
        scene.cube.draw(*r);
        expectFrame(r, "cube_" + std::to_string(step), expected[step]);
    }
}

TEST(Golden, TrianglesCrossingEachScreenEdge)
{
    AttachedRenderer r;
    r->setClearColour(16, 16, 16);
    r->clearFrame();
    auto tri = [](float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                  float z2, uint16_t colour) {
        return std::vector<Vertex>{{rtest::unproject(x0, y0, z0), {0, 0, -1}, colour},
                                   {rtest::unproject(x1, y1, z1), {0, 0, -1}, colour},
                                   {rtest::unproject(x2, y2, z2), {0, 0, -1}, colour}};
    };
    const std::vector<std::vector<Vertex>> triangles = {
        tri(-60, 40, 40, 70, 90, 60, -20, 150, 50, 0xF800),   // left edge
        tri(180, 60, 60, 300, 110, 40, 200, 170, 50, 0x07C0), // right edge
        tri(60, -50, 50, 190, -20, 50, 120, 70, 30, 0x001F),  // top edge
        tri(40, 280, 30, 200, 250, 70, 110, 420, 50, 0xFFC0), // bottom edge
        tri(-30, 330, 45, 60, 300, 45, -10, 260, 45, 0xF81F), // bottom-left corner
        tri(100, 120, 80, 150, 130, 25, 90, 240, 45, 0x07DF), // through the others
    };
    for (const auto& t : triangles)
        r->drawVertices(t.data(), 3, TriangleList);
    expectFrame(r, "edges", 0xbfbc9acb84d1077a);
}

TEST(Golden, SpritesAroundAModel)
{
    CubeScene scene;
    AttachedRenderer r;
    scene.setUp(r, 0.6);
    // A picture with a keyed-out ring: one sprite in front of the cube, one behind it.
    std::vector<uint16_t> pixels(64 * 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 24, d2 = dx * dx + dy * dy;
            uint16_t texel = ((x / 8 + y / 8) % 2) ? 0xFD20 : 0x2A5F;
            if (d2 > 90 && d2 < 200) texel = 0x0001; // the key
            pixels[static_cast<size_t>(y) * 64 + x] = texel;
        }
    const Surface picture{pixels.data(), 64, 48};
    r->drawSprite(&picture, Vertex{{14, 6, 30}, {}, 0}, 64, 48, 0, 0, 0x0001, 0.5f);
    scene.cube.draw(*r);
    r->drawSprite(&picture, Vertex{{-40, -8, 14}, {}, 0}, 64, 48, 0, 0, 0x0001, 0.4f);
    expectFrame(r, "sprites", 0xb5e5bfe56593acdf);
}

} // namespace
