/** @file lettering.h  Title lettering: letters drawn as strokes along centre lines at the
 *  size they are shown, with a chrome face, a dark outline and a coloured glow. */
#pragma once

#include "raster.h"

#include <string>

namespace assetgen {

struct TitleStyle {
    float capHeight = 34.0f; ///< pixels from the top of a capital to the baseline
    Rgb top{235, 242, 250};  ///< face colour at the top of the capitals
    Rgb middle{70, 84, 108}; ///< face colour at the chrome's horizon
    Rgb bottom{170, 190, 215};
    Rgb outline{8, 12, 28};
    Rgb glow{40, 150, 255};
    float glowStrength = 0.9f;
};

/** Whether the lettering has a shape for a character: A-Z, a-z and the space. */
bool hasTitleGlyph(char c);
/** Width in pixels of a text set in title lettering, from the left edge of its first
 *  letter to the right edge of its last. Characters without a shape are skipped. */
float titleWidth(const std::string& text, const TitleStyle& style);
/** Paints a text in title lettering with the top of its capitals at y and the left edge
 *  of its first letter at x. Descenders reach 0.28 cap heights below the baseline, the
 *  glow about a third of a cap height around the letters. */
void drawTitle(Image& img, const std::string& text, float x, float y, const TitleStyle& style);

} // namespace assetgen
