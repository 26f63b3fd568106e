/** @file log_test.cpp  The programs' log: the lines on standard error, the file beside
 *  them with its first line, its levels and its cap. */
#include "base/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary, so that sizes and line ends are those on the disk. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Standard error into a file while it lives; a fresh folder for log files. */
class LogTest : public ::testing::Test {
  protected:
    // Program name, level and log file belong to the whole process and outlast a test, so each
    // test sets the name and level anew. The process number in the folder's name keeps test
    // programs running side by side apart.
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("vemra-log-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        logging::setProgram("prog");
        logging::setLevel(logging::Level::Info);
        // What is still buffered belongs to the old standard error, so it is flushed before the
        // switch.
        std::fflush(stderr);
        // Taken before the check below, so that TearDown has a descriptor to restore even when the
        // capture file cannot be opened.
        saved_ = dup(2);
        FILE* capture = std::fopen((folder_ / "stderr").c_str(), "wb");
        ASSERT_NE(capture, nullptr);
        // Descriptor 2 now refers to the file by itself, so closing the stream after this does not
        // end the capture.
        dup2(fileno(capture), 2);
        std::fclose(capture);
    }
    // The log file is closed before its folder goes, and the last output is flushed into the
    // capture before descriptor 2 returns to its old target. Without closing the saved copy each
    // test would use up one descriptor.
    void TearDown() override
    {
        logging::closeFile();
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        fs::remove_all(folder_);
    }
    // Reads the file by name while descriptor 2 still writes to it, so a test can call it before
    // it ends.
    std::string standardError() const { return readAll(folder_ / "stderr"); }

    fs::path folder_;
    int saved_ = -1;
};

TEST_F(LogTest, StandardErrorHasTheProgramAndTheMessageOfEveryLevelOnOneLineEach)
{
    logging::error("cannot read %s", "x.vbr");
    logging::warning("%d problems", 2);
    logging::info("plain");
    logging::debug("left out at the default level");
    // The line break inside starts a second line with its own prefix, while the one at the end
    // adds no empty line.
    logging::write(logging::Level::Info, "first\nsecond\n");
    logging::setProgram("");
    logging::info("no name");
    EXPECT_EQ(standardError(), "prog: cannot read x.vbr\n"
                               "prog: 2 problems\n"
                               "prog: plain\n"
                               "prog: first\n"
                               "prog: second\n"
                               "no name\n");
}

TEST_F(LogTest, TheLevelLeavesOutWhatIsBelowIt)
{
    logging::Level level{};
    ASSERT_TRUE(logging::levelOfName("warning", &level));
    // The refused name must leave the level at Warning, because the next line sets it from the
    // same variable.
    EXPECT_FALSE(logging::levelOfName("loud", &level));
    logging::setLevel(level);
    logging::info("not this");
    logging::warning("this");
    logging::setLevel(logging::Level::Debug);
    logging::debug("and this");
    EXPECT_EQ(standardError(), "prog: this\nprog: and this\n");
}

TEST_F(LogTest, AMessageLongerThanTheBufferIsWholeOnBothSides)
{
    const std::string text(3000, 'x');
    ASSERT_TRUE(logging::keepFile((folder_ / "p.log").string()));
    // The mark after the 3000 letters shows that the tail was not cut off.
    logging::warning("%s|end", text.c_str());
    logging::closeFile();
    EXPECT_EQ(standardError(), "prog: " + text + "|end\n");
    EXPECT_NE(readAll(folder_ / "p.log").find(" warning: " + text + "|end\n"), std::string::npos);
}

TEST_F(LogTest, TheFileHasTheRunsLineThenEachMessageWithTimeAndLevel)
{
    const fs::path path = folder_ / "p.log";
    ASSERT_TRUE(logging::keepFile(path.string()));
    logging::error("broken");
    logging::info("a\nb");
    logging::closeFile();
    logging::info("after the file");
    std::istringstream lines(readAll(path));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // rfind from position 0 can match only at the start, so this asks whether the line begins with
    // the dashes.
    EXPECT_EQ(line.rfind("--- ", 0), 0u) << line;
    EXPECT_NE(line.find(" prog " VEMRA_VERSION ", process " + std::to_string(getpid())),
              std::string::npos)
        << line;
    for (const char* wanted : {" error: broken", " info: a", " info: b"}) {
        ASSERT_TRUE(std::getline(lines, line));
        // "YYYY-MM-DD HH:MM:SS" before the level.
        ASSERT_GT(line.size(), 20u);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[13], ':');
        // The time fills characters 0 to 18, so the rest starts with the space before the level.
        // The length is checked first because substr throws when it starts beyond the end.
        EXPECT_EQ(line.substr(19), wanted);
    }
    EXPECT_FALSE(std::getline(lines, line)) << "after closeFile: " << line;
    // A second run appends.
    ASSERT_TRUE(logging::keepFile(path.string()));
    logging::info("run two");
    logging::closeFile();
    const std::string both = readAll(path);
    EXPECT_NE(both.find(" error: broken\n"), std::string::npos);
    EXPECT_NE(both.find(" info: run two\n"), std::string::npos);
}

