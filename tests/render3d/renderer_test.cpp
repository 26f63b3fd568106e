/** @file renderer_test.cpp  The render context: buffer layout, colour packing, clearing,
 *  lights, camera, world matrix and present. */
#include "render_test_util.h"

#include "gfx2d/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using rtest::AttachedRenderer;

TEST(Renderer3D, BuffersFollowTheDisplayLayout)
{
    // The steps and offsets are valid before attaching, though no buffer exists yet. The highest
    // offset is that of pixel (239, 319): 239 + 319 * 240 = 76799.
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
    // The screen starts 160 rows of 240 elements into the buffer, which leaves a margin of half a
    // screen in front of it.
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
    // The depth is changed before attaching because attachWindow is what checks it.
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
    // Colours hold red in the low byte, then green, then blue; the top byte is ignored. 0xFF102030
    // has red 0x30, green 0x20 and blue 0x10, which shrink to 6, 4 and 2: 6 << 11 | 4 << 6 | 2 =
    // 0x3102. In 565 the lowest green bit stays 0, so white is 0xFFDF. A format of 0 packs to 0.
    const Case cases[] = {
        {kfDirect565, 0x00FFFFFF, 0xFFDF}, {kfDirect565, 0x000000FF, 0xF800},
        {kfDirect565, 0x00FF0000, 0x001F}, {kfDirect565, 0x0000FF00, 0x07C0},
        {kfDirect565, 0x00070707, 0x0000}, {kfDirect565, 0xFF102030, 0x3102},
        {kfDirect555, 0x00FFFFFF, 0x7FFF}, {kfDirect555, 0x000000FF, 0x7C00},
        {0, 0x00FFFFFF, 0x0000},
    };
    Renderer3D r;
    for (const Case& c : cases) {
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
    ASSERT_EQ(n, 76800);
    for (int64_t i = 0; i < n; ++i) {
        ASSERT_EQ(r->frameOrigin[i], 0xF81F) << i;
        ASSERT_EQ(r->depthOrigin[i], DepthFar) << i;
    }
    // The margins before and after the screen are not part of the frame.
    EXPECT_EQ(r->frameBuffer[38399], 0);
    // Element n is the first one past the screen, and still holds the zero of a new buffer.
    EXPECT_EQ(r->frameOrigin[n], 0);
    EXPECT_EQ(r->depthOrigin[-1], 0u);

    // Marks one element in each buffer, to show that clearDepth resets the depth and leaves the
    // colour.
    r->depthOrigin[5] = 7;
    r->frameOrigin[5] = 9;
    r->clearDepth();
    EXPECT_EQ(r->depthOrigin[5], DepthFar);
    EXPECT_EQ(r->frameOrigin[5], 9);
}

/** Each way of writing depth, alone, then clearDrawnDepth: the depth is as clearDepth
 *  leaves it, also where the drawing was clipped at the screen's edges. */
TEST(Renderer3D, ClearDrawnDepthForgetsEveryDepthWritten)
{
    using rtest::screenVertex;
    // The surface is built on this vector's storage, so the vector has to live until the last
    // sprite case has run.
    std::vector<uint16_t> texels(240 * 320, 0x1234);
    const Surface picture{texels.data(), 240, 320};
    struct Case {
        const char* name;
        std::function<void(Renderer3D&)> draw;
    };
    const Case cases[] = {
        {"triangle over the top left corner",
         [](Renderer3D& r) {
             const Vertex v[3] = {screenVertex(-30, -40, 50), screenVertex(90, -10, 60),
                                  screenVertex(20, 70, 40)};
             r.drawTriangles(v, 3, 3);
         }},
        {"strip across the right and bottom edges",
         [](Renderer3D& r) {
             const Vertex v[4] = {screenVertex(200, 250, 50), screenVertex(300, 260, 60),
                                  screenVertex(210, 400, 40), screenVertex(320, 390, 45)};
             r.drawTriangles(v, 4, 1);
         }},
        {"lines leaving the screen",
         [](Renderer3D& r) {
             const Vertex v[4] = {screenVertex(-50, 10, 30), screenVertex(120, 300, 30),
                                  screenVertex(230, 5, 30), screenVertex(260, 330, 30)};
             r.drawLineList(v, 4);
         }},
        {"points",
         [](Renderer3D& r) {
             const Vertex v[3] = {screenVertex(0, 0, 30), screenVertex(239, 319, 30),
                                  screenVertex(100, 200, 30)};
             r.drawPoints(v, 3);
         }},
        {"sprite larger than the screen",
         [&picture](Renderer3D& r) {
             r.drawSprite(&picture, Vertex{{3, -2, 20}, {0, 0, 0}, 0}, 240, 320, 0, 0, NoColourKey,
                          0.121f);
         }},
        {"small sprite",
         [&picture](Renderer3D& r) {
             r.drawSprite(&picture, Vertex{{-5, 4, 60}, {0, 0, 0}, 0}, 20, 30, 7, 9, NoColourKey,
                          0.121f);
         }},
    };
    for (const Case& c : cases) {
        // A new renderer for each case keeps the area noted by one kind of drawing from covering
        // for another kind that fails to note its own.
        AttachedRenderer r;
        c.draw(*r);
        // Without this check a case that draws nothing would pass the test.
        ASSERT_GT(r.writtenPixels(), 0) << c.name;
        r->clearDrawnDepth();
        EXPECT_EQ(r.writtenPixels(), 0) << c.name;
        // What was drawn before is forgotten with it: the next clear has nothing to do
        // but what is drawn after it.
        c.draw(*r);
        // The second round fails if the first clear leaves the record of drawn areas in a state
        // where later drawing is missed.
        r->clearDrawnDepth();
        EXPECT_EQ(r.writtenPixels(), 0) << c.name;
    }
}

TEST(Renderer3D, ClearDrawnDepthLeavesWhatWasNotDrawn)
{
    using rtest::screenVertex;
    AttachedRenderer r;
    // The triangle spans columns 100 to 130 and rows 150 to 190.
    const Vertex v[3] = {screenVertex(100, 150, 50), screenVertex(130, 150, 50),
                         screenVertex(110, 190, 50)};
    r->drawTriangles(v, 3, 3);
    ASSERT_GT(r.writtenPixels(), 0);
    // Depth that the triangle's rows and columns do not reach is not touched.
    r->depthOrigin[0] = 5;
    r->depthOrigin[239 + 319 * 240] = 6;
    // This pixel lies in the triangle's rows but one column to its left, so clearing whole rows
    // would wipe it and fail the test.
    r->depthOrigin[99 + 170 * 240] = 7;
    r->clearDrawnDepth();
    // The three planted depths remain and the triangle's own are gone.
    EXPECT_EQ(r.writtenPixels(), 3);
    EXPECT_EQ(r->depthOrigin[99 + 170 * 240], 7u);
}

TEST(Renderer3D, ClearDrawnDepthClearsAllBeforeTheFirstClear)
{
    // A bare Renderer3D is used because AttachedRenderer clears the frame in its constructor,
    // which would hide the state under test.
    Renderer3D r;
    ASSERT_TRUE(r.attachWindow(rtest::freshWindow()));
    EXPECT_EQ(r.depthOrigin[1000], 0u); // a new buffer holds zeros
    // Nothing has been drawn, yet the whole screen has to be cleared: zeros left from allocation
    // are not DepthFar.
    r.clearDrawnDepth();
    for (int64_t i = 0; i < r.spanElements(); ++i)
        ASSERT_EQ(r.depthOrigin[i], DepthFar) << i;
}

TEST(Renderer3D, PresentCopiesTheFrame)
{
    AttachedRenderer r;
    // The values wrap at 16 bits (i = 9363 gives 65541, stored as 5), but two equal ones are at
    // least 65536 elements apart, so a shifted row or pixel shows up.
    for (int64_t i = 0; i < r->spanElements(); ++i)
        r->frameOrigin[i] = static_cast<uint16_t>(i * 7);
    std::vector<uint16_t> display(76800, 1);
    r->present(display.data());
    for (size_t i = 0; i < display.size(); ++i)
        ASSERT_EQ(display[i], uint16_t(i * 7)) << i;
    r->present(nullptr); // no display memory: nothing happens
}

// Gives all nine colour components the same level. The light is disabled by default, so a slot
// found enabled was switched on by setLight.
LightRecord light(Vec3 direction, float level, int enabled = 0)
{
    return LightRecord{
        direction, {level, level, level}, {level, level, level}, {level, level, level}, enabled};
}

TEST(Renderer3D, SetLightStoresTheSlotEnabled)
{
    Renderer3D r;
    // Indices just past the last slot and below the first are refused, and no slot changes.
    EXPECT_FALSE(r.setLight(8, light({0, 1, 0}, 0.5f)));
    EXPECT_FALSE(r.setLight(-1, light({0, 1, 0}, 0.5f)));
    for (const LightRecord& l : r.sourceLights)
        EXPECT_EQ(l.enabled, 0);

    EXPECT_TRUE(r.setLight(3, light({0, 1, 0}, 0.5f, 0)));
    EXPECT_EQ(r.sourceLights[3].enabled, 1);
    EXPECT_EQ(r.viewLights[3].enabled, 1);
    // With no camera set since, the view-space copy has the direction exactly as given.
    EXPECT_EQ(r.viewLights[3].direction.y, 1.0f);
    EXPECT_EQ(r.viewLights[3].diffuse[2], 0.5f);
}

// The eye is 300 above the ground and the target 0.01 away from it in z. That leaves a slight
// tilt, with a pitch cosine of 0.01 / 300, about 0.0000333.
const CameraRecord kPlayCamera{{0, 300, -48}, {0, 0, -48.01f}, -1, 0};

TEST(Renderer3D, PlayCameraLooksStraightDown)
{
    // Row 3's z is 300 |sp| - 48 cp with cp = 0.01 / 300: 299.9984.
    Renderer3D r;
    r.setCamera(kPlayCamera);
    // Points are row vectors, so rows 0 to 2 show where the world axes go: x stays x, y becomes
    // view -z and z becomes view y. Row 3's y is 48 plus the tilt's 300 * 0.0000333 = 0.01.
    const float expected[4][4] = {
        {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 48.01f, 299.9984f, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(r.viewMatrix.m[i][j], expected[i][j], 1e-4) << i << "," << j;
    // A world point (x, 0, z) lands at (x, z + 48.01, about 299.998).
    const Vec3 p = transformPoint(r.viewMatrix, {17, 0, -30});
    EXPECT_NEAR(p.x, 17, 1e-4);
    EXPECT_NEAR(p.y, -30 + 48.01, 1e-3);
    // The tilt adds 30 * 0.0000333 = 0.001 to 299.9984, giving 299.9994. That is 0.0014 from the
    // expected value, hence the wider tolerance.
    EXPECT_NEAR(p.z, 299.998, 2e-3);
}

TEST(Renderer3D, LevelCameraClampsThePitch)
{
    // For this level direction the float cosine of the pitch comes out 1.00000012.
    Renderer3D r;
    // A cosine above 1 makes 1 - c * c negative, and its square root would spread NaN through the
    // matrix.
    r.setCamera(CameraRecord{{0, 0, 0}, {0.37f, 0, 4.69999886f}, 1, 0});
    for (const auto& row : r.viewMatrix.m)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
    // This entry is world up's share of view depth, exactly 0 when the pitch is clamped to level.
    EXPECT_EQ(r.viewMatrix.m[1][2], 0.0f);
}

TEST(Renderer3D, CameraStraightAboveItsTargetStaysFinite)
{
    Renderer3D r;
    // The view direction has no horizontal part, so dividing by that part's length would be 0 / 0.
    // The target still lands at its distance, 50.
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
    // The camera's tilt leaves about 0.0000333 in y, so the tolerance here is wider than for x and
    // z.
    EXPECT_NEAR(r.viewLights[0].direction.y, 0, 1e-4);
    EXPECT_NEAR(r.viewLights[0].direction.z, -1, 1e-6);
    // The source slot keeps the unnormalised world direction, so a later camera change can start
    // from it and not from an already turned copy.
    EXPECT_EQ(r.sourceLights[0].direction.y, 2.0f);
    // Slots never set keep a zero direction and stay off.
    EXPECT_EQ(r.viewLights[5].direction.x, 0.0f);
    // Normalising a zero vector leaves it zero, so unused slots do not pick up NaN when the camera
    // turns them.
    EXPECT_EQ(r.viewLights[5].direction.z, 0.0f);
    EXPECT_EQ(r.viewLights[5].enabled, 0);

    // A light set after the camera keeps its direction as given.
    r.setLight(1, light({0, 1, 0}, 1));
    // The order of calls matters: setLight does not apply the current camera, so a world-space
    // direction has to be set before setCamera.
    EXPECT_EQ(r.viewLights[1].direction.y, 1.0f);
}

TEST(Renderer3D, WorldMatrixAndCameraRebuildTheCombinedMatrix)
{
    Renderer3D r;
    const Matrix4 a = multiply(rotationY(0.4), translation(3, 4, 5));
    const Matrix4 b = translation(-1, 0, 2);
    r.setCamera(kPlayCamera);
    // setWorldMatrix returns the matrix it replaces, so a caller can restore it. The first call
    // returns the identity, which setCamera has not altered.
    const Matrix4 before = r.setWorldMatrix(a);
    const Matrix4 id = identityMatrix();
    const Matrix4 previous = r.setWorldMatrix(b);
    // The world matrix is on the left because points are row vectors: they go through the world
    // first, then the view.
    const Matrix4 expected = multiply(b, r.viewMatrix);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(before.m[i][j], id.m[i][j]);
            EXPECT_EQ(previous.m[i][j], a.m[i][j]);
            EXPECT_EQ(r.combinedMatrix.m[i][j], expected.m[i][j]);
        }
    // The camera after the world matrix gives the same product.
    r.setCamera(CameraRecord{{1, 2, -40}, {0, 0, 0}, 1, 0});
    const Matrix4 again = multiply(b, r.viewMatrix);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r.combinedMatrix.m[i][j], again.m[i][j]);
}

} // namespace
