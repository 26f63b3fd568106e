/** @file stylus.cpp  Taps on the fixed screen rectangles of each screen, the volume drag
 *  and aiming the turret by dragging. */
#include "frontend/input.h"

#include "base/maths.h"
#include "frontend/high_scores.h"
#include "frontend/input_internal.h"
#include "frontend/menu_items.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"
#include "game/game.h"
#include "program/program.h"

#include <cmath>
#include <iterator>

using namespace inputdetail;

namespace {

/** A screen rectangle with both bounds included. */
struct Rect {
    int x0, x1, y0, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

struct Button {
    Rect rect;
    void (*action)(int x, int y);
};

constexpr Rect kConfirmYes{45, 97, 125, 155};
constexpr Rect kConfirmNo{143, 181, 125, 155};
constexpr Rect kVolumeSlider{62, 217, 95, 115};
constexpr Rect kNameDone{20, 56, 160, 180};
constexpr Rect kNameBackspace{94, 220, 160, 180};

/** The main menu's buttons, one for each of its items in their order. */
constexpr Button kMainMenuButtons[] = {
    {{21, 240, 80, 112}, [](int, int) { turnTo(Playing); }},
    {{51, 240, 137, 169}, [](int, int) { turnTo(HighScores); }},
    {{86, 240, 199, 231}, [](int, int) { turnTo(Options); }},
    {{53, 240, 259, 292},
     [](int, int) {
         input.ConfirmBox = 1;
         menuEffect(SoundSelect);
     }},
};

static_assert(std::size(kMainMenuButtons) == kMainMenuItems);

/** A tap on a key button moves the cursor to it and captures the next key for it. */
void keyButton(OptionsItem item)
{
    input.MenuCursor[Options] = item;
    startKeyCapture(keyButtonBinding(item));
    menuEffect(SoundSelect);
}

/** The buttons of Options, one for each of its items in their order. */
constexpr Button kOptionsButtons[] = {
    {{60, 160, 75, 95}, [](int, int) { toggleSound(); }},
    {kVolumeSlider,
     [](int x, int) {
         const int32_t volume = (x - 62) * 255 / 155;
         setVolume(volume < 1 ? 1 : volume);
         menuEffect(SoundTick);
     }},
    {{60, 230, 120, 140},
     [](int, int) {
         input.ConfirmBox = 1;
         menuEffect(SoundSelect);
     }},
    {{70, 134, 175, 215}, [](int, int) { keyButton(OptionsFireKey); }},
    {{149, 213, 175, 215}, [](int, int) { keyButton(OptionsPauseKey); }},
    {{70, 134, 215, 255}, [](int, int) { keyButton(OptionsLeftKey); }},
    {{149, 213, 215, 255}, [](int, int) { keyButton(OptionsRightKey); }},
    {{60, 114, 265, 295}, [](int, int) { turnTo(MainMenu); }},
};

static_assert(std::size(kOptionsButtons) == kOptionsItems);

constexpr Button kHighScoresButtons[] = {
    {{55, 111, 78, 98}, [](int, int) { turnTo(MainMenu); }},
    // The rows as the screen draws them: 20 pixels each from y 115.
    {{8, 184, 115, 314}, [](int, int y) { chooseHighScoreRow((y - 115) / 20); }},
};

/** Every button whose rectangle contains the tap acts, in the order of the table. */
template <size_t N> void tapButtons(const Button (&buttons)[N], int x, int y)
{
    for (const Button& button : buttons)
        if (button.rect.contains(x, y)) button.action(x, y);
}

/** A tap on Yes or No answers the box; a tap anywhere else does nothing. */
void tapConfirmBox(int x, int y)
{
    if (kConfirmYes.contains(x, y))
        answerConfirmBox(true, ConfirmAnswer::Tap);
    else if (kConfirmNo.contains(x, y))
        answerConfirmBox(false, ConfirmAnswer::Tap);
}

void tapNameEntry(int x, int y)
{
    if (x >= 50 && x < 190 && y >= 20 && y < 160) {
        // The font sheet at (50, 20): 10 columns of 14 pixels, 7 rows of 20 pixels.
        appendNameCode(static_cast<uint8_t>((y - 20) / 20 * 10 + (x - 50) / 14 + 1));
        menuEffect(SoundSelect);
    } else if (kNameDone.contains(x, y)) {
        finishNameEntry();
    } else if (kNameBackspace.contains(x, y)) {
        removeNameCode();
        menuEffect(SoundSelect);
    }
}

void tapPlaying(int x, int y)
{
    if (x <= 74 && y >= 290 && y <= 320) {
        turnTo(MainMenu);
    } else if (x <= 90 && y >= 250 && y <= 280) {
        togglePause();
        menuEffect(SoundSelect);
    }
    if (game.paused == 0 || x < 49 || x > 189) return;
    // The pause menu; its items share the line y = 120.
    if (y >= 95 && y <= 120) {
        if (game.gameRunning != 0)
            input.ConfirmBox = 1;
        else
            newGame();
        menuEffect(SoundSelect);
    }
    if (y >= 120 && y <= 145) {
        minimizeFromPauseMenu();
        menuEffect(SoundSelect);
    }
}

/** Turns the turret one step towards the stylus, the shorter way round. */
void aimAt(int x, int y)
{
    constexpr double kTurn = 6.2831854820251465;
    const double t = maths::atan2(static_cast<double>(x - 120), static_cast<double>(120 - y));
    double a = game.aimAngle;
    const double step = static_cast<double>(program.clock.dt * 3.9269909858703613f);
    if (std::fabs(a - t) < step) return;
    if (std::fabs(t - (a + kTurn)) < std::fabs(t - a))
        a = a + kTurn;
    else if (std::fabs(t - (a - kTurn)) < std::fabs(t - a))
        a = a - kTurn;
    // The direction towards t; 0 when the turret points at it exactly (a frame of no
    // measurable time can get here with the angle already on target).
    const double s = t > a ? 1.0 : (t < a ? -1.0 : 0.0);
    game.aimAngle = a + s * static_cast<double>(program.clock.dt) * 3.9269909262657166;
}

} // namespace

void onStylusDown(int x, int y)
{
    if (input.ConfirmBox != 0) {
        tapConfirmBox(x, y);
        return;
    }
    switch (frontend.ScreenMode) {
    case MainMenu: tapButtons(kMainMenuButtons, x, y); break;
    case Options: tapButtons(kOptionsButtons, x, y); break;
    case HighScores: tapButtons(kHighScoresButtons, x, y); break;
    case Intro: setScreenMode(MainMenu); break;
    case NameEntry: tapNameEntry(x, y); break;
    case Playing: tapPlaying(x, y); break;
    default: break;
    }
}

void onStylusMove(int x, int y)
{
    switch (frontend.ScreenMode) {
    case Options:
        if (program.stylus.down != 0 &&
            kVolumeSlider.contains(program.stylus.x, program.stylus.y) && y >= 45 && y <= 155) {
            // A drag beyond the slider's ends stays at its ends: the bar then shows what
            // plays (unclamped, past the left end the volume squared came out louder than
            // near the left end, and past the right end 291 was stored).
            const int32_t volume = (x - 62) * 255 / 155;
            setVolume(volume < 1 ? 1 : volume > 255 ? 255 : volume);
            menuEffect(SoundTick);
        }
        break;
    case Playing:
        if (game.paused == 0) aimAt(x, y);
        break;
    default: break;
    }
}
