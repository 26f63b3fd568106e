// A whole session at start ticks below 2^31, above it and a few seconds before 2^32 (the
// tick count wraps during the session): the Intro leaves the game's clock alone, resting
// coils are dark until a bolt hits one, a pause is not counted as time played and the
// game ends when the ball's explosion is over, with the time played as its score.
#include "headless/runner.h"
#include "state_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kScript = R"(frames 3
state
key-down 13
frames 1
key-up 13
frames 1
key-down 13
frames 1
key-up 13
frames 100
key-down 13
frames 1
key-up 13
frames 1
key-down 80
frames 1
key-up 80
frames 60
state
key-down 80
frames 1
key-up 80
frames 1
state
clock 10000
frames 1
state
key-down 80
frames 1
key-up 80
frames 1
state
frame-ms 100
)";

/** Runs the script and then up to `chunks` x 50 passes of 100 ms, one state each. */
std::vector<std::map<std::string, std::string>> play(uint32_t startTick, int chunks)
{
    std::string text = kScript;
    for (int i = 0; i < chunks; ++i)
        text += "frames 50\nstate\n";
    std::istringstream script(text);
    std::vector<RunnerCommand> commands;
    std::string error;
    EXPECT_TRUE(parseScript(script, &commands, &error)) << error;
    const fs::path data = fs::temp_directory_path() / ("vemra-wrap-" + std::to_string(startTick));
    fs::remove_all(data);
    fs::create_directories(data);
    RunnerOptions options;
    options.dataDir = data.string();
    options.startTick = startTick;
    std::ostringstream out, err;
    EXPECT_EQ(runScript(options, commands, out, err), 0) << err.str();
    std::vector<std::map<std::string, std::string>> states;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        states.push_back(topLevelFields(line));
    return states;
}

long number(const std::map<std::string, std::string>& state, const char* field)
{
    return std::stol(state.at(field));
}

class TickWrap : public testing::TestWithParam<uint32_t> {};

TEST_P(TickWrap, CoilsPauseAndTheEndOfAGameDoNotDependOnTheStartTick)
{
    const auto states = play(GetParam(), 30);
    ASSERT_EQ(states.size(), 35u);
    const auto& intro = states[0];
    EXPECT_EQ(intro.at("mode"), "6");
    EXPECT_EQ(intro.at("gameStartTick"), "0") << "no game: nothing to rebase";

    const auto& playing = states[1];
    EXPECT_EQ(playing.at("paused"), "false");
    EXPECT_EQ(playing.at("gameRunning"), "true");
    EXPECT_EQ(number(playing, "gameTime"), 60 * 33);
    EXPECT_EQ(playing.at("coils").find("\"state\":2"), std::string::npos)
        << "no bolt was fired, so no coil flashes: " << playing.at("coils");

    const auto& paused = states[2];
    EXPECT_EQ(paused.at("paused"), "true");
    const long pausedAt = number(paused, "gameTime");
    EXPECT_EQ(pausedAt, 60 * 33) << "keys act before the frame's clock step";
    EXPECT_EQ(number(states[3], "gameTime"), pausedAt) << "10 s in the pause";
    EXPECT_EQ(states[4].at("paused"), "false");
    EXPECT_EQ(number(states[4], "gameTime"), pausedAt + 2 * 33)
        << "two passes since the resume; the pause is not played";

    // Without a shot the coils drain the ball: the game ends within 150 s.
    size_t end = 5;
    while (end < states.size() && states[end].at("gameRunning") == "true")
        ++end;
    ASSERT_LT(end, states.size()) << "the game never ended";
    const auto& over = states[end];
    EXPECT_EQ(over.at("energy"), "0");
    EXPECT_EQ(over.at("paused"), "true");
    const long played = number(over, "gameTime");
    const long wall = pausedAt + 2 * 33 + static_cast<long>(end - 4) * 5000;
    EXPECT_GT(played, 5000);
    EXPECT_LE(played, wall);
    if (over.at("mode") == "7") {
        const std::string& entry = over.at("newEntry");
        EXPECT_NE(entry.find("\"score\":" + std::to_string(played)), std::string::npos)
            << entry << " against the time played " << played;
    } else {
        EXPECT_EQ(over.at("mode"), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(StartTicks, TickWrap,
                         testing::Values(5000u, 0x80000000u + 5000u, 0xFFFFFFFFu - 3000u),
                         [](const auto& info) { return "tick" + std::to_string(info.param); });

} // namespace
