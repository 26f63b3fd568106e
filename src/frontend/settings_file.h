/** @file settings_file.h  What the player sets and earns across runs: the high-score
 *  table, the sound switch, the volume, the key bindings and the last name entered,
 *  kept in the 96-byte settings file in the program folder. */
#pragma once

#include "platform/platform.h"
#include "program/world.h"

#include <cstdint>

constexpr uint32_t kSettingsFileSize = 96;

/** The defaults of a first run (sound on, volume 255, default keys and table). */
void applyDefaultSettings();
/** The default code of binding `index` (0 Fire, 1 Pause, 2 Left, 3 Right): the Action key,
 *  the first application button, the Left and Right arrows. */
uint16_t defaultKeyBinding(int index);
/** Reads the fields from an open file, one read per field; a short file fills what it
 *  reaches and leaves the rest as it was. */
void readSettings(FileHandle file);
/** Writes the 96 bytes to `path` without ever leaving a half-written file behind;
 *  false when it could not be written (the old file is then untouched). */
bool writeSettingsFile(const char* path);
/** Start-up: reads the file at `path`, or applies the defaults when it cannot be opened. */
void loadSettingsFile(const char* path);
