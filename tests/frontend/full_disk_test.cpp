/** @file full_disk_test.cpp  The data files when the disk fills up in the middle of a
 *  write: the old settings survive whole, no half-written file is left behind, and the
 *  program carries on. The disk is "full" through a file-size limit of the process, which
 *  fails writes the same way whoever runs the test (root included). */
#include "frontend/files_fixture.h"

#include "frontend/settings_file.h"
#include "frontend/suspend_file.h"

#include <csignal>
#include <sys/resource.h>

using namespace filestest;

namespace {

/** Limits the size of files this process writes for the lifetime of the object. */
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool ok() const { return ok_; }

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};

class FullDisk : public FilesFixture {};

TEST_F(FullDisk, TheOldSettingsSurviveAWriteThatRunsOutOfSpace)
{
    const Bytes old(96, 0x3C);
    writeAll("svemra.dat", old);
    settings.SoundOn = 1;
    settings.Volume = 200;
    {
        FileSizeLimit limit(40); // room for less than half of the 96 bytes
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(writeSettingsFile(path("svemra.dat").c_str()));
    }
    EXPECT_EQ(readAll("svemra.dat"), old);
    EXPECT_FALSE(exists("svemra.dat.new"));
    // Once there is room again the same call writes the new settings.
    EXPECT_TRUE(writeSettingsFile(path("svemra.dat").c_str()));
    EXPECT_EQ(readAll("svemra.dat")[80], 1);
}

TEST_F(FullDisk, ASuspendedGameThatDoesNotFitLeavesNoFileAndTheProgramEnds)
{
    newGame();
    game.paused = 0;
    {
        FileSizeLimit limit(1000); // less than the 2132 bytes of a suspended game
        ASSERT_TRUE(limit.ok());
        suspendGame();
    }
    EXPECT_EQ(program.Running, 0);
    EXPECT_FALSE(exists("mvemra.dat")) << "a cut-short game must not be resumed";
}

} // namespace
