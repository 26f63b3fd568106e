/** @file math3d_test.cpp  Matrix product order, the builders, dot, sign, transforms and
 *  normalisation. */
#include "render3d/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Math3D, RotationYTurnsTheAxes)
{
    const Matrix4 quarter = rotationY(std::numbers::pi / 2);
    expectNear(transformPoint(quarter, {1, 0, 0}), {0, 0, -1});
    expectNear(transformPoint(quarter, {0, 0, 1}), {1, 0, 0});
    expectNear(transformPoint(quarter, {0, 1, 0}), {0, 1, 0});
    // The stored entries are cos and sin narrowed from double, -sin negated before.
    EXPECT_EQ(quarter.m[0][2], static_cast<float>(-std::sin(std::numbers::pi / 2)));
    EXPECT_EQ(quarter.m[2][0], static_cast<float>(std::sin(std::numbers::pi / 2)));
    EXPECT_EQ(quarter.m[0][0], static_cast<float>(std::cos(std::numbers::pi / 2)));

    const Matrix4 none = rotationY(0.0);
    const Matrix4 id = identityMatrix();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(none.m[i][j], id.m[i][j]);
}

TEST(Math3D, MultiplySumsFromTheLastTermToTheFirst)
{
    // Row 0 of A times column 0 of B gives the terms 1, 1e8, -1e8, 0 (in index order).
    // Summed from index 3 down the small term survives; summed upwards it would vanish.
    Matrix4 a{};
    Matrix4 b{};
    a.m[0][0] = 1.0f;
    a.m[0][1] = 1e8f;
    a.m[0][2] = -1e8f;
    b.m[0][0] = 1.0f;
    b.m[1][0] = 1.0f;
    b.m[2][0] = 1.0f;
    EXPECT_EQ(multiply(a, b).m[0][0], 1.0f);
}

TEST(Math3D, TranslationThenRotationOrbitsTheOrigin)
{
    for (double angle : {0.0, 0.3, 1.0, 2.5, -1.2}) {
        const Matrix4 m = multiply(translation(0, 0, 40), rotationY(angle));
        const Vec3 p = transformPoint(m, {0, 0, 0});
        EXPECT_NEAR(std::hypot(p.x, p.z), 40.0, 1e-4) << angle;
        EXPECT_NEAR(p.x, 40.0 * std::sin(angle), 1e-4) << angle;
        EXPECT_NEAR(p.z, 40.0 * std::cos(angle), 1e-4) << angle;
    }
}

TEST(Math3D, ProductWrittenBackIntoAnOperand)
{
    Matrix4 v = multiply(translation(1.5f, -2.0f, 7.0f), rotationY(0.7));
    v.m[1][2] = 0.25f;
    const Matrix4 r = rotationY(-1.1);
    const Matrix4 fresh = multiply(v, r);
    v = multiply(v, r);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(v.m[i][j], fresh.m[i][j]);
}

TEST(Math3D, PointsTakeTheTranslationDirectionsDoNot)
{
    Matrix4 m = rotationY(std::numbers::pi / 2);
    m.m[3][0] = 10;
    m.m[3][1] = 20;
    m.m[3][2] = 30;
    expectNear(transformPoint(m, {1, 2, 0}), {10, 22, 29});
    expectNear(transformDirection(m, {1, 2, 0}), {0, 2, -1});
}

TEST(Math3D, DotAndSign)
{
    EXPECT_EQ(dot({1, 2, 3}, {4, 5, 6}), 32.0f);
    // (z + y) + x: 1e8 - 1e8 cancel first, then 1 remains.
    EXPECT_EQ(dot({1, 1e8f, 1}, {1, 1, -1e8f}), 1.0f);
    struct Case {
        float v;
        float sign;
    };
    for (Case c : {Case{-3.0f, -1.0f}, Case{-1e-30f, -1.0f}, Case{0.0f, 1.0f}, Case{-0.0f, 1.0f},
                   Case{2.0f, 1.0f}, Case{NAN, 1.0f}})
        EXPECT_EQ(signOf(c.v), c.sign) << c.v;
}

TEST(Math3D, NormaliseKeepsZeroVectors)
{
    expectNear(normalise({3, 0, 4}), {0.6f, 0, 0.8f});
    const Vec3 zero = normalise({0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_EQ(vectorLength({2, 3, 6}), 7.0f);
}

} // namespace
