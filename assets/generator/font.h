/** @file font.h  Our pixel font: 67 glyphs drawn on a 5 x 9 grid and doubled with edge
 *  smoothing to 10 x 18, and the font sheet the game draws its text from. Titles use
 *  their own lettering (lettering.h). */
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

/** Paints a text in the plain sheet glyphs (one pixel per glyph pixel) in one colour. */
void drawSmallText(Image& img, const std::string& text, int x, int y, Rgb colour);

} // namespace assetgen
