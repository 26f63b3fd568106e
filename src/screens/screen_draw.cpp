/** @file screen_draw.cpp  Shared pieces of the screen pictures. */
#include "screens/screen_draw.h"

#include "base/numeric.h"
#include "gfx2d/font.h"
#include "program/world.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

/** Room for the longest text drawn from a number: a time is at most 17 characters. */
constexpr size_t kTextCapacity = 32;

} // namespace

void drawBarPiece(int x, int y, int cellX, int64_t fill)
{
    canvas.blitKeyed(x, y, 16, 16, surfaces.barOff, 0, cellX, 0);
    const int width = pieceFill(fill);
    // Drawn second, so columns from `width` onwards keep the empty piece.
    if (width > 0) canvas.blitKeyed(x, y, width, 16, surfaces.barOn, 0, cellX, 0);
}

void drawNameCodes(const uint8_t* name, int count, int x, int y)
{
    GlyphCode codes[8] = {};
    // Bounds the loop to the size of `codes`; `name` must hold at least this many bytes.
    const int n = std::clamp(count, 0, 8);
    for (int i = 0; i < n; ++i)
        codes[i] = static_cast<GlyphCode>(name[i]);
    drawGlyphs(canvas, surfaces.font, codes, x, y, n);
}

void drawText(const char* text, int x, int y)
{
    char cut[kTextCapacity];
    std::strncpy(cut, text, sizeof cut - 1);
    // strncpy writes no terminator when the text has 31 or more characters, and strlen below needs
    // one.
    cut[sizeof cut - 1] = 0;
    GlyphCode codes[kTextCapacity];
    encodeLabel(cut, codes);
    drawGlyphs(canvas, surfaces.font, codes, x, y, static_cast<int>(std::strlen(cut)));
}
