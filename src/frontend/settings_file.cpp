/** @file settings_file.cpp  The 96-byte settings and high-score file: read at start-up,
 *  written at shutdown, little-endian, fields packed without alignment:
 *    0  80  ten high-score entries: name (4 bytes), score (u32)
 *   80   1  SoundOn
 *   81   4  Volume (i32)
 *   85   8  Fire, Pause, Left, Right key codes (u16 each)
 *   93   3  the first three bytes of the name buffer (its fourth is always 0) */
#include "frontend/settings_file.h"

#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "game/records.h"
#include "program/program.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kVolumeOffset = 81;
constexpr size_t kSoundOffset = 80;
constexpr size_t kKeysOffset = 85;
constexpr size_t kNameOffset = 93;

/** The settings in memory as the bytes of the file. */
void encodeSettings(uint8_t* out)
{
    for (int i = 0; i < 10; ++i) {
        const HighScoreEntry& entry = highScores.table[i];
        std::memcpy(out + 8 * i, entry.name, 4);
        putLe32(out + 8 * i + 4, entry.score);
    }
    out[kSoundOffset] = settings.SoundOn;
    putLeI32(out + kVolumeOffset, settings.Volume);
    for (int k = 0; k < 4; ++k)
        putLe16(out + kKeysOffset + 2 * k, input.KeyBindings[k]);
    std::memcpy(out + kNameOffset, highScores.NewEntry.name, 3);
}

/** Reads one field of `size` bytes at `offset` of `bytes`. A read that ends early leaves
 *  the bytes it did not reach as they were, just as a direct read into the field would. */
void readField(FileHandle file, uint8_t* bytes, size_t offset, uint32_t size)
{
    uint32_t done = 0;
    readFile(file, bytes + offset, size, &done);
}

} // namespace

uint16_t defaultKeyBinding(int index)
{
    switch (index) {
    case BindFire: return actionKey();
    case BindPause: return keyCodeAt(program.keyList, 48);
    case BindLeft: return kVkLeft;
    default: return kVkRight;
    }
}

void applyDefaultSettings()
{
    settings.SoundOn = 1;
    settings.Volume = 255;
    for (int k = 0; k < 4; ++k)
        input.KeyBindings[k] = defaultKeyBinding(k);
    resetHighScores();
    std::memset(highScores.NewEntry.name, 0, sizeof highScores.NewEntry.name);
}

void readSettings(FileHandle file)
{
    // The fields keep what they held for the part of the file that is missing: start
    // from the current values and let each read overwrite what it reaches.
    uint8_t bytes[kSettingsFileSize];
    encodeSettings(bytes);
    for (int i = 0; i < 10; ++i) {
        readField(file, bytes, 8 * i, 4);
        readField(file, bytes, 8 * i + 4, 4);
    }
    readField(file, bytes, kSoundOffset, 1);
    readField(file, bytes, kVolumeOffset, 4);
    for (int k = 0; k < 4; ++k)
        readField(file, bytes, kKeysOffset + 2 * k, 2);
    readField(file, bytes, kNameOffset, 3);

    // No value is checked or changed, so the file is written back as it was read; every
    // use of these values must accept any bytes (a volume of -102, a key code of 4000,
    // a glyph code outside the font).
    for (int i = 0; i < 10; ++i) {
        HighScoreEntry& entry = highScores.table[i];
        std::memcpy(entry.name, bytes + 8 * i, 4);
        entry.score = getLe32(bytes + 8 * i + 4);
    }
    settings.SoundOn = bytes[kSoundOffset];
    settings.Volume = getLeI32(bytes + kVolumeOffset);
    for (int k = 0; k < 4; ++k)
        input.KeyBindings[k] = getLe16(bytes + kKeysOffset + 2 * k);
    std::memcpy(highScores.NewEntry.name, bytes + kNameOffset, 3);
    highScores.NewEntry.name[3] = 0;
}

void loadSettingsFile(const char* path)
{
    const FileHandle file = openFile(path, kGenericRead, kOpenExisting, kAttributeHidden);
    if (file == kInvalidFile) {
        applyDefaultSettings();
        return;
    }
    readSettings(file);
    closeFile(file);
}

bool writeSettingsFile(const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    // The new bytes go to a file beside the old one and replace it in one step only once
    // they are on the disk: a kill or a full disk in between leaves the old file whole.
    char temporary[kPathCapacity + 32];
    const int length = std::snprintf(temporary, sizeof temporary, "%s.new", path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof temporary) return false;

    uint8_t bytes[kSettingsFileSize];
    encodeSettings(bytes);

    deleteFile(temporary); // a leftover of an interrupted write
    const FileHandle file = openFile(temporary, kGenericWrite, kCreateNew, kAttributeHidden);
    if (file == kInvalidFile) return false;
    uint32_t done = 0;
    bool written = writeFile(file, bytes, kSettingsFileSize, &done);
    written = flushFile(file) && written;
    written = closeFile(file) && written;
    if (!written || !replaceFile(temporary, path)) {
        deleteFile(temporary);
        return false;
    }
    return true;
}
