// A backend that reads the game's state instead of taking it through the platform.
#include "game/game.h"
