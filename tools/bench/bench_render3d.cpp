/** @file bench_render3d.cpp  Costs of the software 3D renderer: the clear-and-present floor,
 *  the carousel and the eyeball models at the sizes the screens draw them, full-screen and
 *  mid-size sprites, and one memory copy of a frame for comparison. */
#include "gfx2d/surface.h"
#include "platform/platform.h"
#include "platform/resources.h"
#include "render3d/model.h"
#include "render3d/renderer.h"
#include "resource_ids.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

intptr_t ignoreMessages(WindowHandle, uint32_t, uint32_t, uint32_t) { return 0; }

/** A renderer attached to a headless window, and display memory to present into. */
struct BenchRenderer {
    BenchRenderer() : r(std::make_unique<Renderer3D>()), display(76800)
    {
        useEmbeddedResources();
        registerWindowClass("bench-render3d", 0, ignoreMessages);
        r->attachWindow(createWindow("bench-render3d", "bench", kWindowVisible));
        r->lightingEnabled = 1;
    }
    std::unique_ptr<Renderer3D> r;
    std::vector<uint16_t> display;
};

const CameraRecord kTurningCamera{{0, 0.01f, -64}, {0, 0, 0}, -1, 0};
const CameraRecord kIntroCamera{{-120, 0, 32}, {0, 5, 0}, 1, 0};
const LightRecord kMainLight{
    {-0.5f, 0.5f, -0.70710677f}, {0.4f, 0.4f, 0.4f}, {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}, 1};
const LightRecord kIntroLight{
    {-0.70710677f, 0.70710677f, 0}, {0.8f, 0.8f, 0.8f}, {0.9f, 0.9f, 0.9f}, {0.8f, 0.8f, 0.8f}, 1};

void BM_ClearPresent(benchmark::State& state)
{
    BenchRenderer b;
    for (auto _ : state) {
        b.r->setClearColour(0, 0, 0);
        b.r->clearFrame();
        b.r->present(b.display.data());
        benchmark::DoNotOptimize(b.display.data());
    }
}
BENCHMARK(BM_ClearPresent);

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint16_t> from(76800, 0x1234), to(76800);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), 153600);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 153600);
}
BENCHMARK(BM_Memcpy);

/** Draws a model with the frame cleared each time (the clear is part of the cost). */
void drawModel(benchmark::State& state, int resource, const CameraRecord& camera,
               const LightRecord& light, bool lightBeforeCamera, const Matrix4& world)
{
    BenchRenderer b;
    Model3D model;
    if (!model.loadFromResource(resource)) {
        state.SkipWithError("model resource missing");
        return;
    }
    b.r->cullMode = CullCounterClockwise;
    for (auto _ : state) {
        b.r->clearFrame();
        if (lightBeforeCamera) b.r->setLight(0, light);
        b.r->setCamera(camera);
        if (!lightBeforeCamera) b.r->setLight(0, light);
        b.r->setWorldMatrix(world);
        model.draw(*b.r);
        benchmark::DoNotOptimize(b.r->frameOrigin);
    }
}

void BM_CarouselModel(benchmark::State& state)
{
    // 38 triangles, mid-turn: backed away by 10 units and turned by 0.8 radians.
    drawModel(state, ModelCarousel, kTurningCamera, kMainLight, false,
              multiply(rotationY(0.8), translation(0, 0, 10)));
}
BENCHMARK(BM_CarouselModel);

void BM_EyeballModel(benchmark::State& state)
{
    // 324 vertices in three parts, seen from where the Intro's camera stops.
    drawModel(state, ModelEyeball, kIntroCamera, kIntroLight, true, translation(0, 0, 0));
}
BENCHMARK(BM_EyeballModel);

void drawScreenSprite(benchmark::State& state, float depth)
{
    BenchRenderer b;
    std::vector<uint16_t> pixels(240 * 320);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint16_t>(i * 2654435761u);
    const Surface picture{pixels.data(), 240, 320};
    b.r->setCamera(kTurningCamera);
    b.r->setWorldMatrix(translation(0, 0, 0));
    const Vertex centre{{0, 0, depth - 64}, {0, 0, 0}, 0};
    for (auto _ : state) {
        b.r->clearDepth();
        b.r->drawSprite(&picture, centre, 240, 320, 0, 0, NoColourKey, 0.121f);
        benchmark::DoNotOptimize(b.r->frameOrigin);
    }
}

void BM_SpriteFullScreen(benchmark::State& state) { drawScreenSprite(state, 29); }
BENCHMARK(BM_SpriteFullScreen);

void BM_SpriteDepth64(benchmark::State& state) { drawScreenSprite(state, 64); }
BENCHMARK(BM_SpriteDepth64);

} // namespace
