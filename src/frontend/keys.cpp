/** @file keys.cpp  The hardware keys: key capture, turning, the arrows on every screen,
 *  Fire, the Action key and Pause. A key is pressed this frame when it is held now and
 *  was not at the end of the previous pass, which is why every pass ends by copying the
 *  held table into the previous one. Where every code is looked at (the name typed, the
 *  key captured), eight codes are passed over at once where the tables say nothing of
 *  them. */
#include "frontend/input.h"

#include "frontend/high_scores.h"
#include "frontend/input_internal.h"
#include "frontend/menu_items.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "program/program.h"

#include <cstring>

using namespace inputdetail;

namespace {

/** Codes that never become a binding: the Action key's code, Up, Down, two system keys,
 *  Escape, whose release ends the program (bound, every press of it would quit), and
 *  Backspace, which restores the binding's default instead. */
bool excludedFromCapture(int code)
{
    return code == 13 || code == kVkUp || code == kVkDown || code == 91 || code == 132 ||
           code == kVkEscape || code == kVkBackspace;
}

// A code outside 0..255 (a binding from the settings file) never matches a key.
bool held(int code) { return code >= 0 && code < 256 && program.keys.held[code] != 0; }
bool wasHeld(int code) { return code >= 0 && code < 256 && program.keys.previous[code] != 0; }
bool pressed(int code) { return held(code) && !wasHeld(code); }
bool released(int code) { return !held(code) && wasHeld(code); }

/** Eight codes of a key table from `code` (a multiple of 8) on, as one word. */
uint64_t eightCodes(const uint8_t* table, int code)
{
    uint64_t word;
    std::memcpy(&word, table + code, sizeof word);
    return word;
}

/** Whether the held table differs anywhere from the previous pass's: where it does not, no
 *  code is pressed or released. */
bool anyKeyChanged()
{
    uint64_t changed = 0;
    for (int code = 0; code < 256; code += 8)
        changed |= eightCodes(program.keys.held, code) ^ eightCodes(program.keys.previous, code);
    return changed != 0;
}

/** Where the held table's eight codes from `code` on agree with the previous pass's, none
 *  of them is pressed: a press is held now and was not then. */
bool nonePressedOfEight(int code)
{
    return eightCodes(program.keys.held, code) == eightCodes(program.keys.previous, code);
}

/** The binding being captured takes the first key held (by code) that may be bound; a
 *  pressed Backspace gives it its default code back. Either ends the capture. */
bool captureKey()
{
    if (pressed(kVkBackspace)) {
        if (input.captureIndex < 4)
            input.KeyBindings[input.captureIndex] = defaultKeyBinding(input.captureIndex);
        input.KeyCapture = 0;
        menuEffect(SoundSelect);
        return true;
    }
    for (int first = 0; first < 256; first += 8) {
        if (eightCodes(program.keys.held, first) == 0) continue; // none of the eight is held
        for (int code = first; code < first + 8; ++code) {
            if (program.keys.held[code] == 0 || excludedFromCapture(code)) continue;
            if (input.captureIndex < 4)
                input.KeyBindings[input.captureIndex] = static_cast<uint16_t>(code);
            input.KeyCapture = 0;
            program.keys.held[code] = 0;
            menuEffect(SoundSelect);
            return true;
        }
    }
    return false;
}

int32_t& cursorOf(int32_t mode) { return input.MenuCursor[mode]; }

/** The number of items of a menu whose cursor the Up and Down arrows move, or 0. */
int32_t menuItems(int32_t mode)
{
    switch (mode) {
    case MainMenu: return kMainMenuItems;
    case Playing: return kPauseMenuItems;
    case Options: return kOptionsItems;
    case HighScores: return kHighScoresItems;
    default: return 0;
    }
}

void moveGridCursor(int key)
{
    int32_t& c = cursorOf(NameEntry);
    const int moved = nameGridMove(c, key);
    if (moved != c) {
        c = moved;
        menuEffect(SoundTick);
    }
}

/** Left and Right: the volume on the Options volume row (every frame while held), the
 *  confirm choice, the name grid and the high-score Back / first-row switch. */
void horizontalArrow(int key)
{
    const int32_t mode = frontend.ScreenMode;
    if (mode == Options && input.ConfirmBox == 0) {
        if (!held(key) || cursorOf(Options) != OptionsVolume) return;
        const int32_t v = settings.Volume;
        if (key == kVkLeft)
            setVolume(v < 3 ? 1 : v - 2);
        else
            setVolume(v >= 254 ? 255 : v + 2);
        menuEffect(SoundTick);
        return;
    }
    if (!pressed(key)) return;
    if (input.ConfirmBox != 0) {
        input.ConfirmChoice = 1 - input.ConfirmChoice;
        menuEffect(SoundTick);
    } else if (mode == NameEntry) {
        moveGridCursor(key);
    } else if (mode == HighScores) {
        // Left goes from the first row to Back, Right from Back to the first row.
        int32_t& c = cursorOf(HighScores);
        const int32_t from = key == kVkLeft ? HighScoresFirstRow : HighScoresBack;
        if (c == from) {
            c = key == kVkLeft ? HighScoresBack : HighScoresFirstRow;
            menuEffect(SoundTick);
        }
    }
}

/** Up and Down: the grid in the name entry, the menu cursor elsewhere (wrapping). */
void verticalArrow(int key)
{
    if (!pressed(key) || input.ConfirmBox != 0) return;
    const int32_t mode = frontend.ScreenMode;
    if (mode == NameEntry) {
        moveGridCursor(key);
        return;
    }
    menuEffect(SoundTick);
    const int32_t items = menuItems(mode);
    if (items == 0) return; // Intro and Turning have no cursor: only the tick sounds
    int32_t& c = cursorOf(mode);
    // A cursor outside its menu (the table's row of a score that did not enter it) wraps
    // like the end of the menu.
    if (key == kVkUp)
        c = c <= 0 || c > items ? items - 1 : c - 1;
    else
        c = c < 0 || c >= items - 1 ? 0 : c + 1;
}

/** The Action key answers the confirm box where it is shown: Yes when the choice is 0. */
void answerWithActionKey() { answerConfirmBox(input.ConfirmChoice == 0, ConfirmAnswer::ActionKey); }

void actionMainMenu()
{
    if (input.ConfirmBox != 0) {
        answerWithActionKey();
        return;
    }
    switch (cursorOf(MainMenu)) {
    case MainMenuPlay: turnTo(Playing); break;
    case MainMenuHighScores: turnTo(HighScores); break;
    case MainMenuOptions: turnTo(Options); break;
    case MainMenuQuit:
        input.ConfirmBox = 1;
        menuEffect(SoundSelect);
        break;
    default: break;
    }
}

void actionPlaying()
{
    if (input.ConfirmBox != 0) {
        answerWithActionKey();
        return;
    }
    if (game.paused == 0) return;
    switch (cursorOf(Playing)) {
    case PauseMenuNewGame:
        if (game.gameRunning != 0)
            input.ConfirmBox = 1;
        else
            newGame();
        menuEffect(SoundSelect);
        break;
    case PauseMenuMinimize: minimizeFromPauseMenu(); break;
    case PauseMenuPause:
        togglePause();
        menuEffect(SoundSelect);
        break;
    case PauseMenuBack: turnTo(MainMenu); break;
    default: break;
    }
}

void actionOptions()
{
    if (input.ConfirmBox != 0) {
        answerWithActionKey();
        return;
    }
    switch (cursorOf(Options)) {
    case OptionsSound: toggleSound(); break;
    case OptionsClearScores:
        input.ConfirmBox = 1;
        menuEffect(SoundSelect);
        break;
    case OptionsBack: turnTo(MainMenu); break;
    // The volume moves with Left and Right; the key buttons act when the Action key is
    // released.
    default: break;
    }
}

void actionNameEntry()
{
    const int32_t c = cursorOf(NameEntry);
    if (c >= 0 && c <= kGridLastCell) {
        appendNameCode(static_cast<uint8_t>(c + 1));
        menuEffect(SoundSelect);
    } else if (c == kGridDone) {
        finishNameEntry();
    } else if (c == kGridBackspace) {
        removeNameCode();
        menuEffect(SoundSelect);
    }
}

/** Typing the name on a keyboard: a letter key adds its capital (with Shift held, its
 *  small letter), a digit key or keypad digit its digit, Backspace removes the last code,
 *  each as choosing that cell or button of the grid does. The grid cursor then rests on
 *  Done, so that the Action key finishes the name; the arrows move it on as before. */
void typeName()
{
    if (frontend.ScreenMode != NameEntry || input.ConfirmBox != 0 || !anyKeyChanged()) return;
    const bool shift = held(kVkShift);
    for (int first = 0; first < 256; first += 8) {
        if (nonePressedOfEight(first)) continue;
        for (int code = first; code < first + 8; ++code) {
            if (!pressed(code)) continue;
            int glyph = 0;
            if (code >= 'A' && code <= 'Z')
                glyph = (shift ? 27 : 1) + (code - 'A');
            else if (code >= '0' && code <= '9')
                glyph = 53 + (code - '0');
            else if (code >= kVkNumpad0 && code <= kVkNumpad0 + 9)
                glyph = 53 + (code - kVkNumpad0);
            if (glyph != 0)
                appendNameCode(static_cast<uint8_t>(glyph));
            else if (code == kVkBackspace)
                removeNameCode();
            else
                continue;
            menuEffect(SoundSelect);
            cursorOf(NameEntry) = kGridDone;
        }
    }
}

void actionPressed()
{
    switch (frontend.ScreenMode) {
    case MainMenu: actionMainMenu(); break;
    case Playing: actionPlaying(); break;
    case Options: actionOptions(); break;
    case HighScores:
        if (cursorOf(HighScores) == HighScoresBack)
            turnTo(MainMenu);
        else
            chooseHighScoreRow(highScoresRowOf(cursorOf(HighScores)));
        break;
    case Intro: setScreenMode(MainMenu); break;
    case NameEntry: actionNameEntry(); break;
    default: break;
    }
}

} // namespace

