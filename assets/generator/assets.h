/** @file assets.h  Everything the generator writes, and writing it to a folder. */
#pragma once

#include <string>

namespace assetgen {

/** Writes DIR/bmp/NNN.bmp, DIR/wave/NNN.wav, DIR/idm/NNN.p3d and DIR/sheet.png. The
 *  output is the same on every run. Returns false (with a message on stderr) when a
 *  file cannot be written. */
bool writeAssets(const std::string& dir);

} // namespace assetgen
