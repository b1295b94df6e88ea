#pragma once
// A sysop's watch on a door run headless with KIVO_WATCH: the node's name appearing in the
// watch directory, and the rows of the screen a watcher was sent.

#include <string>

#include "platform/host/watch_protocol.h"

namespace kivo::testing {

// True once DIR/name exists, within `milliseconds`; woken by the directory's own events,
// never by a timer.
bool waitForEntry(const std::string& directory, const std::string& name, int milliseconds);

// All 80 cells of a row (0-based) of a watcher's screen.
std::string watchedRow(const platform::host::watch::ScreenImage& image, int row);

}  // namespace kivo::testing
