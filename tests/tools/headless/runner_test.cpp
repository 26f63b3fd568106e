// The scripted runner: its script language and a whole run of the program under it.
#include "headless/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

struct ParseCase {
    const char* script;
    bool ok;
    size_t commands;   // when ok
    const char* error; // start of the message when not ok
};

class ParseScriptTest : public testing::TestWithParam<ParseCase> {};

// Each case is one whole script. parseScript returns whether it was accepted and fills the command
// list or the message through its pointers.
TEST_P(ParseScriptTest, AcceptsTheLanguageAndNamesTheBadLine)
{
    std::istringstream in(GetParam().script);
    std::vector<RunnerCommand> commands;
    std::string error;
    EXPECT_EQ(parseScript(in, &commands, &error), GetParam().ok);
    if (GetParam().ok) {
        // Counts only the commands: comments, empty lines and lines of blanks yield none, so the
        // second script's seven lines give four.
        EXPECT_EQ(commands.size(), GetParam().commands);
    } else {
        EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ParseScriptTest,
    testing::Values(
        ParseCase{"frames 30\nstate\nscreenshot f.png\n", true, 3, ""},
        ParseCase{"# comment\n\n   \nframe-ms 16\nclock 5000\r\nkey-down 13\nkey-up 13\n", true, 4,
                  ""},
        ParseCase{"stylus-down 120 300\nstylus-move 0 319\nstylus-up\ndeactivate\ndestroy\n", true,
                  5, ""},
        ParseCase{"frames 3\nframes\n", false, 0, "line 2: cannot parse: frames"},
        ParseCase{"frames -1\n", false, 0, "line 1:"},
        ParseCase{"frames 3x\n", false, 0, "line 1:"},
        ParseCase{"key-down 256\n", false, 0, "line 1:"},
        ParseCase{"stylus-down 1\n", false, 0, "line 1:"},
        ParseCase{"state now\n", false, 0, "line 1:"},
        ParseCase{"screenshot\n", false, 0, "line 1:"},
        ParseCase{"\n\njump 3\n", false, 0, "line 3: cannot parse: jump 3"}));

// Empties the folder before use rather than after, so a file left by an earlier run can't satisfy
// or break a check on what this run wrote. The name alone decides the path, so each test needs a
// name of its own.
std::filesystem::path freshFolder(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vemra-runner-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(Runner, RunsFramesPrintsStateTakesAScreenshotAndShutsDown)
{
    const auto dir = freshFolder("run");
    std::istringstream script("frames 30\nstate\nscreenshot " + (dir / "f.png").string() + "\n");
    std::vector<RunnerCommand> commands;
    // The error pointer may be null when the caller doesn't want the message.
    ASSERT_TRUE(parseScript(script, &commands, nullptr));
    RunnerOptions options;
    options.dataDir = dir.string();
    std::ostringstream out, err;
    EXPECT_EQ(runScript(options, commands, out, err), 0) << err.str();
    const std::string state = out.str();
    // Commands run in script order, so the state line describes the program after all 30 passes.
    EXPECT_NE(state.find("\"frame\":30,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"mode\":6,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"running\":true"), std::string::npos) << state;
    // 30 passes of 33 ms from tick 1000: the last pass ran at 1000 + 29 * 33.
    EXPECT_NE(state.find("\"tick\":1957,"), std::string::npos) << state;
    EXPECT_TRUE(std::filesystem::exists(dir / "f.png"));
    EXPECT_TRUE(err.str().empty()) << err.str();
    // Shutdown ran in full: the settings file exists with its 96 bytes.
    ASSERT_TRUE(std::filesystem::exists(dir / "svemra.dat"));
    EXPECT_EQ(std::filesystem::file_size(dir / "svemra.dat"), 96u);
}

TEST(Runner, EscapeEndsTheProgramAndTheRestOfTheScriptIsNotRun)
{
    const auto dir = freshFolder("escape");
    // 27 is the Escape key. Passes follow the key press so that the program gets a chance to act
    // on it before the script's later commands.
    std::istringstream script("frames 2\nkey-down 27\nframes 2\nkey-up 27\nframes 5\nstate\n");
    std::vector<RunnerCommand> commands;
    ASSERT_TRUE(parseScript(script, &commands, nullptr));
    RunnerOptions options;
    options.dataDir = dir.string();
    std::ostringstream out, err;
    // Ending by Escape is a normal end, so the result is 0 even though commands were left over.
    EXPECT_EQ(runScript(options, commands, out, err), 0);
    EXPECT_EQ(out.str(), "") << "the program ended before the state line";
}

TEST(Runner, AFailedStartRunsNoPassAndWritesNoSettings)
{
    const auto dir = freshFolder("fail");
    std::istringstream script("frames 5\nstate\n");
    std::vector<RunnerCommand> commands;
    ASSERT_TRUE(parseScript(script, &commands, nullptr));
    RunnerOptions options;
    options.dataDir = dir.string();
    // Makes the start fail on purpose. The result is then 1, unlike the early end by Escape.
    options.failWindow = true;
    std::ostringstream out, err;
    EXPECT_EQ(runScript(options, commands, out, err), 1);
    EXPECT_EQ(out.str(), "");
    // A completed run leaves this file behind at shutdown, so its absence shows that a failed
    // start doesn't go through the saving of settings.
    EXPECT_FALSE(std::filesystem::exists(dir / "svemra.dat"));
}

} // namespace
