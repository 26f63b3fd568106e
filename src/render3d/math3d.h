/** @file math3d.h  Vectors, 4 x 4 matrices, vertices and materials of the 3D renderer.
 *
 *  Points are row vectors multiplied on the left (p' = p * M); the translation sits
 *  in row 3. All arithmetic is single precision; only sin, cos and sqrt are taken in
 *  double and narrowed. */
#pragma once

#include <cstdint>

struct Vec3 {
    float x, y, z;
};

struct Matrix4 {
    float m[4][4]; ///< m[row][column]
};

/** The renderer's vertex. In P3D files a vertex is these fields plus 2 reserved bytes. */
struct Vertex {
    Vec3 position;
    Vec3 normal;
    uint16_t colour; ///< RGB565, used when lighting is off and by points and lines
};

/** Twelve floats, colour components nominally 0..1; stored byte for byte in P3D files. */
struct Material {
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float emissive[3];
};
static_assert(sizeof(Material) == 48);

/** C = A * B, evaluated as ((A[i][3]B[3][j] + A[i][2]B[2][j]) + A[i][1]B[1][j]) + A[i][0]B[0][j].
 *  Both operands are copies, so the result may be stored into either. */
Matrix4 multiply(Matrix4 a, Matrix4 b);
/** Rotation about the y axis: (x, y, z) -> (x c + z s, y, -x s + z c). */
Matrix4 rotationY(double angle);
Matrix4 translation(float x, float y, float z);
Matrix4 identityMatrix();
/** (a.z b.z + a.y b.y) + a.x b.x */
float dot(Vec3 a, Vec3 b);
/** -1 when v < 0, otherwise +1 (also for -0.0). */
float signOf(float v);
/** Transforms a point: the row-3 terms are added. Inline, as the mesh pipeline calls it for
 *  every vertex. */
inline Vec3 transformPoint(const Matrix4& m, Vec3 p)
{
    return Vec3{((p.x * m.m[0][0] + p.y * m.m[1][0]) + p.z * m.m[2][0]) + m.m[3][0],
                ((p.x * m.m[0][1] + p.y * m.m[1][1]) + p.z * m.m[2][1]) + m.m[3][1],
                ((p.x * m.m[0][2] + p.y * m.m[1][2]) + p.z * m.m[2][2]) + m.m[3][2]};
}
/** Transforms a direction: no row-3 terms. */
inline Vec3 transformDirection(const Matrix4& m, Vec3 d)
{
    return Vec3{(d.x * m.m[0][0] + d.y * m.m[1][0]) + d.z * m.m[2][0],
                (d.x * m.m[0][1] + d.y * m.m[1][1]) + d.z * m.m[2][1],
                (d.x * m.m[0][2] + d.y * m.m[1][2]) + d.z * m.m[2][2]};
}
/** Sum of squares in float ((x x + y y) + z z), square root in double narrowed to float. */
float vectorLength(Vec3 v);
/** Sum of squares in float, sqrt in double narrowed, 1/length in float, components
 *  multiplied by it. A zero (or NaN) vector is returned unchanged. */
Vec3 normalise(Vec3 v);
