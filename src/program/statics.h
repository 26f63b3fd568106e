/** @file statics.h  The program's long-lived objects: the render context, the 2D canvas,
 *  the three models and the 23 Surfaces. They are constructed before the entry routine
 *  runs (render context first), loaded during start-up and released at shutdown. */
#pragma once

#include "gfx2d/surface.h"
#include "render3d/model.h"
#include "render3d/renderer.h"

extern Renderer3D renderer;
extern Canvas2D canvas;
extern Model3D turretModel;
extern Model3D carouselModel;
extern Model3D eyeballModel;
extern SurfaceSet surfaces;
