/** @file names.h  Board names: the game's three-letter names (frontend/board_name.h). */
#pragma once

#include "frontend/board_name.h"
