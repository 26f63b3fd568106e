/** @file font_test.cpp  Glyph codes, the six label tables, glyph runs and the boxes. */
#include "gfx2d/font.h"

#include "gfx2d_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks text drawing from characters to pixels, then the panels and highlights drawn behind text.
// Text becomes glyph codes; a code n greater than 0 selects cell n - 1 of the font sheet and 0
// ends the string. The label tables hold the same codes with a length in front of each label,
// which is what the label drawing test relies on. Label tests share the global `labels`, so they
// build the tables before use and free them afterwards. Drawing tests compare single pixels of an
// in-memory frame filled with a known background.
std::vector<int> encoded(const wchar_t* text)
{
    // The buffer has one extra place for the closing 0 and starts as 99, a value no expected list
    // contains. An encoder that stopped early or left out the terminator would therefore leave a
    // visible 99 in the result.
    std::vector<GlyphCode> codes(std::wcslen(text) + 1, 99);
    encodeLabel(text, codes.data());
    return std::vector<int>(codes.begin(), codes.end());
}

TEST(EncodeLabel, CodesOfEveryKindOfCharacter)
{
    // Capitals start at 1, small letters at 27, digits at 53. Q is the 17th letter, so 17; u is
    // the 21st, so 26 + 21 = 47; i gives 26 + 9 = 35 and t gives 26 + 20 = 46.
    EXPECT_EQ(encoded(L"Quit"), (std::vector<int>{17, 47, 35, 46, 0}));
    EXPECT_EQ(encoded(L"09"), (std::vector<int>{53, 62, 0}));
    EXPECT_EQ(encoded(L"."), (std::vector<int>{65, 0}));
    EXPECT_EQ(encoded(L"AZaz-_.!? "), (std::vector<int>{1, 26, 27, 52, 63, 64, 65, 66, 67, 68, 0}));
    EXPECT_EQ(encoded(L""), (std::vector<int>{0}));
    EXPECT_EQ(encoded(L"#\u00e9"), (std::vector<int>{68, 68, 0})) << "unknown: an empty cell";

    // The two number formats, through the narrow overload as well.
    wchar_t time[16];
    // Produces "01.02.34", eight characters. With 0 at code 53 and the dot at 65, "01" becomes 53,
    // 54 and "34" becomes 56, 57.
    std::swprintf(time, 16, L"%02hu.%02hu.%02hu", (unsigned short)1, (unsigned short)2,
                  (unsigned short)34);
    EXPECT_EQ(encoded(time), (std::vector<int>{53, 54, 65, 53, 55, 65, 56, 57, 0}));
    char key[8];
    std::snprintf(key, sizeof key, "%i", -37);
    GlyphCode codes[8];
    encodeLabel(key, codes);
    // Only the three characters of "-37" and the terminator are compared, since this array is not
    // filled beforehand and its later elements have no defined value.
    EXPECT_EQ(std::vector<int>(codes, codes + 4), (std::vector<int>{63, 56, 60, 0}));
}

struct TableCase {
    const char* name;
    friend void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }
    // A pointer to member rather than a table address: the table exists only after
    // buildLabelTables() has run inside the test, long after the parameters were made.
    LabelTable LabelTables::*table;
    const wchar_t* text;
    std::vector<std::pair<int, int>> lengths; ///< (position, length) of every label
};

class LabelTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(LabelTableTest, HoldsTheTextWithLengthBytesInPlaceOfTheSpaces)
{
    const TableCase& c = GetParam();
    buildLabelTables();
    const GlyphCode* table = labels.*c.table;
    ASSERT_NE(table, nullptr);
    std::vector<int> expected = encoded(c.text);
    // Turns the plain encoding into the table layout. In the main menu, position 0 becomes 9 for
    // "Play Game", and the next length sits at 0 + 1 + 9 = 10. The space inside "Play Game", at
    // position 5, is not listed and so must stay 68. The check for 68 catches a wrong position in
    // the test data before it overwrites a letter.
    for (const auto& [position, length] : c.lengths) {
        ASSERT_EQ(expected.at(position), 68) << "position " << position << " is a space";
        expected[position] = length;
    }
    // The expected size includes the closing 0, so the comparison also requires the table to end
    // with a terminator.
    const std::vector<int> actual(table, table + expected.size());
    EXPECT_EQ(actual, expected);
    freeLabelTables();
    EXPECT_EQ(labels.*c.table, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LabelTableTest,
    ::testing::Values(
        TableCase{"MainMenu",
                  &LabelTables::MainMenuLabels,
                  L" Play Game High Scores Options Quit",
                  {{0, 9}, {10, 11}, {22, 7}, {30, 4}}},
        TableCase{"Options",
                  &LabelTables::OptionsLabels,
                  L" Sound Back Clear Buttons Fire Pause Left Right Scores",
                  {{0, 5}, {6, 4}, {11, 5}, {17, 7}, {25, 4}, {30, 5}, {36, 4}, {41, 5}, {47, 6}}},
        TableCase{"PauseMenu",
                  &LabelTables::PauseMenuLabels,
                  L" Back Pause New Game Minimize",
                  {{0, 4}, {5, 5}, {11, 8}, {20, 8}}},
        TableCase{"Back", &LabelTables::BackLabel, L" Back", {{0, 4}}},
        TableCase{"NameEntry", &LabelTables::NameEntryLabels, L" Done Backspace", {{0, 4}, {5, 9}}},
        TableCase{"Confirm",
                  &LabelTables::ConfirmLabels,
                  L" Are you sure? Yes No",
                  {{0, 13}, {14, 3}, {18, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Glyph runs
// ---------------------------------------------------------------------------

/** A font sheet where every pixel of cell n is 0x100 + n except the cell's top-left pixel,
 *  which is black (keyed out); cells 67..69 are all black, as in the real font. */
struct FontSheet : TestSurface {
    FontSheet()
        : TestSurface(140, 140, [](int x, int y) {
              // Ten cells of 14 x 20 pixels per row and seven rows make 70 cells. Pixel (30, 45)
              // lies in row 2, column 2, so in cell 22, and gets the value 0x116. The colour alone
              // thus tells which cell a frame pixel came from.
              const int cell = (y / 20) * 10 + x / 14;
              if (cell >= 67 || (x % 14 == 0 && y % 20 == 0)) return uint16_t(0);
              return uint16_t(0x100 + cell);
          })
    {
    }
};

/** The cell drawn at the glyph place whose top-left is (x, y): -1 for the background
 *  everywhere, else the cell number; -2 for a mixture. */
int cellAt(Frame& frame, int x, int y, uint16_t background)
{
    // -3 means that no pixel has been sampled yet, which keeps it apart from -1, a sampled
    // background pixel.
    int found = -3;
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 14; ++i) {
            // Columns beyond the left or right edge are skipped, so a partly cut glyph is judged
            // by its visible columns. Rows are not tested: the caller must keep y to y + 19 inside
            // the frame.
            if (x + i < 0 || x + i >= 240) continue;
            const uint16_t p = frame.at(x + i, y + j);
            const bool corner = i == 0 && j == 0;
            int cell = -1;
            if (p != background) {
                // The top-left pixel of a cell is black in the sheet and must leave the background
                // showing, so any other colour there means the key was ignored. Values below 0x100
                // belong to no cell, and a black pixel that was copied ends up here too.
                if (corner || p < 0x100) return -2;
                cell = p - 0x100;
            }
            if (corner) continue;
            if (found == -3) found = cell;
            if (found != cell) return -2;
        }
    return found;
}

TEST(DrawGlyphs, ThePenAdvances14AndInvalidCodesLeaveGaps)
{
    FontSheet font;
    Frame frame(0x0842);
    // 0 and -5 lie below the first code and 71 beyond the last cell. 70 selects cell 69, which
    // exists but is all black, so it also leaves a gap. Each of them still takes 14 pixels: 64 is
    // the seventh code and must appear at 5 + 6 * 14 = 89.
    const GlyphCode codes[] = {1, 0, 3, -5, 71, 70, 64, 12};
    drawGlyphs(frame.canvas, font.get(), codes, 5, 40, 8);
    const int expected[] = {0, -1, 2, -1, -1, -1, 63, 11};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cellAt(frame, 5 + 14 * i, 40, 0x0842), expected[i]) << "glyph " << i;
    EXPECT_EQ(frame.at(5, 40), 0x0842) << "black is keyed out";
    // The run covers columns 5 to 116, so columns 117 and 4 are its neighbours. Row 41 is probed
    // because the first row has a keyed-out corner, which would look untouched even if a glyph
    // were drawn there.
    EXPECT_EQ(frame.at(5 + 14 * 8, 41), 0x0842) << "nothing after the run";
    EXPECT_EQ(frame.at(4, 41), 0x0842);
}

TEST(DrawGlyphs, CountsOfZeroOrLessDrawNothing)
{
    FontSheet font;
    const GlyphCode codes[] = {1, 2, 3};
    for (int n : {0, -1, -1000}) {
        Frame frame(0x0842);
        drawGlyphs(frame.canvas, font.get(), codes, 0, 0, n);
        for (uint16_t p : frame.pixels)
            ASSERT_EQ(p, 0x0842) << n;
    }
}

TEST(DrawGlyphs, GlyphsAreCutAtTheDisplayEdges)
{
    FontSheet font;
    Frame frame(0x0842);
    const GlyphCode codes[] = {5, 6, 7};
    // The glyphs start at x = 220, 234 and 248. The first fits in width, the second keeps its
    // columns 0 to 5, the third is wholly outside, and only the upper ten rows of the first two
    // are visible.
    drawGlyphs(frame.canvas, font.get(), codes, 220, 310, 3);
    EXPECT_EQ(frame.at(221, 311), 0x100 + 4);
    EXPECT_EQ(frame.at(234, 311), 0x100 + 5);
    EXPECT_EQ(frame.at(239, 319), 0x100 + 5);
    // The glyphs now start at x = -20, -6 and 8. The first ends at -7 and is not seen, yet it must
    // still move the pen so that the other two land correctly. Pixel (8, 4) is column 0, row 19 of
    // the third.
    drawGlyphs(frame.canvas, font.get(), codes, -20, -15, 3);
    EXPECT_EQ(frame.at(0, 0), 0x100 + 5) << "second glyph from its column 6, row 15";
    EXPECT_EQ(frame.at(8, 4), 0x100 + 6);
}

TEST(DrawLabel, PlayGameWithAnEmptyCellBetweenTheWords)
{
    FontSheet font;
    Frame frame(0x0842);
    buildLabelTables();
    // The 0 is the position of the label's length in the table, not of its first letter. The
    // length there is 9, so nine glyphs are drawn starting from the next position, and the tenth
    // place must stay background.
    drawLabel(frame.canvas, font.get(), labels.MainMenuLabels, 0, 10, 100);
    const int expected[] = {15, 37, 26, 50, -1, 6, 26, 38, 30}; // "Play" cell 67 "Game"
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cellAt(frame, 10 + 14 * i, 100, 0x0842), expected[i]) << "glyph " << i;
    EXPECT_EQ(cellAt(frame, 10 + 14 * 9, 100, 0x0842), -1);

    const GlyphCode name[] = {kGlyphUnderscore, kGlyphUnderscore, kGlyphUnderscore};
    drawGlyphs(frame.canvas, font.get(), name, 8, 200, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cellAt(frame, 8 + 14 * i, 200, 0x0842), 63);
    freeLabelTables();
}

// ---------------------------------------------------------------------------
// Boxes
// ---------------------------------------------------------------------------

TEST(DrawPanel, ConfirmationBoxEdgesAndHalvedInside)
{
    Frame frame(0xF81F);
    drawPanel(frame.canvas, 20, 80, 200, 80);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            uint16_t expected = 0xF81F;
            // The order of these tests settles the corners: the top line wins at both upper
            // corners, while the bottom line wins over the left one at (20, 159). Inside, each
            // colour part is halved, so 31 becomes 15 for red and blue, giving 0x780F.
            if (x >= 20 && x < 220 && y >= 80 && y < 160) {
                if (y == 80)
                    expected = 0xFFFF;
                else if (y == 159 || x == 219)
                    expected = 0x0000;
                else if (x == 20)
                    expected = 0xFFFF;
                else
                    expected = 0x780F; // red 15, blue 15
            }
            ASSERT_EQ(frame.at(x, y), expected) << x << "," << y;
        }
}

TEST(DrawHighlight, TintsWhiteBlue)
{
    Frame frame(0xFFFF);
    drawHighlight(frame.canvas, 50, 130, 42, 20);
    // Red and green are halved while blue stays full: 31, 63, 31 becomes 15, 31, 31, or 0x7BFF.
    // The box covers x 50 to 91 and y 130 to 149, so column 91 and row 149 are the black lines.
    EXPECT_EQ(frame.at(51, 131), 0x7BFF);
    EXPECT_EQ(frame.at(90, 148), 0x7BFF);
    EXPECT_EQ(frame.at(91, 140), 0x0000);
    EXPECT_EQ(frame.at(70, 149), 0x0000);
    EXPECT_EQ(frame.at(92, 140), 0xFFFF);
}

struct BoxCase {
    const char* name;
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
    uint32_t format;
    int x, y, w, h;
    /** (x, y, expected) probes; the background is 0x7FFF. */
    std::vector<std::tuple<int, int, uint16_t>> probes;
};

class BoxEdges : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxEdges, ClipsAndDrawsTheFrameLines)
{
    const BoxCase& c = GetParam();
    Frame frame(0x7FFF);
    // Changed after the canvas was made, so the case depends on drawPanel reading the pixel layout
    // from the display at the time of the call.
    frame.canvas.display.ffFormat = c.format;
    drawPanel(frame.canvas, c.x, c.y, c.w, c.h);
    for (const auto& [x, y, expected] : c.probes)
        EXPECT_EQ(frame.at(x, y), expected) << "at " << x << "," << y;
}

// Boxes are cut to the display first and framed afterwards, so a cut box gets its lines at the
// visible edge: x -10 with width 30 leaves columns 0 to 19, with white at 0 and black at 19.
// Background 0x7FFF halves to 0x3BEF in the 565 layout (15, 63, 31 to 7, 31, 15) and to 0x3DEF in
// 555 (31 to 15 three times). Where lines coincide, top beats bottom and left beats right.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxEdges,
    ::testing::Values(
        BoxCase{"LeftOfScreen",
                kfDirect565,
                -10,
                100,
                30,
                10,
                {{0, 100, 0xFFFF},
                 {0, 105, 0xFFFF},
                 {1, 105, 0x3BEF},
                 {19, 105, 0},
                 {20, 105, 0x7FFF},
                 {19, 100, 0xFFFF},
                 {5, 109, 0}}},
        BoxCase{"AboveAndRightOfScreen",
                kfDirect565,
                230,
                -5,
                20,
                10,
                {{230, 0, 0xFFFF},
                 {239, 0, 0xFFFF},
                 {230, 2, 0xFFFF},
                 {239, 2, 0},
                 {235, 4, 0},
                 {235, 5, 0x7FFF},
                 {229, 2, 0x7FFF}}},
        BoxCase{"BelowScreen",
                kfDirect565,
                0,
                315,
                10,
                10,
                {{5, 315, 0xFFFF}, {5, 319, 0}, {5, 317, 0x3BEF}}},
        BoxCase{"HeightOneIsAWhiteLine",
                kfDirect565,
                10,
                10,
                5,
                1,
                {{10, 10, 0xFFFF}, {14, 10, 0xFFFF}, {15, 10, 0x7FFF}, {10, 11, 0x7FFF}}},
        BoxCase{"WidthOneHasWhiteMiddleRows",
                kfDirect565,
                10,
                10,
                1,
                4,
                {{10, 10, 0xFFFF}, {10, 11, 0xFFFF}, {10, 12, 0xFFFF}, {10, 13, 0}}},
        BoxCase{"HeightTwo", kfDirect565, 10, 10, 5, 2, {{12, 10, 0xFFFF}, {12, 11, 0}}},
        BoxCase{"Layout555",
                kfDirect555,
                10,
                10,
                5,
                5,
                {{10, 10, 0x7FFF}, {10, 12, 0x7FFF}, {12, 12, 0x3DEF}, {14, 12, 0}}},
        BoxCase{"NeitherLayout",
                0,
                10,
                10,
                5,
                5,
                {{10, 10, 0x7FFF}, {12, 12, 0x7FFF}, {14, 14, 0x7FFF}}},
        BoxCase{"WhollyOffScreen", kfDirect565, 240, 0, 10, 10, {{239, 0, 0x7FFF}}},
        BoxCase{"EmptyAfterClip", kfDirect565, -10, 0, 10, 10, {{0, 0, 0x7FFF}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Boxes, NoDestinationDrawsNothing)
{
    // A new canvas has a null destination, so both calls must return without writing.
    Canvas2D canvas;
    drawPanel(canvas, 0, 0, 10, 10);
    drawHighlight(canvas, 0, 0, 10, 10);
    EXPECT_EQ(canvas.destination, nullptr);
}

} // namespace
