#pragma once
// Breaks two rules on purpose: the Linux platform's insides are not installed, and a header it
// lists includes one it does not.
#include "core/text.h"
#include "platform/host/caller_link.h"
#include "term/door_calls.h"
