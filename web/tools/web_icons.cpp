/** @file web_icons.cpp  vemra-web-icons OUTDIR: the program's icon (the electric ball, as
 *  the asset generator paints it) at the sizes a web app manifest and a phone's home
 *  screen ask for: OUTDIR/icon-N.png for N = 512 192 180 32. */
#include "icon.h"

#include <png.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemra-web-icons OUTDIR\n");
        return 2;
    }
    for (const int size : {512, 192, 180, 32}) {
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        const std::vector<uint8_t> rgba = assetgen::iconRgba(size);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(size);
        image.height = static_cast<png_uint_32>(size);
        image.format = PNG_FORMAT_RGBA;
        const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
        png_image_free(&image);
        if (ok == 0) {
            std::fprintf(stderr, "vemra-web-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
