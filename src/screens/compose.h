/** @file compose.h  Composition of one whole frame and its copy to the display. */
#pragma once

/** Clears the frame, sets the camera and the 2D destination, draws the picture of the
 *  current screen mode and the confirm box, and presents the frame. */
void composeFrame();
