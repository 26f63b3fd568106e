/** @file raster.cpp  Floating-point canvases and drawing helpers. */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

// Supplies the float canvas and the drawing tools that paint on it. Shapes work out a distance
// from each pixel centre and turn it into a soft edge one pixel wide; forBox limits them to the
// pixels near the shape and inside the image. Paint goes through Image::blend, which also raises
// coverage, while light is added to the colour alone and may pass 255 until clampRgb is applied.
// The noise and lightning helpers depend on their arguments and seeds alone, so equal input gives
// equal art.
float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

// The edges must differ, as their difference is the divisor. With e0 above e1 the ramp falls
// instead of rising. Example: edges 2 and 6 at x = 3 give t = 0.25 and a result of 0.156.
float smoothstep(float e0, float e1, float x)
{
    const float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// t is not clamped, so a value outside 0..1 runs past a or b.
float mixf(float a, float b, float t) { return a + (b - a) * t; }

Rgb mix(Rgb a, Rgb b, float t) { return {mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t)}; }

Rgb clampRgb(Rgb c)
{
    return {clampf(c.r, 0.0f, 255.0f), clampf(c.g, 0.0f, 255.0f), clampf(c.b, 0.0f, 255.0f)};
}

// Reads 0xRRGGBB: 0x2896FF gives 40, 150, 255. Bits above the lowest 24 are ignored.
Rgb hex(uint32_t v)
{
    return {static_cast<float>((v >> 16) & 0xFF), static_cast<float>((v >> 8) & 0xFF),
            static_cast<float>(v & 0xFF)};
}

float luminance(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Image::Image(int width, int height, Rgb fill, float alpha)
    : w_(width), h_(height), px_(static_cast<size_t>(width) * height, fill),
      alpha_(static_cast<size_t>(width) * height, alpha)
{
}

// Hands f the pixel centre, hence the 0.5, and the colour by reference to change in place.
// Coverage stays as it was.
void Image::shade(const std::function<void(float, float, Rgb&)>& f)
{
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            f(x + 0.5f, y + 0.5f, at(x, y));
}

// Mixes with whatever colour is there, even where coverage is 0, so a soft edge on an empty canvas
// takes on some of the fill colour.
void Image::blend(int x, int y, Rgb colour, float a)
{
    if (!inside(x, y) || a <= 0.0f) return;
    a = std::min(a, 1.0f);
    Rgb& c = at(x, y);
    c = mix(c, colour, a);
    float& al = alphaAt(x, y);
    // Coverage builds up towards 1 without passing it: two coats of 0.5 give 0.75.
    al = al + (1.0f - al) * a;
}

// Adds light without touching coverage and without an upper limit, so overlapping glows keep their
// full sum.
void Image::add(int x, int y, Rgb colour, float k)
{
    if (!inside(x, y) || k <= 0.0f) return;
    Rgb& c = at(x, y);
    c = c + colour * k;
}

// Replaces colour and coverage outright, with no blending, so empty parts of src erase what was
// there. Parts outside the canvas are skipped.
void Image::paste(const Image& src, int dx, int dy)
{
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            if (!inside(dx + x, dy + y)) continue;
            at(dx + x, dy + y) = src.at(x, y);
            alphaAt(dx + x, dy + y) = src.alphaAt(x, y);
        }
}

float discCoverage(float px, float py, float cx, float cy, float r)
{
    const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    return clampf(r - d + 0.5f, 0.0f, 1.0f);
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float vx = bx - ax, vy = by - ay;
    const float len2 = vx * vx + vy * vy;
    // t is the place of the nearest point along the line. Clamping it measures beyond the ends
    // from the end point itself, which gives strokes round caps; a segment of no length counts as
    // the point a.
    float t = len2 > 0.0f ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0f;
    t = clampf(t, 0.0f, 1.0f);
    const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

/** Calls f(x, y, cx, cy) for the pixels of the box around [x0, x1] x [y0, y1]. */
template <typename F> void forBox(Image& img, float x0, float y0, float x1, float y1, F f)
{
    // Clipping here lets f use img.at without a check, as glowLine does. A box wholly outside the
    // canvas ends up with its upper bound below its lower one, and the loops do not run.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(img.width() - 1, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(img.height() - 1, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x)
            f(x, y, x + 0.5f, y + 0.5f);
}

} // namespace

void fillDisc(Image& img, float cx, float cy, float r, Rgb colour, float opacity)
{
    forBox(img, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1,
           [&](int x, int y, float px, float py) {
               img.blend(x, y, colour, opacity * discCoverage(px, py, cx, cy, r));
           });
}

void addGlow(Image& img, float cx, float cy, float radius, Rgb colour, float strength)
{
    // At three radii the glow has dropped to exp(-9), about 0.0001 of its strength, so the edge of
    // the box does not show. radius must not be 0.
    const float reach = radius * 3.0f;
    forBox(img, cx - reach, cy - reach, cx + reach, cy + reach,
           [&](int x, int y, float px, float py) {
               const float d2 = ((px - cx) * (px - cx) + (py - cy) * (py - cy)) / (radius * radius);
               img.add(x, y, colour, strength * std::exp(-d2));
           });
}

void strokeLine(Image& img, float ax, float ay, float bx, float by, float width, Rgb colour,
                float opacity)
{
    // The extra pixel leaves room for the soft edge, which reaches half a pixel beyond the stroke.
    const float h = width * 0.5f + 1.0f;
    forBox(img, std::min(ax, bx) - h, std::min(ay, by) - h, std::max(ax, bx) + h,
           std::max(ay, by) + h, [&](int x, int y, float px, float py) {
               const float d = segmentDistance(px, py, ax, ay, bx, by);
               img.blend(x, y, colour, opacity * clampf(width * 0.5f - d + 0.5f, 0.0f, 1.0f));
           });
}

