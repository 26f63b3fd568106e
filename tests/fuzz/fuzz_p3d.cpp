/** @file fuzz_p3d.cpp  Fuzz target of the P3D model reader: the bytes become the one IDM
 *  resource, the model is loaded from it and, when it loads, drawn once through a render
 *  context with back-face culling and a light, the way the carousel draws. */
#include "platform/platform.h"
#include "platform/resources.h"
#include "render3d/model.h"
#include "render3d/renderer.h"

#include <cstddef>
#include <cstdint>

namespace {

intptr_t ignoreMessages(WindowHandle, uint32_t, uint32_t, uint32_t) { return 0; }

Renderer3D& fuzzRenderer()
{
    static Renderer3D* renderer = [] {
        auto* r = new Renderer3D;
        registerWindowClass("fuzz-p3d", 0, ignoreMessages);
        r->attachWindow(createWindow("fuzz-p3d", "fuzz", kWindowVisible));
        r->lightingEnabled = 1;
        r->cullMode = CullCounterClockwise;
        return r;
    }();
    return *renderer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ResourceEntry entry{111, ResourceType::Idm, data, size};
    setResourceTable(ResourceTable{&entry, 1});
    Model3D model;
    if (model.loadFromResource(111)) {
        Renderer3D& r = fuzzRenderer();
        r.setClearColour(0, 0, 0);
        r.clearFrame();
        r.setCamera(CameraRecord{{0.0f, 10.0f, -60.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 0.0f});
        LightRecord light{
            {0.0f, 0.6f, -0.8f}, {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, {0.5f, 0.5f, 0.5f}, 1};
        r.setLight(0, light);
        r.setWorldMatrix(rotationY(0.7));
        model.draw(r);
    }
    setResourceTable(ResourceTable{nullptr, 0});
    return 0;
}
