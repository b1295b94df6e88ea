#pragma once
// Keeps every rule: util includes the ground.
#include "core/text.h"
