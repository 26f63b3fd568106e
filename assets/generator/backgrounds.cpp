/** @file backgrounds.cpp  The full-screen pictures (arena, menus, grid), the logo and the
 *  play screen's panel. One style throughout: deep navy and steel, cyan-white
 *  electricity, light from the top left. */
#include "font.h"
#include "lettering.h"
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

const Rgb kNavyDeep = hex(0x050914);
const Rgb kNavy = hex(0x0c1630);
const Rgb kSteel = hex(0x5a6478);
const Rgb kSteelDark = hex(0x262d3c);
const Rgb kElectric = hex(0x3aa8ff);
const Rgb kElectricWhite = hex(0xd8f4ff);
const Rgb kSlot = hex(0x081024);

/** Outward normal of a rounded rectangle's distance field, numerically. */
void roundRectNormal(float px, float py, float x, float y, float w, float h, float r, float* nx,
                     float* ny)
{
    const float dx = roundRectDistance(px + 0.5f, py, x, y, w, h, r) -
                     roundRectDistance(px - 0.5f, py, x, y, w, h, r);
    const float dy = roundRectDistance(px, py + 0.5f, x, y, w, h, r) -
                     roundRectDistance(px, py - 0.5f, x, y, w, h, r);
    const float len = std::sqrt(dx * dx + dy * dy);
    *nx = len > 0 ? dx / len : 0.0f;
    *ny = len > 0 ? dy / len : 0.0f;
}

/** How much an edge with outward normal (nx, ny) faces the light from the top left:
 *  +1 fully lit, -1 in shade. */
float facing(float nx, float ny) { return -(nx + ny) * 0.70710678f; }

/** A raised metal plate: brushed face, a bevel lit from the top left, a soft shadow. */
void plate(Image& img, float x, float y, float w, float h, float r, Rgb base, uint32_t seed,
           float bevel = 2.0f)
{
    for (int iy = static_cast<int>(y) - 4; iy < static_cast<int>(y + h) + 5; ++iy)
        for (int ix = static_cast<int>(x) - 4; ix < static_cast<int>(x + w) + 5; ++ix) {
            if (!img.inside(ix, iy)) continue;
            const float px = ix + 0.5f, py = iy + 0.5f;
            const float shadowD = roundRectDistance(px - 1.5f, py - 2.0f, x, y, w, h, r);
            img.blend(ix, iy, Rgb{0, 0, 4}, 0.55f * (1.0f - smoothstep(-1.0f, 3.0f, shadowD)));
            const float d = roundRectDistance(px, py, x, y, w, h, r);
            const float cover = clampf(0.5f - d, 0.0f, 1.0f);
            if (cover <= 0.0f) continue;
            const float t = (py - y) / h;
            const float brush = fractalNoise(px * 0.15f, py * 4.0f, 6.0f, 3, seed) - 0.5f;
            Rgb c = mix(base * 1.25f, base * 0.8f, t) + Rgb{1, 1, 1.3f} * (brush * 14.0f);
            if (d > -bevel) {
                float nx = 0, ny = 0;
                roundRectNormal(px, py, x, y, w, h, r, &nx, &ny);
                const float f = facing(nx, ny);
                c = f > 0 ? mix(c, Rgb{225, 235, 250}, f * 0.6f)
                          : mix(c, Rgb{4, 6, 12}, -f * 0.65f);
            }
            img.blend(ix, iy, c, cover);
        }
}

/** A recessed slot: dark face, shade on the upper and left inner edges, a thin lit lip
 *  at the bottom and right. Labels and boxes are drawn over it, so the face is calm. */
