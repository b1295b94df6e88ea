#pragma once
// The frame of a door session and the kit's public operations.

#include "console/input_monitor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "lang/prompt_texts.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/system_log.h"
#include "term/display_file.h"

namespace kivo {

// Once at program start: the exit handler, the directories, the sysop hot-key table.
void initialiseKit();
// Finds the BBS, reads its files, opens the caller's line and installs the console device.
void startSession();
// Opens the caller's port when the session is remote.
void openPort();
// Runs on every end of the program.
void exitHandler();

// Starts the local screen layer, detects a multitasker and initialises the kit, in that order.
void startProgram();

}  // namespace kivo
