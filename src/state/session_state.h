#pragma once
// The single global state of the kit. Each subsystem keeps its fields in its own part.

#include "comm/comm_state.h"
#include "console/console_state.h"
#include "lang/lang_state.h"
#include "session/door_session_state.h"
#include "term/term_state.h"
#include "util/util_state.h"

namespace kivo {

struct SessionState : DoorSessionState, CommState, TermState, ConsoleState, LangState, UtilState {};

extern SessionState state;

// A fresh state, as at program start.
void resetSessionState();

}  // namespace kivo
