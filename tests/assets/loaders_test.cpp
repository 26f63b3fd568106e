/** @file loaders_test.cpp  The embedded resources read back through the game's own
 *  loaders: every bitmap as a Surface, every WAVE through the sound loader, every model
 *  through Model3D; and the models' winding seen through the renderer's culling. */
#include "formats.h"
#include "models.h"
#include "palette.h"
#include "pictures.h"

#include "gfx2d/surface.h"
#include "platform/platform.h"
#include "platform/resources.h"
#include "render3d/model.h"
#include "render3d/renderer.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace assetgen;

namespace {

// The list is built on the first call and kept in a function-local static, so the tests share one
// generated set and references into it stay valid for the whole run.
const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> list = makePictures();
    return list;
}

// Answers 0 to every message; the culling test needs a window only so that the renderer has
// something to attach to.
intptr_t ignoreMessages(WindowHandle, uint32_t, uint32_t, uint32_t) { return 0; }

} // namespace

TEST(EmbeddedResources, AllThirtyThreeFilesAreFoundByNumberAndType)
{
    // Each test selects the embedded table itself, so its result does not depend on which resource
    // table was selected before it ran.
    useEmbeddedResources();
    int found = 0;
    for (const Picture& p : pictures())
        found += findResource(p.number, ResourceType::Bitmap).data != nullptr;
    for (int id : kSoundWaveIds)
        found += findResource(id, ResourceType::Wave).data != nullptr;
    for (int id : {102, 111, 121})
        found += findResource(id, ResourceType::Idm).data != nullptr;
    EXPECT_EQ(found, 21 + 9 + 3);
    // With distinct ids, 33 hits in a table of 33 entries also mean that the table holds nothing
    // beyond these bitmaps, waves and models.
    EXPECT_EQ(embeddedResources().count, 33u);
    // A number under the wrong type is not found.
    EXPECT_EQ(findResource(101, ResourceType::Wave).data, nullptr);
}

TEST(EmbeddedResources, EverySurfaceDecodesToTheGeneratorsPixels)
{
    useEmbeddedResources();
    const Canvas2D canvas;
    for (const Picture& p : pictures()) {
        const ResourceBytes r = findResource(p.number, ResourceType::Bitmap);
        // The ASSERT forms end the test at once, because the lines after them dereference the
        // pointer.
        ASSERT_NE(r.data, nullptr) << p.number;
        Surface* s = loadSurface(canvas, r.data, r.size);
        ASSERT_NE(s, nullptr) << p.number;
        ASSERT_NE(s->pixels, nullptr) << p.number;
        EXPECT_EQ(s->width, p.bitmap.width) << p.number;
        EXPECT_EQ(s->height, p.bitmap.height) << p.number;
        // Wrong pixels are counted and checked once, so a bad picture gives one failure with its
        // number instead of one for each pixel.
        int mismatches = 0;
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x)
                mismatches += s->pixels[y * s->width + x] != pack565(p.bitmap.colourAt(x, y));
        EXPECT_EQ(mismatches, 0) << p.number;
        freeSurface(s);
    }
}

TEST(EmbeddedResources, TheSurfaceSetHasKeyedCornersWhereTheGameExpectsThem)
{
    useEmbeddedResources();
    const Canvas2D canvas;
    SurfaceSet set;
    loadSurfaceSet(canvas, set);
    ASSERT_NE(set.orbShadow, nullptr);
    ASSERT_NE(set.orbShadow->pixels, nullptr);
    // 0xF800 is pure red in 5-6-5 format: the five red bits set, green and blue zero. Index 15 *
    // 16 + 15 = 255 is column 15 of row 15.
    EXPECT_EQ(set.orbShadow->pixels[0], 0xF800);
    EXPECT_EQ(set.orbShadow->pixels[15 * 16 + 15], 0xF800);
    ASSERT_NE(set.font->pixels, nullptr);
    // Cells are 14 by 20 pixels, ten to a row of 140. Cell 67 is row 6, column 7, so the scan
    // covers x from 98 to 139 and y from 120 to 139.
    for (int y = 0; y < 20; ++y) // cells 67..69 are the last three of row 6
        for (int x = 7 * 14; x < 140; ++x)
            EXPECT_EQ(set.font->pixels[(120 + y) * 140 + x], 0);
    EXPECT_EQ(set.orbBody->pixels[0], 0);
    EXPECT_NE(set.orbBody->pixels[8 * 16 + 8], 0);
    freeSurfaceSet(set);
}

TEST(EmbeddedResources, EveryWaveLoadsWithItsDataChunk)
{
    useEmbeddedResources();
    const uint32_t sizes[9] = {2218, 9717, 6313, 12462, 1823, 833, 19361, 6650, 3364};
    for (int i = 0; i < 9; ++i) {
        SoundEffect effect;
        ASSERT_TRUE(load(effect, kSoundWaveIds[i], nullptr)) << kSoundWaveIds[i];
        EXPECT_EQ(effect.header.length, sizes[i]) << kSoundWaveIds[i];
        // The header points into the effect's own loaded block, not at a separate copy, so the
        // samples are checked before the release.
        EXPECT_EQ(effect.header.data, effect.data + 58) << kSoundWaveIds[i];
        EXPECT_EQ(effect.header.data[0], 128);
        release(effect);
    }
}

