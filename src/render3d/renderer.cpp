/** @file renderer.cpp  The render context: display layout, frame and depth buffers,
 *  colour packing, clearing, camera, world matrix, lights and the copy to the display. */
#include "render3d/renderer.h"

#include "platform/pixel565.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Pixel (0, 0) sits this many elements into each buffer, so that displays with negative
// pitches (offsets below pixel (0, 0)) still land inside the allocation.
constexpr int64_t kOriginElement = 38400;

} // namespace

Renderer3D::Renderer3D()
{
    worldMatrix = identityMatrix();
    viewMatrix = identityMatrix();
    combinedMatrix = identityMatrix();
    currentMaterial = Material{};
    for (int slot = 0; slot < kLightSlots; ++slot) {
        viewLights[slot] = LightRecord{};
        sourceLights[slot] = LightRecord{};
    }
    display = GXGetDisplayProperties();
    pixelStepX = display.cbxPitch / 2;
    pixelStepY = display.cbyPitch / 2;
    const int64_t spanX = (static_cast<int64_t>(display.cxWidth) - 1) * pixelStepX;
    const int64_t spanY = (static_cast<int64_t>(display.cyHeight) - 1) * pixelStepY;
    int64_t lowest = 0;
    int64_t highest = 0;
    (spanX < 0 ? lowest : highest) += spanX;
    (spanY < 0 ? lowest : highest) += spanY;
    // A display description that does not fit 32-bit offsets is left with an empty
    // span, which attachWindow refuses.
    if (lowest >= INT32_MIN && highest <= INT32_MAX) {
        lowestOffset = static_cast<int32_t>(lowest);
        highestOffset = static_cast<int32_t>(highest);
    }
}

Renderer3D::~Renderer3D()
{
    delete[] frameBuffer;
    delete[] depthBuffer;
}

int64_t Renderer3D::spanElements() const
{
    return static_cast<int64_t>(highestOffset) - lowestOffset + 1;
}

bool Renderer3D::attached() const { return frameOrigin != nullptr && depthOrigin != nullptr; }

bool Renderer3D::attachWindow(WindowHandle window)
{
    if (window == nullptr) return false;
    WindowRect rect{};
    if (!getWindowRect(window, &rect)) return false;
    viewportWidth = rect.right - rect.left;
    viewportHeight = rect.bottom - rect.top;

    // The rasterisers clip to the fixed 240 x 320 screen, so a smaller display would let
    // them write past its frame; such a display is refused like one of the wrong depth.
    if (display.cxWidth < static_cast<uint32_t>(kScreenWidth) ||
        display.cyHeight < static_cast<uint32_t>(kScreenHeight))
        return false;
    const int64_t n = spanElements();
    if (n <= 1) return false;
    // Two spans, pixel (0, 0) at element 38400 - lowestOffset; for a display smaller than
    // 38400 elements the allocation grows so that the whole span still fits.
    const int64_t elements = std::max<int64_t>(2 * n, kOriginElement + n);
    const int64_t origin = kOriginElement - lowestOffset;

    if (frameBuffer != nullptr || display.cBPP != 16) return false;
    frameBuffer = new (std::nothrow) uint16_t[static_cast<size_t>(elements)]();
    if (frameBuffer == nullptr) return false;
    frameOrigin = frameBuffer + origin;

    if (depthBuffer != nullptr || display.cBPP != 16) return false;
    depthBuffer = new (std::nothrow) uint32_t[static_cast<size_t>(elements)]();
    if (depthBuffer == nullptr) return false;
    depthOrigin = depthBuffer + origin;
    return true;
}

uint16_t Renderer3D::packRgb(uint32_t colour) const
{
    return packColourValue(colour, (display.ffFormat & kfDirect565) != 0,
                           (display.ffFormat & kfDirect555) != 0);
}

void Renderer3D::setClearColour(uint8_t r, uint8_t g, uint8_t b)
{
    clearColour = packRgb(static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
                          static_cast<uint32_t>(b) << 16);
}

void Renderer3D::clearFrame()
{
    if (frameOrigin == nullptr) return;
    clearFrameColour();
    clearDepth();
}

void Renderer3D::clearFrameColour()
{
    if (frameOrigin == nullptr) return;
    uint16_t* const span = frameOrigin + lowestOffset;
    // A colour whose two bytes are alike (black, white) is a fill of bytes, which the C
    // library (and WebAssembly's memory.fill) does at the memory's own speed.
    if ((clearColour >> 8) == (clearColour & 0xFF))
        std::memset(span, clearColour & 0xFF, size_t(spanElements()) * sizeof(uint16_t));
    else
        std::fill_n(span, spanElements(), clearColour);
}

void Renderer3D::forgetDrawnDepth()
{
    drawnLeft = INT64_MAX;
    drawnRight = INT64_MIN;
    drawnTop = INT64_MAX;
    drawnBottom = INT64_MIN;
    depthUnknown = false;
}