void recess(Image& img, float x, float y, float w, float h, float r, Rgb face)
{
    for (int iy = static_cast<int>(y) - 2; iy < static_cast<int>(y + h) + 2; ++iy)
        for (int ix = static_cast<int>(x) - 2; ix < static_cast<int>(x + w) + 2; ++ix) {
            if (!img.inside(ix, iy)) continue;
            const float px = ix + 0.5f, py = iy + 0.5f;
            const float d = roundRectDistance(px, py, x, y, w, h, r);
            const float cover = clampf(0.5f - d, 0.0f, 1.0f);
            if (cover <= 0.0f) continue;
            Rgb c = face;
            float nx = 0, ny = 0;
            roundRectNormal(px, py, x, y, w, h, r, &nx, &ny);
            const float f = facing(nx, ny);
            if (d > -1.5f)
                c = f > 0 ? mix(c, Rgb{0, 0, 0}, 0.7f) : mix(c, Rgb{120, 140, 170}, -f * 0.55f);
            else if (d > -5.0f && f > 0)
                c = mix(c, face * 0.55f, f * (1.0f - (-d - 1.5f) / 3.5f));
            img.blend(ix, iy, c, cover);
        }
}

void screw(Image& img, float cx, float cy)
{
    fillDisc(img, cx + 0.6f, cy + 0.8f, 2.2f, Rgb{2, 3, 8}, 0.6f);
    for (int iy = static_cast<int>(cy) - 3; iy <= static_cast<int>(cy) + 3; ++iy)
        for (int ix = static_cast<int>(cx) - 3; ix <= static_cast<int>(cx) + 3; ++ix) {
            const float px = ix + 0.5f, py = iy + 0.5f;
            const float cov = discCoverage(px, py, cx, cy, 2.0f);
            if (cov <= 0) continue;
            const float t = clampf(((px - cx) + (py - cy)) / 4.0f + 0.5f, 0.0f, 1.0f);
            Rgb c = mix(Rgb{200, 210, 225}, Rgb{40, 46, 60}, t);
            if (std::fabs((px - cx) - (py - cy)) < 0.8f) c = c * 0.45f;
            img.blend(ix, iy, c, cov);
        }
}

/** A crackling arc between two points: jagged core, cyan halo, a few side branches. */
void electricArc(Image& img, float ax, float ay, float bx, float by, uint32_t seed, float strength,
                 float roughness = 0.28f, int branches = 2)
{
    Lcg rng(seed);
    const auto path = lightningPath(ax, ay, bx, by, 5, roughness, rng);
    for (size_t i = 0; i + 1 < path.size(); ++i)
        glowLine(img, path[i].first, path[i].second, path[i + 1].first, path[i + 1].second,
                 0.9f * strength + 0.3f, 2.6f * strength, kElectricWhite,
                 kElectric * (0.35f * strength));
    for (int b = 0; b < branches; ++b) {
        const size_t at = 4 + rng.next() % (path.size() - 8);
        const float len = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay)) * 0.25f;
        const float angle = rng.range(0.0f, 2.0f * kPi);
        const float ex = path[at].first + std::cos(angle) * len,
                    ey = path[at].second + std::sin(angle) * len;
        const auto branch = lightningPath(path[at].first, path[at].second, ex, ey, 3, 0.3f, rng);
        for (size_t i = 0; i + 1 < branch.size(); ++i)
            glowLine(img, branch[i].first, branch[i].second, branch[i + 1].first,
                     branch[i + 1].second, 0.6f, 1.6f * strength, kElectricWhite * 0.8f,
                     kElectric * (0.25f * strength));
    }
}

