#pragma once
// The DOS sharing modes between processes: every open holds shared open-file-description locks
// on marker bytes far past any real data, telling what it does and what it denies. A new open
// tests, with a write lock that is never taken, whether another open holds the marker that
// refuses it. The doors running on other nodes, of this build or an earlier one, read the same
// bytes.

#include "platform/dos_path.h"
#include "platform/platform.h"

namespace kivo::platform::host {

// Takes this open's markers on `fd`, then looks for a standing open that refuses it. Both
// opens of a race may refuse each other, but never may both succeed.
bool claimSharing(int fd, Access access, Sharing sharing);

// Whether another open of the file, in this process or another, has it open at all.
bool openElsewhere(int fd);

}  // namespace kivo::platform::host
