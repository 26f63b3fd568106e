/** @file input.cpp  The state the key and stylus handlers share, and the actions both
 *  of them take. */
#include "frontend/input.h"

#include "frontend/high_scores.h"
#include "frontend/input_internal.h"
#include "frontend/menu_items.h"
#include "frontend/pending_name.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "frontend/suspend_file.h"
#include "game/game.h"
#include "gfx2d/font.h"
#include "platform/hooks.h"
#include "program/program.h"

#include <cstring>

namespace inputdetail {

void menuEffect(SoundId id)
{
    if (settings.SoundOn != 0) playEffect(id);
}

void setVolume(int32_t volume)
{
    settings.Volume = volume;
    setDeviceVolume(volume);
}

void toggleSound()
{
    settings.SoundOn = settings.SoundOn != 0 ? 0 : 1;
    // The flag has already flipped here, so switching sound on is heard and switching it off is
    // silent.
    menuEffect(SoundSelect);
}

void startKeyCapture(int index)
{
    input.KeyCapture = 1;
    input.captureIndex = static_cast<uint16_t>(index);
}

void finishNameEntry()
{
    const int renaming = highScores.renamingRow;
    if (renaming >= 0 && renaming < 10) {
        // An entry reopened at start: its row took the score in an earlier run and now
        // takes the finished name, whole (nothing of the letters kept before remains).
        std::memcpy(highScores.table[renaming].name, highScores.NewEntry.name, 4);
        highScores.renamingRow = -1;
        deletePendingName();
        input.MenuCursor[HighScores] = highScoresRowItem(renaming);
    } else {
        input.MenuCursor[HighScores] = highScoresRowItem(insertHighScore());
    }
    turnTo(HighScores);
}

void turnTo(int32_t mode)
{
    startTurning(mode);
    menuEffect(SoundTurn);
}

// What a yes does depends on the screen beneath the box; a no, or a yes on a screen not listed,
// just closes it.
void answerConfirmBox(bool yes, ConfirmAnswer by)
{
    if (yes) {
        switch (frontend.ScreenMode) {
        case MainMenu:
            program.Running = 0;
            // The Action key ends the program with the box still on its last frame.
            if (by == ConfirmAnswer::ActionKey) {
                menuEffect(SoundSelect);
                return;
            }
            break;
        case Options: resetHighScores(); break;
        case Playing: newGame(); break;
        default: break;
        }
    }
    input.ConfirmBox = 0;
    menuEffect(SoundSelect);
}

void minimizeFromPauseMenu()
{
    // Suspending is the fallback: a game in progress is suspended only when the window reports
    // that it did not minimize.
    if (minimizeWindow(program.window)) return;
    if (game.gameRunning != 0) suspendGame();
}

} // namespace inputdetail

void keepUnfinishedNameEntry()
{
    if (frontend.ScreenMode != NameEntry) return;
    uint8_t typed[4];
    std::memcpy(typed, highScores.NewEntry.name, sizeof typed);
    if (nameLength() == 0) {
        for (int i = 0; i < 3; ++i)
            appendNameCode(static_cast<uint8_t>(kGlyphQuestion));
    }
    const int renaming = highScores.renamingRow;
    int row = 10;
    if (renaming >= 0 && renaming < 10) {
        // Left again before Done: the row takes what is typed now.
        row = renaming;
        std::memcpy(highScores.table[row].name, highScores.NewEntry.name, 4);
        highScores.renamingRow = -1;
    } else {
        row = insertHighScore();
    }
    input.MenuCursor[HighScores] = highScoresRowItem(row);
    std::memcpy(highScores.NewEntry.name, typed, sizeof typed);
    setScreenMode(HighScores);
    // The next start reopens the entry for the row, with the letters typed so far.
    if (row < 10) {
        PendingNameEntry pending;
        pending.row = row;
        // The letters up to the name's end (a stored buffer may hold more after it).
        for (int i = 0; i < 3 && typed[i] != 0; ++i)
            pending.typed[i] = typed[i];
        pending.score = highScores.table[row].score;
        std::memcpy(pending.rowName, highScores.table[row].name, 4);
        writePendingName(pending);
    }
}

void inputdetail::chooseHighScoreRow(int row)
{
    const ProgramHooks& hooks = programHooks();
    if (hooks.watchRow != nullptr && row >= 0 && row < 10) hooks.watchRow(hooks.context, row);
}

void showHighScoresAt(int cursor)
{
    setScreenMode(HighScores);
    input.MenuCursor[HighScores] =
        cursor >= HighScoresBack && cursor < kHighScoresItems ? cursor : HighScoresBack;
}

void cancelKeyCapture()
{
    if (input.KeyCapture == 0) return;
    input.KeyCapture = 0;
    inputdetail::menuEffect(SoundTick);
}

// The press is played as the bound fire key, and that key is remembered so that the release clears
// the same one even if the binding changed in between.
void fireButton(bool down)
{
    uint8_t* const held = program.keys.held;
    if (!down) {
        if (input.fireButtonKey != 0) held[input.fireButtonKey] = 0;
        input.fireButtonKey = 0;
        return;
    }
    const uint16_t fire = input.KeyBindings[BindFire];
    // A second press while one is held is ignored, and the upper bound of 255 keeps the index a
    // single-byte key code.
    if (input.fireButtonKey != 0 || fire == 0 || fire > 255 || frontend.ScreenMode != Playing ||
        game.gameRunning == 0 || game.paused != 0)
        return;
    input.fireButtonKey = fire;
    held[fire] = 1;
}
int nameGridMove(int cursor, int key)
{
    const int c = cursor;
    if (c < 0 || c > kGridBackspace) return c;
    switch (key) {
    case kVkLeft:
        // The last glyph row is short, 60 to 67, so it wraps by itself; the general rule would
        // give 69. Full rows wrap within ten, as 50 to 59.
        if (c == 60) return 67;
        if (c <= 67 && c % 10 == 0) return c + 9;
        if (c == kGridBackspace) return kGridDone;
        if (c == kGridDone) return c;
        return c - 1;
    case kVkRight:
        if (c <= 66 && c % 10 == 9) return c - 9;
        if (c == 67) return 60;
        if (c == kGridBackspace) return c;
        return c + 1;
    case kVkUp:
        if (c >= 10 && c <= kGridDone) return c - 10;
        if (c == kGridBackspace) return 64;
        return c;
    case kVkDown:
        if (c <= 57) return c + 10;
        // Cells 58 and 59 have no glyph beneath them, so both drop to 67, the end of the short
        // row.
        if (c <= 59) return 67;
        if (c <= 63) return kGridDone;
        if (c <= 67) return kGridBackspace;
        return c;
    default: return c;
    }
}
