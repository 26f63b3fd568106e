/** @file models.cpp  Geometry of the turret, the carousel and the eyeball. */
#include "models.h"

#include "resource_ids.h"

#include <cmath>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V3 {
    float x, y, z;
};

V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/** Adds triangle (a, b, c) to the part, swapped if needed so that its face normal
 *  points away from `inside`, with the unit face normal on all three vertices. */
void addTriangle(ModelPart& part, V3 a, V3 b, V3 c, V3 inside, uint16_t colour)
{
    V3 n = cross(sub(b, a), sub(c, a));
    const V3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    if (dot(n, sub(centroid, inside)) < 0) {
        std::swap(b, c);
        n = cross(sub(b, a), sub(c, a));
    }
    const float len = static_cast<float>(std::sqrt(static_cast<double>(dot(n, n))));
    n = {n.x / len, n.y / len, n.z / len};
    for (const V3& p : {a, b, c})
        part.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, colour});
}

void addQuad(ModelPart& part, V3 a, V3 b, V3 c, V3 d, V3 inside, uint16_t colour)
{
    addTriangle(part, a, b, c, inside, colour);
    addTriangle(part, a, c, d, inside, colour);
}

ModelMaterial material(V3 ambient, V3 diffuse, V3 specular)
{
    return {{ambient.x, ambient.y, ambient.z},
            {diffuse.x, diffuse.y, diffuse.z},
            {specular.x, specular.y, specular.z},
            {0.0f, 0.0f, 0.0f}};
}

V3 rotateY(V3 p, double angle)
{
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}

} // namespace

Model makeTurret()
{
    Model m{ModelTurret, "turret", {}};
    ModelPart part;
    part.material =
        material({0.248f, 0.241f, 0.282f}, {0.568f, 0.610f, 0.656f}, {0.8f, 0.8f, 0.8f});
    // The flat top: a straight back edge at z -7.2 and a front of four segments.
    const float top = 9.39f, bottom = -0.52f;
    const V3 t[5] = {{-13.2f, top, -7.2f},
                     {-11.4f, top, 2.9f},
                     {-0.3f, top, 6.8f},
                     {10.8f, top, 2.9f},
                     {12.6f, top, -7.2f}};
    // The skirt's lower edge, further out, reaching z 10.5 in the middle.
    const V3 b[5] = {{-20.8f, bottom, -7.2f},
                     {-17.9f, bottom, 6.2f},
                     {-0.3f, bottom, 10.5f},
                     {17.3f, bottom, 6.2f},
                     {20.2f, bottom, -7.2f}};
    const V3 inside{-0.3f, 4.0f, -3.0f};
    addTriangle(part, t[0], t[1], t[2], inside, 0);
    addTriangle(part, t[0], t[2], t[4], inside, 0);
    addTriangle(part, t[4], t[2], t[3], inside, 0);
    for (int k = 0; k < 4; ++k)
        addQuad(part, t[k], b[k], b[k + 1], t[k + 1], inside, 0);
    m.parts.push_back(std::move(part));
    return m;
}

Model makeCarousel()
{
    Model m{ModelCarousel, "carousel", {}};
    ModelPart part;
    part.material =
        material({0.115f, 0.115f, 0.117f}, {0.403f, 0.401f, 0.409f}, {0.896f, 0.9f, 0.9f});
    const float h = 5.66f, top = 32.0f;
    const V3 centre{0, 0, 0};
    const V3 lo[4] = {{-h, -top, -h}, {h, -top, -h}, {h, -top, h}, {-h, -top, h}};
    const V3 hi[4] = {{-h, top, -h}, {h, top, -h}, {h, top, h}, {-h, top, h}};
    for (int k = 0; k < 4; ++k)
        addQuad(part, lo[k], lo[(k + 1) % 4], hi[(k + 1) % 4], hi[k], centre, 0);
    addQuad(part, lo[0], lo[1], lo[2], lo[3], centre, 0);
    addQuad(part, hi[0], hi[1], hi[2], hi[3], centre, 0);
    // The top cap once more, a hair above the first.
    const float lid = 32.1f;
    addQuad(part, {-h, lid, -h}, {h, lid, -h}, {h, lid, h}, {-h, lid, h}, centre, 0);
    // Spikes: a three-sided pyramid from the column's end to a tip 41 units out, four at
    // the top (tips at y +21.9) and four at the bottom (y -21.9), one per direction.
    for (int side = 0; side < 4; ++side) {
        const double angle = side * kPi / 2.0;
        for (float sign : {1.0f, -1.0f}) {
            const V3 a = rotateY({h, sign * top, -4.6f}, angle);
            const V3 b = rotateY({h, sign * top, 4.6f}, angle);
            const V3 c = rotateY({h, sign * 20.0f, 0.0f}, angle);
            const V3 tip = rotateY({41.0f, sign * 21.9f, 0.0f}, angle);
            const V3 in{(a.x + b.x + c.x + tip.x) / 4, (a.y + b.y + c.y + tip.y) / 4,
                        (a.z + b.z + c.z + tip.z) / 4};
            addTriangle(part, a, b, tip, in, 0);
            addTriangle(part, b, c, tip, in, 0);
            addTriangle(part, c, a, tip, in, 0);
        }
    }
    m.parts.push_back(std::move(part));
    return m;
}

