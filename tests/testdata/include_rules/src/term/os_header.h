#pragma once
// Breaks a rule on purpose: only platform/host includes an operating-system header.
#include <unistd.h>