/** A glowing charged ball: a blue-white sphere with a hot core and a soft corona. */
void chargedBall(Image& img, float cx, float cy, float r, uint32_t seed)
{
    addGlow(img, cx, cy, r * 1.6f, kElectric, 0.55f);
    for (int iy = static_cast<int>(cy - r) - 2; iy <= static_cast<int>(cy + r) + 2; ++iy)
        for (int ix = static_cast<int>(cx - r) - 2; ix <= static_cast<int>(cx + r) + 2; ++ix) {
            if (!img.inside(ix, iy)) continue;
            const float px = ix + 0.5f, py = iy + 0.5f;
            const float cov = discCoverage(px, py, cx, cy, r);
            if (cov <= 0) continue;
            const float u = (px - cx) / r, v = (py - cy) / r;
            const float z = std::sqrt(std::max(0.0f, 1.0f - u * u - v * v));
            const float light = clampf(-0.45f * u - 0.55f * v + 0.7f * z, 0.0f, 1.0f);
            const float swirl = fractalNoise(px * 1.3f, py * 1.3f, r * 0.5f, 3, seed);
            Rgb c = mix(hex(0x0a2a78), hex(0x2f8cff), light);
            c = mix(c, kElectricWhite, std::pow(z, 3.0f) * 0.55f + swirl * 0.25f);
            const float spec =
                std::pow(clampf(-0.5f * u - 0.6f * v + 0.62f * z, 0.0f, 1.0f), 24.0f);
            c = mix(c, Rgb{255, 255, 255}, spec);
            const float rim = smoothstep(0.75f, 1.0f, std::sqrt(u * u + v * v));
            c = c + kElectric * (rim * 0.5f);
            img.blend(ix, iy, c, cov);
        }
    Lcg rng(seed * 7u + 3u);
    for (int k = 0; k < 4; ++k) {
        const float a0 = rng.range(0, 2 * kPi), a1 = a0 + rng.range(1.2f, 2.4f);
        const auto path = lightningPath(
            cx + std::cos(a0) * r * 0.85f, cy + std::sin(a0) * r * 0.85f,
            cx + std::cos(a1) * r * 0.85f, cy + std::sin(a1) * r * 0.85f, 4, 0.25f, rng);
        for (size_t i = 0; i + 1 < path.size(); ++i)
            glowLine(img, path[i].first, path[i].second, path[i + 1].first, path[i + 1].second,
                     0.8f, 1.5f, Rgb{240, 252, 255}, kElectric * 0.3f);
    }
}

/** Deep navy backdrop with a faint circuit grid and a vignette, for the menu screens. */
void menuBackdrop(Image& img, uint32_t seed)
{
    img.shade([&](float x, float y, Rgb& c) {
        const float t = y / 320.0f;
        c = mix(hex(0x0e1a3c), kNavyDeep, smoothstep(0.0f, 1.0f, t));
        const float cloud = fractalNoise(x, y, 70.0f, 4, seed);
        c = c + hex(0x0a1838) * (cloud * 0.9f);
        // Circuit grid: thin lines every 16 pixels, broken up by noise.
        const float gx = std::fmod(x, 16.0f), gy = std::fmod(y, 16.0f);
        const float line = std::max(1.0f - smoothstep(0.0f, 1.0f, std::fabs(gx - 8.0f) - 0.0f),
                                    1.0f - smoothstep(0.0f, 1.0f, std::fabs(gy - 8.0f)));
        const float keep = smoothstep(0.45f, 0.7f, valueNoise(x, y, 40.0f, seed + 5));
        c = c + hex(0x1a3a7a) * (line * keep * 0.35f);
        const float vx = (x - 120.0f) / 140.0f, vy = (y - 160.0f) / 190.0f;
        c = c * (1.0f - 0.55f * clampf(vx * vx + vy * vy, 0.0f, 1.0f));
    });
    // Nodes where grid lines cross, lit here and there.
    for (int gy = 0; gy < 20; ++gy)
        for (int gx = 0; gx < 15; ++gx) {
            const float n = hashNoise(gx, gy, seed + 9);
            if (n > 0.9f)
                addGlow(img, gx * 16.0f + 8.0f, gy * 16.0f + 8.0f, 1.6f, kElectric, 0.35f);
        }
}

/** The title across the top of a menu screen, centred, as large as fits. */
void menuTitle(Image& img, const std::string& text, float top, float maxCapHeight)
{
    TitleStyle style;
    style.capHeight = maxCapHeight;
    while (titleWidth(text, style) > 214.0f)
        style.capHeight -= 0.25f;
    const float w = titleWidth(text, style);
    drawTitle(img, text, (240.0f - w) * 0.5f, top, style);
}

/** The electric divider under a title. */
void divider(Image& img, float y, uint32_t seed)
{
    for (int x = 8; x < 232; ++x) {
        const float fade = smoothstep(8.0f, 60.0f, static_cast<float>(x)) *
                           smoothstep(232.0f, 180.0f, static_cast<float>(x));
        img.add(x, static_cast<int>(y), hex(0x6fd0ff), fade * 0.9f);
        img.add(x, static_cast<int>(y) - 1, kElectric, fade * 0.3f);
        img.add(x, static_cast<int>(y) + 1, kElectric, fade * 0.3f);
    }
    electricArc(img, 40, y, 200, y, seed, 0.5f, 0.05f, 0);
}

