#pragma once
#include "core/path_name.h"
#include "core/text.h"

namespace kivo {

// Finds the Remote Access installation and reads its configuration; ends the program when
// there is none.
void detectBbs();
// DORINFO1.DEF's COM port, then the caller's USERON.BBS record.
void readDoorInfo();
// Whether a directory entry of any kind named `name` is in the current directory, or else in
// the directory the environment variable names.
bool fileFoundHereOrInEnvDir(const Text& name, const Text& variable);

// Whether a directory entry of any kind is at `path`.
bool entryExists(const PathName& path);

}  // namespace kivo
