/** @file online_settings_test.cpp  Where the desktop game reads online.cfg from: the
 *  settings folder of XDG_CONFIG_HOME (or ~/.config), else the data folder of earlier
 *  versions, said in a note. */
#include "app/online_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/** A home folder with its data folder, removed at the end. */
class OnlineSettingsPlace : public ::testing::Test {
  protected:
    // Runs before each case in this class, so a case starts from an empty root that holds the data
    // folder and no .config. The rows that expect the new place must write that file themselves.
    void SetUp() override
    {
        // The process id keeps two runs of this program apart when they go on at the same time. A
        // folder left under the same id is cleared on the next line.
        root_ = fs::temp_directory_path() / ("vemra-online-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(home() + "/.local/share/vemraball");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string home() const { return root_.string() + "/home"; }
    std::string data() const { return home() + "/.local/share/vemraball/"; }
    static void write(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary: it is destroyed at the end of this statement, which flushes
        // and closes the file before findSettingsFile looks for it.
        std::ofstream(path) << "server = http://127.0.0.1:8090\n";
    }

    fs::path root_;
};

TEST_F(OnlineSettingsPlace, TheConfigFolderWinsAndTheOldPlaceIsReadWithANote)
{
    const std::string xdg = root_.string() + "/config";
    const std::string viaXdg = xdg + "/vemraball/online.cfg";
    const std::string viaHome = home() + "/.config/vemraball/online.cfg";
    const std::string old = data() + "online.cfg";
    struct Case {
        const char* what;
        bool newFile, oldFile;
        const char* configHome; ///< "XDG": the folder above; nullptr: unset
        std::string wanted;
        bool note;
    };
    const Case cases[] = {
        {"only the new place", true, false, "XDG", viaXdg, false},
        {"both places: the new one", true, true, "XDG", viaXdg, false},
        {"only the old place", false, true, "XDG", old, true},
        {"neither: the new place is named", false, false, "XDG", viaXdg, false},
        {"XDG_CONFIG_HOME unset: ~/.config", true, true, nullptr, viaHome, false},
        {"XDG_CONFIG_HOME empty: ~/.config", true, false, "", viaHome, false},
        {"XDG_CONFIG_HOME relative: ignored", true, false, "config", viaHome, false},
        {"unset, only the old place", false, true, nullptr, old, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one root, so what the row before wrote must go first. Otherwise the file
        // of "both places" would still be there for "only the old place". Removing a path that
        // does not exist is no error here.
        fs::remove_all(root_ / "config");
        fs::remove_all(home() + "/.config");
        fs::remove(old);
        // "XDG" is a marker for the absolute folder built above. The other values (nullptr, "" and
        // the relative "config") are passed on unchanged. The null check comes first because a
        // std::string must not be built from a null pointer.
        const bool xdgSet = c.configHome != nullptr && std::string(c.configHome) == "XDG";
        const std::string newPath = xdgSet ? viaXdg : viaHome;
        if (c.newFile) write(newPath);
        if (c.oldFile) write(old);
        const board::SettingsFile found =
            board::findSettingsFile(data(), xdgSet ? xdg.c_str() : c.configHome, home().c_str());
        EXPECT_EQ(found.path, c.wanted);
        if (c.note) {
            // Where it was found, and where it belongs.
            EXPECT_NE(found.note.find("read from " + old), std::string::npos) << found.note;
            EXPECT_NE(found.note.find("move the file to " + newPath), std::string::npos)
                << found.note;
            EXPECT_EQ(found.note.find('\n'), std::string::npos) << "one line";
        } else {
            EXPECT_EQ(found.note, "");
        }
    }
}

TEST_F(OnlineSettingsPlace, AFolderWhereTheFileShouldBeDoesNotHideTheOldFile)
{
    const std::string xdg = root_.string() + "/config";
    // Creates a directory with the file's own name. A check for mere existence would accept it and
    // miss the readable file in the data folder.
    fs::create_directories(xdg + "/vemraball/online.cfg");
    write(data() + "online.cfg");
    const board::SettingsFile found = board::findSettingsFile(data(), xdg.c_str(), home().c_str());
    EXPECT_EQ(found.path, data() + "online.cfg");
    EXPECT_FALSE(found.note.empty());
}

TEST_F(OnlineSettingsPlace, WithoutHomeOrConfigFolderOnlyTheOldPlaceIsLeft)
{
    // With neither folder known there is no new place to name, so the path in the data folder
    // comes back although nothing is there yet. No file was read from it, hence no note.
    const board::SettingsFile none = board::findSettingsFile(data(), nullptr, nullptr);
    EXPECT_EQ(none.path, data() + "online.cfg");
    EXPECT_EQ(none.note, "");
    write(data() + "online.cfg");
    // A relative home counts as no home. The note then has no real path to offer and names the
    // variable instead.
    const board::SettingsFile old = board::findSettingsFile(data(), nullptr, "relative/home");
    EXPECT_EQ(old.path, data() + "online.cfg");
    EXPECT_NE(old.note.find("$XDG_CONFIG_HOME/vemraball/online.cfg"), std::string::npos)
        << old.note;
}

} // namespace
