/** @file web_icons.cpp  vemra-web-icons OUTDIR: the program's icon (the electric ball, as
 *  the asset generator paints it) at the sizes a web app manifest and a phone's home
 *  screen ask for: OUTDIR/icon-N.png for N = 512 192 180 32. */
#include "icon.h"

#include "png/png_io.h"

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
        if (!writePngRgba(path, rgba.data(), size, size)) {
            std::fprintf(stderr, "vemra-web-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
