/** @file renderer_test.cpp  The render context: buffer layout, colour packing, clearing,
 *  lights, camera, world matrix and present. */
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using rtest::AttachedRenderer;

TEST(Renderer3D, BuffersFollowTheDisplayLayout)
{
    // The steps and offsets are valid before a window is attached; only the buffers wait for it.
    // The highest offset is 239 + 319 * 240 = 76799.
    Renderer3D unattached;
    EXPECT_EQ(unattached.pixelStepX, 1);
    EXPECT_EQ(unattached.pixelStepY, 240);
    EXPECT_EQ(unattached.lowestOffset, 0);
    EXPECT_EQ(unattached.highestOffset, 76799);
    EXPECT_EQ(unattached.frameBuffer, nullptr);
    EXPECT_FALSE(unattached.attachWindow(nullptr));
    EXPECT_EQ(unattached.frameBuffer, nullptr);
    for (const LightRecord& l : unattached.viewLights)
        EXPECT_EQ(l.enabled, 0);

    AttachedRenderer r;
    ASSERT_TRUE(r->attached());
    // 38400 elements are 160 rows of 240, a margin in front of the first screen pixel.
    EXPECT_EQ(r->frameOrigin - r->frameBuffer, 38400);
    EXPECT_EQ(r->depthOrigin - r->depthBuffer, 38400);
    EXPECT_EQ(r->viewportWidth, 240);
    EXPECT_EQ(r->viewportHeight, 320);

    // A second attach fails and keeps the buffers.
    uint16_t* frame = r->frameBuffer;
    EXPECT_FALSE(r->attachWindow(rtest::freshWindow()));
    EXPECT_EQ(r->frameBuffer, frame);
}

TEST(Renderer3D, AttachRefusesADisplayThatIsNot16Bits)
{
    Renderer3D r;
    // Changed before attaching, since attachWindow is where the depth is checked.
    r.display.cBPP = 32;
    EXPECT_FALSE(r.attachWindow(rtest::freshWindow()));
    EXPECT_FALSE(r.attached());
}

TEST(Renderer3D, PackRgbKeepsFiveBitsOfGreen)
{
    struct Case {
        uint32_t format;
        uint32_t colour;
        uint16_t pixel;
    };
    // Red is the low byte of the colour and the top byte is ignored. 0xFF102030 has red 0x30,
    // green 0x20 and blue 0x10; dropping three bits of each leaves 6, 4 and 2, and 6 << 11 | 4 <<
    // 6 | 2 is 0x3102. Green's lowest bit in 565 stays 0, so white is 0xFFDF. A format with
    // neither flag packs to 0.
    const Case cases[] = {
        {kfDirect565, 0x00FFFFFF, 0xFFDF}, {kfDirect565, 0x000000FF, 0xF800},
        {kfDirect565, 0x00FF0000, 0x001F}, {kfDirect565, 0x0000FF00, 0x07C0},
        {kfDirect565, 0x00070707, 0x0000}, {kfDirect565, 0xFF102030, 0x3102},
        {kfDirect555, 0x00FFFFFF, 0x7FFF}, {kfDirect555, 0x000000FF, 0x7C00},
        {0, 0x00FFFFFF, 0x0000},
    };
    Renderer3D r;
    for (const Case& c : cases) {
        // packRgb reads the format on each call and needs no buffers, so one unattached renderer
        // serves all cases.
        r.display.ffFormat = c.format;
        EXPECT_EQ(r.packRgb(c.colour), c.pixel) << std::hex << c.format << " " << c.colour;
    }
}

