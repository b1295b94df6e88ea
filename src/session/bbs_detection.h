#pragma once

namespace kivo {

// Finds the Remote Access installation and reads its configuration; ends the program when
// there is none.
void detectBbs();
// DORINFO1.DEF's COM port, then the caller's USERON.BBS record.
void readDoorInfo();

}  // namespace kivo
