/** @file sprites.cpp  The sprite sheets: orbs, the ball and its lightning, sparks, coil
 *  lights, bolts, shards, the sound icon and the bar pieces.
 *
 *  Keyed sprites are painted with their full colour everywhere they are solid and a
 *  coverage of 0 or 1, so that no edge fades towards black (black is the key). */
#include "pictures.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;
const Rgb kElectric = hex(0x3aa8ff);
const Rgb kElectricWhite = hex(0xe0f8ff);

/** Lit sphere shading: u, v in -1..1 across the disc, light from the top left. */
float sphereLight(float u, float v, float* z)
{
    *z = std::sqrt(std::max(0.0f, 1.0f - u * u - v * v));
    return clampf(-0.45f * u - 0.55f * v + 0.7f * *z, 0.0f, 1.0f);
}

/** Distance from (px, py) to a polyline. */
float pathDistance(const std::vector<std::pair<float, float>>& path, float px, float py)
{
    float best = 1e9f;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        best = std::min(best, segmentDistance(px, py, path[i].first, path[i].second,
                                              path[i + 1].first, path[i + 1].second));
    return best;
}

/** A forked lightning bolt of a few polylines. */
std::vector<std::vector<std::pair<float, float>>> crackle(float ax, float ay, float bx, float by,
                                                          float roughness, int forks, Lcg& rng)
{
    std::vector<std::vector<std::pair<float, float>>> paths;
    paths.push_back(lightningPath(ax, ay, bx, by, 3, roughness, rng));
    for (int f = 0; f < forks; ++f) {
        const auto& main = paths[0];
        const auto& from = main[2 + rng.next() % (main.size() - 3)];
        const float len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay)) * 0.45f;
        const float a = std::atan2(by - ay, bx - ax) + rng.range(-1.0f, 1.0f);
        paths.push_back(lightningPath(from.first, from.second, from.first + std::cos(a) * len,
                                      from.second + std::sin(a) * len, 2, roughness, rng));
    }
    return paths;
}

} // namespace

Image paintOrbBody()
{
    Image img(16, 16, Rgb{}, 0.0f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            if (discCoverage(px, py, 8, 8, 7.4f) < 0.5f) continue;
            const float u = (px - 8) / 7.4f, v = (py - 8) / 7.4f;
            float z = 0;
            const float lit = sphereLight(u, v, &z);
            // Polished steel: a cool reflection of the floor below, a bright sky above.
            Rgb c = mix(hex(0x2c3240), hex(0xb4bece), lit);
            c = mix(c, hex(0x30507a), clampf(v * 0.8f, 0.0f, 1.0f) * 0.5f);
            const float spec =
                std::pow(clampf(-0.5f * u - 0.62f * v + 0.6f * z, 0.0f, 1.0f), 18.0f);
            c = mix(c, Rgb{255, 255, 255}, spec);
            if (u * u + v * v > 0.72f) c = c * 0.8f + Rgb{10, 12, 16};
            img.at(x, y) = c;
            img.alphaAt(x, y) = 1.0f;
        }
    return img;
}

Image paintOrbShadow()
{
    Image img(16, 16, Rgb{255, 0, 0}, 0.0f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = std::sqrt((px - 8) * (px - 8) + (py - 8) * (py - 8));
            if (d > 7.2f) continue;
            // Darkest in the middle; the rim is lighter, which softens its edge.
            img.at(x, y) = mix(hex(0x04060c), hex(0x283042), smoothstep(3.0f, 7.2f, d));
            img.alphaAt(x, y) = 1.0f;
        }
    return img;
}

