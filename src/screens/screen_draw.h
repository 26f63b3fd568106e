/** @file screen_draw.h  Small pieces shared by the screen pictures: pixel positions of
 *  game objects, sheet offsets of animation cells, bar pieces and the text of numbers.
 *
 *  Game state can hold any value (a suspended-game file is read back as raw records), so
 *  every product and sum that turns state into a blit argument is taken in 64 bits and
 *  saturated to the int range: a value far outside the screen or the sheet stays far
 *  outside it, and the blit then draws nothing, instead of overflowing. */
#pragma once

#include "base/numeric.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Inline: the play screen works out these for every sprite of every frame.

/** v saturated to the int range. */
inline int saturateToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}
/** Pixel coordinate trunc(position) + offset (truncation towards zero), saturated. */
inline int pixelOf(float position, int offset)
{
    return saturateToInt(int64_t(truncToInt32(position)) + offset);
}
/** a + b, saturated to the int range. */
inline int saturatedSum(int64_t a, int64_t b) { return saturateToInt(a + b); }
/** Offset of cell `index` in a sheet of cells `cellSize` pixels apart, saturated. */
inline int cellOffset(int64_t index, int cellSize) { return saturateToInt(index * cellSize); }
/** min(fill, 16) in the int range. */
inline int pieceFill(int64_t fill)
{
    return static_cast<int>(std::clamp<int64_t>(fill, INT_MIN, 16));
}

/** One 16 x 16 piece of a bar at (x, y): the empty piece of `barOff`, then the first
 *  `fill` columns of the same cell of `barOn` over it (nothing of it when fill <= 0).
 *  Both are keyed copies with key 0; `cellX` is the left column of the cell. */
void drawBarPiece(int x, int y, int cellX, int64_t fill);

/** Draws a run of glyph codes given as bytes (high-score names are kept as bytes). */
void drawNameCodes(const uint8_t* name, int count, int x, int y);
/** Encodes a narrow text made by snprintf and draws all of its glyphs at (x, y).
 *  Texts longer than the internal buffer (never made here) are cut. */
void drawText(const char* text, int x, int y);
