#pragma once
// A door's tests on the simulated platform (kivo::sim): the machine in virtual time, the
// caller's modem, the records a test builds a node's files from, and the fresh kit state each
// test starts with.

#include "platform/sim/sim_modem.h"
#include "platform/sim/sim_platform.h"
#include "session/exit_info_record.h"
#include "session/ra_records.h"
#include "state/session_state.h"
