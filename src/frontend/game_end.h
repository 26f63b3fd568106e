/** @file game_end.h  The end of a game, which leads from the arena to the high scores. */
#pragma once

/** Ends the game once the ball's explosion is over: name entry when the time played
 *  enters the high-score table, else the pause menu. Runs right after the game step. */
void checkGameEnd();
