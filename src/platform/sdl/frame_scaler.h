/** @file frame_scaler.h  The pieces of presenting the 240 x 320 frame that need no window:
 *  where the frame lies in a window of some size, which rows changed since the frame
 *  last shown, the whole-pixel enlargement into 32-bit window pixels, and whether an
 *  OpenGL implementation renders in software.
 *
 *  Where OpenGL runs on the GPU, the backend presents through SDL's renderer (a texture,
 *  scaled by the GPU, presents paced by vsync). Where it runs on the CPU (llvmpipe under a
 *  virtual X server, a machine without a GPU driver), scaling through it costs far more
 *  than the game itself, so the backend enlarges the frame with scaleRows() into the
 *  window's own surface. Either way a frame equal to the one shown is not presented again
 *  and only the band of rows that changed is converted. */
#pragma once

#include <cstdint>

namespace sdlbackend {

constexpr int kFrameWidth = 240;
constexpr int kFrameHeight = 320;

/** Where the frame lies in a surface: the largest whole scale (at least 1) that fits,
 *  centred; the rest of the surface is black. */
struct FramePlacement {
    int scale = 1;
    int left = 0;
    int top = 0;

    /** The frame pixel under a surface pixel (x, y); outside the frame the result lies
     *  outside 0..239 / 0..319 (the stylus clamps it to the nearest edge). */
    void toFrame(int x, int y, int* frameX, int* frameY) const;
};
FramePlacement placeFrame(int surfaceWidth, int surfaceHeight);

/** The first and last row (0..319) in which `frame` differs from `shown`; false when the
 *  two are equal. */
bool changedRows(const uint16_t* frame, const uint16_t* shown, int* first, int* last);

/** Writes frame rows first..last, each pixel `scale` x `scale` times, as 32-bit pixels
 *  looked up in `palette` (65536 entries, one per RGB565 value) into `out`, the address of
 *  the surface pixel where frame pixel (0, first) goes; `pitch` is the surface's bytes
 *  per row. */
void scaleRows(const uint16_t* frame, const uint32_t* palette, int first, int last, int scale,
               uint8_t* out, int pitch);

/** True when an OpenGL renderer string (GL_RENDERER) names an implementation that renders
 *  on the CPU: Mesa's llvmpipe, softpipe and swrast, OpenSWR, Windows' GDI Generic, Apple's
 *  software renderer. Null means unknown: not software. */
bool isSoftwareGl(const char* renderer);

} // namespace sdlbackend
