// The README's screenshots show the game as it is: running their script again gives the
// same pictures, pixel for pixel. When the look of a screen changes on purpose, refresh
// them with the build target readme-screenshots and look at them before committing.
#include "headless/runner.h"
#include "png/png_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(ReadmeScreenshots, MatchTheCurrentGame)
{
    const fs::path out = fs::temp_directory_path() / "vemra-readme-screenshots";
    fs::remove_all(out);
    fs::create_directories(out / "data");

    // The script names its pictures relative to the folder it runs in: point them at ours.
    std::ifstream file(VEMRA_SCREENSHOT_SCRIPT);
    std::ostringstream script;
    std::vector<std::string> names;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("screenshot ", 0) == 0) {
            names.push_back(line.substr(11));
            line = "screenshot " + (out / names.back()).string();
        }
        script << line << "\n";
    }
    ASSERT_FALSE(names.empty());
    std::istringstream in(script.str());
    std::vector<RunnerCommand> commands;
    std::string error;
    ASSERT_TRUE(parseScript(in, &commands, &error)) << error;
    RunnerOptions options;
    options.dataDir = (out / "data").string();
    options.startTick = 5000;
    std::ostringstream stateLines, problems;
    ASSERT_EQ(runScript(options, commands, stateLines, problems), 0) << problems.str();

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> now, committed;
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        ASSERT_TRUE(readPngRgb((out / name).string(), &now, &w1, &h1));
        ASSERT_TRUE(
            readPngRgb((fs::path(VEMRA_SCREENSHOT_DIR) / name).string(), &committed, &w2, &h2))
            << "missing from docs/screenshots: build the target readme-screenshots";
        EXPECT_EQ(w1, 240);
        EXPECT_EQ(h1, 320);
        EXPECT_TRUE(now == committed && w1 == w2 && h1 == h2)
            << "docs/screenshots/" << name << " is out of date: build readme-screenshots";
    }
}
