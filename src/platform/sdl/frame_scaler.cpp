/** @file frame_scaler.cpp  Placing, comparing and enlarging the frame for the window. */
#include "platform/sdl/frame_scaler.h"

#include <cstring>

namespace sdlbackend {

namespace {

// Works out where the frame sits in a surface, which rows changed, and what 32-bit pixels they
// become. The inclusive band from changedRows() and the scale from placeFrame() have the form
// scaleRows() takes, while toFrame() runs the placement backwards for input points. Nothing is
// kept between calls: the caller owns the frames, the palette and the surface.
constexpr size_t kRowBytes = kFrameWidth * sizeof(uint16_t);

/** Floor division for a positive divisor (points left of the frame stay left of it). */
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

FramePlacement placeFrame(int surfaceWidth, int surfaceHeight)
{
    FramePlacement p;
    const int byWidth = surfaceWidth / kFrameWidth;
    const int byHeight = surfaceHeight / kFrameHeight;
    p.scale = byWidth < byHeight ? byWidth : byHeight;
    // A surface smaller than the frame gives 0 here, and toFrame() would then divide by zero. At
    // scale 1 a 200-pixel width gives left = -20, so the margins can be negative.
    if (p.scale < 1) p.scale = 1;
    p.left = (surfaceWidth - kFrameWidth * p.scale) / 2;
    p.top = (surfaceHeight - kFrameHeight * p.scale) / 2;
    return p;
}

// With left = 40 and scale = 3, x = 39 gives -1; plain division would give 0, a column inside the
// frame.
void FramePlacement::toFrame(int x, int y, int* frameX, int* frameY) const
{
    *frameX = floorDiv(x - left, scale);
    *frameY = floorDiv(y - top, scale);
}

bool changedRows(const uint16_t* frame, const uint16_t* shown, int* first, int* last)
{
    int top = 0;
    while (top < kFrameHeight &&
           std::memcmp(frame + top * kFrameWidth, shown + top * kFrameWidth, kRowBytes) == 0)
        ++top;
    if (top == kFrameHeight) return false;
    int bottom = kFrameHeight - 1;
    // Row top is known to differ, so the search can stop there; a single changed row gives first
    // == last.
    while (bottom > top &&
           std::memcmp(frame + bottom * kFrameWidth, shown + bottom * kFrameWidth, kRowBytes) == 0)
        --bottom;
    *first = top;
    *last = bottom;
    return true;
}

void scaleRows(const uint16_t* frame, const uint32_t* palette, int first, int last, int scale,
               uint8_t* out, int pitch)
{
    const size_t rowBytes = static_cast<size_t>(kFrameWidth) * scale * sizeof(uint32_t);
    for (int y = first; y <= last; ++y) {
        const uint16_t* source = frame + y * kFrameWidth;
        auto* row = reinterpret_cast<uint32_t*>(out);
        if (scale == 1) {
            for (int x = 0; x < kFrameWidth; ++x)
                row[x] = palette[source[x]];
        } else {
            uint32_t* to = row;
            for (int x = 0; x < kFrameWidth; ++x) {
                const uint32_t pixel = palette[source[x]];
                for (int i = 0; i < scale; ++i)
                    *to++ = pixel;
            }
        }
        // This step and the copy loop together advance out by scale rows, to where the next frame
        // row starts.
        out += pitch;
        // The other rows of the same frame row are copies of the first.
        for (int i = 1; i < scale; ++i, out += pitch)
            std::memcpy(out, row, rowBytes);
    }
}

bool isSoftwareGl(const char* renderer)
{
    if (renderer == nullptr) return false;
    static const char* const kSoftware[] = {
        "llvmpipe", "softpipe",    "Software Rasterizer",    "SWR",
        "swrast",   "GDI Generic", "Apple Software Renderer"};
    for (const char* name : kSoftware)
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

} // namespace sdlbackend
