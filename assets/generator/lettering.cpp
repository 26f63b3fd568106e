/** @file lettering.cpp  The title letters as stroke centre lines, and painting them. */
#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

namespace {

// Letters are designed in units of a hundredth of the cap height, y down: capitals from
// 0 to the baseline at 100, lower case from the x-height at 30, descenders to 128. Every
// stroke is 18 units wide, so centre lines lie 9 units inside those lines: 9 and 91 for
// capitals, 39 for the x-height, 119 for descenders.
constexpr float kStroke = 18.0f;
constexpr float kHalf = kStroke / 2.0f;
/** The bottom of the descenders, in units below the top of the capitals. */
constexpr float kDescender = 128.0f;
/** Units between one letter's right edge and the next letter's left edge. */
constexpr float kTracking = 10.0f;
/** Horizontal squeeze of every letter's centre lines (strokes keep their width): the
 *  titles are long words across a narrow screen. */
constexpr float kCondense = 0.9f;

/** A point of a centre line; r is the radius its corner is rounded to: left out (below
 *  0) for the letter's own radius, kSharp for a sharp corner. */
struct Node {
    float x, y;
    float r = -1.0f;
};
constexpr float kSharp = 0.0f;

struct Glyph {
    char c;
    float width;  ///< units from the left edge of its strokes to the right edge
    float radius; ///< the radius of its rounded corners
    std::vector<std::vector<Node>> strokes;
};

// clang-format off
const std::vector<Glyph>& glyphs()
{
    static const std::vector<Glyph> list = {
        {' ', 16, 0, {}},
        // Capitals: centre lines from 9 (top) to 91 (baseline), 50 across the middle.
        {'A', 76, 24, {{{9, 91}, {9, 9}, {67, 9}, {67, 91}}, {{9, 56}, {67, 56}}}},
        {'B', 74, 18, {{{9, 9}, {9, 91}},
                       {{9, 9, kSharp}, {56, 9}, {56, 50}, {9, 50, kSharp}},
                       {{9, 50, kSharp}, {65, 50}, {65, 91}, {9, 91, kSharp}}}},
        {'C', 70, 24, {{{61, 9}, {9, 9}, {9, 91}, {61, 91}}}},
        {'D', 74, 26, {{{9, 9}, {9, 91}}, {{9, 9, kSharp}, {65, 9}, {65, 91}, {9, 91, kSharp}}}},
        {'E', 64, 0, {{{55, 9}, {9, 9}, {9, 91}, {55, 91}}, {{9, 50}, {46, 50}}}},
        {'F', 62, 0, {{{55, 9}, {9, 9}, {9, 91}}, {{9, 50}, {46, 50}}}},
        {'G', 72, 24, {{{63, 9}, {9, 9}, {9, 91}, {63, 91}, {63, 52, kSharp}, {40, 52}}}},
        {'H', 74, 0, {{{9, 9}, {9, 91}}, {{65, 9}, {65, 91}}, {{9, 50}, {65, 50}}}},
        {'I', 18, 0, {{{9, 9}, {9, 91}}}},
        {'J', 60, 22, {{{51, 9}, {51, 91}, {9, 91}, {9, 70}}}},
        {'K', 70, 0, {{{9, 9}, {9, 91}}, {{61, 9}, {11, 57}}, {{31, 40}, {61, 91}}}},
        {'L', 58, 0, {{{9, 9}, {9, 91}, {49, 91}}}},
        {'M', 94, 0, {{{9, 91}, {9, 9}, {47, 62}, {85, 9}, {85, 91}}}},
        {'N', 76, 0, {{{9, 91}, {9, 9}, {67, 91}, {67, 9}}}},
        {'O', 76, 24, {{{9, 9}, {67, 9}, {67, 91}, {9, 91}, {9, 9}}}},
        {'P', 70, 22, {{{9, 91}, {9, 9, kSharp}, {61, 9}, {61, 54}, {9, 54, kSharp}}}},
        {'Q', 76, 24, {{{9, 9}, {67, 9}, {67, 91}, {9, 91}, {9, 9}}, {{44, 70}, {67, 95}}}},
        {'R', 72, 22, {{{9, 91}, {9, 9, kSharp}, {61, 9}, {61, 52}, {9, 52, kSharp}},
                       {{36, 52}, {63, 91}}}},
        {'S', 70, 20, {{{61, 9}, {9, 9}, {9, 50}, {61, 50}, {61, 91}, {9, 91}}}},
        {'T', 70, 0, {{{9, 9}, {61, 9}}, {{35, 9}, {35, 91}}}},
        {'U', 74, 24, {{{9, 9}, {9, 91}, {65, 91}, {65, 9}}}},
        {'V', 76, 0, {{{9, 9}, {38, 91}, {67, 9}}}},
        {'W', 104, 0, {{{9, 9}, {30, 91}, {52, 32}, {74, 91}, {95, 9}}}},
        {'X', 72, 0, {{{9, 9}, {63, 91}}, {{63, 9}, {9, 91}}}},
        {'Y', 72, 0, {{{9, 9}, {36, 52}, {63, 9}}, {{36, 52}, {36, 91}}}},
        {'Z', 68, 0, {{{9, 9}, {59, 9}, {9, 91}, {59, 91}}}},
        // Lower case: x-height centre line at 39, descenders at 119.
        {'a', 66, 18, {{{10, 39}, {57, 39}, {57, 91}}, {{57, 64}, {9, 64, 13}, {9, 91, 13}, {57, 91, kSharp}}}},
        {'b', 68, 18, {{{9, 9}, {9, 91}}, {{9, 39, kSharp}, {59, 39}, {59, 91}, {9, 91, kSharp}}}},
        {'c', 62, 18, {{{55, 39}, {9, 39}, {9, 91}, {55, 91}}}},
        {'d', 68, 18, {{{59, 9}, {59, 91}}, {{59, 39, kSharp}, {9, 39}, {9, 91}, {59, 91, kSharp}}}},
        {'e', 64, 18, {{{9, 65}, {55, 65, kSharp}, {55, 39}, {9, 39}, {9, 91}, {54, 91}}}},
        {'f', 48, 16, {{{39, 9}, {19, 9}, {19, 91}}, {{9, 39}, {39, 39}}}},
        {'g', 66, 18, {{{57, 39}, {9, 39}, {9, 91}, {57, 91}}, {{57, 39}, {57, 119}, {10, 119}}}},
        {'h', 66, 18, {{{9, 9}, {9, 91}}, {{9, 39, kSharp}, {57, 39}, {57, 91}}}},
        {'i', 18, 0, {{{9, 39}, {9, 91}}, {{9, 12}, {9, 12}}}},
        {'j', 38, 16, {{{29, 39}, {29, 119}, {9, 119}}, {{29, 12}, {29, 12}}}},
        {'k', 62, 0, {{{9, 9}, {9, 91}}, {{53, 39}, {11, 70}}, {{29, 57}, {53, 91}}}},
        {'l', 30, 14, {{{9, 9}, {9, 91}, {21, 91}}}},
        {'m', 96, 16, {{{9, 39}, {9, 91}},
                       {{9, 39, kSharp}, {48, 39}, {48, 91}},
                       {{48, 39, kSharp}, {87, 39}, {87, 91}}}},
        {'n', 66, 18, {{{9, 39}, {9, 91}}, {{9, 39, kSharp}, {57, 39}, {57, 91}}}},
        {'o', 66, 18, {{{9, 39}, {57, 39}, {57, 91}, {9, 91}, {9, 39}}}},
        {'p', 68, 18, {{{9, 39}, {9, 119}}, {{9, 39, kSharp}, {59, 39}, {59, 91}, {9, 91, kSharp}}}},
        {'q', 68, 18, {{{59, 39}, {59, 119}}, {{59, 39, kSharp}, {9, 39}, {9, 91}, {59, 91, kSharp}}}},
        {'r', 54, 18, {{{9, 91}, {9, 39}, {45, 39}}}},
        {'s', 62, 13, {{{53, 39}, {9, 39}, {9, 65}, {53, 65}, {53, 91}, {9, 91}}}},
        {'t', 48, 14, {{{20, 14}, {20, 91}, {39, 91}}, {{9, 39}, {39, 39}}}},
        {'u', 66, 18, {{{9, 39}, {9, 91}, {57, 91}, {57, 39}}}},
        {'v', 64, 0, {{{9, 39}, {32, 91}, {55, 39}}}},
        {'w', 92, 0, {{{9, 39}, {25, 91}, {46, 52}, {67, 91}, {83, 39}}}},
        {'x', 62, 0, {{{9, 39}, {53, 91}}, {{53, 39}, {9, 91}}}},
        {'y', 66, 18, {{{9, 39}, {9, 91}, {57, 91, kSharp}}, {{57, 39}, {57, 119}, {10, 119}}}},
        {'z', 62, 0, {{{9, 39}, {53, 39}, {9, 91}, {53, 91}}}},
    };
    return list;
}
// clang-format on

const Glyph* glyphOf(char c)
{
    for (const Glyph& g : glyphs())
        if (g.c == c) return &g;
    return nullptr;
}

float condensed(float x) { return kHalf + (x - kHalf) * kCondense; }

float advanceOf(const Glyph& g) { return 2.0f * kHalf + (g.width - 2.0f * kHalf) * kCondense; }

struct Segment {
    float ax, ay, bx, by;
};

/** The centre line of one stroke as segments, its corners rounded: each corner is cut
 *  back along both legs and joined with a quadratic curve through the corner point,
 *  which stays within a few percent of a circular arc of the corner's radius. A
 *  stroke whose last point is its first is closed and rounded there too. */
void strokeSegments(const std::vector<Node>& nodes, float defaultRadius, float ox, float oy,
                    float scale, std::vector<Segment>* out)
{
    struct P {
        float x, y;
    };
    std::vector<Node> pts = nodes;
    const bool closed =
        pts.size() > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
    if (closed) pts.pop_back();
    const size_t n = pts.size();
    auto at = [&](size_t i) { return P{ox + condensed(pts[i].x) * scale, oy + pts[i].y * scale}; };
    std::vector<P> line;
    for (size_t i = 0; i < n; ++i) {
        const bool end = !closed && (i == 0 || i + 1 == n);
        const float r = (pts[i].r < 0 ? defaultRadius : pts[i].r) * scale;
        if (end || r <= 0.0f || n < 3) {
            line.push_back(at(i));
            continue;
        }
        const P c = at(i), a = at((i + n - 1) % n), b = at((i + 1) % n);
        const float la = std::hypot(a.x - c.x, a.y - c.y), lb = std::hypot(b.x - c.x, b.y - c.y);
        if (la <= 0.0f || lb <= 0.0f) {
            line.push_back(c);
            continue;
        }
        const P ua{(a.x - c.x) / la, (a.y - c.y) / la}, ub{(b.x - c.x) / lb, (b.y - c.y) / lb};
        const float cosTurn = std::clamp(ua.x * ub.x + ua.y * ub.y, -1.0f, 1.0f);
        // Half the angle between the legs. A right angle is pi/2 rounded to the nearest float
        // on every platform: some C libraries give acos(0) one step lower, which would move
        // every rounded corner of the titles by a hair in the browser's build.
        const float turn = cosTurn == 0.0f ? 1.57079637f : std::acos(cosTurn);
        const float half = turn * 0.5f;
        if (half <= 0.01f || half >= 1.56f) {
            line.push_back(c);
            continue;
        }
        // A closed stroke's legs are shared by two corners, an open one's end legs not.
        const float shareA = closed || i > 1 ? 0.5f : 1.0f;
        const float shareB = closed || i + 2 < n ? 0.5f : 1.0f;
        const float cut = std::min({r / std::tan(half), la * shareA, lb * shareB});
        const P s{c.x + ua.x * cut, c.y + ua.y * cut}, e{c.x + ub.x * cut, c.y + ub.y * cut};
        constexpr int kSteps = 8;
        for (int k = 0; k <= kSteps; ++k) {
            const float t = static_cast<float>(k) / kSteps, u = 1.0f - t;
            line.push_back({u * u * s.x + 2 * u * t * c.x + t * t * e.x,
                            u * u * s.y + 2 * u * t * c.y + t * t * e.y});
        }
    }
    if (closed) line.push_back(line.front());
    if (line.size() == 1) line.push_back(line.front()); // a dot
    for (size_t i = 0; i + 1 < line.size(); ++i)
        out->push_back({line[i].x, line[i].y, line[i + 1].x, line[i + 1].y});
}

/** Every stroke of a text as segments in pixels, from (x, y) at the top of the capitals. */
std::vector<Segment> layout(const std::string& text, float x, float y, float scale)
{
    std::vector<Segment> segments;
    float pen = 0.0f;
    for (char ch : text) {
        const Glyph* g = glyphOf(ch);
        if (g == nullptr) continue;
        for (const auto& stroke : g->strokes)
            strokeSegments(stroke, g->radius, x + pen * scale, y, scale, &segments);
        pen += advanceOf(*g) + kTracking;
    }
    return segments;
}

} // namespace