Image paintBall(int frame, int size, float view)
{
    Image img(size, size, Rgb{}, 0.0f);
    // The ball is designed on a 32-unit cell; `unit` is the cell units one pixel spans,
    // so any size paints the same picture at its own resolution. A wider view shows the
    // same ball centred, with room round it (the origin is 0 for the sprite's cell).
    const float unit = view / static_cast<float>(size);
    const float origin = 16.0f - 0.5f * view;
    // In the sprite's cell the lightning's glow stops short of the cell's edge; with room
    // round the ball it fades out before the picture's edge instead.
    const bool roomy = view > 32.0f;
    const float glowEnd = 0.5f * view - 1.0f;
    const int f = frame;
    const float phase = f * 2.0f * kPi / 25.0f;
    // Lightning over the surface: three arcs whose ends travel round the ball.
    Lcg rng(1000u + static_cast<uint32_t>(f) * 17u);
    std::vector<std::vector<std::pair<float, float>>> arcs;
    for (int a = 0; a < 3; ++a) {
        const float a0 = phase * (a % 2 == 0 ? 1.0f : -1.0f) + a * 2.1f;
        const float a1 = a0 + 1.6f + 0.5f * std::sin(phase * 2.0f + a);
        const float r0 = 9.5f, r1 = a == 2 ? 14.0f : 9.5f;
        const auto paths = crackle(16 + std::cos(a0) * r0, 16 + std::sin(a0) * r0,
                                   16 + std::cos(a1) * r1, 16 + std::sin(a1) * r1, 0.3f, 1, rng);
        arcs.insert(arcs.end(), paths.begin(), paths.end());
    }
    const float pulse = 0.5f + 0.5f * std::sin(phase * 3.0f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float px = origin + (x + 0.5f) * unit, py = origin + (y + 0.5f) * unit;
            const float d = std::sqrt((px - 16) * (px - 16) + (py - 16) * (py - 16));
            const float r = 11.0f;
            Rgb c;
            float alpha;
            if (d <= r) {
                float z = 0;
                const float lit = sphereLight((px - 16) / r, (py - 16) / r, &z);
                const float swirl = fractalNoise(px + f * 1.3f, py - f * 0.9f, 5.0f, 2, 7);
                c = mix(hex(0x0a2a80), hex(0x3a9cff), lit);
                c = mix(c, kElectricWhite,
                        std::pow(z, 4.0f) * (0.45f + 0.2f * pulse) + swirl * 0.2f);
                const float spec = std::pow(
                    clampf(-0.5f * (px - 16) / r - 0.6f * (py - 16) / r + 0.62f * z, 0.0f, 1.0f),
                    20.0f);
                c = mix(c, Rgb{255, 255, 255}, spec);
                c = c + kElectric * (smoothstep(0.7f * r, r, d) * 0.45f);
                // A one-pixel ramp across the rim, whatever the size.
                alpha = clampf((r + 0.5f * unit - d) / unit, 0.0f, 1.0f);
                alpha = std::max(alpha, 0.75f);
            } else {
                // Corona: soft cyan light fading out by the cell's edge.
                c = hex(0x58c0ff);
                alpha = 0.7f * (1.0f - smoothstep(r, 15.5f, d)) * (0.8f + 0.2f * pulse);
            }
            float glow = 0.0f, core = 0.0f;
            for (const auto& path : arcs) {
                const float ad = pathDistance(path, px, py);
                core = std::max(core, clampf(1.0f - ad / 0.9f, 0.0f, 1.0f));
                glow = std::max(glow, std::exp(-ad * ad / 2.0f));
            }
            const float reach =
                roomy ? 1.0f - smoothstep(15.0f, glowEnd, d) : (d > 15.0f ? 0.0f : 1.0f);
            if (roomy) {
                core *= reach;
                glow *= reach;
            }
            c = mix(c + kElectric * (glow * 0.4f), Rgb{255, 255, 255}, core);
            alpha = std::max({alpha, core, glow * 0.75f * reach});
            img.at(x, y) = c;
            img.alphaAt(x, y) = alpha;
        }
    return img;
}

Image paintBallFrames()
{
    Image img(160, 160, Rgb{}, 0.0f);
    for (int f = 0; f < 25; ++f)
        img.paste(paintBall(f, 32), (f % 5) * 32, (f / 5) * 32);
    return img;
}

Image paintSparkGlow()
{
    Image img(64, 8, Rgb{}, 0.0f);
    for (int k = 0; k < 8; ++k) {
        const float radius = 4.0f - k * 0.42f;
        const float strength = 1.0f - k * 0.085f;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float d = std::sqrt((px - 4) * (px - 4) + (py - 4) * (py - 4));
                const float core = clampf(radius * 0.45f + 0.5f - d, 0.0f, 1.0f);
                const float halo = std::exp(-(d * d) / (radius * radius * 0.45f));
                const float a = clampf(std::max(core, halo) * strength, 0.0f, 1.0f);
                img.at(k * 8 + x, y) = Rgb{255, 255, 255} * a;
                img.alphaAt(k * 8 + x, y) = a < 0.5f / 31.0f ? 0.0f : a;
            }
    }
    return img;
}

