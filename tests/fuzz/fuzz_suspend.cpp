/** @file fuzz_suspend.cpp  Any bytes as the suspended-game file: the game resumes from
 *  them, is unpaused and plays a few hundred frames of varied length (resumed again
 *  whenever it ends), and is suspended again into a whole file. */
#include "app/app.h"
#include "frontend/high_scores.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "frontend/suspend_file.h"
#include "game/game.h"
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

/** A private folder for the data file, removed at exit. A memory-backed folder is
 *  preferred: every settings write is flushed to its disk. */
const char* folder()
{
    static char path[64] = "";
    if (path[0] == '\0') {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(path, sizeof path, "%s/vemra-fuzz-suspend-XXXXXX", base);
        if (mkdtemp(path) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(path); });
    }
    return path;
}

/** Frame lengths in milliseconds: none, short, typical, long and very long frames. */
constexpr uint32_t kFrameLengths[] = {0, 1, 16, 33, 100, 250, 2000, 65000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    renewWorld();
    std::snprintf(program.ModuleFolder, sizeof program.ModuleFolder, "%s/", folder());
    const std::string path = std::string(folder()) + "/mvemra.dat";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }

    headless::reset();
    uint32_t tick = 0xFFFF0000u + (size != 0 ? data[0] : 0) * 1000u; // near the wrap
    headless::setTick(tick);
    placeCoils();
    game.glowTarget = Rgb{0, 255, 64};
    settings.SoundOn = 1;
    resetHighScores();
    program.Running = 1;

    const FileHandle file = openFile(path.c_str(), kGenericRead, kOpenExisting, kAttributeHidden);
    if (file == kInvalidFile) std::abort();
    resumeGame(file);
    std::remove(path.c_str());

    for (int frame = 0; frame < 300; ++frame) {
        if (frontend.ScreenMode != Playing) setScreenMode(Playing);
        if (game.paused != 0) togglePause();
        if (frame % 50 == 49) fireBolt();
        const uint8_t pick = size != 0 ? data[frame % size] : static_cast<uint8_t>(frame);
        tick += kFrameLengths[pick % 8];
        headless::setTick(tick);
        updateFrame();
    }

    suspendGame();
    if (program.Running != 0) std::abort();
    if (std::filesystem::file_size(path) != kSuspendFileSize) std::abort();
    std::remove(path.c_str());
    return 0;
}
