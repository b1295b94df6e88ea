#pragma once
#include "core/path_name.h"
#include "core/text.h"

namespace kivo {

// USERON.BBS: the caller's record and node number.
void findUserOnRecord();
void writeUserOnRecord();
// The node activity file "UserDoes.<node>".
void setActivity(const Text& text);
void clearActivity();
// Where the node activity file of this node lives.
PathName activityFilePath();

}  // namespace kivo
