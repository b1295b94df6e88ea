#pragma once

namespace kivo {

// Binds the console device to the standard streams: from here every write reaches the local
// screen and the caller, and lines are read from either keyboard.
void installConsoleDevice();
// Puts the local screen runtime's streams back.
void removeConsoleDevice();

}  // namespace kivo
