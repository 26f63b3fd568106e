/** @file play_screen.h  The picture of the play screen: the arena with the game, the
 *  energy bar, the strike flash, the pause menu with the game time, and the name-entry
 *  overlay drawn over it when a new high score is being named. */
#pragma once

/** Draws the play screen (modes Playing and NameEntry) into the canvas's destination, over
 *  the arena that the frame begins with (compose.h).
 *  Reads the game state and changes nothing of it (the shell clears `strikeFlash` once a
 *  frame has shown the flash). */
void drawPlayScreen();