TEST(Renderer3D, ClearFrameFillsTheScreenSpanOnly)
{
    AttachedRenderer r;
    r->setClearColour(255, 0, 255);
    EXPECT_EQ(r->clearColour, 0xF81F);
    r->clearFrame();
    const int64_t n = r->spanElements();
    // Asserted, not just expected, because n bounds the loop and the margin checks that follow.
    ASSERT_EQ(n, 76800);
    for (int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(r->frameOrigin[i], 0xF81F) << i;
        ASSERT_EQ(r->depthOrigin[i], DepthFar) << i;
    }
    // The margins before and after the screen are not part of the frame.
    EXPECT_EQ(r->frameBuffer[38399], 0);
    EXPECT_EQ(r->frameOrigin[n], 0);
    // Index -1 is still inside the buffer thanks to the front margin. It holds 0, not DepthFar,
    // which shows that the clear did not reach it.
    EXPECT_EQ(r->depthOrigin[-1], 0u);

    // Marks one element in both buffers to show that clearDepth resets the depth and leaves the
    // colour.
    r->depthOrigin[5] = 7;
    r->frameOrigin[5] = 9;
    r->clearDepth();
    EXPECT_EQ(r->depthOrigin[5], DepthFar);
    EXPECT_EQ(r->frameOrigin[5], 9);
}

TEST(Renderer3D, PresentCopiesTheFrame)
{
    AttachedRenderer r;
    for (int64_t i = 0; i < r->spanElements(); ++i)
        r->frameOrigin[i] = static_cast<uint16_t>(i * 7);
    // Starts at 1 so that a missing copy shows at once: element 0 must become 0. The pattern i * 7
    // wraps at 16 bits, for example 9363 * 7 = 65541 is stored as 5.
    std::vector<uint16_t> display(76800, 1);
    r->present(display.data());
    for (size_t i = 0; i < display.size(); ++i)
        ASSERT_EQ(display[i], uint16_t(i * 7)) << i;
    r->present(nullptr); // no display memory: nothing happens
}

// Disabled by default, so an enabled slot after setLight can only come from setLight itself.
LightRecord light(Vec3 direction, float level, int enabled = 0)
{
    return LightRecord{
        direction, {level, level, level}, {level, level, level}, {level, level, level}, enabled};
}

TEST(Renderer3D, SetLightStoresTheSlotEnabled)
{
    Renderer3D r;
    // Valid slots are 0 to 7. A refused index must leave the stored lights untouched.
    EXPECT_FALSE(r.setLight(8, light({0, 1, 0}, 0.5f)));
    EXPECT_FALSE(r.setLight(-1, light({0, 1, 0}, 0.5f)));
    for (const LightRecord& l : r.sourceLights)
        EXPECT_EQ(l.enabled, 0);

    EXPECT_TRUE(r.setLight(3, light({0, 1, 0}, 0.5f, 0)));
    EXPECT_EQ(r.sourceLights[3].enabled, 1);
    // The light goes into both arrays. With no camera set since, the view copy has the direction
    // exactly as passed.
    EXPECT_EQ(r.viewLights[3].enabled, 1);
    EXPECT_EQ(r.viewLights[3].direction.y, 1.0f);
    EXPECT_EQ(r.viewLights[3].diffuse[2], 0.5f);
}

// The target is 300 below the eye and only 0.01 further along -z. That small offset gives the view
// a defined heading, which an exactly vertical one lacks.
const CameraRecord kPlayCamera{{0, 300, -48}, {0, 0, -48.01f}, -1, 0};

