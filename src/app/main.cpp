/** @file main.cpp  Entry point of the desktop game.
 *
 *    vemraball                 plays; every game is recorded (replays/ in the data folder),
 *                              and a row of the High Scores screen plays its run again
 *    vemraball --watch FILE    plays a replay file in the window (watch.h has its keys) */
#include "app/app.h"
#include "app/replay_keeper.h"
#include "app/watch.h"
#include "platform/replay.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vemraball [--watch FILE]\n");
    return 2;
}

/** Reads at most one byte more than a replay may have, so a larger file is told apart. */
bool readReplayFile(const char* path, std::vector<uint8_t>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->clear();
    char buffer[65536];
    while (in && bytes->size() <= replay::kMaxFileBytes) {
        in.read(buffer, sizeof buffer);
        bytes->insert(bytes->end(), buffer, buffer + in.gcount());
    }
    return !in.bad();
}

/** Watches a replay to its end or until the watcher ends it; false with a reason for a
 *  file that is not a replay of this build, or one that parts from this program. */
bool watchBytes(const std::vector<uint8_t>& bytes, std::string* reason)
{
    if (!watch::begin(bytes, reason)) return false;
    while (watch::advance())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    *reason = watch::desyncReason();
    return reason->empty();
}

int watchFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (!readReplayFile(path, &bytes)) {
        std::fprintf(stderr, "vemraball: cannot read %s\n", path);
        return 2;
    }
    std::string reason;
    if (!watchBytes(bytes, &reason)) {
        std::fprintf(stderr, "vemraball: %s: %s\n", path, reason.c_str());
        return 2;
    }
    return 0;
}

/** The game: when the player chose a high-score row to watch, its run plays, then the
 *  program starts again on the High Scores screen with that row highlighted. */
int play()
{
    keeper::setMode(keeper::Mode::Keep);
    int code = appMain(0);
    for (int row = takeWatchRequest(); row >= 0; row = takeWatchRequest()) {
        std::vector<uint8_t> bytes;
        std::string reason;
        if (keeper::tableReplay(row, &bytes) && !watchBytes(bytes, &reason))
            std::fprintf(stderr, "vemraball: the replay of row %d: %s\n", row + 1, reason.c_str());
        resetProgramState();
        startAtHighScores(row + 1);
        code = appMain(0);
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--watch") == 0) return watchFile(argv[2]);
    if (argc != 1) return usage();
    return play();
}
