// A game file that calls into the shell: an upward include.
#include "app/app.h"
