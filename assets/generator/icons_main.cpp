/** @file icons_main.cpp  vemra-icons OUTDIR: writes the program's icon at every size into
 *  OUTDIR/NxN/apps/vemraball.png, ready to be installed into the hicolor icon theme. */
#include "icon.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemra-icons OUTDIR\n");
        return 2;
    }
    return assetgen::writeIcons(argv[1]) ? 0 : 1;
}