void Renderer3D::clearDepth()
{
    if (depthOrigin == nullptr) return;
    std::fill_n(depthOrigin + lowestOffset, spanElements(), DepthFar);
    forgetDrawnDepth();
}

void Renderer3D::clearDrawnDepth()
{
    if (depthOrigin == nullptr) return;
    const int64_t left = std::max<int64_t>(drawnLeft, 0);
    const int64_t right = std::min<int64_t>(drawnRight, int64_t(display.cxWidth) - 1);
    const int64_t top = std::max<int64_t>(drawnTop, 0);
    const int64_t bottom = std::min<int64_t>(drawnBottom, int64_t(display.cyHeight) - 1);
    // A rectangle that reaches past the display was not made by the clipped rasterisers:
    // the whole depth is cleared then, as it is before the first clear.
    if (depthUnknown || left != drawnLeft || right != drawnRight || top != drawnTop ||
        bottom != drawnBottom) {
        clearDepth();
        return;
    }
    for (int64_t y = top; y <= bottom; ++y) {
        uint32_t* row = depthOrigin + y * pixelStepY + left * pixelStepX;
        if (pixelStepX == 1) {
            std::fill_n(row, right - left + 1, DepthFar);
        } else {
            for (int64_t x = left; x <= right; ++x, row += pixelStepX)
                *row = DepthFar;
        }
    }
    forgetDrawnDepth();
}

void Renderer3D::setCamera(CameraRecord camera)
{
    const Vec3 eye = camera.eye;
    const Vec3 target = camera.target;
    const Matrix4 toEye = translation(-eye.x, -eye.y, -eye.z);
    const float dx = target.x - eye.x;
    const float dy = target.y - eye.y;
    const float dz = target.z - eye.z;

    // Yaw: turns the horizontal direction towards the target onto +z. A target straight
    // above or below the eye has no horizontal direction; the yaw then stays zero.
    const float h = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
    float s = 0.0f;
    float c = 1.0f;
    if (h > 0.0f) {
        const float inverseH = 1.0f / h;
        s = dx * inverseH;
        c = dz * inverseH;
    }
    Matrix4 yaw = identityMatrix();
    yaw.m[0][0] = c;
    yaw.m[0][2] = s;
    yaw.m[2][0] = -s;
    yaw.m[2][2] = c;

    // Pitch: after yaw and pitch the direction towards the target is +z. Float error can
    // make 1 - cp^2 slightly negative for a level camera; it is clamped at 0.
    const float d =
        static_cast<float>(std::sqrt(static_cast<double>((dx * dx + dy * dy) + dz * dz)));
    float cp = 1.0f;
    if (d > 0.0f) {
        const float inverseD = 1.0f / d;
        const Vec3 f{dx * inverseD, dy * inverseD, dz * inverseD};
        cp = dot(Vec3{s, 0.0f, c}, f);
    }
    const float sinSquared = std::max(0.0f, 1.0f - cp * cp);
    const float sp = signOf(dy) * static_cast<float>(std::sqrt(static_cast<double>(sinSquared)));
    Matrix4 pitch = identityMatrix();
    pitch.m[1][1] = cp;
    pitch.m[1][2] = sp;
    pitch.m[2][1] = -sp;
    pitch.m[2][2] = cp;

    Matrix4 roll = identityMatrix();
    roll.m[0][0] = camera.rollCos;
    roll.m[0][1] = camera.rollSin;
    roll.m[1][0] = -camera.rollSin;
    roll.m[1][1] = camera.rollCos;

    viewMatrix = multiply(multiply(multiply(toEye, yaw), pitch), roll);
    for (int slot = 0; slot < kLightSlots; ++slot)
        viewLights[slot].direction =
            normalise(transformDirection(viewMatrix, sourceLights[slot].direction));
    combinedMatrix = multiply(worldMatrix, viewMatrix);
}

Matrix4 Renderer3D::setWorldMatrix(Matrix4 world)
{
    const Matrix4 previous = worldMatrix;
    worldMatrix = world;
    combinedMatrix = multiply(worldMatrix, viewMatrix);
    return previous;
}

bool Renderer3D::setLight(int slot, LightRecord light)
{
    if (slot < 0 || slot >= kLightSlots) return false;
    light.enabled = 1;
    sourceLights[slot] = light;
    viewLights[slot] = light;
    return true;
}

void Renderer3D::present(void* displayMemory) const
{
    if (displayMemory == nullptr || frameOrigin == nullptr) return;
    uint16_t* destination = static_cast<uint16_t*>(displayMemory) + lowestOffset;
    std::memcpy(destination, frameOrigin + lowestOffset,
                static_cast<size_t>(spanElements()) * sizeof(uint16_t));
}
