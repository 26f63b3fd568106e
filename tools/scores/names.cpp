/** @file names.cpp  Board names. */
#include "names.h"

namespace {

// Tells whether a text is one to three ASCII letters, digits, spaces or marks from a short list.
bool isGlyph(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '?':
    case ' ': return true;
    default: return false;
    }
}

} // namespace

bool isBoardName(std::string_view name)
{
    if (name.empty() || name.size() > 3) return false;
    // Spaces alone pass too.
    for (const char c : name)
        if (!isGlyph(c)) return false;
    return true;
}
