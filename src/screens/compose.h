/** @file compose.h  Composition of one whole frame and its hand-over to the display. */
#pragma once

struct Surface;

/** Starts a frame: the backdrop copied over the whole frame (or, where it is null or would
 *  not cover the frame, the frame cleared to black first), the depth cleared where the
 *  last frame drew in 3D, and the 2D destination set. */
void beginFrame(const Surface* backdrop);
/** Copies the finished frame to the display's memory and shows it. */
void endFrame();
/** One whole frame: begins it with the current screen mode's backdrop, sets the camera,
 *  draws the picture of the mode and the confirm box, and ends it. */
void composeFrame();
