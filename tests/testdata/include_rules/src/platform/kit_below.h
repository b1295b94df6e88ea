#pragma once
// Breaks a rule on purpose: the platform never includes the kit.
#include "util/dos_file.h"
