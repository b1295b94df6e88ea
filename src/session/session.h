#pragma once
// The frame of a door session: its start (session/session_start.h, a door's), its end and the
// port to the caller.

#include "session/session_start.h"

namespace kivo {

// Once at program start: the exit handler, the directories, the sysop hot-key table.
void initialiseKit();
// Opens the caller's port when the session is remote.
void openPort();
// Runs on every end of the program.
void exitHandler();

}  // namespace kivo
