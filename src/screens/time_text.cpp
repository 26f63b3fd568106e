/** @file time_text.cpp  Formatting and drawing of survival times. */
#include "screens/time_text.h"

#include "screens/screen_draw.h"

#include <algorithm>
#include <cstdio>

int formatTimeText(uint32_t ms, char* text, size_t capacity)
{
    const auto minutes = static_cast<unsigned short>(ms / 60000u);
    const auto seconds = static_cast<unsigned short>((ms / 1000u) % 60u);
    // Wraps every 200 ms: 61234 ms gives 30617 mod 100 = 17, so the text is "01.01.17".
    const auto steps = static_cast<unsigned short>((ms / 2u) % 100u);
    const int n = std::snprintf(text, capacity, "%02hu.%02hu.%02hu", minutes, seconds, steps);
    if (n < 0) return 0;
    // snprintf returns the uncut length, so eight characters into a capacity of 6 count as 5.
    // Testing for zero first keeps capacity - 1 from wrapping.
    return capacity == 0 ? 0 : static_cast<int>(std::min<size_t>(size_t(n), capacity - 1));
}

void drawTimeText(uint32_t ms, int x, int y)
{
    char text[kTimeTextCapacity];
    formatTimeText(ms, text, sizeof text);
    drawText(text, x, y);
}
