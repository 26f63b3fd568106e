/** @file random.h  The one pseudo-random generator of the game (values 0..32767),
 *  seeded once at start with the tick count. */
#pragma once

#include <cstdint>

void seedRandom(uint32_t seed);
/** The generator's state: what the values from now on follow from. */
uint32_t randomState();
/** next = next * 1103515245 + 12345; value = (next / 65536) mod 32768. */
int nextRandom();
/** Random below n (n > 0): the next value modulo n. */
inline int randomBelow(int n) { return nextRandom() % n; }