bool hasTitleGlyph(char c) { return glyphOf(c) != nullptr; }

float titleWidth(const std::string& text, const TitleStyle& style)
{
    float pen = 0.0f;
    bool any = false;
    for (char ch : text)
        if (const Glyph* g = glyphOf(ch)) {
            pen += advanceOf(*g) + kTracking;
            any = true;
        }
    return any ? (pen - kTracking) * style.capHeight / 100.0f : 0.0f;
}

void drawTitle(Image& img, const std::string& text, float x, float y, const TitleStyle& style)
{
    const float scale = style.capHeight / 100.0f;
    const std::vector<Segment> segments = layout(text, x, y, scale);
    if (segments.empty()) return;
    const float half = kHalf * scale;
    const float outlineWidth = std::max(1.2f, 0.045f * style.capHeight);
    const float glowNear = 0.1f * style.capHeight, glowFar = 0.25f * style.capHeight;
    const float reach = half + 2.2f * glowFar;
    // Light on the rounded strokes comes from the top left and a little from the front.
    const float ll = std::sqrt(0.4f * 0.4f + 0.7f * 0.7f + 0.6f * 0.6f);
    const float lx = -0.4f / ll, ly = -0.7f / ll, lz = 0.6f / ll;

    const int x0 = static_cast<int>(std::floor(x - reach));
    const int x1 = static_cast<int>(std::ceil(x + titleWidth(text, style) + reach));
    const int y0 = static_cast<int>(std::floor(y - reach));
    const int y1 = static_cast<int>(std::ceil(y + kDescender * scale + reach));
    for (int iy = y0; iy <= y1; ++iy)
        for (int ix = x0; ix <= x1; ++ix) {
            if (!img.inside(ix, iy)) continue;
            const float px = ix + 0.5f, py = iy + 0.5f;
            // The nearest point of any centre line.
            float best = 1e9f, qx = px, qy = py;
            for (const Segment& s : segments) {
                if (px < std::min(s.ax, s.bx) - reach || px > std::max(s.ax, s.bx) + reach ||
                    py < std::min(s.ay, s.by) - reach || py > std::max(s.ay, s.by) + reach)
                    continue;
                const float vx = s.bx - s.ax, vy = s.by - s.ay, len2 = vx * vx + vy * vy;
                const float t =
                    len2 > 0 ? clampf(((px - s.ax) * vx + (py - s.ay) * vy) / len2, 0, 1) : 0.0f;
                const float cx = s.ax + t * vx, cy = s.ay + t * vy;
                const float d = std::hypot(px - cx, py - cy);
                if (d < best) {
                    best = d;
                    qx = cx;
                    qy = cy;
                }
            }
            if (best > reach) continue;
            const float edge = best - half; // signed distance to the letters' outline
            if (edge > 0.0f) {
                const float a = edge / glowNear, b = edge / glowFar;
                img.add(ix, iy, style.glow,
                        style.glowStrength * (0.7f * std::exp(-a * a) + 0.3f * std::exp(-b * b)));
            }
            img.blend(ix, iy, style.outline, clampf(0.5f - (edge - outlineWidth), 0.0f, 1.0f));
            const float face = clampf(0.5f - edge, 0.0f, 1.0f);
            if (face <= 0.0f) continue;
            // Chrome: bright sky at the top of the capitals, a dark horizon just above
            // the middle, lighter ground below.
            const float t = clampf((py - y) / style.capHeight, 0.0f, 1.2f);
            Rgb c = t < 0.52f ? mix(style.top, style.middle, smoothstep(0.0f, 0.52f, t))
                              : mix(style.middle * 1.1f, style.bottom, smoothstep(0.52f, 1.0f, t));
            // Each stroke is a rounded bar: its edges facing the light catch a bright
            // rim, the edges turned away fall into shade.
            const float u = clampf(best / half, 0.0f, 1.0f);
            const float nx = best > 1e-4f ? (px - qx) / best * u : 0.0f;
            const float ny = best > 1e-4f ? (py - qy) / best * u : 0.0f;
            const float nz = std::sqrt(std::max(0.0f, 1.0f - u * u));
            const float lit = nx * lx + ny * ly + nz * lz;
            c = mix(c, Rgb{255, 255, 255}, 0.6f * smoothstep(0.72f, 0.98f, lit));
            c = c * (1.0f - 0.45f * smoothstep(0.25f, 0.9f, 0.45f * nx + 0.8f * ny));
            img.blend(ix, iy, c, face);
        }
}

} // namespace assetgen
