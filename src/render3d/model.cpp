/** @file model.cpp  P3D models: reading an "IDM" resource into part arrays, and drawing
 *  the parts through the renderer, each with its material.
 *
 *  P3D layout, little-endian throughout and unaligned from offset 3 on:
 *    "P3D", u32 part count, then per part: u32 vertex count n, n vertex records of
 *    28 bytes (position xyz, normal xyz as f32, u16 colour, 2 reserved bytes), and a
 *    48-byte material (ambient, diffuse, specular, emissive; three f32 each). */
#include "render3d/model.h"

#include "platform/platform.h"
#include "render3d/renderer.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kHeaderBytes = 7;
constexpr size_t kVertexBytes = 28;
constexpr size_t kMaterialBytes = 48;
constexpr size_t kPartOverhead = 4 + kMaterialBytes;

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

float readF32(const uint8_t* p) { return std::bit_cast<float>(readU32(p)); }

Vertex readVertex(const uint8_t* p)
{
    Vertex v;
    v.position = Vec3{readF32(p), readF32(p + 4), readF32(p + 8)};
    v.normal = Vec3{readF32(p + 12), readF32(p + 16), readF32(p + 20)};
    v.colour = readU16(p + 24);
    return v;
}

Material readMaterial(const uint8_t* p)
{
    Material m;
    for (int c = 0; c < 3; ++c) {
        m.ambient[c] = readF32(p + 4 * c);
        m.diffuse[c] = readF32(p + 12 + 4 * c);
        m.specular[c] = readF32(p + 24 + 4 * c);
        m.emissive[c] = readF32(p + 36 + 4 * c);
    }
    return m;
}

} // namespace

Model3D::~Model3D() { release(); }

void Model3D::release()
{
    delete[] firstVertex;
    delete[] vertexCount;
    delete[] materials;
    delete[] vertices;
    firstVertex = nullptr;
    vertexCount = nullptr;
    materials = nullptr;
    vertices = nullptr;
    partCount = 0;
}

bool Model3D::loadFromResource(int resourceNumber)
{
    const ResourceBytes resource = findResource(resourceNumber, ResourceType::Idm);
    if (resource.data == nullptr) return false;
    const uint8_t* bytes = resource.data;
    const size_t size = resource.size;

    // Validation before anything changes: the magic, and every part record lying wholly
    // inside the resource. A malformed resource leaves the earlier model in place.
    if (size < kHeaderBytes || std::memcmp(bytes, "P3D", 3) != 0) return false;
    const uint32_t parts = readU32(bytes + 3);
    if (parts > (size - kHeaderBytes) / kPartOverhead) return false;
    size_t offset = kHeaderBytes;
    size_t totalVertices = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        if (size - offset < kPartOverhead) return false;
        const uint32_t n = readU32(bytes + offset);
        if (n > (size - offset - kPartOverhead) / kVertexBytes) return false;
        offset += kPartOverhead + kVertexBytes * n;
        totalVertices += n;
    }
    // Every count fits the resource, so the totals fit int32 for any resource below
    // 56 GB; larger declared totals are refused rather than wrapped.
    if (totalVertices > static_cast<size_t>(INT32_MAX)) return false;

    // The new arrays are made before the old ones go, so a failed allocation also keeps
    // the earlier model.
    std::unique_ptr<int32_t[]> newFirst(new (std::nothrow) int32_t[parts]);
    std::unique_ptr<int32_t[]> newCount(new (std::nothrow) int32_t[parts]);
    std::unique_ptr<Material[]> newMaterials(new (std::nothrow) Material[parts]);
    std::unique_ptr<Vertex[]> newVertices(new (std::nothrow) Vertex[totalVertices]);
    if (!newFirst || !newCount || !newMaterials || !newVertices) return false;

    offset = kHeaderBytes;
    int32_t running = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        const auto n = static_cast<int32_t>(readU32(bytes + offset));
        offset += 4;
        newFirst[i] = running;
        newCount[i] = n;
        for (int32_t k = 0; k < n; ++k, offset += kVertexBytes)
            newVertices[running + k] = readVertex(bytes + offset);
        newMaterials[i] = readMaterial(bytes + offset);
        offset += kMaterialBytes;
        running += n;
    }

    release();
    firstVertex = newFirst.release();
    vertexCount = newCount.release();
    materials = newMaterials.release();
    vertices = newVertices.release();
    partCount = static_cast<int32_t>(parts);
    return true;
}

bool Model3D::draw(Renderer3D& renderer) const
{
    const Material saved = renderer.currentMaterial;
    for (int32_t i = 0; i < partCount; ++i) {
        renderer.currentMaterial = materials[i];
        renderer.drawVertices(vertices + firstVertex[i], vertexCount[i], TriangleList);
    }
    renderer.currentMaterial = saved;
    return true;
}
