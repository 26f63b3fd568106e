/** @file pending_name.cpp  The name entry the program was left in, and its reopening. */
#include "frontend/pending_name.h"

#include "base/byte_order.h"
#include "frontend/screen_mode.h"
#include "program/program.h"

#include <cstring>
#include <string>

namespace {

// The first four bytes of the file; decodePendingName refuses a file that begins otherwise.
constexpr uint8_t kSignature[4] = {'V', 'B', 'N', 'E'};

std::string pathOf(const char* name)
{
    char path[kPathCapacity + 32];
    dataFilePath(name, path, sizeof path);
    return path;
}

/** 0..3 codes, then zeros to the 4th byte. */
bool soundName(const uint8_t* name)
{
    // The count stops at 3, so a fourth byte that is not zero fails even after three codes. The
    // bytes 5, 0, 7, 0 fail too, because a code follows the end of the name.
    int length = 0;
    while (length < 3 && name[length] != 0)
        ++length;
    for (int i = length; i < 4; ++i)
        if (name[i] != 0) return false;
    return true;
}

} // namespace

// Layout: signature in bytes 0 to 3, row in 4, typed codes in 5 to 7, score in 8 to 11 with the
// low byte first, row name in 12 to 15. The row must fit one byte.
void encodePendingName(const PendingNameEntry& entry, uint8_t* out)
{
    std::memcpy(out, kSignature, 4);
    out[4] = static_cast<uint8_t>(entry.row);
    std::memcpy(out + 5, entry.typed, 3);
    putLe32(out + 8, entry.score);
    std::memcpy(out + 12, entry.rowName, 4);
}

// Fills *entry only when every check passes; on false the caller's entry is unchanged.
bool decodePendingName(const uint8_t* bytes, size_t size, PendingNameEntry* entry)
{
    if (bytes == nullptr || size != kPendingNameFileSize) return false;
    if (std::memcmp(bytes, kSignature, 4) != 0 || bytes[4] > 9) return false;
    PendingNameEntry e;
    e.row = bytes[4];
    std::memcpy(e.typed, bytes + 5, 3);
    // The file holds three typed codes, so the closing zero is put back here.
    e.typed[3] = 0;
    e.score = getLe32(bytes + 8);
    std::memcpy(e.rowName, bytes + 12, 4);
    if (!soundName(e.typed) || e.score == 0) return false;
    *entry = e;
    return true;
}

// The name is compared as well as the score, so a row that has since been reset or taken by
// another entry with an equal time is told apart.
bool pendingNameFitsTable(const PendingNameEntry& entry)
{
    if (entry.row < 0 || entry.row > 9) return false;
    const HighScoreEntry& row = highScores.table[entry.row];
    return row.score == entry.score && std::memcmp(row.name, entry.rowName, 4) == 0;
}

// A file that decodes stays on disk, while one that cannot be read or decoded is deleted.
bool takePendingName(PendingNameEntry* entry)
{
    // The folder is known before start-up: the program's path does not change.
    char programPath[kPathCapacity];
    getModuleFileName(programPath, sizeof programPath);
    cutModuleFolder(programPath, program.ModuleFolder, sizeof program.ModuleFolder);
    const std::string path = pathOf(kPendingNameFile);
    const FileHandle file = openFile(path.c_str(), kGenericRead, kOpenExisting, kAttributeHidden);
    if (file == kInvalidFile) return false;
    // One byte more than the file may hold tells a longer file apart.
    uint8_t bytes[kPendingNameFileSize + 1];
    uint32_t done = 0;
    const bool read = readFile(file, bytes, sizeof bytes, &done);
    closeFile(file);
    if (read && decodePendingName(bytes, done, entry)) return true;
    deleteFile(path.c_str());
    return false;
}

// The row takes the low byte and the typed codes the three above it: row 4 with codes 1, 2, 0
// gives 0x00020104. The row name is not carried.
uint32_t pendingNameWparam(const PendingNameEntry& entry)
{
    return static_cast<uint32_t>(entry.row & 0xFF) | uint32_t(entry.typed[0]) << 8 |
           uint32_t(entry.typed[1]) << 16 | uint32_t(entry.typed[2]) << 24;
}

PendingNameEntry pendingNameFromMessage(uint32_t wparam, uint32_t lparam)
{
    PendingNameEntry entry;
    entry.row = static_cast<int32_t>(wparam & 0xFF);
    for (int i = 0; i < 3; ++i)
        entry.typed[i] = static_cast<uint8_t>(wparam >> (8 * (i + 1)));
    entry.score = lparam;
    return entry;
}

bool reopenPendingName(const PendingNameEntry& entry)
{
    // A game resumed at this start has the play screen: the entry is let go, and its row
    // keeps the letters typed when the program was left.
    if (game.gameRunning == 0 && pendingNameFitsTable(entry) &&
        postMessage(program.window, kMsgResumeNameEntry, pendingNameWparam(entry), entry.score))
        return true;
    deletePendingName();
    return false;
}

// The message is handled later than it was posted, so screen, game and row are checked again here.
void resumeNameEntry(uint32_t wparam, uint32_t lparam)
{
    const PendingNameEntry entry = pendingNameFromMessage(wparam, lparam);
    if (frontend.ScreenMode != Intro || game.gameRunning != 0) return;
    if (entry.row < 0 || entry.row > 9 || highScores.table[entry.row].score != entry.score ||
        entry.score == 0 || !soundName(entry.typed))
        return;
    // With this row set, finishing or leaving the name entry renames the row instead of inserting
    // the score a second time.
    highScores.renamingRow = entry.row;
    highScores.NewEntry.score = entry.score;
    std::memcpy(highScores.NewEntry.name, entry.typed, 4);
    setScreenMode(NameEntry);
}

bool writePendingName(const PendingNameEntry& entry)
{
    const std::string path = pathOf(kPendingNameFile);
    const std::string temporary = path + ".new";
    uint8_t bytes[kPendingNameFileSize];
    encodePendingName(entry, bytes);
    // Written beside and renamed over: a reader finds the whole file or the one before.
    deleteFile(temporary.c_str());
    const FileHandle file =
        openFile(temporary.c_str(), kGenericWrite, kCreateNew, kAttributeHidden);
    if (file == kInvalidFile) return false;
    uint32_t done = 0;
    bool written = writeFile(file, bytes, kPendingNameFileSize, &done);
    // The call stands left of && so that the file is flushed and closed even after a failed write.
    written = flushFile(file) && written;
    written = closeFile(file) && written;
    if (!written || !replaceFile(temporary.c_str(), path.c_str())) {
        deleteFile(temporary.c_str());
        return false;
    }
    return true;
}

void deletePendingName() { deleteFile(pathOf(kPendingNameFile).c_str()); }
