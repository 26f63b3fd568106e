/** @file board_name.h  The names of the online board: the game's own names, one to three
 *  glyphs of its name-entry grid (A-Z, a-z, 0-9, - _ . ! ? and space). The board's server
 *  and the game's client both check a name with this. */
#pragma once

#include <string_view>

constexpr bool isBoardNameGlyph(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '!' || c == '?' || c == ' ';
}

/** True for a name of one to three characters, each a glyph of the name grid. */
constexpr bool isBoardName(std::string_view name)
{
    if (name.empty() || name.size() > 3) return false;
    for (const char c : name)
        if (!isBoardNameGlyph(c)) return false;
    return true;
}
