/** @file gfx2d_fixtures.h  Helpers of the 2D graphics tests: a writer of small bitmap
 *  files, Surfaces made in memory, and a frame the canvas draws into. */
#pragma once

#include "base/byte_order.h"
#include "gfx2d/surface.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

/** Writes an uncompressed palettised bitmap file, little-endian field by field. */
struct BitmapSpec {
    int32_t width = 4;
    int32_t height = 4; ///< negative: rows stored top-down
    uint16_t bitsPerPixel = 8;
    std::vector<uint32_t> palette; ///< 24-bit colours (red low byte); empty: a grey ramp
    /** Palette index of picture pixel (x, y), y = 0 the top row. */
    std::function<uint32_t(int, int)> index = [](int x, int y) { return uint32_t(x + y) & 0x0F; };
};

inline std::vector<uint32_t> paletteOf(const BitmapSpec& spec)
{
    if (!spec.palette.empty()) return spec.palette;
    std::vector<uint32_t> ramp(size_t(1) << spec.bitsPerPixel);
    for (size_t i = 0; i < ramp.size(); ++i) {
        const uint32_t v = uint32_t(i * 255 / (ramp.size() - 1));
        ramp[i] = v | ((255 - v) << 8) | ((v * 7 & 0xFF) << 16);
    }
    return ramp;
}

inline std::vector<uint8_t> makeBitmap(const BitmapSpec& spec)
{
    const std::vector<uint32_t> palette = paletteOf(spec);
    const int32_t h = spec.height < 0 ? -spec.height : spec.height;
    const size_t rowBytes = (size_t(spec.width) * spec.bitsPerPixel + 31) / 32 * 4;
    const size_t pixelOffset = 14 + 40 + palette.size() * 4;
    const size_t fileSize = pixelOffset + rowBytes * size_t(h);
    std::vector<uint8_t> b(fileSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b.data() + 2, uint32_t(fileSize));
    putLe32(b.data() + 10, uint32_t(pixelOffset));
    putLe32(b.data() + 14, 40);
    putLe32(b.data() + 18, uint32_t(spec.width));
    putLe32(b.data() + 22, uint32_t(spec.height));
    putLe16(b.data() + 26, 1);
    putLe16(b.data() + 28, spec.bitsPerPixel);
    putLe32(b.data() + 30, 0);
    putLe32(b.data() + 34, uint32_t(rowBytes * size_t(h)));
    putLe32(b.data() + 46, uint32_t(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        const uint32_t c = palette[i];
        b[54 + i * 4] = uint8_t(c >> 16); // blue
        b[54 + i * 4 + 1] = uint8_t(c >> 8);
        b[54 + i * 4 + 2] = uint8_t(c);
    }
    for (int32_t y = 0; y < h; ++y) {
        const int32_t stored = spec.height > 0 ? h - 1 - y : y;
        uint8_t* row = b.data() + pixelOffset + size_t(stored) * rowBytes;
        for (int32_t x = 0; x < spec.width; ++x) {
            const uint32_t i = spec.index(x, y);
            if (spec.bitsPerPixel == 8)
                row[x] = uint8_t(i);
            else
                row[x / 2] |= uint8_t(x % 2 ? (i & 0x0F) : (i << 4));
        }
    }
    return b;
}

/** A Surface owning its pixels in a vector, filled by a function of (x, y). */
struct TestSurface {
    std::vector<uint16_t> storage;
    Surface surface;
    TestSurface(int w, int h, const std::function<uint16_t(int, int)>& f)
        : storage(size_t(w) * size_t(h))
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                storage[size_t(y) * w + x] = f(x, y);
        surface.pixels = storage.data();
        surface.width = w;
        surface.height = h;
    }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;
    uint16_t at(int x, int y) const { return storage[size_t(y) * surface.width + x]; }
    const Surface* get() const { return &surface; }
};

/** A 240 x 320 frame of the standard display and a canvas pointed at it. */
struct Frame {
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 320;
    Canvas2D canvas;
    std::vector<uint16_t> pixels;
    explicit Frame(uint16_t fill = 0x1234) : pixels(size_t(kWidth) * kHeight, fill)
    {
        canvas.setDestination(pixels.data());
    }
    uint16_t& at(int x, int y) { return pixels[size_t(y) * kWidth + x]; }
    void fill(uint16_t v) { std::fill(pixels.begin(), pixels.end(), v); }
};
