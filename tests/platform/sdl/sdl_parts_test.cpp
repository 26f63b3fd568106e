/** @file sdl_parts_test.cpp  The desktop backend's parts that need no window or audio
 *  hardware: the desktop's controls, key codes, the message queue, frame pacing, the
 *  frame's placement and enlargement, and the wave queue. */
#include "platform/message_queue.h"
#include "platform/sdl/desktop_controls.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/frame_scaler.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/wave_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using namespace sdlbackend;
using device::MessageQueue;
using device::stylusParam;

// --- key codes ---------------------------------------------------------------

struct KeyCase {
    // The test feeds both halves of a key event: the key is what the layout types, the scancode is
    // the position on the keyboard. A code of 0 stands for no virtual key.
    SDL_Keycode key;
    SDL_Scancode scancode;
    uint8_t code;
};

// GoogleTest finds this overload through the argument's type and uses it to describe a failing
// row. The cast to int matters: a uint8_t would be written as a character, so 65 would appear as
// A.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << "key " << c.key << ", scancode " << c.scancode << " -> " << int(c.code);
}

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, GivesTheVirtualKeyCode)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(virtualKeyFor(c.key, c.scancode), c.code);
}

// The rows settle which half of the event wins. A Latin letter goes by the key, so SDLK_a at the
// position of Q is 65; a keypad digit goes by the scancode, so SDLK_HOME from KP_7 is 103 and not
// a Home code. Keep such conflicting pairs when rows are added, since rows where both halves agree
// cannot tell the order of the lookups.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(
        KeyCase{SDLK_a, SDL_SCANCODE_A, 65}, KeyCase{SDLK_z, SDL_SCANCODE_Z, 90},
        KeyCase{SDLK_p, SDL_SCANCODE_P, 80},
        // A layout where the key at the position of Q types 'a' (AZERTY) gives 'A'.
        KeyCase{SDLK_a, SDL_SCANCODE_Q, 65},
        // A letter of another alphabet falls back to the key's US position.
        KeyCase{0x444, SDL_SCANCODE_A, 65}, KeyCase{SDLK_0, SDL_SCANCODE_0, 48},
        KeyCase{SDLK_9, SDL_SCANCODE_9, 57},
        // The digit row of a layout whose unshifted keys type symbols.
        KeyCase{SDLK_AMPERSAND, SDL_SCANCODE_1, 49}, KeyCase{SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        KeyCase{SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        KeyCase{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27}, KeyCase{SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        KeyCase{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8}, KeyCase{SDLK_TAB, SDL_SCANCODE_TAB, 9},
        KeyCase{SDLK_LEFT, SDL_SCANCODE_LEFT, 37}, KeyCase{SDLK_UP, SDL_SCANCODE_UP, 38},
        KeyCase{SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39}, KeyCase{SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
        KeyCase{SDLK_F1, SDL_SCANCODE_F1, 112}, KeyCase{SDLK_F10, SDL_SCANCODE_F10, 121},
        KeyCase{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
        KeyCase{SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16}, KeyCase{SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
        KeyCase{SDLK_LALT, SDL_SCANCODE_LALT, 18},
        // Keypad digits keep their codes with Num Lock on (digit) and off (Home etc.).
        KeyCase{SDLK_KP_0, SDL_SCANCODE_KP_0, 96}, KeyCase{SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
        KeyCase{SDLK_HOME, SDL_SCANCODE_KP_7, 103},
        KeyCase{SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
        KeyCase{SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187},
        KeyCase{SDLK_COMMA, SDL_SCANCODE_COMMA, 188}, KeyCase{SDLK_MINUS, SDL_SCANCODE_MINUS, 189},
        KeyCase{SDLK_PERIOD, SDL_SCANCODE_PERIOD, 190},
        KeyCase{SDLK_SLASH, SDL_SCANCODE_SLASH, 191},
        KeyCase{SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192},
        KeyCase{SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
        KeyCase{SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220},
        KeyCase{SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221},
        KeyCase{SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
        // A punctuation key of another layout falls back to its US position.
        KeyCase{0xF6, SDL_SCANCODE_SEMICOLON, 186},
        // Keys without a code.
        KeyCase{SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0},
        KeyCase{SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0}));

TEST(ControllerButtons, DriveTheArrowsEnterAndPause)
{
    // The codes match those of the keyboard table, so Start sends the same 80 as the P key and A
    // the same 13 as Enter. INVALID is -1 and MAX lies one past the last button: a number outside
    // the range at either end must give 0.
    const std::pair<int, uint8_t> cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 38},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 40},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 37}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 39},
        {SDL_CONTROLLER_BUTTON_A, 13},         {SDL_CONTROLLER_BUTTON_START, 80},
        {SDL_CONTROLLER_BUTTON_B, 0},          {SDL_CONTROLLER_BUTTON_BACK, 0},
        {SDL_CONTROLLER_BUTTON_INVALID, 0},    {SDL_CONTROLLER_BUTTON_MAX, 0},
    };
    for (const auto& [button, code] : cases)
        EXPECT_EQ(virtualKeyForButton(button), code) << "button " << button;
}

TEST(FullScreenToggle, IsF11OrAltEnterOnly)
{
    EXPECT_TRUE(isFullScreenToggle(SDLK_F11, KMOD_NONE));
    EXPECT_TRUE(isFullScreenToggle(SDLK_RETURN, KMOD_LALT));
    // Num Lock shows up in the modifier bits as well, so Alt has to be tested as a bit; comparing
    // the whole state with KMOD_RALT would miss this press.
    EXPECT_TRUE(isFullScreenToggle(SDLK_RETURN, KMOD_RALT | KMOD_NUM));
    EXPECT_TRUE(isFullScreenToggle(SDLK_KP_ENTER, KMOD_LALT));
    EXPECT_FALSE(isFullScreenToggle(SDLK_RETURN, KMOD_NONE));
    EXPECT_FALSE(isFullScreenToggle(SDLK_RETURN, KMOD_LCTRL | KMOD_LSHIFT));
    // Alt does not turn another function key into the toggle.
    EXPECT_FALSE(isFullScreenToggle(SDLK_F10, KMOD_LALT));
}

// --- message queue -------------------------------------------------------------

WindowHandle fakeWindow(uintptr_t n) { return reinterpret_cast<WindowHandle>(n * 16); }

TEST(MessageQueue, KeepsOrderAndMergesOnlyRunsOfStylusMoves)
{
    MessageQueue queue;
    const WindowHandle w = fakeWindow(1);
    queue.post({w, kMsgStylusDown, 0, makeStylusParam(1, 1)});
    // Three moves in a row become one entry holding the newest position, (4, 4), so the eight
    // posts leave six entries.
    queue.post({w, kMsgStylusMove, 0, makeStylusParam(2, 2)});
    queue.post({w, kMsgStylusMove, 0, makeStylusParam(3, 3)});
    queue.post({w, kMsgStylusMove, 0, makeStylusParam(4, 4)});
    queue.post({w, kMsgKeyDown, 13, 0});
    queue.post({w, kMsgKeyDown, 13, 0}); // never merged
    // This move stays separate because key messages now stand between it and the earlier moves;
    // merging across them would change the order of the input.
    queue.post({w, kMsgStylusMove, 0, makeStylusParam(5, 5)});
    queue.post({w, kMsgStylusUp, 0, makeStylusParam(5, 5)});

    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kMsgStylusDown, makeStylusParam(1, 1)},
        {kMsgStylusMove, makeStylusParam(4, 4)},
        {kMsgKeyDown, 0},
        {kMsgKeyDown, 0},
        {kMsgStylusMove, makeStylusParam(5, 5)},
        {kMsgStylusUp, makeStylusParam(5, 5)},
    };
    // The size is asserted before the loop so that a wrong merge stops the test here, not in a
    // series of misleading mismatches.
    ASSERT_EQ(queue.size(), expected.size());
    for (const auto& [message, lparam] : expected) {
        Message taken{};
        ASSERT_TRUE(queue.take(&taken, w));
        EXPECT_EQ(taken.message, message);
        EXPECT_EQ(taken.lparam, lparam);
        EXPECT_EQ(taken.window, w);
    }
}

TEST(MessageQueue, TakesOnlyTheAskedWindowsMessagesAndLeavesTheRecordWhenEmpty)
{
    MessageQueue queue;
    // The last field serves here as a tag, 1 or 2, to tell the two moves apart; it is not meant as
    // a position.
    queue.post({fakeWindow(1), kMsgStylusMove, 0, 1});
    queue.post({fakeWindow(2), kMsgStylusMove, 0, 2}); // another window: not merged
    queue.post({fakeWindow(1), kMsgKeyUp, 27, 0});

    Message taken{};
    // The message is taken from the middle of the queue, behind one for window 1, and the
    // remaining two must keep their order.
    ASSERT_TRUE(queue.take(&taken, fakeWindow(2)));
    EXPECT_EQ(taken.lparam, 2u);
    ASSERT_TRUE(queue.take(&taken, nullptr)); // any window: the oldest
    EXPECT_EQ(taken.lparam, 1u);
    EXPECT_FALSE(queue.take(&taken, fakeWindow(2)));
    EXPECT_EQ(taken.lparam, 1u); // untouched
    ASSERT_TRUE(queue.take(&taken, fakeWindow(1)));
    EXPECT_EQ(taken.wparam, 27u);
    EXPECT_FALSE(queue.take(&taken, nullptr));
    EXPECT_EQ(taken.wparam, 27u);
    // The queue is empty by now, so this call has nothing to store and must return false without
    // touching the null record.
    EXPECT_FALSE(queue.take(nullptr, nullptr));
}

TEST(StylusParam, ClampsToTheScreen)
{
    struct Case {
        int x, y;
        uint16_t cx, cy;
    };
    // Each axis is clamped by itself to 0..239 and 0..319: (-100000, 500) gives (0, 319). The
    // extreme integers are there to catch arithmetic that would overflow before the clamp.
    const Case cases[] = {
        {0, 0, 0, 0},           {239, 319, 239, 319},           {120, 160, 120, 160},
        {-1, -7, 0, 0},         {240, 320, 239, 319},           {100000, -100000, 239, 0},
        {-100000, 500, 0, 319}, {INT32_MIN, INT32_MAX, 0, 319},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stylusParam(c.x, c.y), makeStylusParam(c.cx, c.cy)) << c.x << ", " << c.y;
}

// --- the desktop's controls ---------------------------------------------------------

struct Posted {
    // The window is left out of the record because taken() checks it for each message.
    uint32_t message, wparam, lparam;
    // The defaulted comparison lets a whole vector be compared at once, which checks the number
    // and the order of the messages as well as their contents.
    bool operator==(const Posted&) const = default;
};

// The stream is set back to decimal after the message number, since std::hex would otherwise stay
// in force for the parameters that follow.
void PrintTo(const Posted& p, std::ostream* out)
{
    *out << "{0x" << std::hex << p.message << std::dec << ", " << p.wparam << ", " << p.lparam
         << "}";
}

class DesktopControlsTest : public ::testing::Test {
  protected:
    // The members below are already initialised when this body runs, so the window handle is valid
    // here.
    DesktopControlsTest() { controls.reset(window); }

    /** The messages posted since the last call, all to the window. */
    std::vector<Posted> taken()
    {
        std::vector<Posted> out;
        Message m{};
        // A null window takes messages of whichever window they carry, so one posted to the wrong
        // window is reported by the check below instead of staying behind unseen. The loop empties
        // the queue, and the next call therefore sees just what was posted in between.
        while (queue.take(&m, nullptr)) {
            EXPECT_EQ(m.window, window);
            out.push_back({m.message, m.wparam, m.lparam});
        }
        return out;
    }

    static constexpr Posted kPause{kMsgPauseRequest, 0, 0};
    static constexpr Posted kDeactivate{kMsgActivate, 0, 0};
    static constexpr Posted kCancelCapture{kMsgCancelCapture, 0, 0};
    // The fire message carries the state of the button in wparam: 1 for pressed, 0 for released.
    static constexpr Posted kFireDown{kMsgFireButton, 1, 0};
    static constexpr Posted kFireUp{kMsgFireButton, 0, 0};

    // The queue has to stay declared before the controls, which are built from it: members are
    // constructed in the order of their declaration.
    MessageQueue queue;
    DesktopControls controls{queue};
    WindowHandle window = fakeWindow(3);
};

TEST_F(DesktopControlsTest, LosingTheFocusPausesAfterTheGraceTimeAndNeverEndsTheProgram)
{
    const uint64_t grace = DesktopControls::kFocusLossGraceMs;
    controls.focusLost(1000);
    // One millisecond before the end of the grace time nothing may be sent; at exactly the grace
    // time the pause is due, so the limit itself counts as elapsed.
    controls.update(1000 + grace - 1);
    EXPECT_EQ(taken(), std::vector<Posted>{});
    controls.update(1000 + grace);
    EXPECT_EQ(taken(), std::vector<Posted>{kPause});
    controls.update(60000); // once per loss
    controls.focusGained(); // the game stays paused: nothing to undo
    EXPECT_EQ(taken(), std::vector<Posted>{});

    // A loss undone within the grace time (a grab, the switch to full screen) is none.
    controls.focusLost(70000);
    controls.focusLost(70150); // a second report does not restart the clock
    controls.focusGained();
    // Ten seconds after the loss a pending pause would long be due, so silence here shows that
    // regaining the focus dropped it.
    controls.update(80000);
    EXPECT_EQ(taken(), std::vector<Posted>{});
}

TEST_F(DesktopControlsTest, MinimizingPausesAtOnceAndLetsGoOfHeldButtons)
{
    controls.leftButton(true, 10, 20);
    controls.mouseMoved(30, 40);
    controls.rightButton(true);
    controls.focusLost(500);
    controls.minimized();
    controls.update(100000); // the pending loss of focus was taken by the minimize
    // The releases come before the pause, and the stylus is lifted at (30, 40), the position of
    // the last move, not at (10, 20) where it went down. There is a single pause although both a
    // loss of focus and a minimize were reported.
    const std::vector<Posted> expected = {
        {kMsgStylusDown, 0, makeStylusParam(10, 20)},
        {kMsgStylusMove, 0, makeStylusParam(30, 40)},
        kFireDown,
        {kMsgStylusUp, 0, makeStylusParam(30, 40)},
        kFireUp,
        kPause,
    };
    EXPECT_EQ(taken(), expected);
    // The real releases that may follow send nothing more; moves without a button neither.
    controls.leftButton(false, 30, 40);
    controls.rightButton(false);
    controls.mouseMoved(50, 60);
    EXPECT_EQ(taken(), std::vector<Posted>{});
}

TEST_F(DesktopControlsTest, ClosingAndEscapesReleaseAreTheDevicesDeactivation)
{
    controls.closeRequested();
    EXPECT_EQ(taken(), std::vector<Posted>{kDeactivate});

    // Escape never reaches the game as a key; its release after its press closes.
    controls.keyDown(27, false);
    EXPECT_EQ(taken(), std::vector<Posted>{});
    controls.keyUp(27, true);
    EXPECT_EQ(taken(), std::vector<Posted>{kDeactivate});

    // A release without a press here (pressed in another window) does nothing; nor does
    // the release SDL makes up for a held key when the focus goes.
    controls.keyUp(27, true);
    controls.keyDown(27, false);
    controls.keyUp(27, false);
    EXPECT_EQ(taken(), std::vector<Posted>{});
    // Nor one whose press came before the player looked away.
    controls.keyDown(27, false);
    controls.minimized();
    // The press was forgotten by the minimize, so this release with focus finds nothing to
    // complete and the pause is all that was posted.
    controls.keyUp(27, true);
    EXPECT_EQ(taken(), std::vector<Posted>{kPause});
}

TEST_F(DesktopControlsTest, EscapeWhileAKeyIsCapturedCancelsTheCaptureAndNothingElse)
{
    // The press cancels at once; its release, when the capture is over, closes nothing.
    controls.keyDown(27, true);
    EXPECT_EQ(taken(), std::vector<Posted>{kCancelCapture});
    // The release looks just like the one that closes the program. What differs is the press,
    // which was used up by the cancel and must not count as the first half of a close.
    controls.keyUp(27, true);
    EXPECT_EQ(taken(), std::vector<Posted>{});
    // The next Escape, with no capture, closes as always.
    controls.keyDown(27, false);
    controls.keyUp(27, true);
    EXPECT_EQ(taken(), std::vector<Posted>{kDeactivate});
}

TEST_F(DesktopControlsTest, OtherKeysPassThroughAlsoWhenReleasedWithoutFocus)
{
    controls.keyDown(80, false);
    controls.keyDown(0, true); // a key without a code
    // The release is passed on even though the focus is gone; a key whose release got lost would
    // stay held in the game.
    controls.keyUp(80, false);
    controls.keyUp(0, true);
    EXPECT_EQ(taken(), (std::vector<Posted>{{kMsgKeyDown, 80, 0}, {kMsgKeyUp, 80, 0}}));
}

TEST_F(DesktopControlsTest, TheRightButtonIsThePortsFireButtonPressedAndReleasedOnce)
{
    controls.rightButton(true);
    controls.rightButton(true); // no second press
    controls.rightButton(false);
    controls.rightButton(false); // nor a second release
    EXPECT_EQ(taken(), (std::vector<Posted>{kFireDown, kFireUp}));
}

TEST_F(DesktopControlsTest, NothingIsPostedWithoutAWindowAndANewWindowForgetsHeldControls)
{
    // These calls leave a held stylus, a held fire button, an Escape press and a pending loss of
    // focus behind, so the reset has each kind of state to forget.
    controls.leftButton(true, 1, 1);
    controls.rightButton(true);
    controls.keyDown(27, false);
    controls.focusLost(0);
    // The presses above posted messages of their own; they are dropped so that the size check
    // below counts just what happens without a window.
    queue.clear();
    controls.reset(nullptr);
    controls.closeRequested();
    controls.keyDown(65, false);
    controls.keyDown(27, true);
    controls.update(100000);
    EXPECT_EQ(queue.size(), 0u);

    controls.reset(window);
    // None of these releases has a matching press since the reset, and the loss of focus belonged
    // to the time before it, so neither a release, a close nor a pause may appear.
    controls.leftButton(false, 1, 1);
    controls.rightButton(false);
    controls.keyUp(27, true);
    controls.update(200000);
    EXPECT_EQ(taken(), std::vector<Posted>{});
}

// --- frame pacing ----------------------------------------------------------------

TEST(FramePacer, WithoutVsyncSleepsTheRestOfTheRefreshPeriod)
{
    FramePacer pacer;
    pacer.configure(60, false);
    // A period at 60 Hz is 16.67 ms and the sleep is cut to whole milliseconds: 16 after 0 ms, and
    // 6 after 10 ms, where 6.67 ms remain. Rounding up would sleep past the refresh.
    EXPECT_EQ(pacer.delayBeforePresent(0.0), 16u);
    EXPECT_EQ(pacer.delayBeforePresent(10.0), 6u);
    EXPECT_EQ(pacer.delayBeforePresent(16.7), 0u);
    EXPECT_EQ(pacer.delayBeforePresent(250.0), 0u);
    // A negative, undefined or infinite time gives no sleep at all, so a bad clock reading cannot
    // turn into a long stall.
    EXPECT_EQ(pacer.delayBeforePresent(-3.0), 0u);
    EXPECT_EQ(pacer.delayBeforePresent(std::nan("")), 0u);
    EXPECT_EQ(pacer.delayBeforePresent(std::numeric_limits<double>::infinity()), 0u);

    pacer.configure(120, false);
    EXPECT_EQ(pacer.delayBeforePresent(0.0), 8u);
    pacer.configure(0, false); // unknown refresh rate: 60 Hz
    EXPECT_EQ(pacer.delayBeforePresent(0.0), 16u);
    pacer.configure(-5, false);
    EXPECT_EQ(pacer.delayBeforePresent(0.0), 16u);
}

TEST(FramePacer, EndsTheSleepEarlyOnlyWhilePresentsWaitForTheBlank)
{
    FramePacer pacer;
    pacer.configure(60, true);
    // The pacer judges by measured presents, not by the vsync setting alone. A hundred equal
    // measurements are plenty for it to settle, whatever number it needs.
    for (int i = 0; i < 100; ++i)
        pacer.presented(4.0); // presents block: vsync holds
    EXPECT_TRUE(pacer.presentsWait());
    // Part of the period is left for the present itself to wait in, hence 13 instead of 16. After
    // 14 ms the remaining 2.67 ms are less than that reserve, so the sleep is 0.
    EXPECT_EQ(pacer.delayBeforePresent(0.0), 13u);
    EXPECT_EQ(pacer.delayBeforePresent(14.0), 0u);

    for (int i = 0; i < 100; ++i)
        pacer.presented(0.1); // vsync asked for but ignored
    EXPECT_FALSE(pacer.presentsWait());
    EXPECT_EQ(pacer.delayBeforePresent(0.0), 16u);

    // Invalid durations must not tip the judgement back to waiting.
    pacer.presented(std::nan(""));
    pacer.presented(-1.0);
    EXPECT_FALSE(pacer.presentsWait());

    // With vsync off the same 4 ms presents count for nothing: they are slow for some other
    // reason, and a shortened sleep would just let the loop run too fast.
    pacer.configure(60, false);
    for (int i = 0; i < 100; ++i)
        pacer.presented(4.0); // slow presents without vsync
    EXPECT_FALSE(pacer.presentsWait());
    EXPECT_EQ(pacer.delayBeforePresent(0.0), 16u);
}

TEST(FramePacer, AFrameLeftOutWaitsTheWholePeriodEvenWhilePresentsWaitForTheBlank)
{
    FramePacer pacer;
    pacer.configure(60, true);
    for (int i = 0; i < 100; ++i)
        pacer.presented(4.0);
    ASSERT_TRUE(pacer.presentsWait());
    // No present follows to wait for the blank: the loop sleeps the full period.
    EXPECT_EQ(pacer.delayWithoutPresent(0.0), 16u);
    // Of 16.67 ms, 2.67 remain and 2 are slept; delayBeforePresent gives 0 for the same 14 ms
    // because it holds its reserve back.
    EXPECT_EQ(pacer.delayWithoutPresent(14.0), 2u);
    EXPECT_EQ(pacer.delayWithoutPresent(16.7), 0u);
    EXPECT_EQ(pacer.delayWithoutPresent(-1.0), 0u);
    EXPECT_EQ(pacer.delayWithoutPresent(std::nan("")), 0u);
    pacer.configure(144, false);
    EXPECT_EQ(pacer.delayWithoutPresent(0.0), 6u);
}

// --- presenting the frame ----------------------------------------------------------

TEST(FramePlacement, LargestWholeScaleCentredAndPointsMapBackToFramePixels)
{
    struct Case {
        int w, h, scale, left, top;
    };
    // For 1920x1080 the width allows 8 and the height 3, so the scale is 3 and the margins are
    // (1920 - 720) / 2 = 600 and (1080 - 960) / 2 = 60. One pixel short of 720 drops the scale to
    // 2, with 119.5 cut to 119. A window smaller than the frame keeps scale 1 and gets negative
    // margins, which crop the frame evenly.
    const Case cases[] = {
        {240, 320, 1, 0, 0},      {480, 640, 2, 0, 0},     {720, 960, 3, 0, 0},
        {1920, 1080, 3, 600, 60}, {719, 960, 2, 119, 160}, {100, 100, 1, -70, -110},
    };
    for (const Case& c : cases) {
        const FramePlacement p = placeFrame(c.w, c.h);
        EXPECT_EQ(p.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(p.top, c.top) << c.w << "x" << c.h;
    }
    // At scale 3, window pixels 258..260 are frame column 86; 257 is still column 85.
    const FramePlacement p = placeFrame(720, 960);
    int x = 0, y = 0;
    p.toFrame(257, 0, &x, &y);
    EXPECT_EQ(x, 85);
    p.toFrame(258, 959, &x, &y);
    EXPECT_EQ(x, 86);
    EXPECT_EQ(y, 319);
    // Left of and above a centred frame is outside it, not on its first column.
    const FramePlacement wide = placeFrame(1920, 1080);
    // The point lies one pixel before the frame on both axes, and -1 / 3 in integer division would
    // give 0; the mapping has to round down to get -1.
    wide.toFrame(599, 59, &x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    // The first pixel right of the frame maps to column 240, one past the last, so callers get
    // points outside the frame unclamped.
    wide.toFrame(600 + 3 * 240, 60, &x, &y);
    EXPECT_EQ(x, 240);
}

TEST(ChangedRows, FindsTheBandOfRowsThatDiffer)
{
    std::vector<uint16_t> shown(kFrameWidth * kFrameHeight, 0x1234);
    std::vector<uint16_t> frame = shown;
    int first = -1, last = -1;
    EXPECT_FALSE(changedRows(frame.data(), shown.data(), &first, &last));

    struct Case {
        std::vector<std::pair<int, int>> pixels; // (x, y) changed
        int first, last;
    };
    const Case cases[] = {
        {{{0, 0}}, 0, 0},
        {{{239, 319}}, 319, 319},
        {{{5, 17}, {200, 250}}, 17, 250},
        {{{0, 0}, {239, 319}}, 0, 319},
    };
    for (const Case& c : cases) {
        // Each case starts from an identical copy and flips the lowest bit of the listed pixels,
        // the smallest difference a pixel can have.
        frame = shown;
        for (const auto& [x, y] : c.pixels)
            frame[y * kFrameWidth + x] ^= 1;
        ASSERT_TRUE(changedRows(frame.data(), shown.data(), &first, &last));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(ScaleRows, RepeatsEachPixelScaleTimesInBothDirectionsThroughThePalette)
{
    // There is one entry for each 16-bit pixel value, and i * 3 stays below 2^24, so all the
    // colours differ and the top byte stays 0xFF.
    std::vector<uint32_t> palette(65536);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = 0xFF000000u | static_cast<uint32_t>(i * 3);
    // The odd factor makes the low 16 bits run through all 65536 values before one repeats, so
    // neighbouring pixels differ and a shifted or swapped pixel is noticed.
    std::vector<uint16_t> frame(kFrameWidth * kFrameHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>(i * 7919);

    for (const int scale : {1, 2, 3}) {
        // A surface with a wider pitch than the scaled frame and a margin that must stay.
        const int pitchPixels = kFrameWidth * scale + 5;
        const int rows = kFrameHeight * scale;
        // The filler cannot be mistaken for a scaled pixel, since its top byte is 0xDE and that of
        // each palette colour is 0xFF.
        std::vector<uint32_t> surface(static_cast<size_t>(pitchPixels) * rows, 0xDEADBEEF);
        const int first = 10, last = 12;
        // The destination passed in is already the first row to be written, while the frame is
        // passed from its start. At scale 2 the pitch is 485 pixels and row 10 begins at 10 * 2 *
        // 485 = 9700.
        auto* out = reinterpret_cast<uint8_t*>(surface.data() + first * scale * pitchPixels);
        scaleRows(frame.data(), palette.data(), first, last, scale, out, pitchPixels * 4);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < pitchPixels; ++x) {
                const uint32_t got = surface[static_cast<size_t>(y) * pitchPixels + x];
                const int fy = y / scale, fx = x / scale;
                // Rows outside the band and the five margin pixels of each row must still hold the
                // filler, so writing too much fails just like writing too little.
                const bool inside = fy >= first && fy <= last && x < kFrameWidth * scale;
                const uint32_t want = inside ? palette[frame[fy * kFrameWidth + fx]] : 0xDEADBEEFu;
                ASSERT_EQ(got, want) << "scale " << scale << " at " << x << ", " << y;
            }
    }
}

TEST(SoftwareGl, IsToldByTheRendererName)
{
    EXPECT_TRUE(isSoftwareGl("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(isSoftwareGl("softpipe"));
    EXPECT_TRUE(isSoftwareGl("Mesa X11 Software Rasterizer"));
    EXPECT_TRUE(isSoftwareGl("GDI Generic"));
    EXPECT_FALSE(isSoftwareGl("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    EXPECT_FALSE(isSoftwareGl("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
    // A hardware driver may name LLVM too, and Mesa appears in names of both kinds, so neither
    // word alone can decide.
    EXPECT_FALSE(isSoftwareGl("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"));
    EXPECT_FALSE(isSoftwareGl(nullptr));
}

// --- wave queue ------------------------------------------------------------------

WaveHeader headerFor(const std::vector<uint8_t>& samples)
{
    WaveHeader header{};
    // The header merely points at the samples; the vector must outlive it and must not be resized
    // while the header is in use.
    header.data = samples.data();
    header.length = static_cast<uint32_t>(samples.size());
    return header;
}

std::vector<uint8_t> play(WaveQueue& queue, size_t length)
{
    // The output starts out as 0xEE so that a byte fill() leaves unwritten shows up instead of
    // passing for silence.
    std::vector<uint8_t> out(length, 0xEE);
    queue.fill(out.data(), out.size());
    return out;
}

using Bytes = std::vector<uint8_t>;

TEST(WaveQueue, PlaysBuffersOneAfterAnotherThenSilence)
{
    const Bytes a = {10, 20, 30};
    const Bytes b = {40, 50};
    WaveHeader ha = headerFor(a);
    WaveHeader hb = headerFor(b);
    WaveQueue queue;
    EXPECT_EQ(play(queue, 3), (Bytes{128, 128, 128}));
    queue.append(&ha);
    queue.append(&hb);
    queue.append(&ha); // the same buffer again plays again
    EXPECT_EQ(play(queue, 2), (Bytes{10, 20}));
    // One request spans three entries: the last byte of a, all of b and the first byte of a again.
    // The two finished entries leave the queue, while the partly played one still counts, hence
    // the size of 1.
    EXPECT_EQ(play(queue, 4), (Bytes{30, 40, 50, 10}));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(play(queue, 5), (Bytes{20, 30, 128, 128, 128}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(WaveQueue, ClearStopsAtOnceAndTheNextBufferStartsFromItsBeginning)
{
    const Bytes a = {1, 2, 3, 4};
    const Bytes b = {5, 6};
    WaveHeader ha = headerFor(a);
    WaveHeader hb = headerFor(b);
    WaveQueue queue;
    queue.append(&ha);
    queue.append(&hb);
    EXPECT_EQ(play(queue, 2), (Bytes{1, 2}));
    queue.clear();
    EXPECT_EQ(play(queue, 2), (Bytes{128, 128}));
    // Two bytes of this buffer had been played before the clear; a read position left over from
    // then would make it start at 3.
    queue.append(&ha);
    EXPECT_EQ(play(queue, 5), (Bytes{1, 2, 3, 4, 128}));
}

TEST(WaveQueue, RemoveDropsEveryEntryOfThatBufferEvenWhilePlaying)
{
    const Bytes a = {1, 2, 3};
    const Bytes b = {7, 8};
    WaveHeader ha = headerFor(a);
    WaveHeader hb = headerFor(b);
    WaveQueue queue;
    queue.append(&ha);
    queue.append(&hb);
    queue.append(&ha);
    EXPECT_EQ(play(queue, 1), (Bytes{1}));
    // Both entries of a go, the one being played and the one waiting. The read position goes with
    // them, otherwise b would start at 8 instead of 7.
    queue.remove(&ha);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(play(queue, 3), (Bytes{7, 8, 128}));
}

TEST(WaveQueue, IgnoresBuffersWithoutSamplesAndKeepsOrderPastItsFirstStorage)
{
    WaveQueue queue;
    WaveHeader empty{};
    queue.append(nullptr);
    queue.append(&empty);
    EXPECT_EQ(queue.size(), 0u);

    // Wrap the ring first, then make it grow while its start is not at index 0.
    std::vector<Bytes> samples;
    // Each buffer is a single byte holding its own number, so the output directly shows the order
    // of the entries.
    for (int i = 0; i < 70; ++i)
        samples.push_back(Bytes{static_cast<uint8_t>(i)});
    // All headers are in place before the first address is queued, because a growing vector would
    // move them and leave the queue with dangling pointers.
    std::vector<WaveHeader> headers;
    for (const Bytes& s : samples)
        headers.push_back(headerFor(s));
    for (int i = 0; i < 10; ++i)
        queue.append(&headers[i]);
    Bytes expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(play(queue, 10), expected);
    for (int i = 10; i < 70; ++i)
        queue.append(&headers[i]);
    EXPECT_EQ(queue.size(), 60u);
    expected.clear();
    for (int i = 10; i < 70; ++i)
        expected.push_back(static_cast<uint8_t>(i));
    // One byte more than the samples is requested, so the end of the queue is checked as well.
    expected.push_back(128);
    EXPECT_EQ(play(queue, 61), expected);
}

TEST(WaveQueue, VolumeScalesAroundTheSilenceLevelAtOnce)
{
    const Bytes a = {0, 64, 128, 192, 255, 0, 255};
    WaveHeader ha = headerFor(a);
    WaveQueue queue;
    queue.append(&ha);
    EXPECT_EQ(play(queue, 2), (Bytes{0, 64})); // full level: as written
    queue.setVolume(0x8000);
    // Half volume halves the distance from 128: 192 is 64 above and becomes 160, and 255 is 127
    // above, where 63.5 is cut to 63 and gives 191.
    EXPECT_EQ(play(queue, 3), (Bytes{128, 160, 191}));
    queue.setVolume(0);
    // Two samples were left and are used up although nothing is heard; muting does not hold the
    // playback, so the queue is empty afterwards.
    EXPECT_EQ(play(queue, 3), (Bytes{128, 128, 128})); // silence stays silence
    EXPECT_EQ(queue.size(), 0u);
    queue.append(&ha);
    queue.setVolume(1);
    // At the lowest level even -128 scales to a fraction, which has to be cut towards zero;
    // rounding down would give 127.
    EXPECT_EQ(play(queue, 7), (Bytes{128, 128, 128, 128, 128, 128, 128}));
    // The highest setting must leave the samples exactly as they are. Plain scaling by 65535 /
    // 65536 would turn 0 into 1, as -127.998 is cut to -127.
    queue.setVolume(0xFFFF);
    queue.append(&ha);
    EXPECT_EQ(play(queue, 7), a);
}

TEST(WaveQueue, SixteenBitSamplesAreSignedAndSilenceIsZero)
{
    // 1000, -1000, 32767, -32768 little-endian.
    const Bytes a = {0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x80};
    // The length counts bytes, so these 8 bytes are four samples, and the request for 10 below
    // ends with one sample of silence.
    WaveHeader ha = headerFor(a);
    WaveQueue queue(SampleFormat::Signed16);
    queue.append(&ha);
    queue.setVolume(0x8000);
    // 500, -500, 16383, -16384: truncated towards zero
    EXPECT_EQ(play(queue, 10), (Bytes{0xF4, 0x01, 0x0C, 0xFE, 0xFF, 0x3F, 0x00, 0xC0, 0, 0}));
}

} // namespace
