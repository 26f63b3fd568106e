/** @file fuzz_settings.cpp  Any bytes as the settings file: they load, and writing the
 *  settings back gives the same bytes (the fields the file did not reach keep their start
 *  values, zero). */
#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/settings_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/** A private folder for the data file, removed at exit. A memory-backed folder is
 *  preferred: every settings write is flushed to its disk. */
const char* folder()
{
    static char path[64] = "";
    if (path[0] == '\0') {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(path, sizeof path, "%s/vemra-fuzz-settings-XXXXXX", base);
        if (mkdtemp(path) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(path); });
    }
    return path;
}

std::vector<uint8_t> readAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = std::string(folder()) + "/svemra.dat";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }

    renewWorld();
    loadSettingsFile(path.c_str());
    if (!writeSettingsFile(path.c_str())) std::abort();

    const std::vector<uint8_t> written = readAll(path);
    if (written.size() != kSettingsFileSize) std::abort();
    for (size_t i = 0; i < kSettingsFileSize; ++i) {
        const uint8_t expected = i < size ? data[i] : 0;
        if (written[i] != expected) std::abort();
    }
    return 0;
}
