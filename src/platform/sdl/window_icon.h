/** @file window_icon.h  The icon the desktop game shows on its window: the program's
 *  icon, painted by the asset generator at build time (vemra-icons --window-icon). */
#pragma once

#include <cstdint>

namespace sdlbackend {

constexpr int kWindowIconSize = 64;
/** kWindowIconSize x kWindowIconSize pixels, 8-bit R, G, B, A (straight alpha), top row
 *  first. */
extern const uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

} // namespace sdlbackend
