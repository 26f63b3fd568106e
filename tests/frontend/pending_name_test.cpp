/** @file pending_name_test.cpp  The name entry the program was left in: the file that notes
 *  it, what a start makes of that file, and the reopened entry's Done and end. */
#include "files_fixture.h"

#include "frontend/high_scores.h"
#include "frontend/input.h"
#include "frontend/pending_name.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using filestest::Bytes;

/** Row 7 with the score 100000, "AB" typed, the row's name "AB". */
const Bytes kSound = {'V', 'B', 'N', 'E', 7, 1, 2, 0, 0xA0, 0x86, 0x01, 0x00, 1, 2, 0, 0};

Bytes with(Bytes bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

struct DecodeCase {
    const char* what;
    Bytes bytes;
};

class PendingNameDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(PendingNameDecode, RefusesAnythingButASoundEntryAndLeavesTheEntryAlone)
{
    PendingNameEntry entry;
    entry.row = 3;
    EXPECT_FALSE(decodePendingName(GetParam().bytes.data(), GetParam().bytes.size(), &entry));
    EXPECT_EQ(entry.row, 3);
}

Bytes longer()
{
    Bytes b = kSound;
    b.push_back(0);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PendingNameDecode,
    testing::Values(DecodeCase{"empty", {}},
                    DecodeCase{"short", Bytes(kSound.begin(), kSound.end() - 1)},
                    DecodeCase{"long", longer()}, DecodeCase{"signature", with(kSound, 3, 'X')},
                    DecodeCase{"row 10", with(kSound, 4, 10)},
                    DecodeCase{"row 255", with(kSound, 4, 255)},
                    DecodeCase{"a gap in the name", with(with(kSound, 6, 0), 7, 3)},
                    DecodeCase{"score 0", with(with(with(kSound, 8, 0), 9, 0), 10, 0)}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::to_string(info.index); });

TEST(PendingName, ASoundFileReadsAsItWasWritten)
{
    PendingNameEntry entry;
    ASSERT_TRUE(decodePendingName(kSound.data(), kSound.size(), &entry));
    EXPECT_EQ(entry.row, 7);
    EXPECT_EQ(entry.score, 100000u);
    EXPECT_EQ(std::memcmp(entry.typed, "\x01\x02\x00\x00", 4), 0);
    EXPECT_EQ(std::memcmp(entry.rowName, "\x01\x02\x00\x00", 4), 0);
    Bytes again(kPendingNameFileSize);
    encodePendingName(entry, again.data());
    EXPECT_EQ(again, kSound);
    // The message that reopens the entry carries the same entry (its row name aside).
    const PendingNameEntry sent = pendingNameFromMessage(pendingNameWparam(entry), entry.score);
    EXPECT_EQ(sent.row, 7);
    EXPECT_EQ(sent.score, 100000u);
    EXPECT_EQ(std::memcmp(sent.typed, entry.typed, 4), 0);
}

class PendingNameFlow : public filestest::FilesFixture {
  protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        // A start finds the folder from the program's path, as the real one does.
        headless::setModulePath(folder + "/vemraball-headless");
        resetHighScores(); // 300000 - 30000 i: a score of 100000 takes row 7
    }

    /** The program ends during a game's name entry with `typed` (up to 3 codes). */
    void leaveEntry(uint32_t score, std::vector<uint8_t> typed)
    {
        setScreenMode(NameEntry);
        highScores.NewEntry = HighScoreEntry{{0, 0, 0, 0}, score};
        for (size_t i = 0; i < typed.size(); ++i)
            highScores.NewEntry.name[i] = typed[i];
        keepUnfinishedNameEntry();
    }

    /** A later start that reopens the entry noted in the file, with the table as the last
     *  run left it (its settings file). */
    void startAndReopen()
    {
        HighScoreEntry table[10];
        std::memcpy(table, highScores.table, sizeof table);
        resetWorld();
        headless::setModulePath(folder + "/vemraball-headless");
        std::memcpy(highScores.table, table, sizeof table);
        PendingNameEntry entry;
        ASSERT_TRUE(takePendingName(&entry));
        ASSERT_TRUE(pendingNameFitsTable(entry));
        setScreenMode(Intro);
        resumeNameEntry(pendingNameWparam(entry), entry.score);
    }

    bool takeFromFolder()
    {
        PendingNameEntry entry;
        return takePendingName(&entry);
    }

    Bytes name(int row) const
    {
        return Bytes(highScores.table[row].name, highScores.table[row].name + 4);
    }
};

TEST_F(PendingNameFlow, LeavingTheEntryNotesTheRowTheScoreTookAndWhatWasTyped)
{
    leaveEntry(100000, {1, 2});
    EXPECT_EQ(name(7), (Bytes{1, 2, 0, 0}));
    EXPECT_EQ(readAll(kPendingNameFile), kSound);
    // With nothing typed the row shows "???" and the file notes no letters.
    resetHighScores();
    leaveEntry(100000, {});
    EXPECT_EQ(name(7), (Bytes{67, 67, 67, 0}));
    EXPECT_EQ(readAll(kPendingNameFile),
              (Bytes{'V', 'B', 'N', 'E', 7, 0, 0, 0, 0xA0, 0x86, 0x01, 0x00, 67, 67, 67, 0}));
    // A stored name buffer may hold a byte after the name's end: only the name is noted,
    // so that the note reads back as an entry.
    resetHighScores();
    leaveEntry(100000, {1, 0, 5});
    EXPECT_EQ(readAll(kPendingNameFile),
              (Bytes{'V', 'B', 'N', 'E', 7, 1, 0, 0, 0xA0, 0x86, 0x01, 0x00, 1, 0, 5, 0}));
    PendingNameEntry entry;
    EXPECT_TRUE(takePendingName(&entry));
}