/** Brushed dark steel of the play screen's control strip, in screen coordinates, so
 *  that the arena and the panel drawn over it agree pixel for pixel. */
Rgb consoleSteel(float x, float y)
{
    const float brush = fractalNoise(x * 0.12f, y * 3.0f, 5.0f, 3, 77) - 0.5f;
    const float t = clampf((y - 240.0f) / 80.0f, 0.0f, 1.0f);
    return mix(hex(0x2a3244), hex(0x161b27), t) + Rgb{1, 1, 1.2f} * (brush * 12.0f);
}

/** The trough behind the energy bar, in screen coordinates (shared with the panel). */
constexpr float kTroughX = 88, kTroughY = 251, kTroughW = 136, kTroughH = 24;

void energyTrough(Image& img, int offsetX, int offsetY)
{
    recess(img, kTroughX - offsetX, kTroughY - offsetY, kTroughW, kTroughH, 6.0f, hex(0x070b16));
}

} // namespace

Image paintArena()
{
    Image img(240, 320);
    const float cx = 120, cy = 120;
    img.shade([&](float x, float y, Rgb& c) {
        if (y >= 240.0f) {
            c = consoleSteel(x, y);
            return;
        }
        // Tread plate outside the arena: steel with a faint diamond pattern.
        const float u = std::fmod(x + y * 0.5f + 400.0f, 12.0f),
                    v = std::fmod(x - y * 0.5f + 400.0f, 12.0f);
        const float diamond =
            (std::fabs(u - 6.0f) < 1.2f || std::fabs(v - 6.0f) < 1.2f) ? 1.0f : 0.0f;
        const float n = fractalNoise(x, y, 30.0f, 3, 11);
        c = mix(hex(0x121a2c), hex(0x1e2638), n) + hex(0x0c1020) * (diamond * 0.6f);
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        // Shadow the arena casts onto the plate.
        c = c * (0.55f + 0.45f * smoothstep(118.0f, 134.0f, d));
        if (d < 119.0f) {
            // The floor: deep navy, brighter towards the centre, with orbit grooves.
            const float t = clampf(d / 106.0f, 0.0f, 1.0f);
            Rgb floor = mix(hex(0x1b3468), hex(0x060c1c), smoothstep(0.0f, 1.0f, t));
            floor = floor + hex(0x0a1a40) * (fractalNoise(x, y, 24.0f, 3, 21) * 0.6f);
            const float angle = std::atan2(y - cy, x - cx);
            const float spoke = std::fabs(std::sin(angle * 6.0f));
            floor = floor +
                    hex(0x12285a) * ((1.0f - smoothstep(0.0f, 0.04f, spoke)) * 0.5f * (1.0f - t));
            const float ox = x - 122.0f, oy = y - 120.0f;
            const float od = std::sqrt(ox * ox + oy * oy);
            for (float orbit : {46.0f, 65.0f, 84.0f, 103.0f}) {
                const float g = std::fabs(od - orbit);
                floor = mix(floor, hex(0x02050e), (1.0f - smoothstep(0.3f, 1.2f, g)) * 0.7f);
                floor = floor +
                        hex(0x2a5a9a) *
                            ((1.0f - smoothstep(0.0f, 0.9f, std::fabs(od - orbit - 1.3f))) * 0.35f);
            }
            c = mix(c, floor, clampf(106.5f - d, 0.0f, 1.0f));
            // The rim: a steel tube lit from the top left, with an electric inner lip.
            if (d > 105.5f) {
                const float s = (d - 112.0f) / 6.5f;
                const float nz = std::sqrt(std::max(0.0f, 1.0f - s * s));
                const float nx = s * (x - cx) / d, ny = s * (y - cy) / d;
                const float lit = clampf(-0.55f * nx - 0.65f * ny + 0.52f * nz, 0.0f, 1.0f);
                Rgb rim = mix(hex(0x1a2030), hex(0x98a6bc), lit);
                rim = mix(rim, Rgb{240, 246, 255}, std::pow(lit, 12.0f) * 0.8f);
                const float cover = clampf(d - 105.5f, 0.0f, 1.0f) * clampf(118.5f - d, 0.0f, 1.0f);
                c = mix(c, rim, cover);
            }
            c = c + kElectric * (std::exp(-((d - 104.5f) * (d - 104.5f)) / 3.0f) * 0.35f);
        }
    });
    // Bolt heads around the rim.
    for (int k = 0; k < 24; ++k) {
        const float a = (k + 0.5f) * 2.0f * kPi / 24.0f;
        screw(img, cx + std::cos(a) * 112.0f, cy + std::sin(a) * 112.0f);
    }
    // Central socket: a steel ring around a charged well where the ball floats.
    addGlow(img, 120, 120, 20.0f, kElectric, 0.6f);
    for (int iy = 90; iy < 150; ++iy)
        for (int ix = 90; ix < 150; ++ix) {
            const float px = ix + 0.5f, py = iy + 0.5f;
            const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
            if (d < 21.0f || d > 27.0f) continue;
            const float s = (d - 24.0f) / 3.0f;
            const float nz = std::sqrt(std::max(0.0f, 1.0f - s * s));
            const float lit = clampf(
                -0.55f * s * (px - cx) / d - 0.65f * s * (py - cy) / d + 0.5f * nz, 0.0f, 1.0f);
            const float cover = clampf(d - 21.0f, 0.0f, 1.0f) * clampf(27.0f - d, 0.0f, 1.0f);
            img.blend(ix, iy, mix(hex(0x161c2a), hex(0xb0bccc), lit), cover);
        }
    // Coil housings in the corners, their light sockets exactly on the coil positions.
    for (int k = 0; k < 4; ++k) {
        const float sx = kCoilSockets[k].x, sy = kCoilSockets[k].y;
        const float dx = cx - sx, dy = cy - sy, len = std::sqrt(dx * dx + dy * dy);
        const float ux = dx / len, uy = dy / len;
        // A conduit from the housing to the rim.
        for (float t = 14.0f; t < len - 112.0f; t += 0.5f)
            fillDisc(img, sx + ux * t, sy + uy * t, 4.0f, mix(kSteelDark, kSteel, 0.5f), 1.0f);
        strokeLine(img, sx + ux * 14, sy + uy * 14 - 1.5f, sx + ux * (len - 112),
                   sy + uy * (len - 112) - 1.5f, 1.0f, hex(0x8090a8), 0.7f);
        addGlow(img, sx, sy, 16.0f, kElectric, 0.35f);
        for (int iy = static_cast<int>(sy) - 22; iy <= static_cast<int>(sy) + 22; ++iy)
            for (int ix = static_cast<int>(sx) - 22; ix <= static_cast<int>(sx) + 22; ++ix) {
                if (!img.inside(ix, iy)) continue;
                const float px = ix + 0.5f, py = iy + 0.5f;
                const float d = std::sqrt((px - sx) * (px - sx) + (py - sy) * (py - sy));
                if (d > 19.5f) {
                    img.blend(ix, iy, Rgb{0, 0, 4}, 0.5f * (1.0f - smoothstep(19.0f, 23.0f, d)));
                    continue;
                }
                const float ax = (px - sx) / std::max(d, 0.01f),
                            ay = (py - sy) / std::max(d, 0.01f);
                Rgb c;
                if (d > 15.5f) { // outer steel collar, a rounded ring
                    const float s = (d - 17.5f) / 2.2f;
                    const float nz = std::sqrt(std::max(0.0f, 1.0f - s * s));
                    const float lit =
                        clampf(-0.55f * s * ax - 0.65f * s * ay + 0.5f * nz, 0.0f, 1.0f);
                    c = mix(hex(0x1a2030), hex(0xb8c4d6), lit);
                } else if (d > 8.0f) { // copper windings
                    const float a = std::atan2(ay, ax);
                    const float wind = 0.5f + 0.5f * std::sin(a * 22.0f);
                    const float s = (d - 11.75f) / 3.75f;
                    const float nz = std::sqrt(std::max(0.0f, 1.0f - s * s));
                    const float lit =
                        clampf(-0.5f * s * ax - 0.6f * s * ay + 0.62f * nz, 0.0f, 1.0f);
                    c = mix(hex(0x3a1a08), hex(0xe08a40), lit * (0.55f + 0.45f * wind));
                    c = mix(c, hex(0xffe0b0), std::pow(lit, 8.0f) * 0.6f);
                } else if (d > 6.0f) { // bright bezel of the light socket
                    const float lit = clampf(0.5f + 0.5f * (ax + ay) * 0.7f, 0.0f, 1.0f);
                    c = mix(hex(0x30384a), hex(0xd0dcec), lit);
                } else { // the socket itself, where the coil light is drawn
                    c = mix(hex(0x02040a), hex(0x0c1a30), d / 6.0f);
                }
                const float cover = clampf(19.5f - d, 0.0f, 1.0f);
                img.blend(ix, iy, c, cover);
            }
    }
    // Control strip: a lit edge along its top, the two buttons and the bar's trough.
    for (int x = 0; x < 240; ++x) {
        img.at(x, 240) = hex(0x9aa8c0);
        img.at(x, 241) = hex(0x5a6478);
        img.at(x, 239) = hex(0x04060c);
    }
    plate(img, 2, 250, 84, 30, 5, hex(0x343c50), 31);
    recess(img, 5, 253, 78, 24, 3, hex(0x141a2a));
    plate(img, 2, 290, 70, 28, 5, hex(0x343c50), 37);
    recess(img, 5, 293, 64, 22, 3, hex(0x141a2a));
    energyTrough(img, 0, 0);
    screw(img, 231, 246);
    screw(img, 80, 287);
    return img;
}

