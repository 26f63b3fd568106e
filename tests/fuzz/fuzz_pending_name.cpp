/** @file fuzz_pending_name.cpp  Any bytes as the file of a name entry the program was left
 *  in: the start reads it (or drops it), the entry reopens when its row fits (the table is
 *  made to fit for half of the inputs), letters are typed from the input, and the entry
 *  is left again or finished. A file the program writes back is always a sound one that
 *  fits its table, and the table stays ten rows, best first as they were. */
#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/pending_name.h"
#include "frontend/screen_mode.h"
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/** A private folder for the data file, removed at exit. */
const char* folder()
{
    static char path[64] = "";
    if (path[0] == '\0') {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(path, sizeof path, "%s/vemra-fuzz-name-XXXXXX", base);
        if (mkdtemp(path) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(path); });
    }
    return path;
}

std::vector<uint8_t> readBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    renewWorld();
    headless::reset();
    headless::setModulePath(std::string(folder()) + "/vemraball-headless");
    const std::string path = std::string(folder()) + "/" + kPendingNameFile;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    resetHighScores();
    setScreenMode(Intro);

    PendingNameEntry entry;
    if (!takePendingName(&entry)) {
        // A file that is not a sound entry is dropped at once.
        if (std::filesystem::exists(path)) std::abort();
        return 0;
    }
    if (entry.row < 0 || entry.row > 9 || entry.score == 0) std::abort();
    // Half the inputs find the table as the entry left it.
    if ((data[5] & 1) != 0) {
        highScores.table[entry.row].score = entry.score;
        std::memcpy(highScores.table[entry.row].name, entry.rowName, 4);
        if (!pendingNameFitsTable(entry)) std::abort();
    }
    HighScoreEntry before[10];
    std::memcpy(before, highScores.table, sizeof before);
    resumeNameEntry(pendingNameWparam(entry), entry.score);
    if (frontend.ScreenMode != NameEntry) {
        // Not reopened (the row holds another score): nothing changed.
        if (highScores.table[entry.row].score == entry.score ||
            std::memcmp(before, highScores.table, sizeof before) != 0)
            std::abort();
        return 0;
    }
    // The row's name bytes of the input type letters (any byte, as a stored name buffer
    // could hold) or Backspace (0); the last byte leaves the entry or finishes it.
    for (size_t i = 12; i < size; ++i) {
        if (data[i] == 0)
            removeNameCode();
        else
            appendNameCode(data[i]);
    }
    const int row = entry.row;
    if ((data[size - 1] & 2) != 0) {
        keepUnfinishedNameEntry();
        // Noted again, soundly, for the same row as it stands now.
        const std::vector<uint8_t> bytes = readBack(path);
        PendingNameEntry again;
        if (!decodePendingName(bytes.data(), bytes.size(), &again) || again.row != row ||
            !pendingNameFitsTable(again))
            std::abort();
    } else {
        onStylusDown(30, 170); // Done
        if (std::filesystem::exists(path)) std::abort();
        if (std::memcmp(highScores.table[row].name, highScores.NewEntry.name, 4) != 0) std::abort();
    }
    // Only the row's name changed: every score, and every other row, is as it was.
    if (highScores.renamingRow != -1) std::abort();
    for (int i = 0; i < 10; ++i) {
        if (highScores.table[i].score != before[i].score) std::abort();
        if (i != row && std::memcmp(&highScores.table[i], &before[i], sizeof before[i]) != 0)
            std::abort();
    }
    return 0;
}
