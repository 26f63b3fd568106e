/** @file model.cpp  P3D models: reading an "IDM" resource into part arrays, and drawing
 *  the parts through the renderer, each with its material.
 *
 *  P3D layout, little-endian throughout and unaligned from offset 3 on:
 *    "P3D", u32 part count, then per part: u32 vertex count n, n vertex records of
 *    28 bytes (position xyz, normal xyz as f32, u16 colour, 2 reserved bytes), and a
 *    48-byte material (ambient, diffuse, specular, emissive; three f32 each). */
#include "render3d/model.h"

#include "base/byte_order.h"
#include "platform/platform.h"
#include "render3d/renderer.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kHeaderBytes = 7;
constexpr size_t kVertexBytes = 28;
constexpr size_t kMaterialBytes = 48;
constexpr size_t kPartOverhead = 4 + kMaterialBytes;

Vertex readVertex(LeReader& in)
{
    Vertex v;
    v.position = Vec3{in.f32(), in.f32(), in.f32()};
    v.normal = Vec3{in.f32(), in.f32(), in.f32()};
    v.colour = in.u16();
    in.skip(2); // reserved
    return v;
}

Material readMaterial(LeReader& in)
{
    Material m;
    for (float* group : {m.ambient, m.diffuse, m.specular, m.emissive})
        for (int c = 0; c < 3; ++c)
            group[c] = in.f32();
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

    // Validation before anything changes: the magic, and every part record lying wholly
    // inside the resource. A malformed resource leaves the earlier model in place.
    LeReader check(resource.data, resource.size);
    if (!check.tag("P3D")) return false;
    const uint32_t parts = check.u32();
    if (!check.ok() || parts > check.remaining() / kPartOverhead) return false;
    size_t totalVertices = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        const uint32_t n = check.u32();
        if (!check.ok() || check.remaining() < kMaterialBytes ||
            n > (check.remaining() - kMaterialBytes) / kVertexBytes)
            return false;
        check.skip(kVertexBytes * n + kMaterialBytes);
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

    LeReader in(resource.data, resource.size);
    in.skip(kHeaderBytes);
    int32_t running = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        const auto n = static_cast<int32_t>(in.u32());
        newFirst[i] = running;
        newCount[i] = n;
        for (int32_t k = 0; k < n; ++k)
            newVertices[running + k] = readVertex(in);
        newMaterials[i] = readMaterial(in);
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
