/** @file front_screens.h  The pictures of the menu screens, the turning carousel and the
 *  Intro, and the confirm box that is drawn over any screen. None of them keeps state. The
 *  menus and the carousel draw over their full-screen backdrop, which the frame begins
 *  with (compose.h); the Intro over black. */
#pragma once

void drawMainMenu();
void drawHighScores();
void drawOptions();
/** The carousel model turned by CarouselAngle and pushed back by CarouselOffset, with the
 *  four screen pictures as depth-scaled sprites on its faces. */
void drawTurning();
/** The eyeball model under the Intro camera and light, and the logo faded in by
 *  IntroTimer. */
void drawIntro();
/** The "Are you sure?" box with its Yes / No highlight. */
void drawConfirmBox();
