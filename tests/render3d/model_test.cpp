/** @file model_test.cpp  Loading P3D models from IDM resources (counts, layout, malformed
 *  input, reloading) and drawing them part by part. */
#include "platform/resources.h"
#include "render3d/model.h"
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rtest::AttachedRenderer;
using rtest::P3dPart;

/** A part of n vertices whose fields encode (part, index), with a material encoding part. */
P3dPart numberedPart(int part, int n)
{
    P3dPart p;
    for (int i = 0; i < n; ++i) {
        const auto f = static_cast<float>(i);
        // Position, normal and colour all depend on the part and the index, so a vertex loaded
        // into the wrong slot or part shows up: vertex 2 of part 1 sits at (2, -2, 1.5) with
        // colour 1002.
        p.vertices.push_back(Vertex{
            {f, -f, 0.5f + part}, {0.25f * part, 1, -f}, static_cast<uint16_t>(part * 1000 + i)});
    }
    // The twelve values rise by 0.1 from m + 0.1, so swapped colour groups or components differ
    // within a part, and the same slot differs between parts.
    const float m = static_cast<float>(part);
    p.material = Material{{m + 0.1f, m + 0.2f, m + 0.3f},
                          {m + 0.4f, m + 0.5f, m + 0.6f},
                          {m + 0.7f, m + 0.8f, m + 0.9f},
                          {m + 1.0f, m + 1.1f, m + 1.2f}};
    return p;
}

// Rebuilds the part from its number and size and compares it with what was loaded. All parts share
// one vertex array, so first is the sum of the vertex counts of the parts before it.
void expectPart(const Model3D& model, int part, int first, int n)
{
    // A failed ASSERT leaves only this helper, but that is enough to keep the lookups below from
    // indexing past the loaded parts.
    ASSERT_LT(part, model.partCount);
    EXPECT_EQ(model.firstVertex[part], first) << part;
    EXPECT_EQ(model.vertexCount[part], n) << part;
    const P3dPart expected = numberedPart(part, n);
    for (int i = 0; i < n; ++i) {
        const Vertex& v = model.vertices[first + i];
        const Vertex& e = expected.vertices[i];
        ASSERT_EQ(v.position.x, e.position.x);
        ASSERT_EQ(v.position.y, e.position.y);
        ASSERT_EQ(v.position.z, e.position.z);
        ASSERT_EQ(v.normal.x, e.normal.x);
        ASSERT_EQ(v.normal.z, e.normal.z);
        ASSERT_EQ(v.colour, e.colour);
    }
    // One component from each colour group is enough to catch a group read from the wrong offset.
    const Material& m = model.materials[part];
    EXPECT_EQ(m.ambient[0], expected.material.ambient[0]);
    EXPECT_EQ(m.diffuse[1], expected.material.diffuse[1]);
    EXPECT_EQ(m.specular[2], expected.material.specular[2]);
    EXPECT_EQ(m.emissive[2], expected.material.emissive[2]);
}

class ModelLoading : public testing::Test {
  protected:
    // The resource table is shared by the whole process, so a test's replacement must not leak
    // into the next one.
    void TearDown() override { useEmbeddedResources(); }
    bool load(Model3D& model, const std::vector<uint8_t>& bytes)
    {
        // The copy outlives a temporary passed by the caller. When held grows, its inner vectors
        // are moved and their buffers stay where they are.
        held.push_back(bytes);
        rtest::useIdmResource(121, held.back());
        return model.loadFromResource(121);
    }
    std::vector<std::vector<uint8_t>> held{};
};

TEST_F(ModelLoading, ThreePartsOfTheEyeballsShape)
{
    const std::vector<uint8_t> bytes =
        rtest::p3dBytes({numberedPart(0, 252), numberedPart(1, 36), numberedPart(2, 36)});
    EXPECT_EQ(bytes.size(), 9235u); // 7 + 3 * 52 + 324 * 28
    Model3D model;
    ASSERT_TRUE(load(model, bytes));
    EXPECT_EQ(model.partCount, 3);
    expectPart(model, 0, 0, 252);
    expectPart(model, 1, 252, 36);
    expectPart(model, 2, 288, 36);
}

TEST_F(ModelLoading, EmptyPartStillAdvancesThe52Bytes)
{
    Model3D model;
    ASSERT_TRUE(
        load(model, rtest::p3dBytes({numberedPart(0, 3), numberedPart(1, 0), numberedPart(2, 6)})));
    EXPECT_EQ(model.partCount, 3);
    // The empty part takes no room in the vertex array, so parts 1 and 2 both start at vertex 3.
    expectPart(model, 0, 0, 3);
    expectPart(model, 1, 3, 0);
    expectPart(model, 2, 3, 6);

    AttachedRenderer r;
    EXPECT_TRUE(model.draw(*r));
}

TEST_F(ModelLoading, LoadingAgainReplacesTheModel)
{
    Model3D model;
    ASSERT_TRUE(load(model, rtest::p3dBytes({numberedPart(0, 9)})));
    // Nine vertices again, but split 6 and 3: the total alone would not reveal stale data, while
    // vertex 6 must now carry colour 1000 instead of 6.
    ASSERT_TRUE(load(model, rtest::p3dBytes({numberedPart(0, 6), numberedPart(1, 3)})));
    EXPECT_EQ(model.partCount, 2);
    expectPart(model, 0, 0, 6);
    expectPart(model, 1, 6, 3);

    // A file with no parts is valid: loading succeeds and empties the model, unlike malformed
    // input, which leaves it alone.
    ASSERT_TRUE(load(model, rtest::p3dBytes({})));
    EXPECT_EQ(model.partCount, 0);
    AttachedRenderer r;
    EXPECT_TRUE(model.draw(*r));
}

