/** @file state_json.h  The runner's state line: one JSON object with the program's state. */
#pragma once

#include <cstdint>
#include <string>

/** FNV-1a 64 of the 76,800 pixels of a frame, taken as little-endian bytes. */
uint64_t frameHash(const uint16_t* pixels);

/** The state line. `passes` is the number of main-loop passes run so far. Consumes the
 *  backend's sound log (the `sounds` field lists what was queued since the last line). */
std::string stateJson(uint64_t passes);
