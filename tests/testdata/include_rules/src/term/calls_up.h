#pragma once
// Breaks a rule on purpose, twice: a stage reaches the port and the console only through the
// actions the console carries out for it.
#include "comm/fossil_port.h"
#include "console/key_input.h"