TEST_F(ModelLoading, MalformedInputKeepsTheEarlierModel)
{
    Model3D model;
    ASSERT_TRUE(load(model, rtest::p3dBytes({numberedPart(0, 3), numberedPart(1, 6)})));
    // Comparing the pointer as well as the counts shows that a failed load does not even swap the
    // buffer for an equal one.
    const Vertex* vertices = model.vertices;

    // The counts are the reverse of the loaded model's, so a bad file that got through would leave
    // 3 in vertexCount[1] where 6 is expected.
    const std::vector<uint8_t> good = rtest::p3dBytes({numberedPart(0, 6), numberedPart(1, 3)});
    std::vector<std::vector<uint8_t>> bad;
    // Every proper prefix is tried, from empty up to one byte short of the full 7 + 2 * 52 + 9 *
    // 28 = 363 bytes.
    for (size_t n = 0; n < good.size(); ++n)
        bad.emplace_back(good.begin(), good.begin() + n);
    // Overwrites bytes in a copy of the good file without changing its length. Counts are
    // little-endian: the part count is at offset 3, the first part's vertex count at offset 7.
    auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        for (size_t i = 0; i < bytes.size(); ++i)
            b[offset + i] = bytes[i];
        return b;
    };
    bad.push_back(patched(0, {'P', '3', 'E'})); // wrong magic
    bad.push_back(patched(0, {'p'}));
    bad.push_back(patched(3, {0xFF, 0xFF, 0xFF, 0xFF})); // part count far too large
    bad.push_back(patched(3, {3, 0, 0, 0}));             // one part more than stored
    bad.push_back(patched(7, {0xFF, 0xFF, 0xFF, 0xFF})); // vertex count far too large
    bad.push_back(patched(7, {0x25, 0x49, 0x92, 0x09})); // 28 n wraps 32 bits
    bad.push_back(patched(7, {7, 0, 0, 0}));             // one vertex more
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(load(model, bad[i])) << i;
        ASSERT_EQ(model.vertices, vertices) << i;
        EXPECT_EQ(model.partCount, 2) << i;
        EXPECT_EQ(model.vertexCount[1], 6) << i;
    }

    // With an empty table the resource cannot be found at all, and this failure must keep the
    // model too.
    setResourceTable(ResourceTable{nullptr, 0});
    EXPECT_FALSE(model.loadFromResource(121));
    EXPECT_EQ(model.vertices, vertices);

    // Bytes after the last part are not part of the model and do no harm.
    std::vector<uint8_t> longer = good;
    longer.push_back(0xAB);
    // Success here also shows that the unpatched bytes load, so the rejections above come from the
    // damage done to them.
    EXPECT_TRUE(load(model, longer));
    expectPart(model, 1, 6, 3);
}

TEST_F(ModelLoading, DrawLightsEachPartWithItsMaterialAndRestoresTheCurrentOne)
{
    // Two flat triangles facing the eye at depth 50, part 0 on the left, part 1 on the
    // right; emissive red and emissive green under one dark light.
    auto triangle = [](float left) {
        std::vector<Vertex> v;
        // A right triangle with legs of 60 pixels. The points probed below lie 10 pixels in from
        // both legs, well clear of the edges.
        for (auto [sx, sy] : {std::pair{left, 100.0f}, {left + 60, 100.0f}, {left, 160.0f}})
            v.push_back(Vertex{rtest::unproject(sx, sy, 50), {0, 0, -1}, 0});
        return v;
    };
    P3dPart red{triangle(20), Material{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}};
    P3dPart green{triangle(140), Material{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}}};
    Model3D model;
    ASSERT_TRUE(load(model, rtest::p3dBytes({red, green})));

    AttachedRenderer r;
    r->lightingEnabled = 1;
    // The light's colours are all zero, so a part's pixels can only get their colour from its
    // emissive term.
    r->setLight(0, LightRecord{{0, 0, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1});
    // Each group has a nonzero component that neither part's material has, so a part's material
    // left behind by draw would fail the checks at the end.
    const Material before{{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {0.25f, 0, 0}};
    r->currentMaterial = before;
    EXPECT_TRUE(model.draw(*r));
    EXPECT_EQ(r.pixel(30, 110), 0xF800);
    // Full green gives 0x07C0, not 0x07E0: the lowest of the six green bits stays clear.
    EXPECT_EQ(r.pixel(150, 110), 0x07C0);
    EXPECT_EQ(r->currentMaterial.ambient[0], 0.5f);
    EXPECT_EQ(r->currentMaterial.diffuse[1], 0.5f);
    EXPECT_EQ(r->currentMaterial.specular[2], 0.5f);
    EXPECT_EQ(r->currentMaterial.emissive[0], 0.25f);
}

TEST(EmbeddedModels, CountsOfTheThreeModels)
{
    // Selected explicitly so that the test does not depend on which table an earlier one left in
    // place.
    useEmbeddedResources();
    struct Case {
        int resource;
        std::vector<int> counts;
    };
    for (const Case& c : {Case{102, {33}}, Case{111, {114}}, Case{121, {252, 36, 36}}}) {
        Model3D model;
        ASSERT_TRUE(model.loadFromResource(c.resource)) << c.resource;
        // Must stop here on a mismatch, because the loop below indexes the model's arrays by the
        // expected number of parts.
        ASSERT_EQ(model.partCount, static_cast<int>(c.counts.size())) << c.resource;
        int first = 0;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(model.vertexCount[i], c.counts[i]) << c.resource;
            EXPECT_EQ(model.firstVertex[i], first) << c.resource;
            // Running start of the next part: for resource 121 it goes 0, 252, 288.
            first += c.counts[i];
        }
    }
}

} // namespace