Image paintCoilLights()
{
    Image img(10, 30, Rgb{}, 0.0f);
    const Rgb bases[3] = {hex(0x7a8496), hex(0xff3020), hex(0x40ff70)};
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float u = clampf((px - 5) / 4.6f, -1, 1), v = clampf((py - 5) / 4.6f, -1, 1);
                float z = 0;
                const float lit = sphereLight(u, v, &z);
                Rgb c = mix(bases[k] * 0.45f, bases[k], lit);
                if (k > 0)
                    c = mix(c, Rgb{255, 250, 230}, std::pow(z, 6.0f) * 0.55f); // glowing core
                const float spec =
                    std::pow(clampf(-0.55f * u - 0.6f * v + 0.58f * z, 0.0f, 1.0f), 14.0f);
                c = mix(c, Rgb{255, 255, 255}, spec * 0.9f);
                img.at(x, k * 10 + y) = c;
                const float d = std::sqrt((px - 5) * (px - 5) + (py - 5) * (py - 5));
                img.alphaAt(x, k * 10 + y) = clampf(4.7f - d, 0.0f, 1.0f);
            }
    return img;
}

Image paintBoltFrames()
{
    Image img(80, 80, Rgb{}, 0.0f);
    for (int f = 0; f < 25; ++f) {
        const int ox = (f % 5) * 16, oy = (f / 5) * 16;
        const float phase = f * 2.0f * kPi / 25.0f;
        const float coreR = 2.4f + 0.9f * std::sin(phase * 2.0f);
        const float haloR = 5.2f + 1.2f * std::sin(phase * 2.0f + 0.8f);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float dx = px - 8, dy = py - 8, d = std::sqrt(dx * dx + dy * dy);
                const float angle = std::atan2(dy, dx);
                // Plasma: a white core, a cyan shell and blue flares that swirl round.
                const float flare = 0.5f + 0.5f * std::sin(angle * 3.0f + phase * 2.0f + d * 0.6f);
                const float reach = haloR + 1.6f * flare;
                if (d > reach) continue;
                const float t = d / reach;
                Rgb c = t < coreR / reach
                            ? mix(Rgb{255, 255, 255}, hex(0xa8ecff), d / coreR)
                            : mix(hex(0x58c8ff), hex(0x1848d0), smoothstep(coreR / reach, 1.0f, t));
                c = c + hex(0x202060) * (flare * t);
                img.at(ox + x, oy + y) = c;
                img.alphaAt(ox + x, oy + y) = 1.0f;
            }
        // Two sparks orbiting the plasma.
        for (int s = 0; s < 2; ++s) {
            const float a = phase * 2.0f + s * kPi;
            const int sx = static_cast<int>(8 + std::cos(a) * 6.4f),
                      sy = static_cast<int>(8 + std::sin(a) * 6.4f);
            if (sx < 0 || sy < 0 || sx > 15 || sy > 15) continue;
            img.at(ox + sx, oy + sy) = kElectricWhite;
            img.alphaAt(ox + sx, oy + sy) = 1.0f;
        }
    }
    return img;
}

Image paintSoundIcon()
{
    Image img(20, 40, Rgb{}, 0.0f);
    for (int k = 0; k < 2; ++k) {
        const Rgb base = k == 0 ? hex(0x1c5cf0) : hex(0x7c8494);
        const Rgb light = k == 0 ? hex(0x6cc4ff) : hex(0xd0d4dc);
        const int oy = k * 20;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                // Speaker: a box from x 2 to 6 and a cone widening to x 11.
                const float half = px < 6.5f ? 3.0f : 3.0f + (px - 6.5f) * 1.15f;
                const bool body =
                    px >= 2.0f && px <= 11.5f && std::fabs(py - 10) <= std::min(half, 8.0f);
                bool wave = false;
                if (k == 0) {
                    const float d = std::sqrt((px - 9) * (px - 9) + (py - 10) * (py - 10));
                    const float a = std::fabs(std::atan2(py - 10, px - 9));
                    for (float r : {5.5f, 8.5f})
                        if (std::fabs(d - r) < 0.9f && a < 0.85f && px > 12.0f) wave = true;
                } else {
                    const float u = px - 15.5f, v = py - 10.0f;
                    wave = std::fabs(u) < 3.2f && std::fabs(v) < 3.2f &&
                           (std::fabs(u - v) < 0.9f || std::fabs(u + v) < 0.9f);
                }
                if (!body && !wave) continue;
                Rgb c = body ? mix(light, base, clampf((py - 1.0f) / 14.0f, 0.0f, 1.0f)) : light;
                if (body && px >= 6.5f && px < 7.5f) c = c * 0.6f;
                img.at(x, oy + y) = c;
                img.alphaAt(x, oy + y) = 1.0f;
            }
    }
    return img;
}

