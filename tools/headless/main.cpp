/** @file main.cpp  vemraball-headless [--data-dir DIR] [--start-tick N] [SCRIPT]
 *  Runs the game on the headless backend under a script read from SCRIPT, or from
 *  standard input when SCRIPT is absent or "-". Exit code 0, 1 when start-up failed,
 *  2 for a bad command line or script. */
#include "headless/runner.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

int usage()
{
    std::cerr << "usage: vemraball-headless [--data-dir DIR] [--start-tick N] [SCRIPT]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    RunnerOptions options;
    std::string scriptPath = "-";
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc) {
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
            std::cerr << "vemraball-headless: cannot open " << scriptPath << "\n";
            return 2;
        }
        parsed = parseScript(file, &commands, &error);
    }
    if (!parsed) {
        std::cerr << "vemraball-headless: " << error << "\n";
        return 2;
    }
    return runScript(options, commands, std::cout, std::cerr);
}
