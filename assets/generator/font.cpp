/** @file font.cpp  The glyph shapes, the font sheet and title lettering. */
#include "font.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen {

namespace {

/** Glyphs on a 5 x 9 grid: rows 0..6 hold the capitals and digits, lower case has its
 *  x-height from row 2, rows 7..8 hold descenders. Listed in sheet order. */
using GlyphRows = std::array<const char*, 9>;
constexpr const char* kEmpty = ".....";

// clang-format off
const GlyphRows kGlyphs[67] = {
    // A..Z
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", kEmpty, kEmpty},
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####.", kEmpty, kEmpty},
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###.", kEmpty, kEmpty},
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####.", kEmpty, kEmpty},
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
    {kEmpty, kEmpty, ".###.", "#...#", "#....", "#...#", ".###.", kEmpty, kEmpty},
    {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", kEmpty, kEmpty},
    {kEmpty, kEmpty, ".###.", "#...#", "#####", "#....", ".###.", kEmpty, kEmpty},
    {"..##.", ".#..#", ".#...", "####.", ".#...", ".#...", ".#...", kEmpty, kEmpty},
    {kEmpty, kEmpty, ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."},
    {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", kEmpty, kEmpty},
    {"..#..", kEmpty, ".##..", "..#..", "..#..", "..#..", ".###.", kEmpty, kEmpty},
    {"...#.", kEmpty, "..##.", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", kEmpty, kEmpty},
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", kEmpty, kEmpty},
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
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###.", kEmpty, kEmpty},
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
    {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, "#####", kEmpty},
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

/** Leftmost and rightmost inked columns of a glyph (for proportional spacing). */
void inkColumns(int cell, int* first, int* last)
{
    *first = kGlyphWidth;
    *last = -1;
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x)
            if (glyphInk(cell, x, y)) {
                *first = std::min(*first, x);
                *last = std::max(*last, x);
            }
}

/** Smooth field of a glyph at continuous glyph coordinates: bilinear interpolation of
 *  the doubled bitmap, 0.5 on the outline. */
float glyphField(int cell, float u, float v)
{
    const float fx = u - 0.5f, fy = v - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    auto s = [&](int x, int y) { return glyphInk(cell, x, y) ? 1.0f : 0.0f; };
    return mixf(mixf(s(x0, y0), s(x0 + 1, y0), tx), mixf(s(x0, y0 + 1), s(x0 + 1, y0 + 1), tx), ty);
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

float titleWidth(const std::string& text, const TitleStyle& style)
{
    float w = 0.0f;
    for (char ch : text) {
        const int cell = cellOfChar(ch);
        int first = 0, last = 0;
        if (cell >= 0) inkColumns(cell, &first, &last);
        w += (cell < 0 || last < first) ? 6.0f : static_cast<float>(last - first + 1) + 2.5f;
    }
    return (w - 2.5f) * style.scale;
}

void drawTitle(Image& img, const std::string& text, float x, float y, const TitleStyle& style)
{
    const float s = style.scale;
    // Field of the whole line: max of the glyph fields at each pixel.
    const int w = static_cast<int>(std::ceil(titleWidth(text, style))) + 16;
    const int h = static_cast<int>(std::ceil(kGlyphHeight * s)) + 16;
    std::vector<float> field(static_cast<size_t>(w) * h, 0.0f);
    float pen = 0.0f;
    for (char ch : text) {
        const int cell = cellOfChar(ch);
        int first = 0, last = 0;
        if (cell >= 0) inkColumns(cell, &first, &last);
        if (cell < 0 || last < first) {
            pen += 6.0f;
            continue;
        }
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const float u = (i - 8 + 0.5f) / s - pen + first, v = (j - 8 + 0.5f) / s;
                if (u < -1 || u > kGlyphWidth + 1) continue;
                float& f = field[static_cast<size_t>(j) * w + i];
                f = std::max(f, glyphField(cell, u, v));
            }
        pen += static_cast<float>(last - first + 1) + 2.5f;
    }
    const float edge = 0.5f / s + 0.04f;
    auto at = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= w || j >= h) return 0.0f;
        return field[static_cast<size_t>(j) * w + i];
    };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = static_cast<int>(std::floor(x)) + i - 8;
            const int py = static_cast<int>(std::floor(y)) + j - 8;
            if (!img.inside(px, py)) continue;
            // Outline and glow come from a blurred look at the neighbourhood.
            float around = 0.0f;
            for (int dj = -2; dj <= 2; ++dj)
                for (int di = -2; di <= 2; ++di)
                    around = std::max(around, at(i + di, j + dj));
            float halo = 0.0f;
            for (int dj = -6; dj <= 6; dj += 2)
                for (int di = -6; di <= 6; di += 2)
                    halo += at(i + di, j + dj) > 0.5f ? 1.0f : 0.0f;
            halo /= 49.0f;
            img.add(px, py, style.glow, style.glowStrength * std::min(1.0f, halo * 2.2f));
            const float outline = smoothstep(0.5f - edge, 0.5f + edge, around);
            img.blend(px, py, style.outline, outline);
            const float face = smoothstep(0.5f - edge, 0.5f + edge, at(i, j));
            if (face <= 0.0f) continue;
            // Chrome: bright sky at the top of the capitals, a dark horizon just above
            // the middle, lighter ground below; the upper edge of every stroke is lit.
            const float t = clampf((j - 8 + 0.5f) / (14.0f * s), 0.0f, 1.2f);
            Rgb c = t < 0.52f ? mix(style.top, style.middle, smoothstep(0.0f, 0.52f, t))
                              : mix(style.middle * 1.1f, style.bottom, smoothstep(0.52f, 1.0f, t));
            const float above = at(i, j - static_cast<int>(std::ceil(s * 0.8f)));
            if (above < 0.5f) c = mix(c, Rgb{255, 255, 255}, 0.55f);
            img.blend(px, py, c, face);
        }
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
