/** @file font.cpp  The glyph shapes and the font sheet. */
#include "font.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen {

namespace {

/** Glyphs on a 5 x 9 grid: rows 0..6 hold the capitals and digits, lower case has its
 *  x-height from row 2, rows 7..8 hold descenders. The underscore lies on the baseline
 *  (row 6), so that a row of them ("___", an unclaimed high-score row) stays on its line
 *  with the digits beside it instead of hanging on the row's lower edge. Listed in sheet
 *  order.
 *
 *  The doubling rounds every outer corner, so shapes that differ only there read alike
 *  at the game's size. Characters a name could confuse differ in their strokes instead:
 *  D has slanted corners on the right and O none, 0 is slashed; I has serifs on both
 *  ends, l a flag and a foot to the right, 1 a flag and a full base; B's upper bowl is
 *  narrower than its lower one, 8's are equal; C and c are open on the right. */
using GlyphRows = std::array<const char*, 9>;
constexpr const char* kEmpty = ".....";

// clang-format off
const GlyphRows kGlyphs[67] = {
    // A..Z
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", kEmpty, kEmpty},
    {"###..", "#..#.", "#..#.", "####.", "#...#", "#...#", "####.", kEmpty, kEmpty},
    {".####", "#....", "#....", "#....", "#....", "#....", ".####", kEmpty, kEmpty},
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###..", kEmpty, kEmpty},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####", kEmpty, kEmpty},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#....", kEmpty, kEmpty},
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####", kEmpty, kEmpty},
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", kEmpty, kEmpty},
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", kEmpty, kEmpty},
    {"..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##..", kEmpty, kEmpty},
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#", kEmpty, kEmpty},
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####", kEmpty, kEmpty},
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#", kEmpty, kEmpty},
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", kEmpty, kEmpty},
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", kEmpty, kEmpty},
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#....", kEmpty, kEmpty},
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#", kEmpty, kEmpty},
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", kEmpty, kEmpty},
    {".####", "#....", "#....", ".###.", "....#", "....#", "####.", kEmpty, kEmpty},
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", kEmpty, kEmpty},
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", kEmpty, kEmpty},
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#..", kEmpty, kEmpty},
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#.", kEmpty, kEmpty},
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", kEmpty, kEmpty},
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#..", kEmpty, kEmpty},
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####", kEmpty, kEmpty},
    // a..z
    {kEmpty, kEmpty, ".###.", "....#", ".####", "#...#", ".####", kEmpty, kEmpty},
    {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", kEmpty, kEmpty},
    {kEmpty, kEmpty, ".####", "#....", "#....", "#....", ".####", kEmpty, kEmpty},
    {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", kEmpty, kEmpty},
    {kEmpty, kEmpty, ".###.", "#...#", "#####", "#....", ".###.", kEmpty, kEmpty},
    {"..##.", ".#..#", ".#...", "####.", ".#...", ".#...", ".#...", kEmpty, kEmpty},
    {kEmpty, kEmpty, ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."},
    {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", kEmpty, kEmpty},
    {"..#..", kEmpty, ".##..", "..#..", "..#..", "..#..", ".###.", kEmpty, kEmpty},
    {"...#.", kEmpty, "..##.", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", kEmpty, kEmpty},
    {"##...", ".#...", ".#...", ".#...", ".#...", ".#...", "..##.", kEmpty, kEmpty},
    {kEmpty, kEmpty, "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", kEmpty, kEmpty},
    {kEmpty, kEmpty, "####.", "#...#", "#...#", "#...#", "#...#", kEmpty, kEmpty},
    {kEmpty, kEmpty, ".###.", "#...#", "#...#", "#...#", ".###.", kEmpty, kEmpty},
    {kEmpty, kEmpty, "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."},
    {kEmpty, kEmpty, ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"},
    {kEmpty, kEmpty, "#.##.", "##..#", "#....", "#....", "#....", kEmpty, kEmpty},
    {kEmpty, kEmpty, ".####", "#....", ".###.", "....#", "####.", kEmpty, kEmpty},
    {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", kEmpty, kEmpty},
    {kEmpty, kEmpty, "#...#", "#...#", "#...#", "#...#", ".####", kEmpty, kEmpty},
    {kEmpty, kEmpty, "#...#", "#...#", "#...#", ".#.#.", "..#..", kEmpty, kEmpty},
    {kEmpty, kEmpty, "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", kEmpty, kEmpty},
    {kEmpty, kEmpty, "#...#", ".#.#.", "..#..", ".#.#.", "#...#", kEmpty, kEmpty},
    {kEmpty, kEmpty, "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."},
    {kEmpty, kEmpty, "#####", "...#.", "..#..", ".#...", "#####", kEmpty, kEmpty},
    // 0..9
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###.", kEmpty, kEmpty},
    {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "#####", kEmpty, kEmpty},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####", kEmpty, kEmpty},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###.", kEmpty, kEmpty},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.", kEmpty, kEmpty},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###.", kEmpty, kEmpty},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###.", kEmpty, kEmpty},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#...", kEmpty, kEmpty},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###.", kEmpty, kEmpty},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##..", kEmpty, kEmpty},
    // - _ . ! ?
    {kEmpty, kEmpty, kEmpty, ".###.", kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
    {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, "#####", kEmpty, kEmpty},
    {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, ".##..", ".##..", kEmpty, kEmpty},
    {"..#..", "..#..", "..#..", "..#..", "..#..", kEmpty, "..#..", kEmpty, kEmpty},
    {".###.", "#...#", "....#", "...#.", "..#..", kEmpty, "..#..", kEmpty, kEmpty},
};
// clang-format on

bool smallInk(int cell, int x, int y)
{
    if (x < 0 || y < 0 || x >= 5 || y >= 9) return false;
    return kGlyphs[cell][static_cast<size_t>(y)][x] == '#';
}

/** The doubled glyphs, made once: each pixel of the 5 x 9 grid becomes 2 x 2, and a
 *  corner of the four takes the neighbours' value where two neighbours meet at a
 *  diagonal (the EPX rule), which rounds the diagonals instead of making stairs. */
struct DoubledGlyphs {
    bool ink[67][kGlyphHeight][kGlyphWidth]{};
    DoubledGlyphs()
    {
        for (int g = 0; g < 67; ++g)
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 5; ++x) {
                    const bool p = smallInk(g, x, y), a = smallInk(g, x, y - 1);
                    const bool b = smallInk(g, x + 1, y), c = smallInk(g, x - 1, y);
                    const bool d = smallInk(g, x, y + 1);
                    ink[g][2 * y][2 * x] = (c == a && c != d && a != b) ? a : p;
                    ink[g][2 * y][2 * x + 1] = (a == b && a != c && b != d) ? b : p;
                    ink[g][2 * y + 1][2 * x] = (d == c && d != b && c != a) ? c : p;
                    ink[g][2 * y + 1][2 * x + 1] = (b == d && b != a && d != c) ? d : p;
                }
    }
};

const DoubledGlyphs& doubled()
{
    static const DoubledGlyphs glyphs;
    return glyphs;
}

} // namespace

int cellOfChar(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return 26 + (c - 'a');
    if (c >= '0' && c <= '9') return 52 + (c - '0');
    switch (c) {
    case '-': return 62;
    case '_': return 63;
    case '.': return 64;
    case '!': return 65;
    case '?': return 66;
    default: return -1;
    }
}

bool glyphInk(int cell, int x, int y)
{
    if (cell < 0 || cell >= 67 || x < 0 || y < 0 || x >= kGlyphWidth || y >= kGlyphHeight)
        return false;
    return doubled().ink[cell][y][x];
}

Image makeFontSheet()
{
    Image sheet(kCellWidth * kSheetColumns, kCellHeight * kSheetRows, Rgb{}, 0.0f);
    const Rgb shadow{72, 6, 10};
    for (int cell = 0; cell < 67; ++cell) {
        const int ox = (cell % kSheetColumns) * kCellWidth + kGlyphLeft;
        const int oy = (cell / kSheetColumns) * kCellHeight + kGlyphTop;
        // Drop shadow first, one pixel down and right, kept inside the cell.
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) {
                if (!glyphInk(cell, x, y) || glyphInk(cell, x + 1, y + 1)) continue;
                const int sx = ox + x + 1, sy = oy + y + 1;
                if (sy - (cell / kSheetColumns) * kCellHeight >= kCellHeight) continue;
                sheet.at(sx, sy) = shadow;
                sheet.alphaAt(sx, sy) = 1.0f;
            }
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x) {
                if (!glyphInk(cell, x, y)) continue;
                // Warm red, brightest at the top of the capitals, deeper towards the
                // baseline and the descenders; edges facing up catch extra light.
                const float t = clampf(static_cast<float>(y) / 15.0f, 0.0f, 1.0f);
                Rgb c = mix(Rgb{255, 118, 84}, Rgb{196, 24, 24}, t);
                if (!glyphInk(cell, x, y - 1))
                    c = mix(c, Rgb{255, 196, 150}, 0.45f);
                else if (!glyphInk(cell, x, y + 1))
                    c = c * 0.82f;
                sheet.at(ox + x, oy + y) = c;
                sheet.alphaAt(ox + x, oy + y) = 1.0f;
            }
    }
    return sheet;
}

void drawSmallText(Image& img, const std::string& text, int x, int y, Rgb colour)
{
    for (size_t k = 0; k < text.size(); ++k) {
        const int cell = cellOfChar(text[k]);
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kGlyphWidth; ++gx)
                if (glyphInk(cell, gx, gy))
                    img.blend(x + static_cast<int>(k) * kCellWidth + gx, y + gy, colour, 1.0f);
    }
}

} // namespace assetgen
