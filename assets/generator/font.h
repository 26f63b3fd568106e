/** @file font.h  Our pixel font: 67 glyphs drawn on a 5 x 9 grid and doubled with edge
 *  smoothing to 10 x 18, the font sheet the game draws its text from, and large
 *  lettering made from the same shapes for titles. */
#pragma once

#include "raster.h"

#include <string>

namespace assetgen {

/** Size of one cell of the font sheet and the layout of the sheet. */
constexpr int kCellWidth = 14;
constexpr int kCellHeight = 20;
constexpr int kSheetColumns = 10;
constexpr int kSheetRows = 7;
/** Where a glyph's 10 x 18 shape sits inside its cell. */
constexpr int kGlyphLeft = 2;
constexpr int kGlyphTop = 2;
constexpr int kGlyphWidth = 10;
constexpr int kGlyphHeight = 18;

/** The sheet cell of a character (A-Z, a-z, 0-9, - _ . ! ?), or -1. */
int cellOfChar(char c);
/** Whether the doubled glyph of cell n has ink at (x, y), 0 <= x < 10, 0 <= y < 18. */
bool glyphInk(int cell, int x, int y);

/** The font sheet: 140 x 140, red glyphs shaded top to bottom with a dark red drop
 *  shadow; the coverage plane is 1 exactly where the sheet is not black. */
Image makeFontSheet();

struct TitleStyle {
    float scale = 2.0f;      ///< screen pixels per glyph pixel of the 10 x 18 shape
    Rgb top{235, 242, 250};  ///< face colour at the top of the capitals
    Rgb middle{70, 84, 108}; ///< face colour at the chrome's horizon
    Rgb bottom{170, 190, 215};
    Rgb outline{8, 12, 28};
    Rgb glow{40, 150, 255};
    float glowStrength = 0.9f;
};

/** Width in pixels of a text set in title lettering (proportional spacing). */
float titleWidth(const std::string& text, const TitleStyle& style);
/** Paints a text in large lettering with its top-left corner at (x, y): smoothed glyph
 *  shapes with a chrome gradient face, a dark outline and a coloured glow. */
void drawTitle(Image& img, const std::string& text, float x, float y, const TitleStyle& style);
/** Paints a text in the plain sheet glyphs (one pixel per glyph pixel) in one colour. */
void drawSmallText(Image& img, const std::string& text, int x, int y, Rgb colour);

} // namespace assetgen
