/** @file main.cpp
 *    vemraball-headless [--data-dir DIR] [--start-tick N] [--record FILE] [SCRIPT]
 *    vemraball-headless --replay FILE
 *    vemraball-headless --help | --version
 *  Runs the game on the headless backend under a script read from SCRIPT, or from
 *  standard input when SCRIPT is absent or "-"; with --record, writes the session's
 *  replay to FILE. Exit code 0, 1 when start-up failed, 2 for a bad command line or
 *  script. --replay plays a replay file and prints one line of JSON with its result
 *  (exit code 0), or one line on standard error that says what is wrong with it (2). */
#include "headless/replay_player.h"
#include "headless/runner.h"

#include "base/log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

constexpr const char* kUsage =
    "usage: vemraball-headless [--data-dir DIR] [--start-tick N] [--record FILE] [SCRIPT]\n"
    "       vemraball-headless --replay FILE\n"
    "       vemraball-headless --help | --version\n";

/** A bad command line: the usage on standard error. */
int usage()
{
    std::cerr << kUsage;
    return 2;
}

int help()
{
    std::cout << kUsage
              << "\nThe game without a window, for tests and for the score server.\n\n"
                 "  SCRIPT             the commands to run (tools/headless/runner.h lists them);\n"
                 "                     standard input when absent or -\n"
                 "  --data-dir DIR     the data folder of the session (default: the current one)\n"
                 "  --start-tick N     the clock's value in ms at the start (default 1000)\n"
                 "  --record FILE      write the session's replay to FILE\n"
                 "  --replay FILE      play a replay as fast as possible and print its result as\n"
                 "                     one line of JSON (exit 2 when it is not a sound replay)\n"
                 "  --help             print this and exit\n"
                 "  --version          print the version and exit\n";
    return 0;
}

int replayFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        logging::error("replay: cannot open %s", path.c_str());
        return 2;
    }
    // One byte over the largest replay is enough to refuse a larger file. Read in pieces, so
    // that a replay of a few kilobytes does not have the memory of the largest one cleared.
    const size_t limit = replayFileLimit() + 1;
    constexpr size_t kPiece = 16 * 1024;
    std::vector<uint8_t> bytes;
    while (bytes.size() < limit && file) {
        const size_t had = bytes.size();
        bytes.resize(std::min(limit, had + kPiece));
        file.read(reinterpret_cast<char*>(bytes.data() + had),
                  static_cast<std::streamsize>(bytes.size() - had));
        bytes.resize(had + static_cast<size_t>(file.gcount()));
    }
    return replayCommand(bytes, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv)
{
    logging::setProgram("vemraball-headless");
    RunnerOptions options;
    std::string scriptPath = "-";
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" && argc == 2) {
            return help();
        } else if (arg == "--version" && argc == 2) {
            std::cout << "vemraball-headless " << VEMRA_VERSION << "\n";
            return 0;
        } else if (arg == "--replay" && i + 1 < argc && argc == 3) {
            return replayFile(argv[i + 1]);
        } else if (arg == "--record" && i + 1 < argc) {
            options.recordPath = argv[++i];
        } else if (arg == "--data-dir" && i + 1 < argc) {
            options.dataDir = argv[++i];
        } else if (arg == "--start-tick" && i + 1 < argc) {
            const std::string value = argv[++i];
            const auto r =
                std::from_chars(value.data(), value.data() + value.size(), options.startTick);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size()) return usage();
        } else if (!haveScript && (arg == "-" || arg.rfind("--", 0) != 0)) {
            scriptPath = arg;
            haveScript = true;
        } else {
            return usage();
        }
    }

    std::vector<RunnerCommand> commands;
    std::string error;
    bool parsed;
    if (scriptPath == "-") {
        parsed = parseScript(std::cin, &commands, &error);
    } else {
        std::ifstream file(scriptPath);
        if (!file) {
            logging::error("cannot open %s", scriptPath.c_str());
            return 2;
        }
        parsed = parseScript(file, &commands, &error);
    }
    if (!parsed) {
        logging::error("%s", error.c_str());
        return 2;
    }
    return runScript(options, commands, std::cout, std::cerr);
}
