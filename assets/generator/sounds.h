/** @file sounds.h  The nine sound effects, synthesised: 8-bit unsigned mono samples at
 *  16000 Hz, silence 128, each exactly as long as the game's table says. */
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

struct Sound {
    int number = 0;
    const char* name = "";
    std::vector<uint8_t> samples;
};

/** All nine, in WAVE-number order. */
std::vector<Sound> makeSounds();

} // namespace assetgen
