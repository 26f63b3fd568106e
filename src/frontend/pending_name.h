/** @file pending_name.h  A name entry the program was left in. When the program ends during
 *  a name entry, the score goes into the table at once with the letters typed so far (see
 *  keepUnfinishedNameEntry), and the entry is noted in the file "nvemra.dat" of the data
 *  folder, beside the settings file (whose layout stays as it is). The next start reopens
 *  the entry for that row with those letters; Done then gives the row the finished name.
 *
 *  The file (16 bytes, little-endian):
 *     0  4  "VBNE"
 *     4  1  the row, 0..9
 *     5  3  the glyph codes typed so far, then 0 bytes
 *     8  4  the row's score (u32)
 *    12  4  the row's name field as the entry left it (what the table holds there)
 *
 *  A file of another size or with anything out of place is no entry. An entry whose row
 *  no longer holds that score and name (the table changed since) is no entry either. */
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kPendingNameFileSize = 16;
constexpr const char* kPendingNameFile = "nvemra.dat";

struct PendingNameEntry {
    int32_t row = -1;
    uint8_t typed[4] = {}; ///< up to 3 codes, then 0
    uint32_t score = 0;
    uint8_t rowName[4] = {}; ///< the row's name field when the entry was left
};

/** The 16 bytes of the file. */
void encodePendingName(const PendingNameEntry& entry, uint8_t* out);
/** Reads the file's bytes; false (and *entry untouched) for anything but a sound entry:
 *  another size or signature, a row outside 0..9, typed codes that are not 0..3 codes
 *  followed by zeros, a score of 0. The codes themselves are whatever the name buffer
 *  held (as in the settings file, any byte is a code the screens can draw). */
bool decodePendingName(const uint8_t* bytes, size_t size, PendingNameEntry* entry);
/** Whether the table's row still holds the entry's score and name. */
bool pendingNameFitsTable(const PendingNameEntry& entry);

/** Start-up, before the run records: reads the file of the data folder (the module
 *  folder is set for it). False when there is none or it is not sound; an unsound file is
 *  removed. */
bool takePendingName(PendingNameEntry* entry);
/** After start-up: when no game was resumed and the row still fits, posts the message
 *  that reopens the entry at the first pass and returns true; otherwise the file goes
 *  (the row keeps the letters typed) and it returns false. */
bool reopenPendingName(const PendingNameEntry& entry);
/** The message's parameters for an entry, and the entry they stand for. */
uint32_t pendingNameWparam(const PendingNameEntry& entry);
PendingNameEntry pendingNameFromMessage(uint32_t wparam, uint32_t lparam);
/** The message that reopens the entry: at the program's start (the Intro, no game in
 *  memory), for a row that holds the score, the name entry shows with the typed letters;
 *  anything else is ignored. */
void resumeNameEntry(uint32_t wparam, uint32_t lparam);

/** Writes the file for an entry the program is left in; false when it could not be
 *  written whole (no file is then left). */
bool writePendingName(const PendingNameEntry& entry);
void deletePendingName();
