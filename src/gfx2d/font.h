/** @file font.h  The bitmap font: glyph codes, the six menu label tables, glyph runs and
 *  the two bevelled boxes drawn behind menu items and dialogs. */
#pragma once

#include "gfx2d/surface.h"

#include <cstdint>

/** One glyph: code c names font cell c - 1 (codes 1..68 are in use); 0 ends a code
 *  string. Read as a signed byte. */
using GlyphCode = int8_t;

/** Font sheet geometry: 10 x 7 cells of 14 x 20 pixels; the pen advances one cell. */
constexpr int kGlyphWidth = 14;
constexpr int kGlyphHeight = 20;
constexpr int kFontColumns = 10;

/** Codes of the characters that are not letters or digits. */
constexpr GlyphCode kGlyphMinus = 63;
constexpr GlyphCode kGlyphUnderscore = 64;
constexpr GlyphCode kGlyphPoint = 65;
constexpr GlyphCode kGlyphExclamation = 66;
constexpr GlyphCode kGlyphQuestion = 67;
constexpr GlyphCode kGlyphSpace = 68;

/** Writes one glyph code per character of the zero-terminated text, then a 0.
 *  `codes` must hold at least length + 1 entries. Characters outside the font
 *  (A-Z a-z 0-9 - _ . ! ? and space) become the empty cell of the space. */
void encodeLabel(const wchar_t* text, GlyphCode* codes);
/** The same for a narrow text (the output of snprintf and friends). */
void encodeLabel(const char* text, GlyphCode* codes);
/** The character a glyph code shows ('?' for a code without one). */
char glyphCharacter(GlyphCode code);

/** A packed label table: codes of a text that starts with a space and has a space in
 *  front of every label, where each of those spaces holds its label's length instead;
 *  the label at length byte p is drawn from p + 1 with the count at p. Zero-terminated. */
using LabelTable = GlyphCode*;

/** The six label tables, built at start-up and kept until shutdown. */
struct LabelTables {
    LabelTable MainMenuLabels = nullptr; ///< " Play Game High Scores Options Quit" (36 bytes)
    /// " Sound Back Clear Buttons Fire Pause Left Right Scores" (55)
    LabelTable OptionsLabels = nullptr;
    LabelTable PauseMenuLabels = nullptr; ///< " Back Pause New Game Minimize" (30)
    LabelTable BackLabel = nullptr;       ///< " Back" (6)
    LabelTable NameEntryLabels = nullptr; ///< " Done Backspace" (16)
    LabelTable ConfirmLabels = nullptr;   ///< " Are you sure? Yes No" (22)
};
extern LabelTables labels;

/** Builds the six tables of `labels` in the order of the struct. A table that cannot
 *  be allocated stays null. Any tables built before are freed first. */
void buildLabelTables();
/** Frees the six tables and sets them to null. */
void freeLabelTables();

/** Draws n glyphs from `codes` with their top-left corner at (x, y), the pen advancing 14
 *  pixels per glyph, each a keyed copy (key 0) of its cell of the `font` Surface. A code
 *  without a cell (0, negative, above 70) leaves its place empty; n <= 0 draws nothing.
 *  The run is not cut at a 0 code. */
void drawGlyphs(Canvas2D& canvas, const Surface* font, const GlyphCode* codes, int x, int y, int n);
/** Draws the label whose length byte lies at `position` of `table`, starting at (x, y). */
void drawLabel(Canvas2D& canvas, const Surface* font, const GlyphCode* table, int position, int x,
               int y);

/** A box lit from the top left over the canvas's frame: white top row and left column,
 *  black bottom row and right column, the inside dimmed (all channels halved). Clipped
 *  to the display. */
void drawPanel(Canvas2D& canvas, int x, int y, int w, int h);
/** The same box with the inside tinted blue (red and green halved, blue kept). */
void drawHighlight(Canvas2D& canvas, int x, int y, int w, int h);
