#pragma once
// Breaks a rule on purpose: util never includes session.
#include "session/session.h"