TEST(EmbeddedResources, EveryModelLoadsWithTheGeneratorsPartsAndMaterials)
{
    useEmbeddedResources();
    for (const Model& m : makeModels()) {
        Model3D loaded;
        ASSERT_TRUE(loaded.loadFromResource(m.number)) << m.number;
        ASSERT_EQ(loaded.partCount, static_cast<int32_t>(m.parts.size()));
        // Parts lie back to back in one vertex array, so each starts where the counts before it
        // add up to: parts of 36 and 12 vertices would start at 0 and 36.
        int32_t first = 0;
        for (size_t i = 0; i < m.parts.size(); ++i) {
            const ModelPart& part = m.parts[i];
            EXPECT_EQ(loaded.firstVertex[i], first);
            ASSERT_EQ(loaded.vertexCount[i], static_cast<int32_t>(part.vertices.size()));
            // A byte comparison asks for identical bits, stricter than comparing the floats by
            // value.
            EXPECT_EQ(std::memcmp(&loaded.materials[i], &part.material, sizeof(Material)), 0);
            for (size_t v = 0; v < part.vertices.size(); ++v) {
                const Vertex& lv = loaded.vertices[static_cast<size_t>(first) + v];
                EXPECT_EQ(lv.position.x, part.vertices[v].x);
                EXPECT_EQ(lv.position.z, part.vertices[v].z);
                EXPECT_EQ(lv.normal.y, part.vertices[v].ny);
                // The colour field is expected to hold the index of the vertex's part.
                EXPECT_EQ(lv.colour, i);
            }
            first += loaded.vertexCount[i];
        }
    }
}

/** The renderer with counter-clockwise culling keeps a triangle exactly when it faces the
 *  eye: each model is viewed from several sides, triangle by triangle. */
TEST(EmbeddedResources, CullingRemovesExactlyTheFacesTurnedAwayFromTheEye)
{
    useEmbeddedResources();
    registerWindowClass("assets-test", 0, ignoreMessages);
    Renderer3D r;
    ASSERT_TRUE(r.attachWindow(createWindow("assets-test", "assets test", kWindowVisible)));
    // Only the depth buffer is inspected below, so shading has no part in the result.
    r.lightingEnabled = 0;
    r.cullMode = CullCounterClockwise;
    r.setWorldMatrix(identityMatrix());
    const Vec3 eyes[] = {{0, 0.01f, -150}, {150, 40, 0},    {-120, 0, 32},
                         {90, -80, 90},    {-60, 120, -60}, {0, 30, 150}};
    for (int id : {102, 111, 121}) {
        Model3D model;
        ASSERT_TRUE(model.loadFromResource(id));
        int kept = 0, culled = 0;
        for (const Vec3& eye : eyes) {
            r.setCamera(CameraRecord{eye, Vec3{0, 0, 0}, 1.0f, 0.0f});
            for (int32_t p = 0; p < model.partCount; ++p)
                for (int32_t t = 0; t < model.vertexCount[p]; t += 3) {
                    const Vertex* v = model.vertices + model.firstVertex[p] + t;
                    const Vec3 mid{(v[0].position.x + v[1].position.x + v[2].position.x) / 3,
                                   (v[0].position.y + v[1].position.y + v[2].position.y) / 3,
                                   (v[0].position.z + v[1].position.z + v[2].position.z) / 3};
                    Vec3 toEye{eye.x - mid.x, eye.y - mid.y, eye.z - mid.z};
                    toEye = normalise(toEye);
                    // The sign tells the side: for a centre at (0, 0, 30) and the eye at (0, 30,
                    // 150), a normal of (0, 0, 1) gives about 0.97 and must be drawn, while (0, 0,
                    // -1) gives -0.97 and must be culled. The normal comes from the model and
                    // culling goes by vertex order, so the test ties the two together.
                    const float facing = dot(v[0].normal, toEye);
                    // Within about 3 degrees of edge-on a triangle may cover no pixel even when it
                    // faces the eye, so it counts neither as kept nor as culled.
                    if (std::fabs(facing) < 0.05f) continue; // seen edge-on
                    // Clearing before each triangle resets the depths, so any nearer value found
                    // afterwards comes from this triangle alone.
                    r.clearFrame();
                    r.drawVertices(v, 3, TriangleList);
                    bool drawn = false;
                    // The scan stops at the first pixel whose depth has changed; a culled triangle
                    // costs the full 320 by 240 pass.
                    for (int y = 0; y < 320 && !drawn; ++y)
                        for (int x = 0; x < 240 && !drawn; ++x)
                            drawn = r.depthOrigin[x * r.pixelStepX + y * r.pixelStepY] != DepthFar;
                    EXPECT_EQ(drawn, facing > 0)
                        << "model " << id << " triangle " << t / 3 << " part " << p;
                    (drawn ? kept : culled)++;
                }
        }
        // Both counts must be above zero, or a model whose triangles were all skipped as edge-on
        // would pass without testing anything.
        EXPECT_GT(kept, 0) << id;
        EXPECT_GT(culled, 0) << id;
    }
}
