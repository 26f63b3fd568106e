/** @file high_scores_test.cpp  The table of the ten best times and the name buffer. */
#include "frontend/high_scores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

// One score offered to the default table and the row it must land in. The rows hold 300000 down to
// 30000 in steps of 30000; index 10, one past the last row, means the score did not make the
// table.
struct InsertCase {
    uint32_t score;
    int index;
};

// googletest finds this by argument-dependent lookup, so a failing case is reported by its score.
void PrintTo(const InsertCase& c, std::ostream* os) { *os << "score " << c.score; }

class InsertHighScore : public ::testing::TestWithParam<InsertCase> {
  protected:
    void SetUp() override
    {
        highScores = HighScoreState{};
        resetHighScores();
        // The default rows all carry the same name. Marking them 1 to 10 makes a moved row
        // recognisable by its name as well as its score.
        for (int i = 0; i < 10; ++i)
            highScores.table[i].name[0] = static_cast<uint8_t>(i + 1);
    }
};

TEST_P(InsertHighScore, GoesBelowEqualScoresAndPushesTheRestDown)
{
    const InsertCase& c = GetParam();
    HighScoreEntry before[10];
    std::memcpy(before, highScores.table, sizeof before);
    highScores.NewEntry = HighScoreEntry{{30, 31, 0, 0}, c.score};

    EXPECT_EQ(insertHighScore(), c.index);
    for (int i = 0; i < 10; ++i) {
        // For 210000 and index 4, rows 0 to 3 stay, row 4 is the new entry and rows 5 to 9 are the
        // old 4 to 8, so the old last row drops out. With index 10 the first branch covers all ten
        // rows: nothing may change.
        const HighScoreEntry& expected = i < c.index    ? before[i]
                                         : i == c.index ? highScores.NewEntry
                                                        : before[i - 1];
        EXPECT_EQ(std::memcmp(&highScores.table[i], &expected, sizeof expected), 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InsertHighScore,
                         ::testing::Values(InsertCase{300001, 0}, InsertCase{300000, 1},
                                           InsertCase{210000, 4}, InsertCase{209999, 4},
                                           InsertCase{30001, 9}, InsertCase{30000, 10},
                                           InsertCase{0, 10}),
                         [](const auto& info) {
                             // A parameter's test name must be unique and made of letters, digits
                             // or underscores, so no two cases may share a score.
                             return "score" + std::to_string(info.param.score);
                         });

TEST(HighScores, TheDefaultTableLeavesTheNameBufferAlone)
{
    highScores = HighScoreState{};
    highScores.NewEntry = HighScoreEntry{{4, 5, 6, 0}, 77};
    // A dirty row shows that the reset overwrites the table rather than filling only blank rows.
    highScores.table[3] = HighScoreEntry{{1, 1, 1, 1}, 1};
    resetHighScores();
    for (int i = 0; i < 10; ++i) {
        const HighScoreEntry& e = highScores.table[i];
        EXPECT_EQ(e.score, 300000u - 30000u * i);
        EXPECT_EQ(e.name[0], 64);
        EXPECT_EQ(e.name[1], 64);
        EXPECT_EQ(e.name[2], 64);
        EXPECT_EQ(e.name[3], 0);
    }
    EXPECT_EQ(highScores.NewEntry.name[0], 4);
    EXPECT_EQ(highScores.NewEntry.score, 77u);
}

TEST(HighScores, NameHoldsUpToThreeCodesAndAShortNameReplacesALongOneWhole)
{
    highScores = HighScoreState{};
    resetHighScores();
    // Removing from an empty name reports false.
    EXPECT_FALSE(removeNameCode());
    EXPECT_TRUE(appendNameCode(1));
    EXPECT_TRUE(appendNameCode(2));
    EXPECT_TRUE(appendNameCode(3));
    // The fourth byte stays zero as the end of the name, so a fourth code is refused.
    EXPECT_FALSE(appendNameCode(4));
    EXPECT_EQ(nameLength(), 3);
    EXPECT_EQ(highScores.NewEntry.name[3], 0);
    highScores.NewEntry.score = 400000;
    EXPECT_EQ(insertHighScore(), 0);

    EXPECT_TRUE(removeNameCode());
    EXPECT_TRUE(removeNameCode());
    EXPECT_EQ(nameLength(), 1);
    highScores.NewEntry.score = 400000;
    // Equal to the 400000 already in row 0, the score goes below it.
    EXPECT_EQ(insertHighScore(), 1);
    EXPECT_EQ(highScores.table[1].name[0], 1);
    // Removing a code zeroes its byte. If 2 and 3 were left in the buffer, this row would still
    // carry the longer name.
    EXPECT_EQ(highScores.table[1].name[1], 0);
    EXPECT_EQ(highScores.table[1].name[2], 0);

    EXPECT_TRUE(removeNameCode());
    EXPECT_EQ(nameLength(), 0);
    highScores.NewEntry.score = 400000;
    EXPECT_EQ(insertHighScore(), 2);
    EXPECT_EQ(highScores.table[2].name[0], 0) << "an empty name is inserted as it is";
}

TEST(HighScores, AppendingAfterAStoredGapStartsAFreshEnd)
{
    highScores = HighScoreState{};
    highScores.NewEntry.name[1] = 9; // a stored buffer "\0 9 ..." reads as empty
    EXPECT_EQ(nameLength(), 0);
    EXPECT_TRUE(appendNameCode(7));
    EXPECT_EQ(nameLength(), 1);
    // Appending also clears what follows. With the 9 left in place the name would read as two
    // codes.
    EXPECT_EQ(highScores.NewEntry.name[1], 0);
    // Zero marks the end of a name, so it cannot be a code.
    EXPECT_FALSE(appendNameCode(0));
}

} // namespace
