/** @file main.cpp  Entry point of the desktop game.
 *
 *    vemraball --help | -h     prints the usage on standard output
 *    vemraball --version       prints the version
 *    vemraball                 plays; every game is recorded (replays/ in the data folder),
 *                              and a row of the High Scores screen plays its run again
 *    vemraball --watch FILE    plays a replay file in the window (watch.h has its keys)
 *
 *  A replay file dropped on the window plays too: the program ends as at a close (a game
 *  is suspended), the replay plays, and the program starts again (and resumes the game).
 *    vemraball --scores-server URL
 *                              plays, and sends finished games to that online board
 *                              (instead of the one online.cfg names; board_client.h)
 *  A bad command line prints the usage on standard error and exits 2. The messages go to
 *  the log (base/log.h): standard error, and vemraball.log in the data folder once this
 *  copy holds it (the SDL backend opens it). */
#include "app/app.h"
#if VEMRA_ONLINE
#include "app/board_client.h"
#include "app/online_settings.h"
#endif
#include "app/replay_keeper.h"
#include "app/watch.h"
#include "base/log.h"
#include "base/replay.h"
#include "platform/device.h"
#include "platform/platform.h"
#include "program/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

#if VEMRA_ONLINE
constexpr const char* kUsage = "usage: vemraball [--watch FILE | --scores-server URL]\n"
                               "       vemraball --help | --version\n";
#else
constexpr const char* kUsage = "usage: vemraball [--watch FILE]\n"
                               "       vemraball --help | --version\n";
#endif

/** A bad command line: the usage on standard error. */
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int help()
{
    std::fputs(kUsage, stdout);
    std::fputs("\nKeep the electric ball alive against four coils.\n\n"
               "  --watch FILE          play the replay FILE in the window\n"
#if VEMRA_ONLINE
               "  --scores-server URL   send finished games to that online board (instead of\n"
               "                        the one online.cfg names)\n"
#endif
               "  --help, -h            print this and exit\n"
               "  --version             print the version and exit\n"
               "\nThe data folder is $XDG_DATA_HOME/vemraball/ (~/.local/share/vemraball/); its\n"
               "vemraball.log holds the messages of the last runs. See vemraball(6).\n",
               stdout);
    return 0;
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

bool watchFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!readReplayFile(path.c_str(), &bytes)) {
        logging::error("cannot read %s", path.c_str());
        return false;
    }
    std::string reason;
    if (!watchBytes(bytes, &reason)) {
        logging::error("%s: %s", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

/** --watch: the file, then each replay dropped on the window while one plays. */
int watchFiles(const char* first)
{
    bool played = watchFile(first);
    for (std::string dropped; device::takeDroppedFile(&dropped);)
        played = watchFile(dropped);
    return played ? 0 : 2;
}

#if VEMRA_ONLINE
/** The data folder, with its '/'. */
std::string dataFolder()
{
    char programPath[kPathCapacity];
    char folder[kPathCapacity];
    getModuleFileName(programPath, sizeof programPath);
    cutModuleFolder(programPath, folder, sizeof folder);
    return folder;
}

void logLine(const std::string& line) { logging::info("%s", line.c_str()); }

/** The client of the online board when one is set: `server` from the command line, else
 *  online.cfg (online_settings.h says where). */
std::unique_ptr<board::Client> boardClient(const char* server)
{
    const std::string folder = dataFolder();
    const board::SettingsFile file = board::findSettingsFile(folder);
    if (!file.note.empty()) logging::warning("%s", file.note.c_str());
    std::string problems;
    board::Settings settings = board::readSettings(file.path, &problems);
    if (!problems.empty()) logging::warning("%s", problems.c_str());
    if (server != nullptr) settings.server = server;
    while (!settings.server.empty() && settings.server.back() == '/')
        settings.server.pop_back();
    if (settings.server.empty()) return nullptr;
    return std::make_unique<board::Client>(settings, folder + "online", logLine);
}

board::Client* theBoardClient = nullptr;
#endif

/** The game: when the player chose a high-score row to watch, its run plays, then the
 *  program starts again on the High Scores screen with that row highlighted. */
int play([[maybe_unused]] const char* server)
{
#if VEMRA_ONLINE
    const std::unique_ptr<board::Client> client = boardClient(server);
    if (client != nullptr) {
        theBoardClient = client.get();
        keeper::Listener listener;
        listener.gameStarted = [] { theBoardClient->gameStarted(); };
        listener.gameFinished = [](const std::vector<uint8_t>& replay, const std::string& name) {
            theBoardClient->gameFinished(replay, name);
        };
        keeper::setListener(listener);
    }
#endif
    keeper::setMode(keeper::Mode::Keep);
    int code = appMain(0);
    for (;;) {
        const int row = takeWatchRequest();
        bool watched = false;
        if (row >= 0) {
            watched = true;
            std::vector<uint8_t> bytes;
            std::string reason;
            if (keeper::tableReplay(row, &bytes) && !watchBytes(bytes, &reason))
                logging::error("the replay of row %d: %s", row + 1, reason.c_str());
        }
        // A file dropped during the game or during a replay (which ended it).
        for (std::string dropped; device::takeDroppedFile(&dropped); watched = true)
            watchFile(dropped);
        if (!watched) break;
        renewWorld();
        if (row >= 0) startAtHighScores(row + 1);
        code = appMain(0);
    }
    keeper::setListener({});
#if VEMRA_ONLINE
    theBoardClient = nullptr;
#endif
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    logging::setProgram("vemraball");
    if (const char* level = std::getenv("VEMRA_LOG")) {
        logging::Level wanted;
        if (logging::levelOfName(level, &wanted)) logging::setLevel(wanted);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return help();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vemraball %s\n", VEMRA_VERSION);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--watch") == 0) return watchFiles(argv[2]);
#if VEMRA_ONLINE
    if (argc == 3 && std::strcmp(argv[1], "--scores-server") == 0) {
        if (!board::isServerUrl(argv[2])) {
            logging::error("not an http:// or https:// address: %s", argv[2]);
            return 2;
        }
        return play(argv[2]);
    }
#else
    if (argc == 3 && std::strcmp(argv[1], "--scores-server") == 0) {
        logging::error("this build has no online board (it was built with VEMRA_ONLINE=OFF)");
        return 2;
    }
#endif
    if (argc != 1) return usage();
    return play(nullptr);
}