void handleKeys()
{
    // While a binding is being captured, no other key does anything.
    if (input.KeyCapture != 0) {
        captureKey();
    } else {
        // The turret turns by the Left and Right bindings, every frame while held.
        if (frontend.ScreenMode == Playing && game.paused == 0) {
            const double step = static_cast<double>(program.clock.dt * 3.9269909858703613f);
            if (held(input.KeyBindings[BindLeft])) game.aimAngle = game.aimAngle - step;
            if (held(input.KeyBindings[BindRight])) game.aimAngle = game.aimAngle + step;
        }
        // The arrow keys.
        horizontalArrow(kVkLeft);
        horizontalArrow(kVkRight);
        verticalArrow(kVkUp);
        verticalArrow(kVkDown);

        // The name typed on a keyboard.
        typeName();

        // Fire shoots one bolt per press.
        if (pressed(input.KeyBindings[BindFire]) && game.paused == 0 &&
            frontend.ScreenMode == Playing && game.gameRunning != 0) {
            fireBolt();
            if (settings.SoundOn != 0 && game.explosionEndTick == 0) {
                stopSound();
                playEffect(SoundFire);
            }
        }

        // The Action key acts when pressed; the key buttons of Options start the
        // capture when it is released, so that the Action key itself is not captured.
        const int action = actionKey();
        if (pressed(action)) actionPressed();
        if (released(action) && frontend.ScreenMode == Options) {
            const int32_t c = cursorOf(Options);
            if (isKeyButton(c)) {
                startKeyCapture(keyButtonBinding(c));
                menuEffect(SoundSelect);
            }
        }

        // Pause works on the play screen, also with the confirm box shown and without a
        // game.
        if (pressed(input.KeyBindings[BindPause]) && frontend.ScreenMode == Playing) togglePause();
    }
    // What is held now is "previous" for the next pass.
    std::memcpy(program.keys.previous, program.keys.held, sizeof program.keys.previous);
}
