// Two leaves of the same height that would tie into a circle.
#include "sound/sound.h"
