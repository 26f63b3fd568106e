/** @file render_test_util.h  Shared helpers of the renderer tests: an attached renderer,
 *  pixel and depth access, screen-space vertices, P3D fixtures and frame hashes. */
#pragma once

#include "platform/platform.h"
#include "render3d/math3d.h"
#include "render3d/renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rtest {

/** A fresh headless window (the renderer only reads its rectangle). */
WindowHandle freshWindow();

/** A renderer attached to a headless window, cleared to black, lighting off. */
struct AttachedRenderer {
    AttachedRenderer();
    Renderer3D& operator*() { return *r; }
    Renderer3D* operator->() { return r.get(); }

    uint16_t pixel(int x, int y) const;
    uint32_t depth(int x, int y) const;
    /** Number of screen pixels whose depth is not DepthFar. */
    int writtenPixels() const;
    /** The frame as 240 x 320 row-major pixels. */
    std::vector<uint16_t> frame() const;
    /** FNV-1a 64 of the frame's pixels, row-major, each as two little-endian bytes. */
    uint64_t frameHash() const;
    /** Writes the frame as a PNG (to look at it). */
    bool writePng(const std::string& path) const;

    std::unique_ptr<Renderer3D> r;
};

/** A vertex already in screen space (x, y in pixels, z the view depth). */
Vertex screenVertex(float x, float y, float z, uint16_t colour = 0xFFFF,
                    Vec3 normal = Vec3{0.0f, 0.0f, -1.0f});

/** Model-space point that the identity world and view matrices project to screen (sx, sy)
 *  at view depth z on the 240 x 320 viewport. */
Vec3 unproject(float sx, float sy, float z);

/** Little-endian P3D writer for fixtures. */
struct P3dPart {
    std::vector<Vertex> vertices;
    Material material{};
};
std::vector<uint8_t> p3dBytes(const std::vector<P3dPart>& parts);

/** A closed cube of half-size h about the origin, 12 triangles wound the P3D way: the
 *  cross product (P1 - P0) x (P2 - P0) points along the face's outward unit normal. */
P3dPart cubePart(float h, const Material& material);

/** Registers one fixture resource of type IDM (bytes must outlive its use). */
void useIdmResource(int id, const std::vector<uint8_t>& bytes);

} // namespace rtest
