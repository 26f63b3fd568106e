/** @file models.h  The three 3D models: the turret, the menu carousel and the eyeball of
 *  the intro, as triangle lists wound so that (P1 - P0) x (P2 - P0) points out. */
#pragma once

#include "formats.h"

#include <vector>

namespace assetgen {

struct Model {
    int number = 0;
    const char* name = "";
    std::vector<ModelPart> parts;
};

Model makeTurret();   ///< one part, 11 triangles
Model makeCarousel(); ///< one part, 38 triangles
Model makeEyeball();  ///< ball, iris and pupil, 84 + 12 + 12 triangles

/** All three, in resource-number order. */
std::vector<Model> makeModels();

} // namespace assetgen
