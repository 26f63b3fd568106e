/** @file game_end.cpp  The end of a game. */
#include "frontend/game_end.h"

#include "base/numeric.h"
#include "frontend/high_scores.h"
#include "frontend/screen_mode.h"
#include "game/game.h"
#include "program/program.h"

void checkGameEnd()
{
    const uint32_t now = program.clock.tick;
    if (game.energy > 0 || game.gameRunning == 0) return;
    // An end tick of 0 means no explosion runs (a game resumed with no energy left): the
    // end is due at once.
    if (game.explosionEndTick != 0 && !tickBefore(game.explosionEndTick, now)) return;

    const uint32_t timePlayed = now - game.gameStartTick;
    ++highScores.gamesEnded;
    highScores.lastGameTime = timePlayed;
    if (timePlayed > highScores.table[9].score) {
        setScreenMode(NameEntry);
        highScores.NewEntry.score = timePlayed;
    }
    game.paused = 1;
    game.gameRunning = 0;
}
