/** @file pipeline.cpp  The mesh pipeline: model-space vertices through the combined
 *  matrix into view space, onto the screen, and in batches to the rasterisers. */
#include "render3d/renderer.h"

#include <algorithm>

Vertex Renderer3D::transformVertex(const Vertex& v) const
{
    Vertex out;
    out.position = transformPoint(combinedMatrix, v.position);
    out.normal = transformDirection(combinedMatrix, v.normal);
    out.colour = v.colour;
    return out;
}

Vertex Renderer3D::projectVertex(const Vertex& v) const
{
    Vertex out = transformVertex(v);
    const float w = static_cast<float>(viewportWidth);
    // A point on the eye plane has no projection; it keeps the screen centre (every
    // primitive with such a vertex is dropped by the rasterisers and the sprites).
    const float inverseZ = out.position.z != 0.0f ? 1.0f / out.position.z : 0.0f;
    const float pixelsPerUnit = inverseZ * w;
    out.position.x = out.position.x * pixelsPerUnit + static_cast<float>(viewportWidth / 2);
    out.position.y = static_cast<float>(viewportHeight / 2) - out.position.y * pixelsPerUnit;
    return out;
}

namespace {

/** How a mode's vertices are cut into batches of the work area: the batch size and how
 *  far the next batch starts. Triangle lists take 999 vertices (a multiple of 3) per
 *  batch; strips repeat the vertices a joint needs (two for triangles, one for lines),
 *  so no primitive is ever cut or drawn twice. */
struct Batching {
    int size;
    int advance;
};

Batching batchingOf(int mode)
{
    switch (mode) {
    case TriangleList: return {999, 999};
    case TriangleStrip: return {kWorkVertices, kWorkVertices - 2};
    case LineStrip: return {kWorkVertices, kWorkVertices - 1};
    default: return {kWorkVertices, kWorkVertices};
    }
}

} // namespace

void Renderer3D::drawVertices(const Vertex* vertices, int count, int mode)
{
    if (vertices == nullptr || count <= 0) return;

    // One normal scale for the whole call, from the first vertex: the world matrix is
    // expected to scale every direction alike. A zero normal gives no scale.
    const float firstLength = vectorLength(transformVertex(vertices[0]).normal);
    const float normalScale = firstLength > 0.0f ? 1.0f / firstLength : 1.0f;
    const float w = static_cast<float>(viewportWidth);
    const float halfW = static_cast<float>(viewportWidth / 2);
    const float halfH = static_cast<float>(viewportHeight / 2);

    const Batching batching = batchingOf(mode);
    for (int start = 0;; start += batching.advance) {
        const int n = std::min(batching.size, count - start);
        for (int i = 0; i < n; ++i) {
            Vertex v = transformVertex(vertices[start + i]);
            const float inverseZ = v.position.z != 0.0f ? 1.0f / v.position.z : 0.0f;
            v.position.x = (v.position.x * w) * inverseZ + halfW;
            v.position.y = halfH - (v.position.y * w) * inverseZ;
            v.normal.x *= normalScale;
            v.normal.y *= normalScale;
            v.normal.z *= normalScale;
            work[i] = v;
        }
        switch (mode) {
        case LineStrip: drawLineStrip(work, n); break;
        case Points: drawPoints(work, n); break;
        case LineList: drawLineList(work, n); break;
        case TriangleList: drawTriangles(work, n, 3); break;
        case TriangleStrip: drawTriangles(work, n, 1); break;
        default: break;
        }
        if (start + n >= count) break;
    }
}
