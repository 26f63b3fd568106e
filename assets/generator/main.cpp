/** @file main.cpp  vemra-assetgen OUTDIR: writes every bitmap, sound and model of the game
 *  into OUTDIR, plus a contact sheet of the pictures. */
#include "assets.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemra-assetgen OUTDIR\n");
        return 2;
    }
    return assetgen::writeAssets(argv[1]) ? 0 : 1;
}
