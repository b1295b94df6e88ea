#pragma once
// Keeps the room rules, but the umbrella lists it and not the header it includes.
#include "term/os_header.h"
