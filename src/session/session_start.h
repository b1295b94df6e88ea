#pragma once
// A door's session, started: the program, then the caller's session.

namespace kivo {

// Starts the local screen layer, detects a multitasker and initialises the kit, in that order.
void startProgram();
// Finds the BBS, reads its files, opens the caller's line and installs the console device.
void startSession();

}  // namespace kivo
