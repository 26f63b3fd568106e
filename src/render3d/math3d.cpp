/** @file math3d.cpp  Matrix product, the matrix builders, dot product, sign and the two
 *  forms of transforming by a matrix. */
#include "render3d/math3d.h"

#include "base/maths.h"

#include <cmath>

// Pure functions on values with no shared state: the builders start from the identity and
// overwrite a few cells, and normalise divides by what vectorLength returns. With row vectors,
// multiply(a, b) applies a first, then b. Float sums depend on their grouping, so reordering the
// terms can change the low bits of a result.
Matrix4 multiply(Matrix4 a, Matrix4 b)
{
    Matrix4 c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c.m[i][j] = ((a.m[i][3] * b.m[3][j] + a.m[i][2] * b.m[2][j]) + a.m[i][1] * b.m[1][j]) +
                        a.m[i][0] * b.m[0][j];
    return c;
}

Matrix4 identityMatrix()
{
    // The braces zero every cell; the loop sets only the diagonal.
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

Matrix4 rotationY(double angle)
{
    const float c = static_cast<float>(maths::cos(angle));
    const float s = static_cast<float>(maths::sin(angle));
    const float negS = static_cast<float>(-maths::sin(angle));
    // At a quarter turn c is about 0 and s is 1, so (1, 0, 0) goes to about (0, 0, -1).
    Matrix4 r = identityMatrix();
    r.m[0][0] = c;
    r.m[0][2] = negS;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Matrix4 translation(float x, float y, float z)
{
    Matrix4 r = identityMatrix();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

float dot(Vec3 a, Vec3 b) { return (a.z * b.z + a.y * b.y) + a.x * b.x; }

float signOf(float v) { return v < 0.0f ? -1.0f : 1.0f; }

float vectorLength(Vec3 v)
{
    // Components near 1e20 overflow this sum to infinity, and normalise then returns zeros.
    const float sumOfSquares = (v.x * v.x + v.y * v.y) + v.z * v.z;
    return static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares)));
}

Vec3 normalise(Vec3 v)
{
    const float length = vectorLength(v);
    // A zero vector (the direction of a light slot never set) stays zero instead of
    // turning into NaNs.
    if (!(length > 0.0f)) return v;
    // For (3, 0, 4) the length is 5 and the inverse 0.2, giving about (0.6, 0, 0.8).
    const float inverse = 1.0f / length;
    return Vec3{v.x * inverse, v.y * inverse, v.z * inverse};
}