TEST_F(LogTest, TheFileIsCappedWithinARunAndMovedAsideAtTheNextOne)
{
    const fs::path path = folder_ / "p.log";
    const size_t limit = 1000;
    ASSERT_TRUE(logging::keepFile(path.string(), limit));
    // A line is about 71 bytes with time and level, so a hundred of them make some 7000 bytes and
    // pass the limit after about fourteen.
    for (int i = 0; i < 100; ++i)
        logging::info("message number %d of a run that says too much", i);
    logging::closeFile();
    const std::string first = readAll(path);
    // The closing note, 52 bytes long, may go beyond the limit; the 100 leaves room for it.
    EXPECT_LE(first.size(), limit + 100);
    EXPECT_NE(first.find("message number 0 "), std::string::npos);
    EXPECT_EQ(first.find("message number 99 "), std::string::npos);
    const std::string cut = "(the rest of this run is left out: the log is full)\n";
    // Without this a shorter text would make the subtraction below wrap round, and substr would
    // throw.
    ASSERT_GE(first.size(), cut.size());
    EXPECT_EQ(first.substr(first.size() - cut.size()), cut);
    // Standard error still has every message.
    EXPECT_NE(standardError().find("prog: message number 99 "), std::string::npos);

    // At its limit, the next run moves it to .old and starts anew.
    ASSERT_TRUE(logging::keepFile(path.string(), limit));
    logging::info("the next run");
    logging::closeFile();
    EXPECT_EQ(readAll(path.string() + ".old"), first);
    const std::string second = readAll(path);
    EXPECT_EQ(second.rfind("--- ", 0), 0u);
    EXPECT_NE(second.find(" info: the next run\n"), std::string::npos);
    EXPECT_EQ(second.find("message number"), std::string::npos);
}

TEST_F(LogTest, AFileThatCannotBeOpenedLeavesStandardError)
{
    // The folder "missing" does not exist and is not made for the log, so the opening fails.
    EXPECT_FALSE(logging::keepFile((folder_ / "missing" / "p.log").string()));
    logging::info("still said");
    EXPECT_EQ(standardError(), "prog: still said\n");
}

// In a process of its own, whose log has never had a file.
TEST(LogEarlyLines, WhatWasSaidBeforeTheFileOpenedGoesIntoIt)
{
    // In this style the child starts the test program afresh instead of only forking, so its log
    // holds nothing from the tests before this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start: it takes the parent's file name.
    const char* inherited = std::getenv("VEMRA_LOG_EARLY_FILE");
    // The child has another process number and would work out another name, so the parent hands
    // its own on through the environment, before EXPECT_EXIT starts the child.
    const fs::path path =
        inherited != nullptr
            ? fs::path(inherited)
            : fs::temp_directory_path() / ("vemra-log-early-" + std::to_string(getpid()) + ".log");
    if (inherited == nullptr) {
        setenv("VEMRA_LOG_EARLY_FILE", path.c_str(), 1);
        fs::remove(path);
    }
    // _Exit ends the child without destructors or a flush of open streams, so closeFile has to
    // finish the file first. Code 3 marks a file that could not be opened, and the pattern is
    // matched against the child's standard error.
    EXPECT_EXIT(
        {
            logging::setProgram("prog");
            logging::warning("before the file");
            if (!logging::keepFile(path.string())) std::_Exit(3);
            logging::info("after it");
            logging::closeFile();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "prog: before the file");
    const std::string text = readAll(path);
    // Removed before the checks, so that a failed one leaves no file behind.
    fs::remove(path);
    const size_t before = text.find(" warning: before the file\n");
    const size_t after = text.find(" info: after it\n");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    // The run's first line comes before the early warning, although the warning was given before
    // the file was opened.
    EXPECT_LT(text.find("--- "), before);
    EXPECT_LT(before, after);
}

} // namespace
