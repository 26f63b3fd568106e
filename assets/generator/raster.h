/** @file raster.h  Floating-point RGB canvases and the drawing helpers the pictures are
 *  painted with: soft discs, glows, anti-aliased strokes, gradients and value noise.
 *  Colours are 0..255 per channel; nothing here depends on time or global state. */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b)
{
    return {a.r * b.r / 255.0f, a.g * b.g / 255.0f, a.b * b.b / 255.0f};
}

float clampf(float v, float lo, float hi);
float smoothstep(float e0, float e1, float x);
float mixf(float a, float b, float t);
Rgb mix(Rgb a, Rgb b, float t);
Rgb clampRgb(Rgb c);
/** A colour from 0xRRGGBB. */
Rgb hex(uint32_t rrggbb);
float luminance(Rgb c);

/** A width x height canvas of float colours plus a coverage (alpha) plane, which the
 *  keyed and masked pictures use to say where the picture is see-through. */
class Image {
  public:
    Image(int width, int height, Rgb fill = {}, float alpha = 1.0f);

    int width() const { return w_; }
    int height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    Rgb& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
    const Rgb& at(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    float& alphaAt(int x, int y) { return alpha_[static_cast<size_t>(y) * w_ + x]; }
    float alphaAt(int x, int y) const { return alpha_[static_cast<size_t>(y) * w_ + x]; }

    /** Runs f(x, y, colour) over every pixel; (x, y) is the pixel's centre. */
    void shade(const std::function<void(float x, float y, Rgb& c)>& f);
    /** Paints colour over the pixel with opacity a (0..1). */
    void blend(int x, int y, Rgb colour, float a);
    /** Adds colour x k to the pixel (light). */
    void add(int x, int y, Rgb colour, float k);
    /** Copies src into this image at (dx, dy), colour and coverage. */
    void paste(const Image& src, int dx, int dy);

  private:
    int w_, h_;
    std::vector<Rgb> px_;
    std::vector<float> alpha_;
};

/** Coverage of a pixel centred at (px, py) by a disc: 1 inside, 0 outside, a one-pixel
 *  linear ramp across the rim. */
float discCoverage(float px, float py, float cx, float cy, float r);
/** Distance from p to the segment a-b. */
float segmentDistance(float px, float py, float ax, float ay, float bx, float by);

void fillDisc(Image& img, float cx, float cy, float r, Rgb colour, float opacity = 1.0f);
/** Additive light falling off as exp(-(d / radius)^2). */
void addGlow(Image& img, float cx, float cy, float radius, Rgb colour, float strength);
/** Anti-aliased stroke of the given width painted over the image. */
void strokeLine(Image& img, float ax, float ay, float bx, float by, float width, Rgb colour,
                float opacity = 1.0f);
/** Additive stroke with a soft halo: a bright core of coreWidth and a glow of glowRadius. */
void glowLine(Image& img, float ax, float ay, float bx, float by, float coreWidth, float glowRadius,
              Rgb core, Rgb glow);
void fillRect(Image& img, int x, int y, int w, int h, Rgb colour, float opacity = 1.0f);
/** Rounded rectangle with anti-aliased corners. */
void fillRoundRect(Image& img, float x, float y, float w, float h, float radius, Rgb colour,
                   float opacity = 1.0f);
/** Signed distance to a rounded rectangle (negative inside). */
float roundRectDistance(float px, float py, float x, float y, float w, float h, float radius);

/** Deterministic hash noise in 0..1 of integer coordinates and a seed. */
float hashNoise(int x, int y, uint32_t seed);
/** Smooth value noise in 0..1 with features about `scale` pixels apart. */
float valueNoise(float x, float y, float scale, uint32_t seed);
/** Sum of octaves of value noise, 0..1. */
float fractalNoise(float x, float y, float scale, int octaves, uint32_t seed);

/** A small seeded generator (the same sequence on every run and machine). */
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t next();
    /** Uniform in [0, 1). */
    float uniform();
    /** Uniform in [lo, hi). */
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

  private:
    uint32_t state_;
};

/** A jagged lightning path from a to b: `depth` rounds of midpoint displacement, each
 *  moving the midpoint sideways by up to `roughness` times the segment length. */
std::vector<std::pair<float, float>> lightningPath(float ax, float ay, float bx, float by,
                                                   int depth, float roughness, Lcg& rng);

} // namespace assetgen