Model makeEyeball()
{
    Model m{ModelEyeball, "eyeball", {}};
    constexpr int kSegments = 12;
    auto ring = [](float x, float r, int k) {
        const double a = (k % kSegments) * 2.0 * kPi / kSegments;
        return V3{x, r * static_cast<float>(std::cos(a)), r * static_cast<float>(std::sin(a))};
    };
    // Part 0: the ball. A cap round the back pole, then three bands; the last ends in a
    // smaller ring where the ball is flattened for the iris.
    ModelPart ball;
    ball.material = material({0.8f, 0.8f, 0.8f}, {0.4f, 0.4f, 0.4f}, {0.7f, 0.7f, 0.7f});
    const float radius = 19.2f;
    const V3 pole{19.0f, 0.0f, 0.0f};
    const double bandAngles[3] = {40.0, 80.0, 120.0};
    struct RingDef {
        float x, r;
    };
    RingDef rings[4];
    for (int i = 0; i < 3; ++i) {
        const double a = bandAngles[i] * kPi / 180.0;
        rings[i] = {radius * static_cast<float>(std::cos(a)),
                    radius * static_cast<float>(std::sin(a))};
    }
    rings[3] = {-16.6f, 7.5f};
    const V3 inside{0, 0, 0};
    for (int k = 0; k < kSegments; ++k)
        addTriangle(ball, pole, ring(rings[0].x, rings[0].r, k),
                    ring(rings[0].x, rings[0].r, k + 1), inside, 0);
    for (int band = 0; band < 3; ++band)
        for (int k = 0; k < kSegments; ++k)
            addQuad(ball, ring(rings[band].x, rings[band].r, k),
                    ring(rings[band + 1].x, rings[band + 1].r, k),
                    ring(rings[band + 1].x, rings[band + 1].r, k + 1),
                    ring(rings[band].x, rings[band].r, k + 1), inside, 0);
    m.parts.push_back(std::move(ball));
    // Parts 1 and 2: the iris and the pupil, low cones looking along -x.
    auto cone = [&](float baseX, float baseR, float apexX, uint16_t colour, ModelMaterial mat) {
        ModelPart p;
        p.material = mat;
        const V3 apex{apexX, 0, 0}, in{baseX + 1.0f, 0, 0};
        for (int k = 0; k < kSegments; ++k)
            addTriangle(p, apex, ring(baseX, baseR, k), ring(baseX, baseR, k + 1), in, colour);
        return p;
    };
    m.parts.push_back(
        cone(-16.5f, 7.5f, -19.3f, 1,
             material({0.074f, 0.148f, 0.676f}, {0.053f, 0.106f, 0.483f}, {0.7f, 0.7f, 0.7f})));
    m.parts.push_back(
        cone(-18.1f, 3.5f, -19.9f, 2,
             material({0.0047f, 0.0047f, 0.0047f}, {0.011f, 0.011f, 0.011f}, {0.8f, 0.8f, 0.8f})));
    return m;
}

std::vector<Model> makeModels() { return {makeTurret(), makeCarousel(), makeEyeball()}; }

} // namespace assetgen