Image paintBar(bool filled)
{
    Image img(48, 16, Rgb{}, 0.0f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // A capsule 10 pixels high: rounded left end in cell 0 (from x 2), straight
            // in cell 1, rounded right end in cell 2 (to x 32 + 12).
            float d;
            if (px < 7.0f)
                d = std::sqrt((px - 7) * (px - 7) + (py - 8) * (py - 8));
            else if (px > 40.0f)
                d = std::sqrt((px - 40) * (px - 40) + (py - 8) * (py - 8));
            else
                d = std::fabs(py - 8);
            if (d > 5.0f) continue;
            const float t = (py - 3.0f) / 10.0f;
            Rgb c;
            if (filled) {
                c = t < 0.35f ? mix(hex(0xc0ecff), hex(0x3aa0ff), t / 0.35f)
                              : mix(hex(0x2a78f0), hex(0x0c2c90), (t - 0.35f) / 0.65f);
            } else {
                c = t < 0.35f ? mix(hex(0x6a7284), hex(0x3a4050), t / 0.35f)
                              : mix(hex(0x30343e), hex(0x1a1e28), (t - 0.35f) / 0.65f);
            }
            if (d > 4.0f) c = filled ? hex(0x1a3c8c) : hex(0x4c5466); // rim
            img.at(x, y) = c;
            img.alphaAt(x, y) = 1.0f;
        }
    return img;
}

namespace {

/** One arc of the ball's lightning as a polyline in cell coordinates, with the
 *  brightness it has at each point (1 at the ball, dimmer towards the tip). */
struct Arc {
    std::vector<std::pair<float, float>> points;
    std::vector<float> brightness;
};

constexpr int kKinks = 6;

/** How an arc zigzags: at each kink the run's heading away from the arc's general
 *  direction, in radians, and the run's length relative to the others. */
struct Zigzag {
    float heading[kKinks];
    float run[kKinks];
};

/** A zigzag of alternating headings, `swing` radians to either side at most. */
Zigzag makeZigzag(Lcg& rng, float swing)
{
    Zigzag z{};
    const float first = rng.uniform() < 0.5f ? -1.0f : 1.0f;
    for (int k = 0; k < kKinks; ++k) {
        z.heading[k] = (k % 2 == 0 ? first : -first) * swing * rng.range(0.45f, 1.0f);
        z.run[k] = rng.range(0.75f, 1.25f);
    }
    return z;
}

/** The zigzag of one frame: the lasting one, each heading and run moved a little. */
Zigzag flickered(const Zigzag& lasting, Lcg& rng)
{
    Zigzag z = lasting;
    for (int k = 0; k < kKinks; ++k) {
        z.heading[k] += rng.range(-0.16f, 0.16f);
        z.run[k] *= rng.range(0.9f, 1.1f);
    }
    return z;
}

/** Whether a point keeps the glow of an arc inside the 32-pixel cell: the light must
 *  have faded before the cell's edge, or the edge would show as a straight cut. */
bool insideLightningCell(float x, float y)
{
    constexpr float kMargin = 1.5f;
    return x >= kMargin && y >= kMargin && x <= 32.0f - kMargin && y <= 32.0f - kMargin;
}

/** An arc from (x, y) reaching out `length` pixels in direction `angle` in straight
 *  runs of about `run` pixels with sharp kinks between them. Each run's heading is
 *  taken from the general direction, not from the run before, so the arc reaches out
 *  instead of curling up. Shortened, keeping its shape, until it fits the cell. */
Arc zigzagArc(float x, float y, float angle, float length, float run, const Zigzag& z, float from,
              float to)
{
    Arc arc;
    for (float scale = 1.0f; scale > 0.15f; scale *= 0.9f) {
        arc.points.assign(1, {x, y});
        float px = x, py = y, left = length * scale;
        bool fits = true;
        for (int k = 0; k < kKinks && left > 0.4f; ++k) {
            const float step = std::min(left, run * scale * z.run[k]);
            px += std::cos(angle + z.heading[k]) * step;
            py += std::sin(angle + z.heading[k]) * step;
            left -= step;
            fits = fits && insideLightningCell(px, py);
            arc.points.push_back({px, py});
        }
        if (fits) break;
    }
    for (size_t k = 0; k < arc.points.size(); ++k)
        arc.brightness.push_back(
            mixf(from, to, static_cast<float>(k) / static_cast<float>(arc.points.size() - 1)));
    return arc;
}

/** How many arcs lightning frame f (0..11) shows. */
int arcCount(int f) { return 2 + (f * 9 + 5) / 11; }

} // namespace