TEST_F(PendingNameFlow, TheReopenedEntryNamesItsRowWholeAtDone)
{
    leaveEntry(100000, {1, 2, 3});
    startAndReopen();
    ASSERT_EQ(frontend.ScreenMode, NameEntry);
    ASSERT_EQ(highScores.renamingRow, 7);
    EXPECT_EQ(Bytes(highScores.NewEntry.name, highScores.NewEntry.name + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(highScores.NewEntry.score, 100000u);
    const HighScoreEntry before[10] = {
        highScores.table[0], highScores.table[1], highScores.table[2], highScores.table[3],
        highScores.table[4], highScores.table[5], highScores.table[6], highScores.table[7],
        highScores.table[8], highScores.table[9]};
    // Two letters removed, Done: one letter where three stood, nothing else changes.
    onStylusDown(120, 170); // Backspace
    onStylusDown(120, 170);
    onStylusDown(30, 170); // Done
    EXPECT_EQ(name(7), (Bytes{1, 0, 0, 0}));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(highScores.table[i].score, before[i].score) << i;
        if (i != 7) EXPECT_EQ(std::memcmp(highScores.table[i].name, before[i].name, 4), 0) << i;
    }
    EXPECT_EQ(input.MenuCursor[HighScores], 8) << "the row is highlighted";
    EXPECT_EQ(highScores.renamingRow, -1);
    EXPECT_FALSE(exists(kPendingNameFile));
    // The next game's entry inserts as ever.
    highScores.NewEntry.score = 250000;
    setScreenMode(NameEntry);
    onStylusDown(30, 170);
    EXPECT_EQ(highScores.table[2].score, 250000u);
    EXPECT_EQ(highScores.table[8].score, 100000u);
}

TEST_F(PendingNameFlow, LeavingTheReopenedEntryRenamesTheRowAndNotesItAgain)
{
    leaveEntry(100000, {1});
    startAndReopen();
    ASSERT_EQ(frontend.ScreenMode, NameEntry);
    onStylusDown(120, 170); // Backspace: nothing typed
    keepUnfinishedNameEntry();
    EXPECT_EQ(name(7), (Bytes{67, 67, 67, 0}));
    EXPECT_EQ(highScores.table[8].score, 90000u) << "not inserted a second time";
    EXPECT_EQ(frontend.ScreenMode, HighScores);
    EXPECT_EQ(readAll(kPendingNameFile),
              (Bytes{'V', 'B', 'N', 'E', 7, 0, 0, 0, 0xA0, 0x86, 0x01, 0x00, 67, 67, 67, 0}));
}

TEST_F(PendingNameFlow, ReopensOnlyAtTheStartForARowThatHoldsTheScore)
{
    PendingNameEntry entry;
    ASSERT_TRUE(decodePendingName(kSound.data(), kSound.size(), &entry));
    highScores.table[7] = HighScoreEntry{{1, 2, 0, 0}, 100000};
    const uint32_t wparam = pendingNameWparam(entry);
    // Not at the start: the main menu, a game in memory.
    setScreenMode(MainMenu);
    resumeNameEntry(wparam, 100000);
    EXPECT_EQ(frontend.ScreenMode, MainMenu);
    setScreenMode(Intro);
    game.gameRunning = 1;
    resumeNameEntry(wparam, 100000);
    EXPECT_EQ(frontend.ScreenMode, Intro);
    game.gameRunning = 0;
    // Another score, a row past the table, a gap in the name.
    resumeNameEntry(wparam, 99999);
    resumeNameEntry((wparam & ~0xFFu) | 10, 100000);
    resumeNameEntry((wparam & 0xFFFFu) | 5u << 24, 100000);
    EXPECT_EQ(frontend.ScreenMode, Intro);
    EXPECT_EQ(highScores.renamingRow, -1);
    resumeNameEntry(wparam, 100000);
    EXPECT_EQ(frontend.ScreenMode, NameEntry);
    EXPECT_EQ(highScores.renamingRow, 7);
}

TEST_F(PendingNameFlow, AStartDropsAFileThatIsNotSoundOrNoLongerFits)
{
    // No file: nothing.
    EXPECT_FALSE(takeFromFolder());
    // A damaged file is removed.
    writeAll(kPendingNameFile, with(kSound, 4, 12));
    EXPECT_FALSE(takeFromFolder());
    EXPECT_FALSE(exists(kPendingNameFile));
    // A sound one is read and stays until the entry is done.
    writeAll(kPendingNameFile, kSound);
    PendingNameEntry entry;
    ASSERT_TRUE(takePendingName(&entry));
    EXPECT_TRUE(exists(kPendingNameFile));
    // Its row holds another name now (the table changed since): the file goes.
    highScores.table[7] = HighScoreEntry{{1, 3, 0, 0}, 100000};
    EXPECT_FALSE(pendingNameFitsTable(entry));
    EXPECT_FALSE(reopenPendingName(entry));
    EXPECT_FALSE(exists(kPendingNameFile));
    // A game resumed at the start wins: the row keeps its letters, the file goes.
    writeAll(kPendingNameFile, kSound);
    highScores.table[7] = HighScoreEntry{{1, 2, 0, 0}, 100000};
    EXPECT_TRUE(pendingNameFitsTable(entry));
    game.gameRunning = 1;
    EXPECT_FALSE(reopenPendingName(entry));
    EXPECT_FALSE(exists(kPendingNameFile));
    EXPECT_EQ(name(7), (Bytes{1, 2, 0, 0}));
}

} // namespace
