/** @file model.h  P3D models: loading from "IDM" resources and drawing part by part. */
#pragma once

#include "render3d/math3d.h"

#include <cstdint>

class Renderer3D;

class Model3D {
  public:
    Model3D() = default;
    virtual ~Model3D();
    Model3D(const Model3D&) = delete;
    Model3D& operator=(const Model3D&) = delete;

    /** Loads the P3D model of resource (number, "IDM"), replacing any earlier model.
     *  False, with the earlier model kept, for a missing resource, a wrong magic, counts
     *  that reach beyond the resource's size, or a failed allocation. Never reads past
     *  the resource. */
    bool loadFromResource(int resourceNumber);
    /** Draws every part with its material; restores the renderer's material. */
    bool draw(Renderer3D& renderer) const;
    /** Releases the arrays; the object is then empty (no parts). */
    void release();

    int32_t* firstVertex = nullptr;
    int32_t* vertexCount = nullptr;
    int32_t partCount = 0;
    Material* materials = nullptr;
    Vertex* vertices = nullptr;
};
