/** @file names.h  Board names: the game's three-letter names, made of the glyphs of its
 *  name-entry grid (A-Z, a-z, 0-9, - _ . ! ? and space). */
#pragma once

#include <string_view>

/** True for a name of one to three characters, each a glyph of the name grid. */
bool isBoardName(std::string_view name);