void glowLine(Image& img, float ax, float ay, float bx, float by, float coreWidth, float glowRadius,
              Rgb core, Rgb glow)
{
    const float h = glowRadius * 2.5f + coreWidth;
    forBox(img, std::min(ax, bx) - h, std::min(ay, by) - h, std::max(ax, bx) + h,
           std::max(ay, by) + h, [&](int x, int y, float px, float py) {
               const float d = segmentDistance(px, py, ax, ay, bx, by);
               const float c = clampf(coreWidth * 0.5f - d + 0.5f, 0.0f, 1.0f);
               const float g = std::exp(-(d * d) / (glowRadius * glowRadius));
               Rgb& p = img.at(x, y);
               // The glow goes down first and the core is mixed over it, so the middle of the line
               // shows the pure core colour. Both write to the pixel directly and leave coverage
               // alone.
               p = p + glow * g;
               p = mix(p, core, c);
           });
}

// Whole pixels with hard edges. Parts outside the canvas are dropped by blend.
void fillRect(Image& img, int x, int y, int w, int h, Rgb colour, float opacity)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            img.blend(i, j, colour, opacity);
}

// Signed distance to the outline, negative inside. For a 20 x 10 box at the origin with radius 3,
// the centre gives -2 - 3 = -5 and the square corner (20, 10) gives 4.24 - 3 = 1.24. The radius
// should not exceed half the shorter side.
float roundRectDistance(float px, float py, float x, float y, float w, float h, float radius)
{
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    const float qx = std::fabs(px - cx) - (w * 0.5f - radius);
    const float qy = std::fabs(py - cy) - (h * 0.5f - radius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

void fillRoundRect(Image& img, float x, float y, float w, float h, float radius, Rgb colour,
                   float opacity)
{
    forBox(img, x - 1, y - 1, x + w + 1, y + h + 1, [&](int ix, int iy, float px, float py) {
        const float d = roundRectDistance(px, py, x, y, w, h, radius);
        img.blend(ix, iy, colour, opacity * clampf(0.5f - d, 0.0f, 1.0f));
    });
}

// A fixed pseudo-random value in [0, 1) for each lattice point and seed. Negative coordinates are
// fine, as the casts and products wrap in unsigned arithmetic. Keeping 24 bits makes the final
// division exact in a float.
float hashNoise(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
                 static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

float valueNoise(float x, float y, float scale, uint32_t seed)
{
    const float fx = x / scale, fy = y / scale;
    // floor, not a plain cast, keeps cells the same size across zero: -0.3 belongs to cell -1 at
    // 0.7.
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    // Easing the position flattens the slope at cell borders, so the lattice lines do not show as
    // creases.
    const float tx = smoothstep(0.0f, 1.0f, fx - ix), ty = smoothstep(0.0f, 1.0f, fy - iy);
    const float a = hashNoise(ix, iy, seed), b = hashNoise(ix + 1, iy, seed);
    const float c = hashNoise(ix, iy + 1, seed), d = hashNoise(ix + 1, iy + 1, seed);
    return mixf(mixf(a, b, tx), mixf(c, d, tx), ty);
}

// Each octave has half the strength and half the cell size of the one before, and its own seed so
// their patterns do not line up. Dividing by the summed weights, 1.75 for three octaves, keeps the
// result in 0..1. octaves must be at least 1.
float fractalNoise(float x, float y, float scale, int octaves, uint32_t seed)
{
    float sum = 0.0f, weight = 0.0f, amp = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, scale, seed + 101u * o);
        weight += amp;
        amp *= 0.5f;
        scale *= 0.5f;
    }
    return sum / weight;
}

uint32_t Lcg::next()
{
    state_ = state_ * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after short periods, so they are dropped.
    return state_ >> 8;
}

float Lcg::uniform() { return static_cast<float>(next() & 0xFFFFFF) / 16777216.0f; }

// Bends a straight line by moving segment midpoints sideways, once per level of depth. Each round
// doubles the segments, so depth 3 gives 9 points, and the two end points stay exactly in place.
// rng is the caller's and moves on, so a second call gives a different path.
std::vector<std::pair<float, float>> lightningPath(float ax, float ay, float bx, float by,
                                                   int depth, float roughness, Lcg& rng)
{
    std::vector<std::pair<float, float>> pts{{ax, ay}, {bx, by}};
    for (int d = 0; d < depth; ++d) {
        std::vector<std::pair<float, float>> next;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const auto [x0, y0] = pts[i];
            const auto [x1, y1] = pts[i + 1];
            const float len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
            // The shift scales with the segment's length, so the detail gets finer each round:
            // with roughness 0.2 a segment of 40 pixels moves by up to 8, its halves by about 4.
            const float off = rng.range(-1.0f, 1.0f) * roughness * len;
            const float nx = len > 0 ? -(y1 - y0) / len : 0.0f,
                        ny = len > 0 ? (x1 - x0) / len : 0.0f;
            // Adds the start of each segment but not its end, which is the next one's start; the
            // last point follows after the loop.
            next.push_back(pts[i]);
            next.push_back({(x0 + x1) * 0.5f + nx * off, (y0 + y1) * 0.5f + ny * off});
        }
        next.push_back(pts.back());
        pts = std::move(next);
    }
    return pts;
}

} // namespace assetgen
