/** @file fuzz_online_cfg.cpp  Any bytes as online.cfg, the desktop client's settings: a
 *  server is used only when it is an http(s) address that cannot change the request, a
 *  name only when it is a board name, and every line that is not used is said, under the
 *  file's name and its line number. */
#include "app/board_client.h"
#include "frontend/board_name.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

/** A private folder for the file, removed at exit (memory-backed where there is one). */
const char* folder()
{
    static char path[64] = "";
    if (path[0] == '\0') {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(path, sizeof path, "%s/vemra-fuzz-online-XXXXXX", base);
        if (mkdtemp(path) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(path); });
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = std::string(folder()) + "/online.cfg";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    std::string problems;
    const board::Settings settings = board::readSettings(path, &problems);
    if (!settings.server.empty() &&
        (!board::isServerUrl(settings.server) || settings.server.back() == '/'))
        std::abort();
    if (!settings.name.empty() && !isBoardName(settings.name)) std::abort();
    // Each problem is one line that names where it is.
    for (size_t at = 0; at < problems.size();) {
        const size_t end = problems.find('\n', at);
        if (end == std::string::npos || problems.compare(at, path.size() + 1, path + ":") != 0)
            std::abort();
        at = end + 1;
    }
    return 0;
}