Image paintHudPanel()
{
    Image img(175, 58);
    const int ox = 65, oy = 262;
    // The strip under the panel, so that the chamfered corner and the trough continue
    // the arena's control strip without a seam.
    img.shade([&](float x, float y, Rgb& c) { c = consoleSteel(x + ox, y + oy); });
    energyTrough(img, ox, oy);
    // The panel: a steel plate with a chamfered top-left corner, below the trough.
    for (int y = 0; y < 58; ++y)
        for (int x = 0; x < 175; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            if (py < 15.0f || px + py < 30.0f) continue;
            const float edgeTop = py - 15.0f, edgeLeft = (px + py - 30.0f) * 0.707f;
            const float brush =
                fractalNoise((px + ox) * 0.15f, (py + oy) * 4.0f, 6.0f, 3, 91) - 0.5f;
            Rgb c =
                mix(hex(0x4a5468), hex(0x2a3040), py / 58.0f) + Rgb{1, 1, 1.2f} * (brush * 16.0f);
            if (edgeTop < 1.5f || edgeLeft < 1.5f) c = mix(c, hex(0xc8d4e6), 0.7f);
            if (x >= 173) c = c * 0.4f;
            img.at(x, y) = c;
        }
    // The time display: a dark glass window with a faint scan pattern.
    recess(img, 22, 29, 124, 26, 4, hex(0x0a1020));
    for (int y = 32; y < 52; ++y)
        for (int x = 25; x < 143; ++x)
            if (y % 2 == 0) img.add(x, y, hex(0x08122a), 0.5f);
    // Indicator lamps at the right end.
    for (int k = 0; k < 3; ++k) {
        const float lx = 158, ly = 26.0f + k * 10.0f;
        fillDisc(img, lx, ly, 3.2f, hex(0x101622));
        fillDisc(img, lx, ly, 2.2f, k == 0 ? hex(0x40c0ff) : hex(0x20406a));
        if (k == 0) addGlow(img, lx, ly, 3.0f, kElectric, 0.35f);
    }
    screw(img, 160, 52);
    screw(img, 14, 50);
    return img;
}

