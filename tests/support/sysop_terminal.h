#pragma once
// The sysop's terminal of a built door on a pseudo-terminal: what it was sent, and where a
// terminal that read it (libvterm) shows other than the door's local screen.

#include <string>
#include <vector>

#include "platform/host/watch_protocol.h"

namespace kivo::testing {

// What the terminal was sent that is waiting to be read.
std::string waitingBytes(int fd);

// Cells where a terminal that read `bytes` shows other than `screen`: glyph, colours (the PC's
// order to the terminal's, the intense ones as the bright eight) or blink, as "row R column C".
std::vector<std::string> cellsShownOtherwise(const std::string& bytes,
                                             const platform::host::watch::ScreenImage& screen);

}  // namespace kivo::testing
