/** @file suspend_file.h  The game in progress, written when the program is left during
 *  a game and resumed, paused, at the next start. */
#pragma once

#include "platform/platform.h"

#include <cstdint>

constexpr uint32_t kSuspendFileSize = 2132;

/** Pauses the game, writes the suspended-game file (create-new) and ends the program. */
void suspendGame();
/** Restores the game from an open file and enters the Playing screen, paused. */
void resumeGame(FileHandle file);