Image paintMainMenu()
{
    Image img(240, 320);
    menuBackdrop(img, 101);
    menuTitle(img, "Vemra Ball", 14, 36.0f);
    divider(img, 70, 5);
    struct Slot {
        float x, y, w;
    };
    const Slot slots[] = {{50, 85, 133}, {80, 143, 165}, {115, 205, 117}, {80, 265, 69}};
    // Conduits from the charged ball to each item.
    const float bx = 36, by = 228;
    for (size_t i = 0; i < 4; ++i) {
        const float ty = slots[i].y + 10.0f, tx = slots[i].x - 6.0f;
        electricArc(img, bx, by, tx, ty, 40 + static_cast<uint32_t>(i), 0.55f, 0.2f);
    }
    for (const Slot& s : slots) {
        recess(img, s.x - 3, s.y - 3, s.w + 6, 26, 5, kSlot);
        fillDisc(img, s.x - 7, s.y + 10, 3.0f, hex(0x1c2436));
        fillDisc(img, s.x - 7, s.y + 10, 1.8f, hex(0x9fe4ff));
        addGlow(img, s.x - 7, s.y + 10, 3.0f, kElectric, 0.5f);
    }
    chargedBall(img, bx, by, 20, 77);
    return img;
}

Image paintHighScores()
{
    Image img(240, 320);
    menuBackdrop(img, 202);
    menuTitle(img, "High Scores", 12, 33.0f);
    divider(img, 68, 6);
    recess(img, 47, 75, 72, 26, 5, kSlot);
    // The table: a dark glass panel with faint alternating rows and rank numbers.
    plate(img, 2, 110, 236, 208, 6, hex(0x283044), 55);
    recess(img, 6, 113, 182, 203, 4, hex(0x060c1c));
    for (int i = 0; i < 10; ++i) {
        const int y = 115 + 20 * i;
        if (i % 2 == 1) fillRect(img, 8, y, 178, 20, hex(0x0c1834), 0.8f);
        for (int x = 8; x < 186; ++x)
            img.add(x, y + 19, hex(0x10224a), 0.5f);
        const std::string rank = std::to_string(i + 1);
        const int rx = 222 - static_cast<int>(rank.size()) * kCellWidth + 4;
        drawSmallText(img, rank, rx + 1, y + 1, hex(0x05070e));
        drawSmallText(img, rank, rx, y, i == 0 ? hex(0x9fe4ff) : hex(0x7888a4));
    }
    addGlow(img, 212, 122, 10.0f, kElectric, 0.35f);
    return img;
}

