/** @file input_internal.h  Small actions shared by the key and the stylus handlers. */
#pragma once

#include "sound/sound.h"

#include <cstdint>

namespace inputdetail {

/** Plays a menu effect (select, tick, turn) when sound is on. */
void menuEffect(SoundId id);
/** Sets Volume and the device volume that follows from it. */
void setVolume(int32_t volume);
/** Flips SoundOn; the select effect confirms that sound came on. */
void toggleSound();
/** The next key pressed becomes binding `index` (0 Fire, 1 Pause, 2 Left, 3 Right). */
void startKeyCapture(int index);
/** How the confirm box was answered. */
enum class ConfirmAnswer { ActionKey, Tap };
/** Acts on the confirm box's answer for the question of the current screen: Yes quits
 *  from the main menu, restores the default high scores in Options and starts a new game
 *  on the play screen; No (and Yes on any other screen) only closes the box. The box
 *  closes with the select effect, except that quitting with the Action key leaves it
 *  shown on the program's last frame. */
void answerConfirmBox(bool yes, ConfirmAnswer by);
/** Name entry's Done: inserts the entry (an entry reopened at start names its row
 *  instead), highlights its row and turns to the table. */
void finishNameEntry();
/** Starts a turn of the carousel to `mode` with the turn effect. */
void turnTo(int32_t mode);
/** The pause menu's Minimize. A port that can send the window away does so and the game
 *  waits paused in the running program; elsewhere (the device, a browser) a running game
 *  is suspended to its file and the program ends. */
void minimizeFromPauseMenu();
/** A row 0..9 of the High Scores screen was chosen: its run is watched where the shell
 *  can. */
void chooseHighScoreRow(int row);

} // namespace inputdetail
