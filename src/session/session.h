#pragma once
// The frame of a door session: its start, its end and the port to the caller. A door takes
// the whole kit from <kivo/kivo.h>.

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
