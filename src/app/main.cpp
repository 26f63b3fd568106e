/** @file main.cpp  Entry point of the desktop game.
 *
 *    vemraball                 plays; every game is recorded (replays/ in the data folder),
 *                              and a row of the High Scores screen plays its run again
 *    vemraball --watch FILE    plays a replay file in the window (watch.h has its keys)
 *    vemraball --help | -h     prints the usage on standard output
 *    vemraball --version       prints the version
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
#include "app/session.h"
#include "base/log.h"
#include "base/replay.h"
#include "platform/device.h"
#include "platform/platform.h"
#include "platform/port.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

void tellWatchFailed(void* /*context*/, const std::string& what, const std::string& reason)
{
    logging::error("%s: %s", what.c_str(), reason.c_str());
}

/** Runs the cycle to its end; the watched replays are paced by the real clock. */
void runSession(session::Session& cycle)
{
    while (cycle.advance())
        if (cycle.watching()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

/** The window's title says that a replay plays, whose, and how: "Vemra Ball - replay: JJ,
 *  31.833 s, 4x, paused". */
void showWatchState(void* /*context*/, const watch::Status& status)
{
    if (!status.watching) return;
    std::string title = "Vemra Ball - replay";
    if (status.score > 0) {
        char score[32];
        std::snprintf(score, sizeof score, "%u.%03u s", status.score / 1000, status.score % 1000);
        title += ": " + (status.name.empty() ? std::string("no name") : status.name) + ", " + score;
    }
    title += ", " + std::to_string(status.speed) + "x";
    if (status.paused) title += ", paused";
    if (status.ended) title += ", ended";
    device::setWindowTitle(title);
}

session::Entry desktopEntry()
{
    session::Entry entry;
    entry.watchFailed = tellWatchFailed;
    entry.watchState = showWatchState;
    return entry;
}

/** Whether the file reads as a replay of this build (else it is not handed over, and
 *  watching it says why). */
bool isReplayFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    char buffer[65536];
    while (in && bytes.size() <= replay::kMaxFileBytes) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    replay::Replay r;
    return !in.bad() &&
           replay::decode(bytes.data(), bytes.size(), &r, nullptr) == replay::ReadError::None;
}

/** --watch: the file, then each replay dropped on the window while one plays. While the
 *  game runs, the file goes to it instead (it plays it as a dropped file) and this start
 *  ends: one window. */
int watchFiles(const char* first)
{
    long holder = 0;
    if (isReplayFile(first) && port::handToRunningCopy(first, &holder)) {
        logging::info("%s plays in the running game (process %ld)", first, holder);
        return 0;
    }
    session::Session cycle(desktopEntry());
    cycle.watchFile(first, session::After::End);
    runSession(cycle);
    return cycle.lastWatchPlayed() ? 0 : 2;
}

/** The data folder, with its '/'. */
std::string dataFolder()
{
    char programPath[kPathCapacity];
    char folder[kPathCapacity];
    getModuleFileName(programPath, sizeof programPath);
    cutModuleFolder(programPath, folder, sizeof folder);
    return folder;
}

#if VEMRA_ONLINE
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
#endif

/** The game, and the replays the player watches between its runs (session.h). */
int play([[maybe_unused]] const char* server)
{
    session::Entry entry = desktopEntry();
#if VEMRA_ONLINE
    const std::unique_ptr<board::Client> client = boardClient(server);
    if (client != nullptr) {
        // The board's client hears of the games through the session's hooks.
        entry.context = client.get();
        entry.gameStarted = [](void* context) {
            static_cast<board::Client*>(context)->gameStarted();
        };
        entry.gameFinished = [](void* context, const std::vector<uint8_t>& replay,
                                const std::string& name) {
            static_cast<board::Client*>(context)->gameFinished(replay, name);
        };
    }
#endif
    session::Session cycle(entry);
    cycle.play();
    runSession(cycle);
    return 0;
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
