/** @file renderer.h  The render context: frame and depth buffers, camera, lights,
 *  world matrix, and the entry points of the mesh pipeline and the sprites.
 *
 *  The frame buffer has exactly the layout of the display's frame memory; the 2D
 *  canvas draws into it through frameOrigin. */
#pragma once

#include "platform/platform.h"
#include "render3d/math3d.h"

#include <cstdint>
#include <vector>

struct Surface;

struct LightRecord {
    Vec3 direction; ///< from the lit surface towards the light
    float ambient[3];
    float diffuse[3];
    float specular[3];
    int32_t enabled;
};

struct CameraRecord {
    Vec3 eye;
    Vec3 target;
    float rollCos;
    float rollSin;
};

enum CullMode : int32_t { CullNone = 0, CullClockwise = 1, CullCounterClockwise = 2 };

enum DrawMode : int32_t {
    LineStrip = 0,
    Points = 1,
    LineList = 2,
    TriangleList = 3,
    TriangleStrip = 4,
};

constexpr uint32_t DepthFar = 0xFFFFFFFFu;

/** The fixed screen the rasterisers clip to, in pixels. */
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
/** Vertices the work area holds: the largest batch drawVertices hands a rasteriser. */
constexpr int kWorkVertices = 1000;
/** Number of light slots. */
constexpr int kLightSlots = 8;

class Renderer3D {
  public:
    /** Reads the display properties; no buffers yet. */
    Renderer3D();
    virtual ~Renderer3D();
    Renderer3D(const Renderer3D&) = delete;
    Renderer3D& operator=(const Renderer3D&) = delete;

    /** Allocates the frame and depth buffers for the window; false for a null window,
     *  a display that is not 16 bits, buffers that exist already or a failed allocation. */
    bool attachWindow(WindowHandle window);
    /** 0x00BBGGRR -> pixel of the display's layout (green keeps five bits). */
    uint16_t packRgb(uint32_t colour) const;
    void setClearColour(uint8_t r, uint8_t g, uint8_t b);
    /** The whole span: the colour to the clear colour, the depth to DepthFar. */
    void clearFrame();
    /** The colour of the whole span only; the depth stays. */
    void clearFrameColour();
    /** The depth of the whole span to DepthFar. */
    void clearDepth();
    /** The depth back to DepthFar wherever the rasterisers and the sprites may have written
     *  it since the depth was last cleared (all of it before the first clear): the same
     *  depth as clearDepth gives, as long as nothing else writes it, at the cost of the
     *  area drawn in 3D. */
    void clearDrawnDepth();
    /** Adds columns x0..x1 of rows y0..y1 (inclusive, on the display) to what
     *  clearDrawnDepth clears: every depth write of the rasterisers lies in an area they
     *  marked. */
    void markDepth(int64_t x0, int64_t x1, int64_t y0, int64_t y1)
    {
        drawnLeft = x0 < drawnLeft ? x0 : drawnLeft;
        drawnRight = x1 > drawnRight ? x1 : drawnRight;
        drawnTop = y0 < drawnTop ? y0 : drawnTop;
        drawnBottom = y1 > drawnBottom ? y1 : drawnBottom;
    }
    void setCamera(CameraRecord camera);
    /** Returns the previous world matrix. */
    Matrix4 setWorldMatrix(Matrix4 world);
    bool setLight(int slot, LightRecord light);
    /** Copies the frame to display memory at pixel (0, 0); nothing for null. */
    void present(void* displayMemory) const;

    void drawVertices(const Vertex* vertices, int count, int mode);
    Vertex transformVertex(const Vertex& v) const;
    Vertex projectVertex(const Vertex& v) const;

    /** Draws a width x height rectangle of a Surface, from (srcX, srcY), as a flat
     *  screen-aligned image centred on a model-space point, scaled by perspective and
     *  by `scale`, depth-tested with one depth; texels equal to key are skipped
     *  unless key is 0xFFFF. */
    void drawSprite(const Surface* surface, const Vertex& position, int width, int height, int srcX,
                    int srcY, uint32_t key, float scale);

    // Rasterisers: take projected vertices of the work area.
    void drawTriangles(const Vertex* v, int count, int step);
    void drawPoints(const Vertex* v, int count);
    void drawLineStrip(const Vertex* v, int count);
    void drawLineList(const Vertex* v, int count);

    /** True once attachWindow has made both buffers. */
    bool attached() const;
    /** N: the number of elements from lowestOffset to highestOffset. */
    int64_t spanElements() const;

    // State, in the order of the record; other parts read and write some directly.
    Vertex work[kWorkVertices];
    Matrix4 worldMatrix;
    Matrix4 viewMatrix;
    Material currentMaterial;
    LightRecord viewLights[kLightSlots];
    LightRecord sourceLights[kLightSlots];
    int32_t lightingEnabled = 0;
    int32_t cullMode = CullNone;
    int32_t pixelStepX = 0;
    int32_t pixelStepY = 0;
    int32_t lowestOffset = 0;
    int32_t highestOffset = 0;
    uint32_t* depthOrigin = nullptr;
    uint32_t* depthBuffer = nullptr;
    GXDisplayProperties display{};
    uint16_t currentColour = 0;
    uint16_t clearColour = 0;
    Matrix4 combinedMatrix;
    uint16_t* frameOrigin = nullptr;
    uint16_t* frameBuffer = nullptr;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;

  private:
    void forgetDrawnDepth();
    /** The sprites' work rows: the source column of each pixel of a row, and the row's
     *  texels. */
    std::vector<int32_t> spriteColumns;
    std::vector<uint16_t> spriteTexels;
    /** The rectangle of depth written since the last clear; empty when left > right. */
    int64_t drawnLeft = INT64_MAX, drawnRight = INT64_MIN, drawnTop = INT64_MAX,
            drawnBottom = INT64_MIN;
    /** Whether the depth may differ from DepthFar outside that rectangle (before the first
     *  clear the buffer holds zeros). */
    bool depthUnknown = true;
};
