/** @file sheet.h  The contact sheet: every picture on one image for people to review. */
#pragma once

#include "pictures.h"

#include <string>

namespace assetgen {

/** Lays out every picture as the game sees it (after its 5-6-5 packing) with its number
 *  above it: masks in grey, keyed pixels over a checkerboard. Small pictures are
 *  shown at twice their size. Writes an RGB PNG; false when it cannot be written. */
bool writeContactSheet(const std::vector<Picture>& pictures, const std::string& path);

} // namespace assetgen
