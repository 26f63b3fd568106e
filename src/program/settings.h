/** @file settings.h  What the player sets: the sound switch and the volume. Kept in the
 *  settings file with the key bindings and the high scores. */
#pragma once

#include <cstdint>

struct Settings {
    uint8_t SoundOn = 0;
    int32_t Volume = 0; ///< normally 1..255; a stored file can hold any value
};

extern Settings settings;
