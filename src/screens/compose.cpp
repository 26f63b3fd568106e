/** @file compose.cpp  One frame: the screen mode's backdrop (or a black clear where it has
 *  none or it would not cover the frame), camera, 2D destination, the picture of the
 *  current screen mode, the confirm box, and the frame handed to the display. */
#include "screens/compose.h"

#include "frontend/input.h"
#include "frontend/screen_mode.h"
#include "program/world.h"
#include "screens/front_screens.h"
#include "screens/play_screen.h"

namespace {

/** The full-screen picture a screen mode's picture is drawn over; null for none. */
const Surface* backdropOf(int mode)
{
    switch (mode) {
    case Playing:
    case NameEntry: return surfaces.arena;
    case MainMenu: return surfaces.mainMenuBg;
    case HighScores: return surfaces.highScoresBg;
    case Options: return surfaces.optionsBg;
    case Turning: return surfaces.gridBg;
    default: return nullptr; // the Intro, and an unknown mode, start from black
    }
}

/** Whether an opaque copy of `picture` to (0, 0) writes every pixel of the frame, so that
 *  clearing the frame first would change nothing. */
bool coversFrame(const Surface* picture)
{
    const GXDisplayProperties& d = canvas.display;
    return picture != nullptr && picture->pixels != nullptr && picture->width >= kScreenWidth &&
           picture->height >= kScreenHeight && d.cBPP == 16 && d.cxWidth == kScreenWidth &&
           d.cyHeight == kScreenHeight && canvas.xStep == 1 && canvas.yStep == kScreenWidth &&
           renderer.lowestOffset == 0 && renderer.spanElements() == kScreenWidth * kScreenHeight;
}

} // namespace

void beginFrame(const Surface* backdrop)
{
    renderer.setClearColour(0, 0, 0);
    if (!coversFrame(backdrop)) renderer.clearFrameColour();
    renderer.clearDrawnDepth();
    canvas.setDestination(renderer.frameOrigin);
    if (backdrop != nullptr) canvas.blitOpaque(0, 0, kScreenWidth, kScreenHeight, backdrop, 0, 0);
}

void endFrame()
{
    // Without display memory the frame is not shown, but the draw is still ended.
    if (void* screen = GXBeginDraw()) renderer.present(screen);
    GXEndDraw();
}

void composeFrame()
{
    beginFrame(backdropOf(frontend.ScreenMode));
    renderer.setCamera(frontend.camera);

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
    endFrame();
}
