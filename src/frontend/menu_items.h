/** @file menu_items.h  The items of each screen's menu, numbered as the screen's menu
 *  cursor (input.MenuCursor[mode]) holds them. The keys move the cursor over them and
 *  choose them, the stylus taps them and the screens highlight them, all by these names. */
#pragma once

#include <cstdint>

/** The main menu, top to bottom. */
enum MainMenuItem : int32_t {
    MainMenuPlay = 0,
    MainMenuHighScores = 1,
    MainMenuOptions = 2,
    MainMenuQuit = 3, ///< asks in the confirm box, then ends the program
};
constexpr int32_t kMainMenuItems = 4;

/** The menu of the play screen: New Game and Minimize in the middle of the screen while
 *  the game is paused, Pause and Back at the bottom. */
enum PauseMenuItem : int32_t {
    PauseMenuNewGame = 0, ///< asks in the confirm box while a game runs
    PauseMenuMinimize = 1,
    PauseMenuPause = 2, ///< pauses and resumes the game
    PauseMenuBack = 3,  ///< to the main menu
};
constexpr int32_t kPauseMenuItems = 4;

/** The Options screen, top to bottom; the four key buttons are two rows of two. */
enum OptionsItem : int32_t {
    OptionsSound = 0,       ///< sound on or off
    OptionsVolume = 1,      ///< the slider, moved by Left and Right
    OptionsClearScores = 2, ///< asks in the confirm box, then restores the default table
    OptionsFireKey = 3,
    OptionsPauseKey = 4,
    OptionsLeftKey = 5,
    OptionsRightKey = 6,
    OptionsBack = 7, ///< to the main menu
};
constexpr int32_t kOptionsItems = 8;

/** Whether an Options item is one of the four key buttons, which capture the next key. */
constexpr bool isKeyButton(int32_t item)
{
    return item >= OptionsFireKey && item <= OptionsRightKey;
}
/** The binding (KeyBindingIndex: Fire, Pause, Left, Right) that a key button sets. */
constexpr int keyButtonBinding(int32_t item) { return item - OptionsFireKey; }

/** The High Scores screen: Back, then the ten rows of the table, best first. */
enum HighScoresItem : int32_t {
    HighScoresBack = 0,
    HighScoresFirstRow = 1,
};
constexpr int32_t kHighScoresItems = 11;
/** The item of table row `row` (0..9). Row 10, a score that did not enter the table,
 *  gives an item past the menu, which highlights nothing. */
constexpr int32_t highScoresRowItem(int row) { return HighScoresFirstRow + row; }
/** The table row of an item; negative for Back. */
constexpr int highScoresRowOf(int32_t item) { return item - HighScoresFirstRow; }

/** Name entry's grid: 0..kGridLastCell are cells of the font sheet (rows of 10, the last
 *  row 60..67), and cell c types glyph code c + 1; then the two buttons. */
constexpr int kGridLastCell = 67;
constexpr int kGridDone = 68;
constexpr int kGridBackspace = 69;
