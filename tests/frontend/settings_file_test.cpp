/** @file settings_file_test.cpp  The 96-byte settings and high-score file: exact bytes,
 *  first run, short files, any bytes, and writes that must not lose the old file. */
#include "frontend/files_fixture.h"

#include "frontend/settings_file.h"

#include <random>

using namespace filestest;

namespace {

// Saves and loads the settings, key bindings and high scores through a scratch folder and compares
// whole files byte for byte. The layout is ten entries of 8 bytes (four name bytes, then the
// score), the sound byte at 80, the volume at 81, four 16-bit keys from 85 and three name bytes
// from 93: 80 + 1 + 4 + 8 + 3 = 96. handMade() builds that file without the code under test, so
// reading and writing are each checked against it. The globals are shared, so a test that loads
// twice calls resetWorld() in between.
class SettingsFile : public FilesFixture {
  protected:
    void load() { loadSettingsFile(path("svemra.dat").c_str()); }
    bool save() { return writeSettingsFile(path("svemra.dat").c_str()); }

    /** A file with a value of its own in every field. */
    static Bytes handMade()
    {
        Bytes b(96, 0);
        for (int i = 0; i < 10; ++i) {
            b[8 * i] = static_cast<uint8_t>(1 + i);
            b[8 * i + 1] = static_cast<uint8_t>(20 + i);
            // Entry 4 gets a name of two codes, so a zero inside the name field is covered as
            // well.
            b[8 * i + 2] = static_cast<uint8_t>(i == 4 ? 0 : 40 + i);
            // Four different bytes reveal a wrong byte order: entry 0 is stored as 04 03 02 01 and
            // entry 9, 0x0A141E28, as 28 1E 14 0A.
            putLe32(b.data() + 8 * i + 4, 0x01020304u * (i + 1));
        }
        b[80] = 7;
        // Stored as 9A FF FF FF. The field starts at an odd offset, so there is no padding after
        // the sound byte.
        putLe32(b.data() + 81, static_cast<uint32_t>(-102));
        putLe16(b.data() + 85, 13);
        putLe16(b.data() + 87, 80);
        // 4000 is 0x0FA0 and needs both bytes, while 0xFFFF below must come back as 65535 and not
        // as a negative number.
        putLe16(b.data() + 89, 4000);
        putLe16(b.data() + 91, 0xFFFF);
        b[93] = 5;
        b[94] = 6;
        b[95] = 0;
        return b;
    }
};

TEST_F(SettingsFile, WritesEveryFieldLittleEndianAtItsOffset)
{
    for (int i = 0; i < 10; ++i) {
        HighScoreEntry& e = highScores.table[i];
        e.name[0] = static_cast<uint8_t>(1 + i);
        e.name[1] = static_cast<uint8_t>(20 + i);
        e.name[2] = static_cast<uint8_t>(i == 4 ? 0 : 40 + i);
        e.name[3] = 0;
        e.score = 0x01020304u * (i + 1);
    }
    settings.SoundOn = 7;
    settings.Volume = -102;
    input.KeyBindings[BindFire] = 13;
    input.KeyBindings[BindPause] = 80;
    input.KeyBindings[BindLeft] = 4000;
    input.KeyBindings[BindRight] = 0xFFFF;
    // The score 12345 must not reach the file: of the new entry only three name bytes are kept,
    // and those end at byte 95.
    highScores.NewEntry = HighScoreEntry{{5, 6, 0, 0}, 12345};

    ASSERT_TRUE(save());
    EXPECT_EQ(readAll("svemra.dat"), handMade());
    // The new content is first written under this second name, which must be gone once the save
    // has succeeded.
    EXPECT_FALSE(exists("svemra.dat.new"));
}

TEST_F(SettingsFile, ReadsEveryFieldOfAHandMadeFileAndWritesItBackUnchanged)
{
    writeAll("svemra.dat", handMade());
    load();
    for (int i = 0; i < 10; ++i) {
        const HighScoreEntry& e = highScores.table[i];
        EXPECT_EQ(e.name[0], 1 + i);
        EXPECT_EQ(e.name[1], 20 + i);
        EXPECT_EQ(e.score, 0x01020304u * (i + 1));
    }
    EXPECT_EQ(settings.SoundOn, 7);
    EXPECT_EQ(settings.Volume, -102);
    EXPECT_EQ(input.KeyBindings[BindFire], 13);
    EXPECT_EQ(input.KeyBindings[BindPause], 80);
    EXPECT_EQ(input.KeyBindings[BindLeft], 4000);
    EXPECT_EQ(input.KeyBindings[BindRight], 0xFFFF);
    EXPECT_EQ(highScores.NewEntry.name[0], 5);
    EXPECT_EQ(highScores.NewEntry.name[1], 6);
    EXPECT_EQ(highScores.NewEntry.name[2], 0);
    EXPECT_EQ(highScores.NewEntry.name[3], 0);

    ASSERT_TRUE(save());
    EXPECT_EQ(readAll("svemra.dat"), handMade());
}

TEST_F(SettingsFile, AnyBytesAreWrittenBackExactlyAsTheyWereRead)
{
    // The fixed seed gives the same files on every run, so a failing file number can be
    // reproduced.
    std::mt19937 rng(2024);
    for (int n = 0; n < 64; ++n) {
        Bytes bytes(96);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        if (n == 0) std::fill(bytes.begin(), bytes.end(), 0xFF);
        writeAll("svemra.dat", bytes);
        // Clears what the previous pass loaded, so a field that load() skipped cannot pass on an
        // old value.
        resetWorld();
        load();
        ASSERT_TRUE(save());
        ASSERT_EQ(readAll("svemra.dat"), bytes) << "file " << n;
    }
}

TEST_F(SettingsFile, FirstRunTakesTheDefaultsAndCreatesTheFileAtExit)
{
    ASSERT_FALSE(exists("svemra.dat"));
    // A leftover code that load() has to clear even though there is no file to read.
    highScores.NewEntry.name[0] = 9;
    load();
    EXPECT_EQ(settings.SoundOn, 1);
    EXPECT_EQ(settings.Volume, 255);
    EXPECT_EQ(input.KeyBindings[BindFire], 13);
    EXPECT_EQ(input.KeyBindings[BindPause], 80);
    EXPECT_EQ(input.KeyBindings[BindLeft], 37);
    EXPECT_EQ(input.KeyBindings[BindRight], 39);
    EXPECT_EQ(highScores.table[0].score, 300000u);
    EXPECT_EQ(highScores.table[9].score, 30000u);
    EXPECT_EQ(highScores.table[9].name[0], 64);
    EXPECT_EQ(highScores.NewEntry.name[0], 0) << "the name buffer starts empty";

    ASSERT_TRUE(save());
    const Bytes written = readAll("svemra.dat");
    ASSERT_EQ(written.size(), 96u);
    EXPECT_EQ(written[80], 1);
    EXPECT_EQ(written[81], 255);
    EXPECT_EQ(written[85], 13);
    EXPECT_EQ(written[87], 80);
}

TEST_F(SettingsFile, AShortFileFillsTheFieldsItReachesAndLeavesTheRest)
{
    Bytes bytes = handMade();
    bytes.resize(83); // the table, the sound byte and half of the volume
    writeAll("svemra.dat", bytes);
    // Only the two low bytes are in the file, 9A and FF; the upper two, 55 and 66, have to stay,
    // giving 0x5566FF9A.
    settings.Volume = 0x55667788;
    load();
    EXPECT_EQ(highScores.table[9].score, 0x01020304u * 10);
    EXPECT_EQ(settings.SoundOn, 7);
    EXPECT_EQ(static_cast<uint32_t>(settings.Volume), 0x5566FF9Au)
        << "a field cut short takes the bytes it reaches";
    // The bindings lie beyond byte 83 and keep the zeros they had; the defaults are for a missing
    // file, not a short one.
    for (uint16_t key : input.KeyBindings)
        EXPECT_EQ(key, 0);
    EXPECT_EQ(highScores.NewEntry.name[0], 0);

    writeAll("svemra.dat", {});
    resetWorld();
    load();
    EXPECT_EQ(settings.SoundOn, 0) << "an empty file is not a missing one";
    EXPECT_EQ(settings.Volume, 0);
    EXPECT_EQ(highScores.table[0].score, 0u);
}

TEST_F(SettingsFile, AFailedWriteKeepsTheOldFileWhole)
{
    writeAll("svemra.dat", handMade());
    // The temporary name is taken by a folder: the new file cannot be made.
    std::filesystem::create_directory(path("svemra.dat.new"));
    // Makes the state differ from the file, so a write that did get through would be noticed.
    settings.Volume = 1;
    EXPECT_FALSE(save());
    EXPECT_EQ(readAll("svemra.dat"), handMade());

    EXPECT_FALSE(writeSettingsFile((folder + "/missing/svemra.dat").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

TEST_F(SettingsFile, AnInterruptedEarlierWriteIsReplaced)
{
    writeAll("svemra.dat", handMade());
    // Shorter than a full file and filled with another value, so appending to it or keeping part
    // of it would show in the comparison.
    writeAll("svemra.dat.new", Bytes(40, 0xAB)); // what a killed write left behind
    load();
    ASSERT_TRUE(save());
    EXPECT_EQ(readAll("svemra.dat"), handMade());
    EXPECT_FALSE(exists("svemra.dat.new"));
}

} // namespace
