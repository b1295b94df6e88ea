#pragma once
// A directory of the door's user (or root's) that nobody else may write, for what the sysop
// alone may see or reach (watch sockets, session recordings).

#include <string>

namespace kivo::platform::host {

// Made, mode 0700, when missing; opened once (O_PATH), and the check is of that descriptor:
// every later step goes through it, so what the path names afterwards (a link swapped in by
// whoever owns a directory above) never matters. -1 with `error` set otherwise; `use` names
// what the directory was for in the message ("watching").
int openPrivateDirectory(const std::string& directory, const char* use, std::string& error);

}  // namespace kivo::platform::host
