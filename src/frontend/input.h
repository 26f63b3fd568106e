/** @file input.h  Key bindings, menu cursors, the confirm box and key capture, and the
 *  stylus and key handlers that work them. */
#pragma once

#include "frontend/menu_items.h"
#include "program/world.h"

#include <cstdint>

enum KeyBindingIndex { BindFire = 0, BindPause = 1, BindLeft = 2, BindRight = 3 };

constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkEscape = 27;
constexpr int kVkBackspace = 8;
constexpr int kVkShift = 16;
constexpr int kVkNumpad0 = 96;

/** One pass of key handling, once per frame after message dispatch: key capture, turning,
 *  the arrows, Fire, the Action key, Pause; ends by copying held into previous. */
void handleKeys();
/** One tap at screen pixel (x, y): the confirm box when it is shown, otherwise the
 *  rectangles of the current screen (every rectangle that contains the tap acts). */
void onStylusDown(int x, int y);
/** A drag position while the stylus is down: the volume slider in Options, aiming in a
 *  running game. */
void onStylusMove(int x, int y);
/** Where an arrow key (kVkLeft/Up/Right/Down) moves the name-entry grid cursor; the
 *  cursor itself when it does not move. */
int nameGridMove(int cursor, int key);

/** The program ends during name entry (deactivation, the window destroyed, Escape): the
 *  score goes into the table as Done would put it there, with the name typed so far, or
 *  "???" when none was typed (an entry reopened at start gives its row that name); the
 *  high-score screen then shows its row. The name buffer keeps what was typed, and the
 *  entry is noted for the next start, which reopens it (pending_name.h). Nothing happens
 *  in any other screen. */
void keepUnfinishedNameEntry();
/** Ends a pending key capture; the binding keeps its code. Nothing when none is pending. */
void cancelKeyCapture();
/** The port's own fire button went down or up. Down: while a game runs unpaused, the
 *  key bound to Fire is held as if pressed (a binding outside 1..255 holds nothing);
 *  anywhere else nothing happens. Up: the key it held is let go. */
void fireButton(bool down);

/* Choosing a row of the High Scores screen (the Action key on a highlighted row, or a tap
 * on a row) calls the program's watchRow hook (platform/hooks.h) with the row 0..9: the
 * shell, which keeps the replays, plays its run again. Nothing else happens there. */
/** Shows the High Scores screen at once with `cursor` highlighted (a HighScoresItem: Back
 *  or a row; anything else highlights Back): where a player who watched a row's run
 *  returns to. */
void showHighScoresAt(int cursor);
