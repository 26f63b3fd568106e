// The other leaf.
#include "gfx2d/blit.h"