Image paintLightningFrames(const Image& beneath)
{
    // The frames are drawn with a keyed copy over the middle of the arena, so their glow
    // is light added to the arena's own pixels there (`beneath`), fading out into the
    // key where it no longer changes them: a soft edge with no dark or tinted fringe.
    // Eleven arcs have fixed places round the ball (a golden-angle spread, so that every
    // first few are evenly spaced); frame f shows the first few of them, more and longer
    // ones as the energy falls, each keeping its shape and flickering slightly.
    constexpr float kGoldenAngle = 2.39996323f;
    Image img(128, 96, Rgb{}, 0.0f);
    for (int f = 0; f < 12; ++f) {
        const int ox = (f % 4) * 32, oy = (f / 4) * 32;
        std::vector<Arc> arcs;
        for (int a = 0; a < arcCount(f); ++a) {
            Lcg lasting(7100u + static_cast<uint32_t>(a) * 53u);
            Lcg flicker(9300u + static_cast<uint32_t>(a) * 71u + static_cast<uint32_t>(f) * 7u);
            const float root = 0.35f + static_cast<float>(a) * kGoldenAngle;
            // Each arc leans towards the nearer diagonal of the cell, where there is room
            // to reach out; some lean harder than others.
            const float diagonal =
                kPi / 4.0f + kPi / 2.0f * std::round((root - kPi / 4.0f) / (kPi / 2.0f));
            const float lean = std::clamp(diagonal - root, -0.6f, 0.6f) * lasting.range(0.4f, 1.0f);
            const Zigzag mainShape = makeZigzag(lasting, 0.5f);
            const Zigzag forkShape = makeZigzag(lasting, 0.45f);
            const float forkTurn =
                (lasting.uniform() < 0.5f ? -1.0f : 1.0f) * lasting.range(0.9f, 1.35f);
            const float extra = lasting.range(0.0f, 1.5f);
            // The newest arc of a frame starts short; every arc grows as the energy falls.
            int born = 0;
            while (arcCount(born) <= a)
                ++born;
            const float length = 7.0f + 0.75f * static_cast<float>(f - born) + extra;
            // Hotter as the energy falls, and never quite the same twice.
            const float heat =
                (0.8f + 0.2f * static_cast<float>(f) / 11.0f) * flicker.range(0.88f, 1.0f);
            constexpr float kRoot = 9.0f; // under the ball's rim
            Arc main = zigzagArc(16.0f + std::cos(root) * kRoot, 16.0f + std::sin(root) * kRoot,
                                 root + lean, length, 3.6f, flickered(mainShape, flicker), heat,
                                 0.65f * heat);
            // Longer arcs fork at their second kink, the longest at their first as well,
            // the other way round the ball.
            if (main.points.size() >= 4 && length > 9.0f) {
                const auto [bx, by] = main.points[2];
                arcs.push_back(zigzagArc(bx, by, root + lean + forkTurn, 0.7f * (length - 6.0f),
                                         2.8f, flickered(forkShape, flicker),
                                         0.85f * main.brightness[2], 0.45f * heat));
            }
            if (main.points.size() >= 4 && length > 12.0f) {
                const auto [bx, by] = main.points[1];
                arcs.push_back(zigzagArc(bx, by, root + lean - forkTurn, 0.5f * (length - 8.0f),
                                         2.6f, flickered(forkShape, flicker),
                                         0.8f * main.brightness[1], 0.4f * heat));
            }
            arcs.push_back(std::move(main));
        }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                float core = 0.0f, glow = 0.0f;
                for (const Arc& arc : arcs)
                    for (size_t i = 0; i + 1 < arc.points.size(); ++i) {
                        const auto [x0, y0] = arc.points[i];
                        const auto [x1, y1] = arc.points[i + 1];
                        const float d = segmentDistance(px, py, x0, y0, x1, y1);
                        if (d > 3.5f) continue;
                        // Brightness at the nearest point of the segment.
                        const float vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
                        const float t = len2 > 0
                                            ? clampf(((px - x0) * vx + (py - y0) * vy) / len2, 0, 1)
                                            : 0.0f;
                        const float b = mixf(arc.brightness[i], arc.brightness[i + 1], t);
                        // An anti-aliased core, about 1.5 pixels wide at the ball and
                        // narrowing to 1 at the tip, in a soft halo.
                        core = std::max(core, clampf(0.5f + 0.8f * b - d, 0.0f, 1.0f) *
                                                  std::min(1.0f, 0.3f + b));
                        glow = std::max(glow, b * std::exp(-d * d / 1.4f));
                    }
                const Rgb under = beneath.at(x, y);
                const Rgb lit = mix(under + hex(0x4ab4ff) * (0.9f * glow),
                                    mix(hex(0xa8e8ff), Rgb{255, 255, 255}, core), core);
                const Rgb added = clampRgb(lit) - under;
                // Light too faint to change the arena is left to the key.
                if (added.r + added.g + added.b < 14.0f) continue;
                img.at(ox + x, oy + y) = lit;
                img.alphaAt(ox + x, oy + y) = 1.0f;
            }
    }
    return img;
}

