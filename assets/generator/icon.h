/** @file icon.h  The program's icon: the electric ball, painted at each size the desktop
 *  asks for by the code that paints the ball sprite. */
#pragma once

#include "raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

/** The icon sizes written, largest first. */
inline constexpr int kIconSizes[] = {256, 128, 64, 48, 32, 16};
/** The frame of the ball's animation the icon shows. */
inline constexpr int kIconFrame = 5;
/** The units of the ball's 32-unit design cell that the icon spans: the ball with room
 *  round it, so that its lightning and glow end inside the picture. */
inline constexpr float kIconView = 36.0f;

/** The icon at size x size pixels as 8-bit RGBA (straight alpha), top row first: colour
 *  clamped and rounded, the ball's coverage as the alpha. */
std::vector<uint8_t> iconRgba(int size);
/** Converts a painting to 8-bit RGBA (straight alpha, colour clamped and rounded). */
std::vector<uint8_t> toRgba(const Image& img);

/** Writes DIR/NxN/apps/vemraball.png for every size (the layout of an icon theme).
 *  Returns false, with a message on stderr, when a file cannot be written. */
bool writeIcons(const std::string& dir);

/** The size of the icon the desktop game gives its window. */
inline constexpr int kWindowIconSize = 64;

/** Writes a C++ source that defines the window icon's pixels for the desktop backend
 *  (sdlbackend::kWindowIconRgba, kWindowIconSize x kWindowIconSize, 8-bit RGBA, top row
 *  first; declared in platform/sdl/window_icon.h). Returns false, with a message on
 *  stderr, when the file cannot be written. */
bool writeWindowIconSource(const std::string& path);

} // namespace assetgen
