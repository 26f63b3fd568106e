// The browser's keyboard events give the same virtual-key codes as the desktop's keys.
#include "platform/web/key_map.h"

#include <gtest/gtest.h>

namespace {

// A keyboard event as the browser reports it: key is what the press means in the user's layout,
// code is the physical key by its US name. An expected 0 means that there is no virtual-key code.
struct KeyCase {
    const char* key;
    const char* code;
    int expected;
};

class WebKeyMap : public testing::TestWithParam<KeyCase> {};

TEST_P(WebKeyMap, GivesTheDesktopsCode)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(webbackend::virtualKeyFor(c.key, c.code), c.expected) << c.key << " / " << c.code;
}

// The meaning decides first: "z" on KeyY, as on a German keyboard, gives 90 and not 89. A letter
// without a code, such as the UTF-8 bytes of an accented e on Digit2, gives that position's 50.
// The keypad turns this round: "ArrowLeft" on Numpad4 is 100, not 37. F1 to F12 run from 112 to
// 123, and F13 gives 0 instead of 124.
INSTANTIATE_TEST_SUITE_P(
    Keys, WebKeyMap,
    testing::Values(
        // Letters by meaning, either case; digits.
        KeyCase{"a", "KeyA", 65}, KeyCase{"A", "KeyA", 65}, KeyCase{"z", "KeyY", 90},
        KeyCase{"p", "KeyP", 80}, KeyCase{"0", "Digit0", 48}, KeyCase{"9", "Digit9", 57},
        // Named keys.
        KeyCase{"Enter", "Enter", 13}, KeyCase{"Escape", "Escape", 27}, KeyCase{" ", "Space", 32},
        KeyCase{"Backspace", "Backspace", 8}, KeyCase{"Tab", "Tab", 9},
        KeyCase{"ArrowLeft", "ArrowLeft", 37}, KeyCase{"ArrowUp", "ArrowUp", 38},
        KeyCase{"ArrowRight", "ArrowRight", 39}, KeyCase{"ArrowDown", "ArrowDown", 40},
        KeyCase{"Shift", "ShiftRight", 16}, KeyCase{"Control", "ControlLeft", 17},
        KeyCase{"Alt", "AltLeft", 18}, KeyCase{"Home", "Home", 36}, KeyCase{"Delete", "Delete", 46},
        KeyCase{"F1", "F1", 112}, KeyCase{"F10", "F10", 121}, KeyCase{"F12", "F12", 123},
        KeyCase{"F13", "F13", 0},
        // Punctuation by meaning; a meaning without a code falls back to the US position.
        KeyCase{";", "Semicolon", 186}, KeyCase{"-", "Minus", 189}, KeyCase{"/", "Slash", 191},
        KeyCase{"\xc3\xb6", "Semicolon", 186}, KeyCase{"\xd0\xb9", "KeyQ", 81},
        KeyCase{"\xc3\xa9", "Digit2", 50},
        // Keypad keys by position, whatever Num Lock makes of them.
        KeyCase{"4", "Numpad4", 100}, KeyCase{"ArrowLeft", "Numpad4", 100},
        KeyCase{"Enter", "NumpadEnter", 13}, KeyCase{"+", "NumpadAdd", 107},
        // Nothing the game has a code for.
        KeyCase{"Dead", "", 0}, KeyCase{"Unidentified", "", 0}, KeyCase{"", "", 0},
        KeyCase{nullptr, nullptr, 0}, KeyCase{"AudioVolumeUp", "AudioVolumeUp", 0}));

// The three flags are set one at a time, and each is enough by itself to leave the key to the
// browser.
TEST(WebKeyMap, LeavesTheBrowsersOwnKeysToTheBrowser)
{
    EXPECT_FALSE(webbackend::leaveToBrowser("Enter", false, false, false));
    EXPECT_FALSE(webbackend::leaveToBrowser("ArrowLeft", false, false, false));
    EXPECT_FALSE(webbackend::leaveToBrowser(" ", false, false, false));
    EXPECT_TRUE(webbackend::leaveToBrowser("F5", false, false, false));
    // F12 has a code in the key map and is still the browser's, so a code alone does not mean that
    // the game may take the key.
    EXPECT_TRUE(webbackend::leaveToBrowser("F12", false, false, false));
    EXPECT_TRUE(webbackend::leaveToBrowser("r", true, false, false));
    EXPECT_TRUE(webbackend::leaveToBrowser("Tab", false, true, false));
    EXPECT_TRUE(webbackend::leaveToBrowser("w", false, false, true));
    EXPECT_FALSE(webbackend::leaveToBrowser(nullptr, false, false, false));
}

// F11 counts by itself, Enter only with the flag set.
TEST(WebKeyMap, FullScreenKeysAreTheBrowsers)
{
    EXPECT_TRUE(webbackend::isFullScreenToggle("F11", false));
    EXPECT_TRUE(webbackend::isFullScreenToggle("Enter", true));
    EXPECT_FALSE(webbackend::isFullScreenToggle("Enter", false));
    EXPECT_FALSE(webbackend::isFullScreenToggle("F10", false));
    // The flag is set here so that a null key reaches the case where Enter would count.
    EXPECT_FALSE(webbackend::isFullScreenToggle(nullptr, true));
}

} // namespace