TEST(Renderer3D, PlayCameraLooksStraightDown)
{
    // Row 3's z is 300 |sp| - 48 cp with cp = 0.01 / 300: 299.9984.
    Renderer3D r;
    r.setCamera(kPlayCamera);
    const float expected[4][4] = {
        {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 48.01f, 299.9984f, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(r.viewMatrix.m[i][j], expected[i][j], 1e-4) << i << "," << j;
    // A world point (x, 0, z) lands at (x, z + 48.01, about 299.998).
    const Vec3 p = transformPoint(r.viewMatrix, {17, 0, -30});
    // Points are row vectors, so row 3 is the translation: y is -30 + 48.01 = 18.01.
    EXPECT_NEAR(p.x, 17, 1e-4);
    EXPECT_NEAR(p.y, -30 + 48.01, 1e-3);
    EXPECT_NEAR(p.z, 299.998, 2e-3);
}

TEST(Renderer3D, LevelCameraClampsThePitch)
{
    // For this level direction the float cosine of the pitch comes out 1.00000012.
    Renderer3D r;
    // A cosine above 1 has no real angle or sine, so without a clamp NaN would spread through the
    // matrix. The exact 0 in m[1][2] shows that no tilt is left.
    r.setCamera(CameraRecord{{0, 0, 0}, {0.37f, 0, 4.69999886f}, 1, 0});
    for (const auto& row : r.viewMatrix.m)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(r.viewMatrix.m[1][2], 0.0f);
}

TEST(Renderer3D, CameraStraightAboveItsTargetStaysFinite)
{
    Renderer3D r;
    // The horizontal part of the direction has length 0, so dividing by it for the heading would
    // give NaN. The target must still land 50 in front of the eye.
    r.setCamera(CameraRecord{{0, 50, 0}, {0, 0, 0}, 1, 0});
    for (const auto& row : r.viewMatrix.m)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
    const Vec3 p = transformPoint(r.viewMatrix, {0, 0, 0});
    EXPECT_NEAR(p.z, 50, 1e-4);
}

TEST(Renderer3D, LightsSetBeforeTheCameraTurnIntoViewSpace)
{
    Renderer3D r;
    r.setLight(0, light({0, 2, 0}, 1)); // not unit: setCamera normalises
    r.setCamera(kPlayCamera);
    // World up points back at the eye of the downward camera: view -z.
    EXPECT_NEAR(r.viewLights[0].direction.x, 0, 1e-6);
    // Looser than the x and z checks because the camera is tilted by 0.01 / 300, about 3.3e-5,
    // from the vertical.
    EXPECT_NEAR(r.viewLights[0].direction.y, 0, 1e-4);
    EXPECT_NEAR(r.viewLights[0].direction.z, -1, 1e-6);
    // The source keeps its length of 2: setCamera writes the turned unit vector to viewLights
    // only.
    EXPECT_EQ(r.sourceLights[0].direction.y, 2.0f);
    // Slots never set keep a zero direction and stay off.
    EXPECT_EQ(r.viewLights[5].direction.x, 0.0f);
    // A zero direction has no length to divide by, so normalising must leave it at zero and not
    // produce NaN.
    EXPECT_EQ(r.viewLights[5].direction.z, 0.0f);
    EXPECT_EQ(r.viewLights[5].enabled, 0);

    // A light set after the camera keeps its direction as given.
    r.setLight(1, light({0, 1, 0}, 1));
    EXPECT_EQ(r.viewLights[1].direction.y, 1.0f);
}

TEST(Renderer3D, WorldMatrixAndCameraRebuildTheCombinedMatrix)
{
    Renderer3D r;
    const Matrix4 a = multiply(rotationY(0.4), translation(3, 4, 5));
    const Matrix4 b = translation(-1, 0, 2);
    r.setCamera(kPlayCamera);
    // setWorldMatrix returns the matrix it replaces, which is the identity on the first call. This
    // lets a caller restore it later.
    const Matrix4 before = r.setWorldMatrix(a);
    const Matrix4 id = identityMatrix();
    const Matrix4 previous = r.setWorldMatrix(b);
    // World on the left, view on the right, as row vectors need. Exact comparison works because
    // the renderer multiplies the same operands in the same order.
    const Matrix4 expected = multiply(b, r.viewMatrix);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(before.m[i][j], id.m[i][j]);
            EXPECT_EQ(previous.m[i][j], a.m[i][j]);
            EXPECT_EQ(r.combinedMatrix.m[i][j], expected.m[i][j]);
        }
    // The camera after the world matrix gives the same product.
    r.setCamera(CameraRecord{{1, 2, -40}, {0, 0, 0}, 1, 0});
    // The view matrix has changed, so the product must be formed again with b, the world matrix
    // still in force.
    const Matrix4 again = multiply(b, r.viewMatrix);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r.combinedMatrix.m[i][j], again.m[i][j]);
}

} // namespace
