#pragma once
// Breaks a rule on purpose: a door takes the kit from the umbrella only.
#include "term/colour_cursor.h"
