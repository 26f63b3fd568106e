/** @file web_icons.cpp  vemra-web-icons OUTDIR: the program's icon (the electric ball, as
 *  the asset generator paints it) at the sizes a web app manifest and a phone's home
 *  screen ask for: OUTDIR/icon-N.png for N = 512 192 180 32. The files are loaded over the
 *  network, so their pixel rows are packed by the project's deflate (base/deflate.h),
 *  whose streams are some 30 % smaller than stb's own, and each icon is written with
 *  the row filters that make its file smallest: stb's choice for each row, or one of the
 *  five filters for every row. */
#include "icon.h"

#include "base/deflate.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

/** stb's hook for the zlib stream of a PNG file: a buffer from STBIW_MALLOC, or null. */
unsigned char* packRows(unsigned char* data, int size, int* packedSize, int /*quality*/)
{
    const std::vector<uint8_t> stream = deflateBytes(data, static_cast<size_t>(size));
    if (stream.empty() || stream.size() > INT_MAX) return nullptr;
    auto* out = static_cast<unsigned char*>(std::malloc(stream.size()));
    if (out == nullptr) return nullptr;
    std::memcpy(out, stream.data(), stream.size());
    *packedSize = static_cast<int>(stream.size());
    return out;
}

} // namespace

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_ZLIB_COMPRESS packRows
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

/** The smallest PNG file of the picture, empty when none can be made. */
std::vector<uint8_t> smallestPng(const std::vector<uint8_t>& rgba, int size)
{
    std::vector<uint8_t> best;
    for (const int filter : {-1, 0, 1, 2, 3, 4}) {
        stbi_write_force_png_filter = filter;
        int length = 0;
        unsigned char* png = stbi_write_png_to_mem(rgba.data(), size * 4, size, size, 4, &length);
        if (png != nullptr && (best.empty() || static_cast<size_t>(length) < best.size()))
            best.assign(png, png + length);
        std::free(png);
    }
    return best;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemra-web-icons OUTDIR\n");
        return 2;
    }
    for (const int size : {512, 192, 180, 32}) {
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        const std::vector<uint8_t> rgba = assetgen::iconRgba(size);
        const std::vector<uint8_t> png = smallestPng(rgba, size);
        if (png.empty() || !writeFile(path, png)) {
            std::fprintf(stderr, "vemra-web-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
