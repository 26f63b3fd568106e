// A run that starts by reopening a name entry the run before was left in is recorded like
// any other: its replay plays back to the same frames, the replay player scores the game
// played after it by that game's own entry, and the row's kept replay takes the finished
// name so that it still belongs to its row.
#include "base/replay.h"
#include "headless/replay_player.h"
#include "headless/runner.h"
#include "headless/state_json.h"
#include "platform/headless/headless.h"
#include "state_fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string key(int vk)
{
    return "key-down " + std::to_string(vk) + "\nframes 1\nkey-up " + std::to_string(vk) +
           "\nframes 1\n";
}

std::string keys(int vk, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += key(vk);
    return out;
}

/** From the Intro (or the main menu's first item) into a game that ends by itself with a
 *  time for the table, up to its name entry. */
const std::string kGameToNameEntry = "frames 3\n" + key(13) + key(13) + "frames 100\n" + key(13) +
                                     key(80) + "frame-ms 100\nframes 900\nframe-ms 33\n";

std::vector<uint8_t> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct RunResult {
    std::vector<std::map<std::string, std::string>> states;
    uint64_t lastFrameHash = 0;
};

RunResult run(const fs::path& data, uint32_t startTick, const std::string& script,
              const fs::path& record)
{
    std::istringstream in(script);
    std::vector<RunnerCommand> commands;
    std::string error;
    EXPECT_TRUE(parseScript(in, &commands, &error)) << error;
    RunnerOptions options;
    options.dataDir = data.string();
    options.startTick = startTick;
    options.recordPath = record.string();
    std::ostringstream out, err;
    EXPECT_EQ(runScript(options, commands, out, err), 0) << err.str();
    RunResult result;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        result.states.push_back(topLevelFields(line));
    if (const uint16_t* frame = headless::presentedFrame()) result.lastFrameHash = frameHash(frame);
    return result;
}

/** The score of a state line's "newEntry" object. */
uint32_t scoreOf(const std::string& entry)
{
    return static_cast<uint32_t>(std::stoul(entry.substr(entry.rfind(':') + 1)));
}

std::string summaryName(const fs::path& file)
{
    const std::vector<uint8_t> bytes = readAll(file);
    replay::Replay r;
    EXPECT_EQ(replay::decode(bytes.data(), bytes.size(), &r, nullptr), replay::ReadError::None)
        << file;
    return r.summary.name;
}

class NameEntryReplay : public testing::Test {
  protected:
    void SetUp() override
    {
        data_ = fs::temp_directory_path() /
                ("vemra-name-entry-replay-" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(data_);
        fs::create_directories(data_);
        // A game ends, "Q" is typed and the window loses activation.
        const RunResult first = run(
            data_, 5000, kGameToNameEntry + "state\n" + key(81) + "state\ndeactivate\nframes 5\n",
            data_ / "first.vbr");
        ASSERT_EQ(first.states.size(), 2u);
        ASSERT_EQ(first.states[0].at("mode"), "7");
        const std::string entry = first.states[1].at("newEntry");
        ASSERT_EQ(entry.rfind("{\"name\":[17],\"score\":", 0), 0u) << entry;
        score_ = scoreOf(entry);
        ASSERT_TRUE(fs::exists(data_ / "nvemra.dat"));
        ASSERT_EQ(summaryName(data_ / "replays" / "table-9.vbr"), "Q");
    }
    void TearDown() override { fs::remove_all(data_); }

    fs::path data_;
    uint32_t score_ = 0; ///< the first game's time
};

TEST_F(NameEntryReplay, TheReopenedEntryIsPartOfTheRunAndItsReplayPlaysTheSameFrames)
{
    const RunResult second =
        run(data_, 80000, "frames 1\nstate\n" + key(82) + key(83) + key(13) + "frames 60\nstate\n",
            data_ / "second.vbr");
    ASSERT_EQ(second.states.size(), 2u);
    EXPECT_EQ(second.states[0].at("mode"), "7");
    EXPECT_EQ(second.states[1].at("mode"), "3");
    EXPECT_FALSE(fs::exists(data_ / "nvemra.dat"));
    // The row's replay is still the row's: its summary names it as the table does now.
    EXPECT_EQ(summaryName(data_ / "replays" / "table-9.vbr"), "QRS");

    const ReplayVerdict verdict = playReplay(readAll(data_ / "second.vbr"), Frames::Last);
    ASSERT_EQ(verdict.status, ReplayVerdict::Ok) << verdict.reason;
    EXPECT_EQ(verdict.frameHash, second.lastFrameHash);
    // No game ended in the run: finishing an earlier game's name scores nothing.
    EXPECT_FALSE(verdict.ended);
    EXPECT_EQ(verdict.score, 0u);
    EXPECT_EQ(verdict.name, "");

    // The first run's replay scores its game with the letter kept when it was left; played
    // back, leaving the entry again notes nothing in the player's folder.
    const ReplayVerdict first = playReplay(readAll(data_ / "first.vbr"), Frames::Last);
    ASSERT_EQ(first.status, ReplayVerdict::Ok) << first.reason;
    EXPECT_TRUE(first.ended);
    EXPECT_EQ(first.score, score_);
    EXPECT_EQ(first.name, "Q");
    EXPECT_FALSE(fs::exists(data_ / "nvemra.dat"));
}

TEST_F(NameEntryReplay, AGameAfterTheReopenedEntryIsScoredByItsOwnEntry)
{
    // The entry is finished, then Back (ten rows up), Play Game and a new game to its own
    // name entry, where "Z" replaces the last name entered. (The start ticks seed games
    // whose second lasts longer than the first, so that it enters the table.)
    const RunResult second =
        run(data_, 40000,
            "frames 1\n" + key(82) + key(83) + key(13) + "frames 60\n" + keys(38, 10) + key(13) +
                "frames 60\n" + kGameToNameEntry + "state\n" + keys(8, 3) + key(90) + key(13) +
                "frames 60\nstate\n",
            data_ / "second.vbr");
    ASSERT_EQ(second.states.size(), 2u);
    ASSERT_EQ(second.states[0].at("mode"), "7");
    const std::string entry = second.states[0].at("newEntry");
    ASSERT_EQ(entry.rfind("{\"name\":[17,18,19],\"score\":", 0), 0u) << entry;
    const uint32_t score = scoreOf(entry);
    EXPECT_EQ(second.states[1].at("mode"), "3");

    const ReplayVerdict verdict = playReplay(readAll(data_ / "second.vbr"), Frames::Last);
    ASSERT_EQ(verdict.status, ReplayVerdict::Ok) << verdict.reason;
    EXPECT_TRUE(verdict.ended);
    EXPECT_EQ(verdict.score, score);
    EXPECT_EQ(verdict.name, "Z");
    EXPECT_EQ(verdict.frameHash, second.lastFrameHash);
}

} // namespace