Image paintOptions()
{
    Image img(240, 320);
    menuBackdrop(img, 303);
    menuTitle(img, "Options", 8, 36.0f);
    divider(img, 66, 7);
    // Rows: Sound (with its icon), Volume (with the bar's trough), Clear Scores.
    recess(img, 52, 72, 178, 46, 5, kSlot);
    recess(img, 58, 96, 164, 14, 6, hex(0x03060e));
    recess(img, 52, 117, 184, 26, 5, kSlot);
    recess(img, 52, 267, 70, 26, 5, kSlot);
    // The key buttons' frame: a steel bezel around the panel the code darkens.
    plate(img, 60, 165, 174, 105, 7, hex(0x30384c), 66);
    recess(img, 64, 169, 166, 97, 4, hex(0x101a34));
    const int keys[4][4] = {
        {70, 175, 56, 40}, {149, 175, 70, 40}, {70, 215, 56, 40}, {149, 215, 70, 40}};
    for (const auto& k : keys)
        plate(img, k[0] + 1.0f, k[1] + 1.0f, k[2] - 2.0f, k[3] - 2.0f, 5, hex(0x3a4660), 88);
    // A conduit down the left edge with a node beside each row.
    for (int y = 78; y < 292; ++y) {
        img.add(20, y, kElectric, 0.35f);
        img.add(21, y, hex(0x9fe4ff), 0.5f);
        img.add(22, y, kElectric, 0.35f);
    }
    for (float y : {85.0f, 104.0f, 130.0f, 155.0f, 215.0f, 280.0f}) {
        strokeLine(img, 21, y, 44, y, 1.2f, hex(0x5aa8e0), 0.8f);
        fillDisc(img, 21, y, 3.5f, hex(0x1c2436));
        fillDisc(img, 21, y, 2.2f, hex(0xbff0ff));
        addGlow(img, 21, y, 4.0f, kElectric, 0.5f);
    }
    return img;
}

