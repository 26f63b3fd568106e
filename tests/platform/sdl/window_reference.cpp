/** @file window_reference.cpp  vemra-window-reference IN.png OUT.png
 *
 *  Turns a frame written by the headless runner into the colours the desktop window
 *  shows for the same frame, so that a screenshot of the window can be compared with it
 *  pixel for pixel.
 *
 *  The runner widens each RGB565 pixel by repeating the top bits of every channel
 *  ((r5 << 3) | (r5 >> 2), ...). The window's frame goes through an RGB565 texture, and
 *  SDL widens it to the 24-bit visual with its own pixel conversion, which rounds some
 *  levels down (red level 4 is 32, not 33; green level 63 is 254 with SDL 2.26). Both
 *  widenings are exact functions of the 16-bit pixel, so this tool recovers the pixel
 *  from the runner's colour (the top bits of each channel, checked against the
 *  repetition) and converts it with SDL_ConvertPixels, the conversion the window uses.
 *  No tolerance is involved: a single differing pixel still fails the comparison. */
#include "png/png_io.h"

#include "platform/pixel565.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vemra-window-reference IN.png OUT.png\n");
        return 2;
    }
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    if (!readPngRgb(argv[1], &rgb, &width, &height) || width <= 0 || height <= 0) {
        std::fprintf(stderr, "vemra-window-reference: cannot read %s\n", argv[1]);
        return 1;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint16_t> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t pixel = packRgb565SixBitGreen(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        const Rgb888 widened = widenRgb565(pixel);
        if (widened.r != rgb[i * 3] || widened.g != rgb[i * 3 + 1] || widened.b != rgb[i * 3 + 2]) {
            std::fprintf(stderr,
                         "vemra-window-reference: %s pixel (%zu, %zu) is not a widened "
                         "RGB565 colour\n",
                         argv[1], i % static_cast<size_t>(width), i / static_cast<size_t>(width));
            return 1;
        }
        pixels[i] = pixel;
    }
    std::vector<uint32_t> shown(count);
    if (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB565, pixels.data(), width * 2,
                          SDL_PIXELFORMAT_RGB888, shown.data(), width * 4) != 0) {
        std::fprintf(stderr, "vemra-window-reference: %s\n", SDL_GetError());
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        rgb[i * 3] = static_cast<uint8_t>(shown[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(shown[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(shown[i]);
    }
    if (!writePngRgb(argv[2], rgb.data(), width, height)) {
        std::fprintf(stderr, "vemra-window-reference: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
