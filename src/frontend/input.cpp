/** @file input.cpp  The state the key and stylus handlers share, and the actions both
 *  of them take. */
#include "frontend/input.h"

#include "frontend/high_scores.h"
#include "frontend/input_internal.h"
#include "frontend/screen_mode.h"
#include "frontend/settings_file.h"

InputState input;

namespace inputdetail {

void menuEffect(SoundId id)
{
    if (settings.SoundOn != 0) playEffect(id);
}

void setVolume(int32_t volume)
{
    settings.Volume = volume;
    setDeviceVolume(volume);
}

void toggleSound()
{
    settings.SoundOn = settings.SoundOn != 0 ? 0 : 1;
    menuEffect(SoundSelect);
}

void startKeyCapture(int index)
{
    input.KeyCapture = 1;
    input.captureIndex = static_cast<uint16_t>(index);
}

void finishNameEntry()
{
    input.MenuCursor[HighScores] = insertHighScore() + 1;
    turnTo(HighScores);
}

void turnTo(int32_t mode)
{
    startTurning(mode);
    menuEffect(SoundTurn);
}

} // namespace inputdetail

int nameGridMove(int cursor, int key)
{
    const int c = cursor;
    if (c < 0 || c > kGridBackspace) return c;
    switch (key) {
    case kVkLeft:
        if (c == 60) return 67;
        if (c <= 67 && c % 10 == 0) return c + 9;
        if (c == kGridBackspace) return kGridDone;
        if (c == kGridDone) return c;
        return c - 1;
    case kVkRight:
        if (c <= 66 && c % 10 == 9) return c - 9;
        if (c == 67) return 60;
        if (c == kGridBackspace) return c;
        return c + 1;
    case kVkUp:
        if (c >= 10 && c <= kGridDone) return c - 10;
        if (c == kGridBackspace) return 64;
        return c;
    case kVkDown:
        if (c <= 57) return c + 10;
        if (c <= 59) return 67;
        if (c <= 63) return kGridDone;
        if (c <= 67) return kGridBackspace;
        return c;
    default: return c;
    }
}
