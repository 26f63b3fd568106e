/** @file key_map.h  How the desktop's keys and game-controller buttons become the
 *  8-bit virtual-key codes that the game's key messages carry. */
#pragma once

#include <SDL.h>

#include <cstdint>

namespace sdlbackend {

/** Virtual-key codes with a name in the backend. */
enum : uint8_t {
    kVkBackspace = 8,
    kVkTab = 9,
    kVkEnter = 13,
    kVkShift = 16,
    kVkControl = 17,
    kVkAlt = 18,
    kVkEscape = 27,
    kVkSpace = 32,
    kVkLeft = 37,
    kVkUp = 38,
    kVkRight = 39,
    kVkDown = 40,
    kVkP = 80,
    kVkNumpad0 = 96,
    kVkF1 = 112,
};

/** The virtual-key code of a keyboard key, or 0 for a key the game has no code for.
 *  Letters, digits and punctuation follow the key's meaning in the active layout (a
 *  key that types 'A' is 65 wherever it lies); a key whose meaning has no code (a
 *  letter of another alphabet, say) falls back to the code of its position on a US
 *  keyboard. Keypad keys keep their own codes whatever Num Lock says. */
uint8_t virtualKeyFor(SDL_Keycode key, SDL_Scancode scancode);

/** The virtual-key code a game-controller button stands for, or 0: the D-pad is the
 *  arrows, A is Enter (the Action and default Fire key), Start is P (default Pause). */
uint8_t virtualKeyForButton(int button);

/** True for the keys that switch full screen inside the backend: F11 and Alt+Enter. */
bool isFullScreenToggle(SDL_Keycode key, uint16_t modifiers);

} // namespace sdlbackend
