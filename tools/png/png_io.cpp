/** @file png_io.cpp  PNG reading and writing through libpng. */
#include "png/png_io.h"

#include "platform/pixel565.h"

#include <cstdio>
#include <png.h>

bool writePngRgb(const std::string& path, const uint8_t* rgb, int width, int height)
{
    if (rgb == nullptr || width <= 0 || height <= 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool writePng565(const std::string& path, const uint16_t* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const Rgb888 c = widenRgb565(pixels[i]);
        rgb[i * 3] = c.r;
        rgb[i * 3 + 1] = c.g;
        rgb[i * 3 + 2] = c.b;
    }
    return writePngRgb(path, rgb.data(), width, height);
}

bool readPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}
