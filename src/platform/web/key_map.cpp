/** @file key_map.cpp  Keyboard codes of the web backend. */
#include "platform/web/key_map.h"

#include <cstring>

namespace webbackend {

namespace {

struct Named {
    const char* name;
    uint8_t code;
};

// Values of KeyboardEvent.key that name a key rather than a character.
constexpr Named kNamedKeys[] = {
    {"Enter", 13},    {"Escape", 27},     {"Esc", 27},       {" ", 32},         {"Spacebar", 32},
    {"Backspace", 8}, {"Tab", 9},         {"ArrowLeft", 37}, {"Left", 37},      {"ArrowUp", 38},
    {"Up", 38},       {"ArrowRight", 39}, {"Right", 39},     {"ArrowDown", 40}, {"Down", 40},
    {"Shift", 16},    {"Control", 17},    {"Alt", 18},       {"AltGraph", 18},  {"Pause", 19},
    {"PageUp", 33},   {"PageDown", 34},   {"End", 35},       {"Home", 36},      {"Insert", 45},
    {"Delete", 46},   {"Del", 46},        {";", 186},        {"=", 187},        {"+", 187},
    {",", 188},       {"-", 189},         {".", 190},        {"/", 191},        {"`", 192},
    {"[", 219},       {"\\", 220},        {"]", 221},        {"'", 222},
};

// Keypad keys, by position (KeyboardEvent.code), so that Num Lock does not change them.
constexpr Named kKeypad[] = {
    {"Numpad0", 96},         {"Numpad1", 97},        {"Numpad2", 98},         {"Numpad3", 99},
    {"Numpad4", 100},        {"Numpad5", 101},       {"Numpad6", 102},        {"Numpad7", 103},
    {"Numpad8", 104},        {"Numpad9", 105},       {"NumpadMultiply", 106}, {"NumpadAdd", 107},
    {"NumpadSubtract", 109}, {"NumpadDecimal", 110}, {"NumpadDivide", 111},   {"NumpadEnter", 13},
};

// Positions of a US keyboard, for keys whose meaning in the active layout has no code.
constexpr Named kUsPunctuation[] = {
    {"Semicolon", 186}, {"Equal", 187},        {"Comma", 188},     {"Minus", 189},
    {"Period", 190},    {"Slash", 191},        {"Backquote", 192}, {"BracketLeft", 219},
    {"Backslash", 220}, {"BracketRight", 221}, {"Quote", 222},     {"IntlBackslash", 226},
};

template <size_t N> uint8_t lookUp(const Named (&table)[N], const char* name)
{
    for (const Named& entry : table)
        if (std::strcmp(entry.name, name) == 0) return entry.code;
    return 0;
}

/** F1..F12 -> 112..123, as on the desktop. */
uint8_t functionKey(const char* key)
{
    if (key[0] != 'F' || key[1] < '1' || key[1] > '9') return 0;
    int n = key[1] - '0';
    if (key[2] != '\0') {
        if (key[2] < '0' || key[2] > '9' || key[3] != '\0') return 0;
        n = n * 10 + (key[2] - '0');
    }
    return n >= 1 && n <= 12 ? static_cast<uint8_t>(111 + n) : 0;
}

} // namespace

uint8_t virtualKeyFor(const char* key, const char* code)
{
    if (key == nullptr) key = "";
    if (code == nullptr) code = "";
    if (const uint8_t keypad = lookUp(kKeypad, code)) return keypad;
    // One ASCII character: a letter (either case) or a digit.
    if (key[0] != '\0' && key[1] == '\0') {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return static_cast<uint8_t>('A' + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c);
        if (c >= '0' && c <= '9') return static_cast<uint8_t>(c);
    }
    if (const uint8_t named = lookUp(kNamedKeys, key)) return named;
    if (const uint8_t function = functionKey(key)) return function;
    // The key's meaning has no code: its position on a US keyboard.
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0')
        return static_cast<uint8_t>(code[3]);
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == '\0')
        return static_cast<uint8_t>(code[5]);
    return lookUp(kUsPunctuation, code);
}

bool leaveToBrowser(const char* key, bool ctrl, bool alt, bool meta)
{
    if (ctrl || alt || meta) return true;
    return key != nullptr && functionKey(key) != 0;
}

bool isFullScreenToggle(const char* key, bool alt)
{
    if (key == nullptr) return false;
    return std::strcmp(key, "F11") == 0 || (alt && std::strcmp(key, "Enter") == 0);
}

} // namespace webbackend
