/** @file icons_main.cpp  vemra-icons OUTDIR: writes the program's icon at every size into
 *  OUTDIR/NxN/apps/vemraball.png, ready to be installed into the hicolor icon theme.
 *  vemra-icons --window-icon FILE.cpp: writes the window's icon as a C++ source for the
 *  desktop backend. */
#include "icon.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--window-icon") == 0)
        return assetgen::writeWindowIconSource(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemra-icons OUTDIR | vemra-icons --window-icon FILE.cpp\n");
        return 2;
    }
    return assetgen::writeIcons(argv[1]) ? 0 : 1;
}
