/** @file fuzz_script.cpp  Any bytes as a script of the headless runner. A script that
 *  parses holds only commands within their bounds and, written out again, parses to the
 *  same commands; a refusal names its line. A short script is then run (its files mapped
 *  to a private folder), recorded, and the recording plays back to its end: whatever a
 *  script makes the program do, its replay follows it. Every state line it prints is a
 *  JSON object. */
#include "headless/replay_player.h"
#include "headless/runner.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

/** Passes a script may ask for to be run: more only repeats the game's frames. */
constexpr uint64_t kFramesRun = 400;

const char* folder()
{
    static char path[64] = "";
    if (path[0] == '\0') {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(path, sizeof path, "%s/vemra-fuzz-script-XXXXXX", base);
        if (mkdtemp(path) == nullptr) std::abort();
        std::atexit([] { fs::remove_all(path); });
    }
    return path;
}

const char* const kNames[] = {"frames",      "frame-ms",    "clock",     "key-down",   "key-up",
                              "stylus-down", "stylus-move", "stylus-up", "deactivate", "destroy",
                              "drop",        "state",       "screenshot"};

std::string written(const std::vector<RunnerCommand>& commands)
{
    std::string text;
    for (const RunnerCommand& c : commands) {
        text += kNames[c.kind];
        switch (c.kind) {
        case RunnerCommand::Frames:
        case RunnerCommand::FrameMs:
        case RunnerCommand::Clock:
        case RunnerCommand::KeyDown:
        case RunnerCommand::KeyUp: text += " " + std::to_string(c.a); break;
        case RunnerCommand::StylusDown:
        case RunnerCommand::StylusMove:
            text += " " + std::to_string(c.a) + " " + std::to_string(c.b);
            break;
        case RunnerCommand::Drop:
        case RunnerCommand::Screenshot: text += " " + c.file; break;
        default: break;
        }
        text += "\n";
    }
    return text;
}

bool same(const RunnerCommand& x, const RunnerCommand& y)
{
    return x.kind == y.kind && x.a == y.a && x.b == y.b && x.file == y.file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::vector<RunnerCommand> commands;
    std::string error;
    if (!parseScript(in, &commands, &error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    uint64_t frames = 0;
    for (const RunnerCommand& c : commands) {
        const bool key = c.kind == RunnerCommand::KeyDown || c.kind == RunnerCommand::KeyUp;
        const bool stylus =
            c.kind == RunnerCommand::StylusDown || c.kind == RunnerCommand::StylusMove;
        if ((key && c.a > 255) || (stylus && (c.a > 65535 || c.b > 65535))) std::abort();
        const bool file = c.kind == RunnerCommand::Drop || c.kind == RunnerCommand::Screenshot;
        if (file == c.file.empty()) std::abort();
        if (c.kind == RunnerCommand::Frames) frames += c.a;
    }
    std::istringstream again(written(commands));
    std::vector<RunnerCommand> back;
    if (!parseScript(again, &back, &error) || back.size() != commands.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (!same(back[i], commands[i])) std::abort();

    if (frames > kFramesRun) return 0;
    // The script's files are the runner's own: a replay to drop, a screenshot to write.
    const fs::path data_dir = fs::path(folder()) / "data";
    fs::remove_all(data_dir);
    fs::create_directories(data_dir);
    for (RunnerCommand& c : commands) {
        if (c.kind == RunnerCommand::Drop) c.file = VEMRA_FUZZ_REPLAYS "/short.vbr";
        if (c.kind == RunnerCommand::Screenshot)
            c.file = (fs::path(folder()) / "shot.png").string();
    }
    RunnerOptions options;
    options.dataDir = data_dir.string();
    options.startTick = 1000u + (size != 0 ? data[0] : 0) * 997u;
    options.recordPath = (fs::path(folder()) / "run.vbr").string();
    std::ostringstream out, err;
    if (runScript(options, commands, out, err) != 0) std::abort();

    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        if (!nlohmann::json::parse(line, nullptr, false).is_object()) std::abort();

    std::ifstream recorded(options.recordPath, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(recorded),
                                     std::istreambuf_iterator<char>()};
    const ReplayVerdict verdict = playReplay(bytes);
    if (verdict.status != ReplayVerdict::Ok) {
        std::fprintf(stderr, "the run's replay does not play: %s\n", verdict.reason.c_str());
        std::abort();
    }
    return 0;
}
