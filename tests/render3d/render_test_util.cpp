/** @file render_test_util.cpp  Helpers of the renderer tests. */
#include "render_test_util.h"

#include "base/byte_order.h"

#include "platform/resources.h"
#include "png/png_io.h"

#include <cstring>

namespace rtest {

namespace {

// Answers 0 to whatever it is sent, since the tests need the window to exist and not to react.
intptr_t ignoreMessages(WindowHandle, uint32_t, uint32_t, uint32_t) { return 0; }

// Kept at namespace scope because the resource table is given its address, so it has to outlive
// the call that fills it.
ResourceEntry fixtureEntry{};

} // namespace

WindowHandle freshWindow()
{
    registerWindowClass("render3d-test", 0, ignoreMessages);
    return createWindow("render3d-test", "render3d test", kWindowVisible);
}

AttachedRenderer::AttachedRenderer() : r(std::make_unique<Renderer3D>())
{
    // Attaching comes first because the frame and depth buffers are null until then. The colour is
    // set before clearFrame, which fills with it. A new depth buffer holds zeros, so without the
    // clear writtenPixels would count all 76800 pixels.
    r->attachWindow(freshWindow());
    r->setClearColour(0, 0, 0);
    r->clearFrame();
}

uint16_t AttachedRenderer::pixel(int x, int y) const
{
    // With steps 1 and 240, pixel (5, 2) is element 485 from the origin. There is no range check:
    // x = 240 reads the first pixel of the next row.
    return r->frameOrigin[x * r->pixelStepX + y * r->pixelStepY];
}

uint32_t AttachedRenderer::depth(int x, int y) const
{
    return r->depthOrigin[x * r->pixelStepX + y * r->pixelStepY];
}

int AttachedRenderer::writtenPixels() const
{
    int n = 0;
    // Counts by depth alone, so a pixel drawn in the clear colour still counts.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            n += depth(x, y) != DepthFar;
    return n;
}

std::vector<uint16_t> AttachedRenderer::frame() const
{
    std::vector<uint16_t> out;
    out.reserve(kScreenWidth * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            out.push_back(pixel(x, y));
    return out;
}

uint64_t AttachedRenderer::frameHash() const
{
    uint64_t h = 14695981039346656037ull;
    for (uint16_t p : frame()) {
        // The low byte goes in first whatever the host's byte order: 0x1234 feeds 0x34, then 0x12.
        for (int b = 0; b < 2; ++b) {
            h ^= static_cast<uint8_t>(p >> (8 * b));
            h *= 1099511628211ull;
        }
    }
    return h;
}

bool AttachedRenderer::writePng(const std::string& path) const
{
    const std::vector<uint16_t> pixels = frame();
    return writePng565(path, pixels.data(), kScreenWidth, kScreenHeight);
}

Vertex screenVertex(float x, float y, float z, uint16_t colour, Vec3 normal)
{
    return Vertex{Vec3{x, y, z}, normal, colour};
}

Vec3 unproject(float sx, float sy, float z)
{
    // Inverts sx = 120 + 240 x / z and sy = 160 - 240 y / z. For example (240, 160) at depth 100
    // gives x = 50, y = 0.
    return Vec3{(sx - 120.0f) * z / 240.0f, (160.0f - sy) * z / 240.0f, z};
}

std::vector<uint8_t> p3dBytes(const std::vector<P3dPart>& parts)
{
    std::vector<uint8_t> bytes;
    LeWriter out(bytes);
    out.tag("P3D");
    out.u32(static_cast<uint32_t>(parts.size()));
    for (const P3dPart& part : parts) {
        // A part is its vertex count, 28 bytes per vertex and 48 bytes of material, so the 36
        // vertices of a cube take 4 + 1008 + 48 = 1060 bytes.
        out.u32(static_cast<uint32_t>(part.vertices.size()));
        for (const Vertex& v : part.vertices) {
            for (float f :
                 {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z})
                out.f32(f);
            out.u16(v.colour);
            out.u16(0); // reserved
        }
        for (const float* group : {part.material.ambient, part.material.diffuse,
                                   part.material.specular, part.material.emissive})
            for (int i = 0; i < 3; ++i)
                out.f32(group[i]);
    }
    return bytes;
}

P3dPart cubePart(float h, const Material& material)
{
    P3dPart part;
    part.material = material;
    // Each face: outward normal n and two in-face axes u, v with u x v = n; corners
    // c(a, b) = n h + u a h + v b h. Triangles (c--, c+-, c++) and (c--, c++, c-+) then
    // satisfy (P1 - P0) x (P2 - P0) along n.
    const Vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& face : faces) {
        const Vec3 n = face[0], u = face[1], v = face[2];
        // For the +x face the first three corners are (1, -1, -1), (1, 1, -1) and (1, 1, 1) times
        // h. Their edges (0, 2h, 0) and (0, 2h, 2h) have the cross product (4h², 0, 0), along n.
        auto corner = [&](float a, float b) {
            return Vertex{Vec3{(n.x + u.x * a + v.x * b) * h, (n.y + u.y * a + v.y * b) * h,
                               (n.z + u.z * a + v.z * b) * h},
                          n, 0};
        };
        const Vertex c00 = corner(-1, -1), c10 = corner(1, -1), c11 = corner(1, 1),
                     c01 = corner(-1, 1);
        // Corners are repeated instead of shared, giving a plain triangle list in which each face
        // keeps its own flat normal.
        for (const Vertex& c : {c00, c10, c11, c00, c11, c01})
            part.vertices.push_back(c);
    }
    return part;
}

void useIdmResource(int id, const std::vector<uint8_t>& bytes)
{
    // The single entry is overwritten in place, so a second call replaces the first fixture.
    // Resizing the vector afterwards can move its bytes away from the pointer stored here.
    fixtureEntry = ResourceEntry{id, ResourceType::Idm, bytes.data(), bytes.size()};
    setResourceTable(ResourceTable{&fixtureEntry, 1});
}

} // namespace rtest
