/** @file png_io.cpp  PNG reading and writing through stb's PNG code (Debian's libstb-dev
 *  headers, compiled here, so the browser's runner has the same code as the native one). */
#include "png/png_io.h"

#include "platform/pixel565.h"

#define STBI_ONLY_PNG
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>

namespace {

// Moves 8-bit pixel data between memory and PNG files through two private helpers that take the
// channel count. The public functions fix that count at 3 or 4, and writePng565 first widens its
// pixels to RGB triples and then joins the same path. Failure is reported as false, and a failed
// read leaves the caller's outputs untouched.
bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels)
{
    // The last test keeps the row size below within an int: with 3 channels, widths above
    // 715,827,882 are refused.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > INT_MAX / channels) return false;
    return stbi_write_png(path.c_str(), width, height, channels, pixels, width * channels) != 0;
}

bool readPng(const std::string& path, int channels, std::vector<uint8_t>* out, int* width,
             int* height)
{
    int w = 0, h = 0, inFile = 0;
    // The last argument makes stb convert to that many channels; inFile receives the file's own
    // count, which is not used.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &inFile, channels);
    if (pixels == nullptr) return false;
    // Widening to size_t before multiplying keeps the byte count out of int arithmetic.
    out->assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * channels);
    // stb owns the buffer, so it is released once copied.
    stbi_image_free(pixels);
    *width = w;
    *height = h;
    return true;
}

} // namespace

bool writePngRgb(const std::string& path, const uint8_t* rgb, int width, int height)
{
    return writePng(path, rgb, width, height, 3);
}

bool writePngRgba(const std::string& path, const uint8_t* rgba, int width, int height)
{
    return writePng(path, rgba, width, height, 4);
}

bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height)
{
    // Tested before the casts, since a negative size would turn into a huge count.
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const Rgb888 c = widenRgb565(pixels[i]);
        rgb[i * 3] = c.r;
        rgb[i * 3 + 1] = c.g;
        rgb[i * 3 + 2] = c.b;
    }
    return writePngRgb(path, rgb.data(), width, height);
}

bool readPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height)
{
    return readPng(path, 3, rgb, width, height);
}

bool readPngRgba(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height)
{
    return readPng(path, 4, rgba, width, height);
}
