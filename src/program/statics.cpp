/** @file statics.cpp  Definitions of the long-lived objects, in their order of
 *  construction (they are destroyed in the reverse order). */
#include "program/statics.h"

Renderer3D renderer;
Canvas2D canvas;
Model3D turretModel;
Model3D carouselModel;
Model3D eyeballModel;
SurfaceSet surfaces;
