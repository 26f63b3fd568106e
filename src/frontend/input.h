/** @file input.h  Key bindings, menu cursors, the confirm box and key capture, and the
 *  stylus and key handlers that work them. */
#pragma once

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

/** Name-entry grid cursor: 0..67 are cells of the font sheet (rows of 10, the last row
 *  60..67), then the two buttons. */
constexpr int kGridDone = 68;
constexpr int kGridBackspace = 69;

struct InputState {
    uint16_t KeyBindings[4] = {}; ///< Fire, Pause, Left, Right
    int32_t MenuCursor[8] = {};   ///< indexed by screen mode
    int32_t ConfirmChoice = 0;    ///< 0 Yes, 1 No
    uint8_t ConfirmBox = 0;
    uint8_t KeyCapture = 0;
    uint16_t captureIndex = 0; ///< binding index 0..3 being captured
};

extern InputState input;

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
