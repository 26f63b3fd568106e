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
/** Name entry's Done: inserts the entry, highlights its row and turns to the table. */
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
