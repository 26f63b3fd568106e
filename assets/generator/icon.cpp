/** @file icon.cpp  Paints and writes the program's icon. */
#include "icon.h"

#include "pictures.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace assetgen {

namespace {

// Turns float paintings into 8-bit RGBA pixels and saves them as PNG files, one folder per icon
// size. writeIcons drives the path: iconRgba paints the ball afresh at each size, toRgba flattens
// the painting, and writePngRgba hands the bytes to libpng. Clamping before rounding keeps
// overbright colours at 255 instead of letting them wrap round in the cast.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(clampf(v, 0.0f, 255.0f))); }

bool writePngRgba(const std::string& path, const std::vector<uint8_t>& rgba, int size)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that rows are tightly packed, as toRgba produces them.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

} // namespace

std::vector<uint8_t> toRgba(const Image& img)
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(img.width()) * img.height() * 4);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Rgb c = img.at(x, y);
            // Coverage runs from 0 to 1, unlike the colours, so it is scaled afterwards: 0.5
            // becomes 127.5 and rounds to 128.
            const float a = clampf(img.alphaAt(x, y), 0.0f, 1.0f);
            out.push_back(toByte(c.r));
            out.push_back(toByte(c.g));
            out.push_back(toByte(c.b));
            out.push_back(toByte(a * 255.0f));
        }
    return out;
}

std::vector<uint8_t> iconRgba(int size) { return toRgba(paintBall(kIconFrame, size)); }

bool writeIcons(const std::string& dir)
{
    namespace fs = std::filesystem;
    bool ok = true;
    for (const int size : kIconSizes) {
        const fs::path folder =
            fs::path(dir) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        // The error code keeps create_directories from throwing; a folder that could not be made
        // shows up as a failed write below, and the remaining sizes are still tried.
        std::error_code ec;
        fs::create_directories(folder, ec);
        const std::string path = (folder / "vemraball.png").string();
        if (!writePngRgba(path, iconRgba(size), size)) {
            std::fprintf(stderr, "vemra-icons: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace assetgen
