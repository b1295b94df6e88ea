#pragma once
// Breaks a rule on purpose: the Linux platform's insides are not installed.
#include "core/text.h"
#include "platform/host/caller_link.h"
