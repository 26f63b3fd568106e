// Endurance: hours of virtual play with random keys, taps and drags (a fixed seed, a
// bounded number of passes), restarting the program whenever it ends. After every burst
// the state must stay within the game's rules.
#include "headless/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

// Freed memory stays in the address sanitizer's quarantine for a while; keep that small so
// that the resident size measures what the program holds.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

namespace {

/** Reads an integer field of a state line; false when it is missing. */
bool intField(const std::string& json, const std::string& name, long long* value)
{
    const std::string key = "\"" + name + "\":";
    const size_t at = json.find(key);
    if (at == std::string::npos) return false;
    *value = std::stoll(json.substr(at + key.size()));
    return true;
}

std::vector<long long> intArrayField(const std::string& json, const std::string& name)
{
    std::vector<long long> values;
    const std::string key = "\"" + name + "\":[";
    size_t at = json.find(key);
    if (at == std::string::npos) return values;
    at += key.size();
    while (at < json.size() && json[at] != ']') {
        size_t used = 0;
        values.push_back(std::stoll(json.substr(at), &used));
        at += used;
        if (json[at] == ',') ++at;
    }
    return values;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

/** Builds one burst of random input: keys the game uses (and a few it does not), taps
 *  and drags anywhere on the screen, frame times from 1 ms to 3 s, and a state line. */
std::string randomBurst(std::mt19937& rng, bool* dragged)
{
    static const int kKeys[] = {13, 13, 13, 80, 80, 37, 38, 39, 40, 37, 39, 65, 90, 32, 16, 91};
    std::ostringstream s;
    s << "frame-ms " << (1 + rng() % 3000) << "\n";
    for (int i = 0; i < 12; ++i) {
        switch (rng() % 6) {
        case 0:
        case 1: {
            const int key = kKeys[rng() % (sizeof kKeys / sizeof kKeys[0])];
            s << "key-down " << key << "\nframes " << (1 + rng() % 4) << "\nkey-up " << key << "\n";
            break;
        }
        case 2:
            s << "stylus-down " << rng() % 240 << " " << rng() % 320 << "\nframes 1\nstylus-up\n";
            break;
        case 3:
            *dragged = true;
            s << "stylus-down " << rng() % 240 << " " << rng() % 320 << "\nframes 1\n";
            for (int m = 0; m < 3; ++m)
                s << "stylus-move " << rng() % 240 << " " << rng() % 320 << "\nframes 2\n";
            s << "stylus-up\n";
            break;
        default: s << "frames " << (1 + rng() % 20) << "\n";
        }
    }
    s << "frames 2\nstate\n";
    return s.str();
}

TEST(Soak, HoursOfRandomPlayStayWithinTheRules)
{
    const fs::path data = fs::temp_directory_path() / "vemra-soak";
    fs::remove_all(data);
    fs::create_directories(data);

    std::mt19937 rng(20261216);
    bool dragged = false;
    long long virtualMs = 0;
    int runs = 0;
    long baseline = 0;
    const int kBursts = 300;
    int burst = 0;
    while (burst < kBursts) {
        // One run of the program: bursts until it ends (Quit, Minimize) or 50 bursts pass.
        std::string script;
        for (int b = 0; b < 50 && burst + b < kBursts; ++b)
            script += randomBurst(rng, &dragged);
        std::istringstream in(script);
        std::vector<RunnerCommand> commands;
        std::string error;
        ASSERT_TRUE(parseScript(in, &commands, &error)) << error;
        RunnerOptions options;
        options.dataDir = data.string();
        options.startTick = static_cast<uint32_t>(rng());
        std::ostringstream out, err;
        ASSERT_EQ(runScript(options, commands, out, err), 0) << err.str();
        ++runs;

        std::istringstream lines(out.str());
        long long previousEnergy = -1, previousTick = -1;
        int linesSeen = 0;
        for (std::string line; std::getline(lines, line); ++linesSeen) {
            SCOPED_TRACE("run " + std::to_string(runs) + ": " + line.substr(0, 200));
            long long volume = 0, energy = 0, mode = 0, tick = 0, gameRunning = 0;
            ASSERT_TRUE(intField(line, "volume", &volume));
            ASSERT_TRUE(intField(line, "energy", &energy));
            ASSERT_TRUE(intField(line, "mode", &mode));
            ASSERT_TRUE(intField(line, "tick", &tick));
            gameRunning = line.find("\"gameRunning\":true") != std::string::npos;
            // Keys, taps and drags alike keep the volume on the slider's scale.
            EXPECT_GE(volume, 1);
            EXPECT_LE(volume, 255);
            EXPECT_GE(mode, 1);
            EXPECT_LE(mode, 7);
            const std::vector<long long> cursor = intArrayField(line, "cursor");
            ASSERT_EQ(cursor.size(), 8u);
            EXPECT_TRUE(cursor[1] >= 0 && cursor[1] <= 3) << cursor[1];
            EXPECT_TRUE(cursor[2] >= 0 && cursor[2] <= 3) << cursor[2];
            EXPECT_TRUE(cursor[3] >= 0 && cursor[3] <= 10) << cursor[3];
            EXPECT_TRUE(cursor[4] >= 0 && cursor[4] <= 7) << cursor[4];
            EXPECT_TRUE(cursor[7] >= 0 && cursor[7] <= 69) << cursor[7];
            long long choice = 0;
            ASSERT_TRUE(intField(line, "confirmChoice", &choice));
            EXPECT_TRUE(choice == 0 || choice == 1);
            // Energy only ever falls during a game; it rises only to 100, by a new game.
            if (gameRunning && previousEnergy >= 0 && energy > previousEnergy) {
                EXPECT_EQ(energy, 100) << "energy rose from " << previousEnergy;
            }
            previousEnergy = gameRunning ? energy : -1;
            if (previousTick >= 0) virtualMs += static_cast<uint32_t>(tick - previousTick);
            previousTick = tick;
        }
        burst += linesSeen > 0 ? linesSeen : 1;
        if (runs == 3) baseline = residentKiB();
    }
    // Memory does not grow with play: later runs need no more than the early ones, give
    // or take what the allocator keeps around.
    EXPECT_LT(residentKiB() - baseline, 16 * 1024);
    EXPECT_GT(virtualMs, 2LL * 3600 * 1000) << "at least two hours of virtual play";
    EXPECT_TRUE(dragged) << "the bursts drag as well as tap";
    std::printf("soak: %d runs, %lld virtual minutes\n", runs, virtualMs / 60000);
}

} // namespace
