/** @file key_map.h  How the browser's keyboard events become the 8-bit virtual-key codes
 *  of the game's key messages: the same codes as the desktop's keyboard gives. */
#pragma once

#include <cstdint>

namespace webbackend {

/** The virtual-key code of a keyboard event, from its `key` (what the key means in the
 *  active layout, "a", "Enter", "ArrowLeft") and its `code` (where the key lies on the
 *  keyboard, "KeyA", "Numpad4"); 0 for a key the game has no code for. As on the desktop,
 *  letters, digits and punctuation follow the key's meaning (a key that types 'a' or 'A'
 *  is 65 wherever it lies), a key whose meaning has no code (a letter of another
 *  alphabet) falls back to its position on a US keyboard, and keypad keys keep their own
 *  codes whatever Num Lock says. Null strings count as empty. */
uint8_t virtualKeyFor(const char* key, const char* code);

/** True for keys whose default action in a browser belongs to the player's browser, not
 *  to the game (reload, full screen, developer tools, any key with Ctrl, Alt or Meta): the
 *  game still gets them, but the page does not take them from the browser. */
bool leaveToBrowser(const char* key, bool ctrl, bool alt, bool meta);

/** True for the keys that switch full screen, F11 and Alt+Enter: as on the desktop they
 *  never reach the game; here the browser switches. */
bool isFullScreenToggle(const char* key, bool alt);

} // namespace webbackend
