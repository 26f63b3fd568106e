/** @file fuzz_bitmap.cpp  Feeds arbitrary bytes to the bitmap decoder and to loadSurface,
 *  and draws what loads, so that a Surface made from hostile bytes is also safe to blit. */
#include "gfx2d/bitmap.h"
#include "gfx2d/surface.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the given bytes is caught by the sanitizer.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto image = decodeBitmap(bytes.data(), bytes.size());
    if (image) {
        if (image->width < 1 || image->height < 1 ||
            image->colours.size() != size_t(image->width) * size_t(image->height))
            std::abort();
        for (uint32_t c : image->colours)
            if (c > 0xFFFFFF) std::abort();
    }

    static Canvas2D canvas;
    static std::vector<uint16_t> frame(size_t(canvas.display.cxWidth) * canvas.display.cyHeight);
    canvas.setDestination(frame.data());
    Surface* surface = loadSurface(canvas, bytes.data(), bytes.size());
    if (surface == nullptr) {
        if (bytes.data() != nullptr) std::abort(); // bytes were given: there is a record
        return 0;
    }
    if ((surface->pixels != nullptr) != image.has_value()) std::abort();
    if (surface->pixels != nullptr) {
        for (int32_t i = 0; i < surface->width * surface->height; ++i)
            if (surface->pixels[i] == NoColourKey) std::abort();
        canvas.blitOpaque(-3, -3, surface->width, surface->height, surface, 0, 0);
        canvas.blitMasked(200, 300, surface->width, surface->height, surface, surface, 0, 0);
    }
    freeSurface(surface);
    return 0;
}
