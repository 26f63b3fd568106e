/** @file key_map.cpp  Keyboard and controller codes for the game's key messages. */
#include "platform/sdl/key_map.h"

namespace sdlbackend {

namespace {

// Translates SDL key and button codes into the game's 8-bit codes, using constant tables and a few
// range calculations. virtualKeyFor() tries the keypad position, then the key's meaning in the
// layout, then its US position, and the first match wins. In all the lookups 0 means that there is
// no code, so callers test for it before posting a message.
struct KeyCode {
    SDL_Keycode key;
    uint8_t code;
};

// Several keys may share a code: left and right Shift both give 16, and SDLK_EQUALS and SDLK_PLUS
// both give 187, so the mapping cannot be reversed.
constexpr KeyCode kNamedKeys[] = {
    {SDLK_RETURN, kVkEnter},  {SDLK_RETURN2, kVkEnter}, {SDLK_KP_ENTER, kVkEnter},
    {SDLK_ESCAPE, kVkEscape}, {SDLK_SPACE, kVkSpace},   {SDLK_BACKSPACE, kVkBackspace},
    {SDLK_TAB, kVkTab},       {SDLK_LEFT, kVkLeft},     {SDLK_UP, kVkUp},
    {SDLK_RIGHT, kVkRight},   {SDLK_DOWN, kVkDown},     {SDLK_LSHIFT, kVkShift},
    {SDLK_RSHIFT, kVkShift},  {SDLK_LCTRL, kVkControl}, {SDLK_RCTRL, kVkControl},
    {SDLK_LALT, kVkAlt},      {SDLK_RALT, kVkAlt},      {SDLK_PAUSE, 19},
    {SDLK_PAGEUP, 33},        {SDLK_PAGEDOWN, 34},      {SDLK_END, 35},
    {SDLK_HOME, 36},          {SDLK_INSERT, 45},        {SDLK_DELETE, 46},
    {SDLK_F1, kVkF1},         {SDLK_F2, kVkF1 + 1},     {SDLK_F3, kVkF1 + 2},
    {SDLK_F4, kVkF1 + 3},     {SDLK_F5, kVkF1 + 4},     {SDLK_F6, kVkF1 + 5},
    {SDLK_F7, kVkF1 + 6},     {SDLK_F8, kVkF1 + 7},     {SDLK_F9, kVkF1 + 8},
    {SDLK_F10, kVkF1 + 9},    {SDLK_F11, kVkF1 + 10},   {SDLK_F12, kVkF1 + 11},
    {SDLK_SEMICOLON, 186},    {SDLK_EQUALS, 187},       {SDLK_PLUS, 187},
    {SDLK_COMMA, 188},        {SDLK_MINUS, 189},        {SDLK_PERIOD, 190},
    {SDLK_SLASH, 191},        {SDLK_BACKQUOTE, 192},    {SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, 220},    {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222},
};

struct ScancodeCode {
    SDL_Scancode scancode;
    uint8_t code;
};

// Keypad keys, identified by position so that Num Lock does not change them.
constexpr ScancodeCode kKeypad[] = {
    {SDL_SCANCODE_KP_0, kVkNumpad0},     {SDL_SCANCODE_KP_1, kVkNumpad0 + 1},
    {SDL_SCANCODE_KP_2, kVkNumpad0 + 2}, {SDL_SCANCODE_KP_3, kVkNumpad0 + 3},
    {SDL_SCANCODE_KP_4, kVkNumpad0 + 4}, {SDL_SCANCODE_KP_5, kVkNumpad0 + 5},
    {SDL_SCANCODE_KP_6, kVkNumpad0 + 6}, {SDL_SCANCODE_KP_7, kVkNumpad0 + 7},
    {SDL_SCANCODE_KP_8, kVkNumpad0 + 8}, {SDL_SCANCODE_KP_9, kVkNumpad0 + 9},
    {SDL_SCANCODE_KP_MULTIPLY, 106},     {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},        {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111},       {SDL_SCANCODE_KP_ENTER, kVkEnter},
};

// Positions of a US keyboard, for keys whose meaning in the active layout has no code.
constexpr ScancodeCode kUsPunctuation[] = {
    {SDL_SCANCODE_SEMICOLON, 186},  {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},      {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_PERIOD, 190},     {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},      {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},  {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

} // namespace

uint8_t virtualKeyFor(SDL_Keycode key, SDL_Scancode scancode)
{
    // Position has to be checked before meaning here: most keypad keycodes are in no later table,
    // and their scancodes are outside the US fallback ranges.
    for (const ScancodeCode& entry : kKeypad)
        if (entry.scancode == scancode) return entry.code;
    // SDL's letter keycodes are lower-case ASCII while the game's codes are upper-case: SDLK_q is
    // 16 past SDLK_a, so it gives 65 + 16 = 81.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint8_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint8_t>('0' + (key - SDLK_0));
    for (const KeyCode& entry : kNamedKeys)
        if (entry.key == key) return entry.code;
    // Reached only when the keycode matched nothing above. A Cyrillic letter on the US A position
    // gives 65 here, whereas a layout that types 'a' on the US Q position has already returned 65
    // by meaning.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<uint8_t>('1' + (scancode - SDL_SCANCODE_1));
    // SDL numbers the digit row 1 to 9 and then 0, so 0 cannot join the range above.
    if (scancode == SDL_SCANCODE_0) return '0';
    for (const ScancodeCode& entry : kUsPunctuation)
        if (entry.scancode == scancode) return entry.code;
    return 0;
}

// Takes any int, so the loop that releases a removed controller's buttons can pass every index and
// skip those that give 0.
uint8_t virtualKeyForButton(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kVkUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kVkDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kVkLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kVkRight;
    case SDL_CONTROLLER_BUTTON_A: return kVkEnter;
    case SDL_CONTROLLER_BUTTON_START: return kVkP;
    default: return 0;
    }
}

bool isFullScreenToggle(SDL_Keycode key, uint16_t modifiers)
{
    // The key handler asks this before virtualKeyFor(), so an F11 press toggles the window and its
    // table code, 122, is not posted for that press.
    if (key == SDLK_F11) return true;
    // KMOD_ALT covers both Alt keys, so a nonzero test accepts either one, whatever other
    // modifiers or locks are on.
    return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) != 0;
}

} // namespace sdlbackend