Image paintGrid()
{
    Image img(240, 320);
    const float horizon = 160.0f;
    img.shade([&](float x, float y, Rgb& c) {
        const float dy = y - horizon;
        const float ady = std::fabs(dy);
        c = mix(hex(0x0a1840), kNavyDeep, smoothstep(0.0f, 150.0f, ady));
        if (ady > 2.0f) {
            // Perspective grid on a floor below and a ceiling above the horizon.
            const float depth = 2400.0f / ady;              // distance of the plane point
            const float wx = (x - 120.0f) * depth / 120.0f; // world x
            const float gz = std::fmod(depth + 1000.0f, 10.0f);
            const float gx = std::fmod(std::fabs(wx) + 5.0f, 10.0f);
            const float pxPerUnitZ = ady * ady / 2400.0f; // screen pixels per unit of depth
            const float pxPerUnitX = 120.0f / depth;
            const float lz = 1.0f - smoothstep(0.0f, 1.2f, std::min(gz, 10.0f - gz) * pxPerUnitZ);
            const float lx = 1.0f - smoothstep(0.0f, 1.2f, std::fabs(gx - 5.0f) * pxPerUnitX);
            const float fade = smoothstep(4.0f, 90.0f, ady);
            const float line = std::max(lz, lx) * fade;
            c = c + hex(0x2a6cff) * (line * 0.75f) + hex(0x9fd8ff) * (line * line * 0.25f);
        }
        c = c + hex(0x3a80ff) * (std::exp(-(dy * dy) / 12.0f) * 0.7f);
        c = c + hex(0x1a3c90) * (std::exp(-(dy * dy) / 900.0f) * 0.35f);
    });
    return img;
}

Image paintLogo()
{
    Image img(200, 200);
    const float cx = 100, cy = 78;
    // Orbit behind the ball, the ball, then the front half of the orbit and its sparks.
    auto orbit = [&](bool front) {
        for (int k = 0; k < 720; ++k) {
            const float a = k * 2.0f * kPi / 720.0f;
            const float ex = std::cos(a) * 74.0f, ey = std::sin(a) * 20.0f;
            const float rx = cx + ex * 0.94f - ey * 0.34f, ry = cy + ex * 0.34f + ey * 0.94f;
            if ((std::sin(a) > 0) != front) continue;
            img.add(static_cast<int>(rx), static_cast<int>(ry), hex(0x3aa8ff), 0.5f);
            addGlow(img, rx, ry, 1.3f, kElectric, 0.05f);
        }
    };
    orbit(false);
    chargedBall(img, cx, cy, 36, 123);
    orbit(true);
    const float sparks[] = {0.3f, 2.1f, 4.0f};
    for (float a : sparks) {
        const float ex = std::cos(a) * 74.0f, ey = std::sin(a) * 20.0f;
        const float rx = cx + ex * 0.94f - ey * 0.34f, ry = cy + ex * 0.34f + ey * 0.94f;
        addGlow(img, rx, ry, 5.0f, kElectric, 0.8f);
        addGlow(img, rx, ry, 1.8f, kElectricWhite, 1.0f);
    }
    // Arcs jumping off the ball.
    electricArc(img, cx + 30, cy - 20, cx + 62, cy - 52, 501, 0.7f);
    electricArc(img, cx - 32, cy + 14, cx - 70, cy + 40, 502, 0.6f);
    TitleStyle style;
    style.capHeight = 46.0f;
    style.top = hex(0xfff0e0);
    style.middle = hex(0xa01818);
    style.bottom = hex(0xff6a4a);
    style.outline = hex(0x140408);
    style.glow = hex(0x3a8cff);
    style.glowStrength = 0.7f;
    while (titleWidth("VEMRA", style) > 184.0f)
        style.capHeight -= 0.25f;
    drawTitle(img, "VEMRA", (200.0f - titleWidth("VEMRA", style)) * 0.5f, 134, style);
    // Keep the edge black: the logo is faded in over a black screen.
    img.shade([&](float x, float y, Rgb& c) {
        const float e = std::min(std::min(x, 200.0f - x), std::min(y, 200.0f - y));
        c = c * smoothstep(0.0f, 6.0f, e);
    });
    return img;
}

} // namespace assetgen
