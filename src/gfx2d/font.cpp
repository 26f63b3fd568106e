/** @file font.cpp  Glyph codes, the menu label tables, glyph runs and the bevelled boxes. */
#include "gfx2d/font.h"

#include <string_view>

#include <cstddef>
#include <new>

// Text becomes small integer codes here, and each code is drawn by copying one cell of a font
// sheet onto the canvas. buildLabelTables encodes the fixed menu texts into this shared global,
// storing each label behind its own length; drawLabel reads that length and passes the codes to
// drawGlyphs. The tables have to be built before labels are drawn, since drawLabel draws nothing
// from a null table. The framed boxes use no table and rewrite the canvas's pixels in place.
LabelTables labels;

namespace {

template <class Char> GlyphCode glyphCodeOf(Char ch)
{
    // The three ranges follow on from each other: A-Z gives 1..26, a-z 27..52 and 0-9 53..62, just
    // below kGlyphMinus.
    if (ch >= 'A' && ch <= 'Z') return static_cast<GlyphCode>(ch - 'A' + 1);
    if (ch >= 'a' && ch <= 'z') return static_cast<GlyphCode>(ch - 'a' + 27);
    if (ch >= '0' && ch <= '9') return static_cast<GlyphCode>(ch - '0' + 53);
    switch (ch) {
    case '-': return kGlyphMinus;
    case '_': return kGlyphUnderscore;
    case '.': return kGlyphPoint;
    case '!': return kGlyphExclamation;
    case '?': return kGlyphQuestion;
    default: return kGlyphSpace;
    }
}

template <class Char> void encode(const Char* text, GlyphCode* codes)
{
    if (text == nullptr || codes == nullptr) return;
    size_t i = 0;
    for (; text[i] != 0; ++i)
        codes[i] = glyphCodeOf(text[i]);
    codes[i] = 0;
}

/** The labels of one table, in order. The table's text is a space in front of each. */
struct LabelTableText {
    LabelTable LabelTables::*table;
    const wchar_t* labels[9];
    int count;
};

// A label's position depends on the lengths of all labels before it, so editing a text or the
// order moves the later ones. In the first table the length bytes lie at 0, 10, 22 and 30.
const LabelTableText kLabelTexts[6] = {
    {&LabelTables::MainMenuLabels, {L"Play Game", L"High Scores", L"Options", L"Quit"}, 4},
    {&LabelTables::OptionsLabels,
     {L"Sound", L"Back", L"Clear", L"Buttons", L"Fire", L"Pause", L"Left", L"Right", L"Scores"},
     9},
    {&LabelTables::PauseMenuLabels, {L"Back", L"Pause", L"New Game", L"Minimize"}, 4},
    {&LabelTables::BackLabel, {L"Back"}, 1},
    {&LabelTables::NameEntryLabels, {L"Done", L"Backspace"}, 2},
    {&LabelTables::ConfirmLabels, {L"Are you sure?", L"Yes", L"No"}, 3},
};

size_t textLength(const wchar_t* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

/** Encodes " label1 label2 ..." and puts each label's length where its space was. */
LabelTable buildTable(const LabelTableText& text)
{
    size_t total = 0;
    for (int i = 0; i < text.count; ++i)
        total += 1 + textLength(text.labels[i]);
    LabelTable table = new (std::nothrow) GlyphCode[total + 1];
    if (table == nullptr) return nullptr;
    size_t at = 0;
    for (int i = 0; i < text.count; ++i) {
        const size_t length = textLength(text.labels[i]);
        table[at] = static_cast<GlyphCode>(length);
        // encode also writes a 0 after the label. The next label's length overwrites it, so the
        // labels must be filled in from front to back; the last 0 lands in the extra element
        // allocated above.
        encode(text.labels[i], table + at + 1);
        at += 1 + length;
    }
    table[at] = 0;
    return table;
}

/** Box frame shared by the panel and the highlight: clip to the display, then a white top
 *  row, a black bottom row, and rows of white, transformed inside, black. */
template <class Transform>
void drawBox(Canvas2D& canvas, int x, int y, int w, int h, Transform transform)
{
    const GXDisplayProperties& display = canvas.display;
    if (canvas.destination == nullptr || display.cBPP != 16) return;
    const int64_t width = display.cxWidth;
    const int64_t height = display.cyHeight;
    int64_t bx = x, by = y, bw = w, bh = h;
    // Clipping happens before the frame is drawn, so a box that is partly off the display gets its
    // border along the display's edge. With x = -5 and w = 20 the box becomes 15 pixels wide at
    // column 0.
    if (bx < 0) {
        bw += bx;
        bx = 0;
    }
    if (by < 0) {
        bh += by;
        by = 0;
    }
    if (bx + bw > width) bw = width - bx;
    if (by + bh > height) bh = height - by;
    if (bw <= 0 || bh <= 0) return;

    const ptrdiff_t xStep = canvas.xStep;
    const ptrdiff_t yStep = canvas.yStep;
    const uint16_t white = (display.ffFormat & kfDirect565) ? 0xFFFF : 0x7FFF;
    uint16_t* row = canvas.destination + bx * xStep + by * yStep;
    for (int64_t j = 0; j < bh; ++j, row += yStep) {
        // The top row is tested first, so a box one pixel high is all white.
        if (j == 0 || j == bh - 1) {
            const uint16_t value = j == 0 ? white : 0;
            for (int64_t i = 0; i < bw; ++i)
                row[i * xStep] = value;
            continue;
        }
        if (xStep == 1) {
            for (int64_t i = 1; i < bw - 1; ++i)
                row[i] = transform(row[i]);
        } else {
            for (int64_t i = 1; i < bw - 1; ++i)
                row[i * xStep] = transform(row[i * xStep]);
        }
        // In a box one pixel wide the white left edge wins over the black right edge.
        if (bw > 1) row[(bw - 1) * xStep] = 0;
        row[0] = white;
    }
}

} // namespace

void encodeLabel(const wchar_t* text, GlyphCode* codes) { encode(text, codes); }
void encodeLabel(const char* text, GlyphCode* codes) { encode(text, codes); }

char glyphCharacter(GlyphCode code)
{
    // Searches for the character that encodes to this code. The space is not in the list, so its
    // code gives '?' as well.
    for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789-_.!?"))
        if (glyphCodeOf(c) == code) return c;
    return '?';
}

void buildLabelTables()
{
    freeLabelTables();
    for (const LabelTableText& text : kLabelTexts)
        labels.*text.table = buildTable(text);
}

void freeLabelTables()
{
    for (const LabelTableText& text : kLabelTexts) {
        // delete[] accepts null, so this also works before the first build and when called twice.
        delete[](labels.*text.table);
        labels.*text.table = nullptr;
    }
}

void drawGlyphs(Canvas2D& canvas, const Surface* font, const GlyphCode* codes, int x, int y, int n)
{
    if (codes == nullptr) return;
    const int64_t displayWidth = canvas.display.cxWidth;
    for (int i = 0; i < n; ++i) {
        const int64_t pen = int64_t(x) + int64_t(kGlyphWidth) * i;
        // Past the right edge nothing more can show.
        if (pen > displayWidth) break;
        if (pen + kGlyphWidth <= 0) continue;
        // Code 53, the character '0', gives c = 52, column 2 and row 5, so its cell starts at (28,
        // 100). Code 0 gives column -1, and blitKeyed refuses the negative source offset.
        const int c = codes[i] - 1;
        const int column = c % kFontColumns;
        const int row = c / kFontColumns;
        canvas.blitKeyed(int(pen), y, kGlyphWidth, kGlyphHeight, font, 0, column * kGlyphWidth,
                         row * kGlyphHeight);
    }
}

void drawLabel(Canvas2D& canvas, const Surface* font, const GlyphCode* table, int position, int x,
               int y)
{
    if (table == nullptr || position < 0) return;
    // `position` must be that of a length byte; a glyph code there would be taken as the count.
    drawGlyphs(canvas, font, table + position + 1, x, y, table[position]);
}

void drawPanel(Canvas2D& canvas, int x, int y, int w, int h)
{
    // The shift pushes each channel's lowest bit into the channel below, and the mask clears it
    // there: in 565, 0x0800 becomes 0x0400 and then 0.
    if (canvas.display.ffFormat & kfDirect565)
        drawBox(canvas, x, y, w, h, [](uint16_t p) { return uint16_t((p >> 1) & 0x7BEF); });
    else if (canvas.display.ffFormat & kfDirect555)
        drawBox(canvas, x, y, w, h, [](uint16_t p) { return uint16_t((p >> 1) & 0x3DEF); });
}

void drawHighlight(Canvas2D& canvas, int x, int y, int w, int h)
{
    // The mask drops the shifted blue bits, and the original five are put back: 565 white 0xFFFF
    // becomes 0x7BFF.
    if (canvas.display.ffFormat & kfDirect565)
        drawBox(canvas, x, y, w, h,
                [](uint16_t p) { return uint16_t(((p >> 1) & 0x7BE0) | (p & 0x1F)); });
    else if (canvas.display.ffFormat & kfDirect555)
        drawBox(canvas, x, y, w, h,
                [](uint16_t p) { return uint16_t(((p >> 1) & 0x3DE0) | (p & 0x1F)); });
}
