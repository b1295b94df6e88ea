#pragma once
#include "core/path_name.h"
#include "core/text.h"
#include "session/activity.h"

namespace kivo {

// USERON.BBS: the caller's record and node number.
void findUserOnRecord();
void writeUserOnRecord();
// Where the node activity file of this node lives.
PathName activityFilePath();

}  // namespace kivo