Image paintShardFrames()
{
    Image img(192, 192, Rgb{}, 0.0f);
    struct P3 {
        float x, y, z;
    };
    const P3 shard[4] = {{-12, -6, 0}, {11, -9, 0}, {9, 5, 0}, {-3, 12, 0}};
    const float axisLen = std::sqrt(1.0f + 0.36f + 0.09f);
    const P3 axis{1.0f / axisLen, 0.6f / axisLen, 0.3f / axisLen};
    for (int f = 0; f < 36; ++f) {
        const int ox = (f % 6) * 32, oy = (f / 6) * 32;
        const float a = f * 2.0f * kPi / 36.0f, c = std::cos(a), s = std::sin(a);
        auto rotate = [&](P3 p) {
            const float d = axis.x * p.x + axis.y * p.y + axis.z * p.z;
            const P3 cr{axis.y * p.z - axis.z * p.y, axis.z * p.x - axis.x * p.z,
                        axis.x * p.y - axis.y * p.x};
            return P3{p.x * c + cr.x * s + axis.x * d * (1 - c),
                      p.y * c + cr.y * s + axis.y * d * (1 - c),
                      p.z * c + cr.z * s + axis.z * d * (1 - c)};
        };
        P3 q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = rotate(shard[i]);
        const P3 n = rotate(P3{0, 0, 1});
        const float lit = std::fabs(-0.4f * n.x - 0.5f * n.y + 0.77f * n.z);
        const float body = 0.45f + 0.55f * lit;
        auto insideQuad = [&](float px, float py) {
            bool in = true, out = true;
            for (int i = 0; i < 4; ++i) {
                const P3& p0 = q[i];
                const P3& p1 = q[(i + 1) % 4];
                const float cross = (p1.x - p0.x) * (py - p0.y) - (p1.y - p0.y) * (px - p0.x);
                in = in && cross >= 0;
                out = out && cross <= 0;
            }
            return in || out;
        };
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // 4 x 4 samples per pixel for a clean edge.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (insideQuad(x + (sx + 0.5f) / 4.0f - 16.0f,
                                       y + (sy + 0.5f) / 4.0f - 16.0f))
                            ++hits;
                float edge = 1e9f;
                for (int i = 0; i < 4; ++i)
                    edge =
                        std::min(edge, segmentDistance(x + 0.5f - 16, y + 0.5f - 16, q[i].x, q[i].y,
                                                       q[(i + 1) % 4].x, q[(i + 1) % 4].y));
                float alpha = hits / 16.0f * body;
                if (hits > 0 && edge < 1.0f) alpha = std::max(alpha, hits / 16.0f);
                // A faint glow around the shard.
                alpha = std::max(alpha,
                                 (hits == 0 ? 0.3f : 0.0f) * (1.0f - smoothstep(0.0f, 2.5f, edge)));
                img.at(ox + x, oy + y) = Rgb{255, 255, 255} * alpha;
                img.alphaAt(ox + x, oy + y) = alpha;
            }
    }
    return img;
}

} // namespace assetgen
