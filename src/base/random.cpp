/** @file random.cpp  The linear congruential generator of the game. */
#include "base/random.h"

namespace {
uint32_t state = 1;
}

void seedRandom(uint32_t seed) { state = seed; }

uint32_t randomState() { return state; }

int nextRandom()
{
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state / 65536u) % 32768u);
}
