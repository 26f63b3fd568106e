/** @file compose.cpp  One frame: black clear, camera, 2D destination, the picture of the
 *  current screen mode, the confirm box, and the copy to the display. */
#include "screens/compose.h"

#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "program/world.h"
#include "screens/front_screens.h"
#include "screens/play_screen.h"

void composeFrame()
{
    renderer.setClearColour(0, 0, 0);
    renderer.clearFrame();
    renderer.setCamera(frontend.camera);
    canvas.setDestination(renderer.frameOrigin);

    switch (frontend.ScreenMode) {
    case Playing:
    case NameEntry: drawPlayScreen(); break;
    case MainMenu: drawMainMenu(); break;
    case HighScores: drawHighScores(); break;
    case Options: drawOptions(); break;
    case Turning: drawTurning(); break;
    case Intro: drawIntro(); break;
    default: break; // an unknown mode leaves the frame black
    }
    if (input.ConfirmBox != 0) drawConfirmBox();

    // Without display memory the frame is not shown, but the draw is still ended.
    if (void* screen = GXBeginDraw()) renderer.present(screen);
    GXEndDraw();
}
