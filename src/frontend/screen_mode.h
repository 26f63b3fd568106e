/** @file screen_mode.h  Screen modes, the menu carousel and the Intro. */
#pragma once

#include "program/world.h"

#include <cstdint>

enum ScreenModeValue : int32_t {
    Playing = 1,
    MainMenu = 2,
    HighScores = 3,
    Options = 4,
    Turning = 5,
    Intro = 6,
    NameEntry = 7,
};

/** Face angles of the carousel (doubles with the bits of the single-precision values). */
constexpr double kFaceMainMenu = 3.1415927410125732;
constexpr double kFaceHighScores = 1.5707963705062866;
constexpr double kFaceOptions = 0.0;
constexpr double kFacePlaying = 4.71238911151886;

/** The carousel angle at which a screen faces the camera (Options, and any mode without
 *  a face of its own, give 0). */
double faceAngle(int32_t mode);
/** Enters a mode at once (no turn), with the camera, light and cull settings it takes. */
void setScreenMode(int32_t mode);
/** Starts a turn of the carousel to MainMenu, HighScores, Options or Playing. */
void startTurning(int32_t mode);
/** Every frame, after the frame clock step: backs the carousel away, turns it, brings it
 *  back, and enters PendingMode when the turn is over. Acts only during a turn. */
void carouselStep();
/** Every frame in the Intro: fades the Intro light up, flies the eye in, then counts
 *  IntroTimer up to 3 s and enters the main menu. Does nothing in other modes. */
void introStep();
